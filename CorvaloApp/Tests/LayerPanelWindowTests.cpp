// The layer panel inside a document window: the document passes the page's reports on to
// it as they happen, and the panel's picture for people to look at.
#include "CorvaloApp/LayerPanel/LayerCheckbox.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

class LayerPanelWindowTest : public AppTest {
protected:
    static std::vector<std::string> layerRows(const LayerTableModel& model) {
        std::vector<std::string> out;
        const QModelIndex section = model.indexOfItem(model.layersSection());
        for (int r = 0; r < model.rowCount(section); ++r) {
            out.push_back(model.index(r, LayerTableModel::outlineColumn, section).data().toString().toStdString());
        }
        return out;
    }
};

TEST_F(LayerPanelWindowTest, TheWindowsPanelFollowsThePageAsItChanges) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    const auto page = (*document->pageContainer())[0];
    auto& model = window.layerTableController().model();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto first = page->rootLayer()->layers()[0];
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        first->setTitle("First");
    }
    const auto added = titledLayer("Added");
    page->rootLayer()->addLayer(added);
    // At once, before the window's own refresh on the next turn.
    EXPECT_THAT(layerRows(model), ElementsAre("Added", "First"));
    qik::moveLayer(*page, added, page->rootLayer(), 0);
    EXPECT_THAT(layerRows(model), ElementsAre("First", "Added"));
    page->addSavedSelectionMask(titledMask("Kept"), 0);
    EXPECT_EQ(model.rowCount(model.indexOfItem(model.selectionMasksSection())), 4);
    endEvent(*document);
    window.performAction("undo");
    EXPECT_THAT(layerRows(model), ElementsAre("First"));
    EXPECT_EQ(model.rowCount(model.indexOfItem(model.selectionMasksSection())), 2);
    ui::test::settle();
    EXPECT_FALSE(model.resynchronize());
    EXPECT_EQ(window.mostSelectedItem(), first);
}

// New pages (a revert, a recovered file) show their first page's rows built once, with the
// pages row: a row's cells and thumbnail are a large part of a window's set-up.
TEST_F(LayerPanelWindowTest, NewPagesBuildTheShownPagesRowsOnce) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    auto& model = window.layerTableController().model();
    const auto replacement = qik::PageContainer::make();
    auto page = qik::Page::make();
    page->rootLayer()->addLayer(titledLayer("Lower"));
    page->rootLayer()->addLayer(titledLayer("Upper"));
    replacement->addPage(page);
    int builds = 0;
    const auto counting =
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { builds += model.page() ? 1 : 0; });
    document->setPageContainer(replacement);
    QObject::disconnect(counting);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(model.page(), page);
    EXPECT_THAT(layerRows(model), ElementsAre("Upper", "Lower"));
    EXPECT_EQ(model.rowCount(model.indexOfItem(model.pagesSection())), 1);
    EXPECT_EQ(window.layerTableController().pagesStripModel().rowCount(), 1);
}

TEST_F(LayerPanelWindowTest, APanelWithGroupsAndMasksIsPictured) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    const auto page = (*document->pageContainer())[0];
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->rootLayer()->layers()[0]->setTitle("Background paper");
        auto group = titledGroup("Sky");
        group->addLayer(titledLayer("Clouds"));
        group->addLayer(titledLayer("Sun"));
        page->rootLayer()->addLayer(group);
        page->rootLayer()->addLayer(titledLayer("Signature"));
        page->addSavedSelectionMask(titledMask("Horizon"), 0);
        page->addSavedSelectionMask(titledMask("Face"), 1);
    }
    window.modelObserver().documentDidChange();
    auto& panel = window.layerTableController();
    window.window()->resize(1280, 900);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(panel.view(), "LayerPanel"));
}

// The window at its default size with the sidebar's panes a person reaches first: the layer
// effects tool's (after adding a shadow) and the transform group's. The sidebar itself must
// look right, and so must the whole window but for the overlap kept below.
TEST_F(LayerPanelWindowTest, TheSidebarsPanesFitTheSidebar) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    ui::test::settle();
    struct Pane {
        const char* name;
        const char* action;
    };
    for (const Pane& pane :
         {Pane{"SidebarLayerEffects", "addDropShadowEffect"}, Pane{"SidebarTransform", "selectTransformToolGroup"}}) {
        SCOPED_TRACE(pane.name);
        ASSERT_TRUE(window.performAction(pane.action));
        QTest::qWait(400); // the switch's animation
        ui::test::settle();
        QWidget* sidebar = window.toolSidebarController().view();
        ASSERT_TRUE(sidebar->isVisible());
        EXPECT_TRUE(ui::test::screenshotLooksRight(*sidebar, QString::fromLatin1(pane.name) + "Only"));
        const auto looks = ui::test::screenshotLooksRight(*window.window(), pane.name);
        // The view options bar lies over the bottom of the split view by design: the canvas and
        // the sidebar keep room for it.
        EXPECT_TRUE(looks || ui::test::faultsAllName(looks, "and QWidget 'viewOptionsBar' overlap")) << looks.message();
    }
}

// A right-click on a row outside the selection runs the item's row once, through the window's
// own command context, on that row alone: Duplicate copies the clicked layer (one copy, one
// named step of the window's body, the copy selected by the window), and Hide hides it, the
// window's panel showing the change, while the selected layer stays as it was.
TEST_F(LayerPanelWindowTest, TheContextMenuRunsARowOnceThroughTheWindowOnTheClickedRow) {
    auto document = controller().newDocument();
    auto& window = *document->windowControllers()[0];
    const auto page = (*document->pageContainer())[0];
    const auto selected = page->rootLayer()->layers()[0];
    const auto clicked = titledLayer("Clicked");
    page->rootLayer()->addLayer(clicked);
    endEvent(*document);
    auto& panel = window.layerTableController();
    window.selectItems({selected}, false);
    ui::test::settle();
    panel.ui().layerInspectorTable->resize(360, 400);
    panel.ui().layerInspectorTable->show();
    const auto rightClick = [&](const qik::ImageLayer& layer) -> QMenu& {
        QWidget* cell = panel.ui().layerInspectorTable->indexWidget(
            panel.model().indexOfObject(layer).siblingAtColumn(LayerTableModel::outlineColumn));
        EXPECT_NE(cell, nullptr);
        const QPoint at(cell->width() - 20, cell->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
        QApplication::sendEvent(cell, &event);
        QMenu& menu = *panel.ui().contextMenu;
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
        return menu;
    };
    const auto choose = [](QMenu& menu, const char* name) {
        auto* item = menu.findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
        menu.close();
    };

    choose(rightClick(*clicked), "duplicateFromContextMenu");
    const auto layers = page->rootLayer()->layers();
    ASSERT_EQ(layers.size(), 3u) << "one copy";
    const auto copy = layers[2];
    EXPECT_EQ(copy->title(), clicked->title());
    EXPECT_EQ(window.selectedItems(false), (std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>{copy}));
    endEvent(*document);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Duplicate Layer \"Clicked\"");

    window.selectItems({selected}, false);
    ui::test::settle();
    choose(rightClick(*clicked), "toggleLayerTurnedOnFromContextMenu");
    EXPECT_FALSE(clicked->isTurnedOn());
    EXPECT_TRUE(selected->isTurnedOn());
    EXPECT_TRUE(copy->isTurnedOn());
    QWidget* visibilityCell =
        panel.ui().layerInspectorTable->indexWidget(panel.model().indexOfObject(*clicked).siblingAtColumn(0));
    ASSERT_NE(visibilityCell, nullptr);
    auto* checkbox = visibilityCell->findChild<LayerCheckbox*>();
    ASSERT_NE(checkbox, nullptr);
    ui::test::settle();
    EXPECT_FALSE(checkbox->isChecked()) << "the window's panel shows the hidden layer";
    EXPECT_THAT(presentedErrors, ElementsAre());
}

} // namespace
} // namespace corvalo::test
