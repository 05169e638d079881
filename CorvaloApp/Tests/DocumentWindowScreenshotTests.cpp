// A document window as a person meets it with a real document: twenty layers of every plain
// kind (pixels, groups, adjustments, some with effects), the layer panel and the layer
// effects pane open. Its screenshot (Screenshots/DocumentWindow.png) is written for people to
// look at; run under Xvfb as DocumentWindow.screenshot.
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/SplitViewPanels.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <cstdint>
#include <string>

namespace corvalo::test {
namespace {

// Every layer under the group, groups counted too.
int screenshotLayerCount(const qik::GroupLayer& group) {
    int count = 0;
    for (const auto& layer : group.layers()) {
        ++count;
        if (const auto* inner = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
            count += screenshotLayerCount(*inner);
        }
    }
    return count;
}

struct ScreenshotPaint {
    const char* title;
    cg::Rect rect;
    ci::Color color;
};

constexpr std::int64_t kScreenshotPageHeight = 800;

// The rectangles are written from the page's bottom edge, as the landscape reads; the page's
// own coordinates run downwards from its top.
std::shared_ptr<qik::ContentLayer> screenshotLayer(const ScreenshotPaint& p) {
    auto layer = titledLayer(p.title);
    fnd::UndoRegistrationOff off(layer->undoManager());
    const cg::Rect rect{{p.rect.origin.x, static_cast<double>(kScreenshotPageHeight) - p.rect.maxY()}, p.rect.size};
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant(p.color).cropped(rect), rect, qik::CoordinateSpace::page, 8);
    return layer;
}

class DocumentWindowScreenshot : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SplitViewPanels::reducesMotion = true;
    }
    void TearDown() override {
        SplitViewPanels::reducesMotion = false;
        AppTest::TearDown();
    }
};

TEST_F(DocumentWindowScreenshot, TwentyLayersWithTheLayerPanelAndTheEffectsPane) {
    auto container = qik::PageContainer::make();
    auto page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> sun;
    std::shared_ptr<qik::ContentLayer> label;
    std::shared_ptr<qik::ContentLayer> hills;
    {
        fnd::UndoRegistrationOff off(container->undoManager());
        fnd::UndoRegistrationOff pageOff(page->undoManager());
        page->setSize({1200, kScreenshotPageHeight});
        auto& root = *page->rootLayer();
        for (const ScreenshotPaint& p : {
                 ScreenshotPaint{"Paper", {{0, 0}, {1200, 800}}, {0.96, 0.94, 0.88, 1}},
                 ScreenshotPaint{"Sky", {{0, 400}, {1200, 400}}, {0.45, 0.68, 0.92, 1}},
                 ScreenshotPaint{"Far hills", {{0, 250}, {1200, 200}}, {0.42, 0.55, 0.45, 1}},
                 ScreenshotPaint{"Near hills", {{0, 120}, {1200, 200}}, {0.30, 0.48, 0.30, 1}},
                 ScreenshotPaint{"Lake", {{300, 60}, {500, 120}}, {0.25, 0.45, 0.70, 1}},
                 ScreenshotPaint{"Sun", {{880, 560}, {160, 160}}, {0.98, 0.80, 0.25, 1}},
                 ScreenshotPaint{"Cloud", {{150, 600}, {260, 70}}, {1, 1, 1, 0.9}},
                 ScreenshotPaint{"Second cloud", {{520, 650}, {200, 50}}, {1, 1, 1, 0.8}},
                 ScreenshotPaint{"Title block", {{60, 40}, {420, 60}}, {0.15, 0.15, 0.18, 1}},
             }) {
            auto layer = screenshotLayer(p);
            if (std::string(p.title) == "Sun") {
                sun = layer;
            } else if (std::string(p.title) == "Title block") {
                label = layer;
            } else if (std::string(p.title) == "Near hills") {
                hills = layer;
            }
            root.addLayer(layer);
        }
        auto trees = titledGroup("Trees");
        for (const ScreenshotPaint& p : {ScreenshotPaint{"Pine", {{700, 150}, {40, 160}}, {0.10, 0.30, 0.15, 1}},
                                         ScreenshotPaint{"Birch", {{780, 140}, {30, 170}}, {0.85, 0.85, 0.80, 1}},
                                         ScreenshotPaint{"Oak", {{860, 130}, {90, 150}}, {0.20, 0.35, 0.12, 1}}}) {
            trees->addLayer(screenshotLayer(p));
        }
        root.addLayer(trees);
        auto birds = titledGroup("Birds");
        for (const ScreenshotPaint& p : {ScreenshotPaint{"Gull", {{400, 520}, {30, 8}}, {0.2, 0.2, 0.2, 1}},
                                         ScreenshotPaint{"Swift", {{460, 540}, {24, 6}}, {0.2, 0.2, 0.2, 1}}}) {
            birds->addLayer(screenshotLayer(p));
        }
        root.addLayer(birds);
        container->addPage(page);
    }
    auto document = controller().newDocument();
    document->setPageContainer(container);
    auto& window = *document->windowControllers()[0];
    window.window()->resize(1280, 800);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    ui::test::settle();

    // Adjustments above the hills, and effects on two layers, made as a person makes them.
    const auto selectOnly = [&window](const std::shared_ptr<qik::ContentLayer>& layer) {
        window.selectItems({layer}, false);
        ui::test::settle();
    };
    selectOnly(hills);
    for (const char* action : {"addHueSaturationLayer", "addPhotoFilterLayer", "addPosterizeLayer", "addInvertLayer"}) {
        ASSERT_TRUE(window.performAction(action)) << action;
        ui::test::settle();
        if (window.tools().isShowingModalToolGroup()) {
            window.popModalToolGroup(*window.tools().activeToolStack().back());
            ui::test::settle();
        }
    }
    selectOnly(label);
    ASSERT_TRUE(window.performAction("addStrokeEffect"));
    ui::test::settle();
    selectOnly(sun);
    ASSERT_TRUE(window.performAction("addOuterGlowEffect"));
    ASSERT_TRUE(window.performAction("addDropShadowEffect"));
    QTest::qWait(400); // the sidebar's switch to the effects pane
    ui::test::settle();

    EXPECT_EQ(screenshotLayerCount(*page->rootLayer()), 20);
    EXPECT_TRUE(window.panels().isShowingLayerPanel());
    ASSERT_TRUE(window.panels().isShowingToolOptionsSidebar());
    QWidget* sidebar = window.toolSidebarController().view();
    EXPECT_NE(sidebar->findChild<QWidget*>("LayerEffectsTool"), nullptr);
    EXPECT_TRUE(ui::test::screenshotLooksRight(*sidebar, "DocumentWindowSidebar"));
    // The canvas draws what it renders off the main thread.
    QTest::qWait(500);
    ui::test::settle();
    const auto looks = ui::test::screenshotLooksRight(*window.window(), "DocumentWindow");
    // The view options bar lies over the bottom of the split view by design.
    EXPECT_TRUE(looks || ui::test::faultsAllName(looks, "and QWidget 'viewOptionsBar' overlap")) << looks.message();
}

} // namespace
} // namespace corvalo::test
