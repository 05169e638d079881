#include "CorvaloApp/Tests/WindowTestSupport.hpp"

#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

namespace corvalo::test {

void LayeredWindowTest::SetUp() {
    AppTest::SetUp();
    SplitViewPanels::reducesMotion = true;
    auto container = qik::PageContainer::make();
    page = qik::Page::make();
    {
        fnd::UndoRegistrationOff off(container->undoManager());
        fnd::UndoRegistrationOff pageOff(page->undoManager());
        page->setSize({40, 30});
        for (const char* title : {"L1", "L2", "L3"}) {
            layers[title] = titledLayer(title);
            page->rootLayer()->addLayer(layers[title]);
        }
        group = titledGroup("G");
        page->rootLayer()->addLayer(group);
        layers["C"] = titledLayer("C");
        group->addLayer(layers["C"]);
        container->addPage(page);
    }
    document = controller().newDocument();
    document->setPageContainer(container);
    window = document->windowControllers()[0].get();
    window->showWindow();
    ui::test::settle();
}

void LayeredWindowTest::TearDown() {
    SplitViewPanels::reducesMotion = false;
    AppTest::TearDown();
}

void LayeredWindowTest::select(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
    window->selectItems(items, false);
    if (!items.empty()) {
        window->selection().setMostSelectedItem(items.front());
    }
}

} // namespace corvalo::test
