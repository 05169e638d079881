// The paint bucket, the gradient tool, the magic eraser and the warp tool as a user reaches
// them in the real window, zoomed: the "g" and "e" keys, the Tools menu and the toolbar choose
// them; a click or a drag changes the layer as one undo step of the tool's name, and the same
// click after others and their undo changes what it changed the first time; the bucket's
// blend-mode pop-up in the sidebar previews a mode and keeps the one picked; the warp's size
// and pressure rows, and a long warp drag pushing along its whole path.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace corvalo::test {
namespace {

class FillToolsThroughTheWindowTest : public ZoomedLayerWindowTest {
public:
    // L1 gets red on the left, blue from x = 20, without undo.
    void showHalves() {
        const ci::Image picture = ci::Image::constant({0, 0, 1, 1})
                                      .cropped({20, 0, 20, 30})
                                      .compositedOver(ci::Image::constant({1, 0, 0, 1}).cropped({0, 0, 40, 30}));
        quietly([&] {
            layerCanvas().setPixels(picture, {0, 0, 40, 30}, qik::CoordinateSpace::page, page->bitDepth());
        });
        page->undoManager()->removeAllActions();
        ui::test::settle();
    }
    void click(cg::Point at) {
        press(at);
        release(at);
    }
    // The canvas trims what is clear: a pixel beyond its buffer is transparent.
    [[nodiscard]] qic::PixelRGBA32 at(double x, double y) const {
        const auto image = layerCanvas().pixelBufferImage(qik::CoordinateSpace::page);
        return qic::color(*image, qic::IntegralPoint(cg::Point{x, y})).value_or(qic::PixelRGBA32{0, 0, 0, 0});
    }
};

TEST_F(FillToolsThroughTheWindowTest, KeysMenuAndToolbarReachTheTools) {
    const struct {
        const char* what;
        std::function<void(FillToolsThroughTheWindowTest&)> choose;
        const char* group;
        const char* tool;
    } cases[] = {
        {"g", [](auto& t) { t.type(Qt::Key_G); }, "FillToolGroup", "FillTool"},
        {"g g", [](auto& t) { t.type(Qt::Key_G, 2); }, "FillToolGroup", "GradientTool"},
        {"toolbar, fill group", [](auto& t) { t.clickToolbarButton("FillToolGroup"); }, "FillToolGroup",
         "GradientTool"},
        {"Tools menu, fill group", [](auto& t) { t.chooseMenuItem("selectFillToolGroup"); }, "FillToolGroup",
         "GradientTool"},
        {"e e e", [](auto& t) { t.type(Qt::Key_E, 3); }, "EraseToolGroup", "MagicEraserTool"},
        {"Tools menu, distort group", [](auto& t) { t.chooseMenuItem("selectDistortToolGroup"); }, "DistortToolGroup",
         "WarpTool"},
    };
    for (const auto& c : cases) {
        chooseSomethingElse();
        c.choose(*this);
        EXPECT_EQ(activeGroup(), c.group) << c.what;
        EXPECT_EQ(activeTool(), c.tool) << c.what;
    }
}

TEST_F(FillToolsThroughTheWindowTest, EachToolIsOneNamedUndoStep) {
    showHalves();
    auto& undo = *page->undoManager();
    type(Qt::Key_G);
    ASSERT_EQ(activeTool(), "FillTool");
    click({5, 5});
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoActionName(), "Paint Bucket Fill");
    EXPECT_NEAR(at(5.5, 5.5).redComponent, 0.5, 1.0 / 255);
    EXPECT_EQ(at(30.5, 5.5), (qic::PixelRGBA32{0, 0, 1, 1}));

    type(Qt::Key_G);
    ASSERT_EQ(activeTool(), "GradientTool");
    drag({2, 15}, {38, 15});
    EXPECT_EQ(undo.undoCount(), 2U);
    EXPECT_EQ(undo.undoActionName(), "Gradient");
    EXPECT_LT(at(3.5, 15.5).redComponent, 0.2);
    EXPECT_GT(at(36.5, 15.5).redComponent, 0.8);
    EXPECT_EQ(layerCanvas().toolOverlay(), nullptr);
    undo.undo();
    ui::test::settle();
    EXPECT_EQ(at(30.5, 5.5), (qic::PixelRGBA32{0, 0, 1, 1}));

    type(Qt::Key_E, 3);
    ASSERT_EQ(activeTool(), "MagicEraserTool");
    click({30, 5});
    EXPECT_EQ(undo.undoActionName(), "Magic Eraser");
    EXPECT_EQ(at(30.5, 5.5).alphaComponent, 0);
    EXPECT_GT(at(5.5, 5.5).alphaComponent, 0.99);

    chooseMenuItem("selectDistortToolGroup");
    ASSERT_EQ(activeTool(), "WarpTool");
    const auto steps = undo.undoCount();
    drag({6, 20}, {12, 20});
    EXPECT_EQ(undo.undoCount(), steps + 1);
    EXPECT_EQ(undo.undoActionName(), "Warp");
    EXPECT_EQ(layerCanvas().toolOverlay(), nullptr);
}

// The bucket and the magic eraser keep their marks from click to click and clear only what the
// last click marked: the same click after an undo, with a click on the other half and its undo
// in between, leaves the layer's bytes as the first did.
TEST_F(FillToolsThroughTheWindowTest, AClickAfterOthersAndTheirUndoChangesWhatTheFirstChanged) {
    showHalves();
    auto& undo = *page->undoManager();
    const auto layerBytes = [&] {
        const auto& buffer = *layerCanvas().pixelBuffer();
        const auto size = buffer->size();
        return qic::copiedRows(buffer, {0, 0, size.width, size.height}).bytes;
    };
    const qic::RowBytes before = layerBytes();
    const struct {
        const char* tool;
        std::function<void(FillToolsThroughTheWindowTest&)> choose;
    } tools[] = {
        {"FillTool", [](auto& t) { t.type(Qt::Key_G); }},
        {"MagicEraserTool", [](auto& t) { t.type(Qt::Key_E, 3); }},
    };
    for (const auto& tool : tools) {
        chooseSomethingElse();
        tool.choose(*this);
        ASSERT_EQ(activeTool(), tool.tool);
        click({5, 5});
        const qic::RowBytes first = layerBytes();
        EXPECT_NE(first, before) << tool.tool;
        for (const cg::Point at : {cg::Point{30, 5}, cg::Point{5, 5}}) {
            undo.undo();
            ui::test::settle();
            ASSERT_EQ(layerBytes(), before) << tool.tool;
            click(at);
        }
        EXPECT_EQ(layerBytes(), first) << tool.tool;
        undo.undo();
        ui::test::settle();
    }
}

// The warp's sidebar rows are its size and pressure. With the size typed there, a drag over
// flat red records no step, and a drag of 110 points on the zoomed canvas from the red into
// the blue carries the red along its whole path, far from where it ends, as one step.
TEST_F(FillToolsThroughTheWindowTest, AWarpDragPushesAlongItsWholePathAndOneThatMovesNothingRecordsNothing) {
    showHalves();
    auto& undo = *page->undoManager();
    chooseMenuItem("selectDistortToolGroup");
    ASSERT_EQ(activeTool(), "WarpTool");
    QLineEdit* size = optionsPaneField(*window->window(), "Size");
    QLineEdit* pressure = optionsPaneField(*window->window(), "Pressure");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(pressure, nullptr);
    EXPECT_EQ(size->text(), "30");
    EXPECT_EQ(pressure->text(), "1");
    size->selectAll();
    QTest::keyClicks(size, "6");
    QTest::keyClick(size, Qt::Key_Return);
    ui::test::settle();
    const auto& tool = dynamic_cast<const qik::WarpTool&>(window->activeToolGroup()->selectedTool());
    EXPECT_EQ(tool.brush().size().value, 6);

    canvas().setFocus();
    drag({6, 10}, {15, 10});
    EXPECT_EQ(undo.undoCount(), 0U) << "flat red moved about changes no pixel";

    ASSERT_NEAR(widgetPoint({35.5, 20}).x() - widgetPoint({8, 20}).x(), 110, 1);
    drag({8, 20}, {35.5, 20});
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoActionName(), "Warp");
    for (const double x : {22.5, 25.5, 28.5}) {
        EXPECT_GT(at(x, 20.5).redComponent, 0.7) << x;
        EXPECT_LT(at(x, 20.5).blueComponent, 0.3) << x;
    }
    EXPECT_EQ(at(25.5, 5.5), (qic::PixelRGBA32{0, 0, 1, 1})) << "off the path";
    undo.undo();
    ui::test::settle();
    EXPECT_EQ(at(25.5, 20.5), (qic::PixelRGBA32{0, 0, 1, 1}));
}

TEST_F(FillToolsThroughTheWindowTest, BucketModePopUpPreviewsThenFillsWithThePick) {
    showHalves();
    type(Qt::Key_G);
    ASSERT_EQ(activeTool(), "FillTool");
    auto& tool = dynamic_cast<qik::FillTool&>(window->activeToolGroup()->selectedTool());
    type(Qt::Key_D);
    ASSERT_EQ(tool.fillGenerator()->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    QComboBox* modes = nullptr;
    for (auto* found : window->window()->findChildren<QComboBox*>("blendModePopUpButton")) {
        if (found->isVisible()) {
            modes = found;
        }
    }
    ASSERT_NE(modes, nullptr);
    const auto row = [&](qic::BlendMode mode) {
        return modes->model()->index(modes->findData(static_cast<int>(mode)), 0);
    };
    modes->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(modes->view()->window()));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* list = modes->view();
    list->scrollTo(row(qic::BlendMode::screen));
    QTest::mouseMove(list->viewport(), list->visualRect(row(qic::BlendMode::screen)).center());
    EXPECT_EQ(tool.blendMode(), qic::BlendMode::screen);
    list->scrollTo(row(qic::BlendMode::multiply));
    const QPoint multiply = list->visualRect(row(qic::BlendMode::multiply)).center();
    QTest::mouseMove(list->viewport(), multiply);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, multiply);
    ui::test::settle();
    ASSERT_EQ(tool.blendMode(), qic::BlendMode::multiply);
    EXPECT_FALSE(page->undoManager()->canUndo()) << "browsing and picking are no undo steps";

    // Red times the grey of "d".
    canvas().setFocus();
    click({5, 5});
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_NEAR(at(5.5, 5.5).redComponent, 0.5, 1.0 / 255);
    EXPECT_NEAR(at(5.5, 5.5).greenComponent, 0, 1.0 / 255);
    EXPECT_EQ(at(30.5, 5.5), (qic::PixelRGBA32{0, 0, 1, 1}));
}

// For people to look at (never compared): the window in a gradient drag, its panel shown.
TEST_F(FillToolsThroughTheWindowTest, ScreenshotInAGradientDrag) {
    window->window()->resize(1400, 800);
    ui::test::settle();
    showHalves();
    type(Qt::Key_G, 2);
    ASSERT_EQ(activeTool(), "GradientTool");
    press({4, 6});
    moveTo({4, 6}, {34, 24});
    ui::test::settle();
    ui::test::saveScreenshot(*window->window(), "gradient-drag");
    release({34, 24});
}

} // namespace
} // namespace corvalo::test
