// The sampling, toning and retouch brushes as a user reaches them in the real window, zoomed:
// the "o", "e" and "b" keys, the Tools menu and the toolbar choose their groups and tools; a
// drag with each changes the layer as the tool should, as one undo step of the tool's name.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace corvalo::test {
namespace {

// Adds to the zoomed window what these tests share: a way to put a known 40 × 30 picture on L1, to
// pick a tool by its panel cell, and to read a pixel back.
class RetouchBrushesThroughTheWindowTest : public ZoomedLayerWindowTest {
public:
    // L1 gets the picture, without undo.
    void show(const ci::Image& picture) {
        quietly([&] {
            layerCanvas().setPixels(picture.cropped({0, 0, 40, 30}), {0, 0, 40, 30}, qik::CoordinateSpace::page,
                                    page->bitDepth());
        });
        // Emptied after the picture is in place, so that an undo count of 1 later on can come only
        // from the stroke that follows.
        page->undoManager()->removeAllActions();
        ui::test::settle();
    }
    // Null when no group is active, and also when the selected tool is not a brush, so callers
    // have to check before they use it. The pointer does not own the tool.
    [[nodiscard]] qik::BrushTool* activeBrushTool() const {
        auto* group = window->activeToolGroup();
        return group ? dynamic_cast<qik::BrushTool*>(&group->selectedTool()) : nullptr;
    }
    // The tool's cell in the shown group panel.
    void clickToolCell(const char* toolName) {
        for (auto* cell : window->window()->findChildren<QToolButton*>(toolName)) {
            // Several widgets can share the object name, and a hidden one would not be what the
            // user sees, so the first visible cell is clicked.
            if (cell->isVisible()) {
                QTest::mouseClick(cell, Qt::LeftButton);
                ui::test::settle();
                return;
            }
        }
        // This records a failure but does not end the test; the caller goes on with whichever tool
        // was selected before.
        ADD_FAILURE() << "no shown cell " << toolName;
    }
    // The group comes first because clickToolCell accepts only a visible cell, and the cells of a
    // group show once its panel does.
    void chooseTool(const char* groupAction, const char* toolName) {
        chooseMenuItem(groupAction);
        clickToolCell(toolName);
    }
    [[nodiscard]] qic::PixelRGBA32 at(double x, double y) const {
        const auto image = layerCanvas().pixelBufferImage(qik::CoordinateSpace::page);
        // A point with no pixel gives -1 in all four channels, a value that cannot be mistaken for
        // a colour in these pictures.
        return qic::color(*image, qic::IntegralPoint(cg::Point{x, y})).value_or(qic::PixelRGBA32{-1, -1, -1, -1});
    }
};

// A constant image has no bounds of its own, so it is cropped to the layer's 40 × 30.
ci::Image retouchSolid(ci::Color color) { return ci::Image::constant(color).cropped({0, 0, 40, 30}); }

// One grey on the left, another on the right, the edge at x = 20.
ci::Image retouchEdge(double left, double right) {
    // The right half lies over a solid of the left grey. Column 19 is the last with the left value
    // and column 20 the first with the right one, which the probes beside the edge rely on.
    return ci::Image::constant({right, right, right, 1})
        .cropped({20, 0, 20, 30})
        .compositedOver(retouchSolid({left, left, left, 1}));
}

TEST_F(RetouchBrushesThroughTheWindowTest, KeysMenuAndToolbarReachTheGroupsAndTools) {
    // In order: a group remembers the tool it had.
    const struct {
        // The rows depend on each other. "o o o" walks from the first adjust tool to the sponge,
        // so the menu row and the single "o" after it expect the sponge again; likewise the
        // toolbar row expects the sharpen tool picked in the row before it. Moving a row changes
        // what later rows should find.
        const char* what;
        std::function<void(RetouchBrushesThroughTheWindowTest&)> choose;
        const char* group;
        const char* tool;
    } cases[] = {
        {"o o o", [](auto& t) { t.type(Qt::Key_O, 3); }, "AdjustToolGroup", "SpongeTool"},
        {"e e", [](auto& t) { t.type(Qt::Key_E, 2); }, "EraseToolGroup", "BackgroundEraserTool"},
        {"b b b", [](auto& t) { t.type(Qt::Key_B, 3); }, "BrushToolGroup", "ColorReplacementBrushTool"},
        {"Tools menu, adjust group", [](auto& t) { t.chooseMenuItem("selectAdjustToolGroup"); }, "AdjustToolGroup",
         "SpongeTool"},
        {"o from sponge", [](auto& t) { t.type(Qt::Key_O); }, "AdjustToolGroup", "SpongeTool"},
        {"Tools menu, retouch group", [](auto& t) { t.chooseMenuItem("selectRetouchToolGroup"); }, "RetouchToolGroup",
         "BlurTool"},
        {"the retouch panel's sharpen cell", [](auto& t) { t.chooseTool("selectRetouchToolGroup", "SharpenTool"); },
         "RetouchToolGroup", "SharpenTool"},
        {"toolbar, retouch group button", [](auto& t) { t.clickToolbarButton("RetouchToolGroup"); }, "RetouchToolGroup",
         "SharpenTool"},
        {"the retouch panel's smudge cell", [](auto& t) { t.chooseTool("selectRetouchToolGroup", "SmudgeTool"); },
         "RetouchToolGroup", "SmudgeTool"},
        {"the adjust panel's burn cell", [](auto& t) { t.chooseTool("selectAdjustToolGroup", "BurnTool"); },
         "AdjustToolGroup", "BurnTool"},
    };
    for (const auto& c : cases) {
        // Leaves the group first, so that a choice that does nothing cannot pass on the selection
        // left by the previous row. "o from sponge", for one, expects just what the row before it
        // does.
        chooseSomethingElse();
        c.choose(*this);
        EXPECT_EQ(activeGroup(), c.group) << c.what;
        EXPECT_EQ(activeTool(), c.tool) << c.what;
    }
}

// In order: "o" from another group returns to the adjust tool it had, pressed again it goes on.
TEST_F(RetouchBrushesThroughTheWindowTest, ADragWithEachToolChangesTheLayerAsOneNamedUndoStep) {
    using Check = std::function<bool(const qic::PixelRGBA32& before, const qic::PixelRGBA32& after)>;
    const struct {
        const char* what;
        // The key rows follow on from each other: one "o" gives dodge, then "o o" returns to dodge
        // and moves to burn, then "o o" returns to burn and moves to the sponge.
        std::function<void(RetouchBrushesThroughTheWindowTest&)> choose;
        ci::Image picture;
        // Chosen by where each tool's effect shows. Blur is read at 19.5, on the black side that
        // white bleeds into; sharpen at 20.5, on the lighter side that gets lighter still; smudge
        // at 21.5, on the white that black is dragged over.
        cg::Point probe;
        const char* undoName;
        // Each check asks for a change in one direction and beyond a margin, so slight rounding
        // does not count as an effect.
        Check changed;
    } cases[] = {
        {"dodge",
         [](auto& t) { t.type(Qt::Key_O); },
         retouchSolid({0.5, 0.5, 0.5, 1}),
         {20.5, 15.5},
         "Dodge",
         [](const auto& b, const auto& a) { return a.redComponent > b.redComponent + 0.05F; }},
        {"burn",
         [](auto& t) { t.type(Qt::Key_O, 2); },
         retouchSolid({0.5, 0.5, 0.5, 1}),
         {20.5, 15.5},
         "Burn",
         [](const auto& b, const auto& a) { return a.redComponent < b.redComponent - 0.05F; }},
        {"sponge",
         [](auto& t) { t.type(Qt::Key_O, 2); },
         retouchSolid({0.9, 0.2, 0.3, 1}),
         {20.5, 15.5},
         "Color Sponge",
         [](const auto& b, const auto& a) {
             // Red minus green stands in for saturation: it starts at 0.9 - 0.2 = 0.7 and has to
             // fall below 0.65.
             return a.redComponent - a.greenComponent < b.redComponent - b.greenComponent - 0.05F;
         }},
        {"blur",
         [](auto& t) { t.chooseTool("selectRetouchToolGroup", "BlurTool"); },
         retouchEdge(0, 1),
         {19.5, 15.5},
         "Blur",
         [](const auto& b, const auto& a) { return a.redComponent > b.redComponent + 0.05F; }},
        {"sharpen",
         [](auto& t) { t.chooseTool("selectRetouchToolGroup", "SharpenTool"); },
         retouchEdge(0.4, 0.6),
         {20.5, 15.5},
         "Sharpen",
         [](const auto& b, const auto& a) { return a.redComponent > b.redComponent + 0.02F; }},
        {"smudge",
         [](auto& t) { t.chooseTool("selectRetouchToolGroup", "SmudgeTool"); },
         retouchEdge(0, 1),
         {21.5, 15.5},
         "Smudge",
         [](const auto& b, const auto& a) { return a.redComponent < b.redComponent - 0.05F; }},
        {"background eraser",
         [](auto& t) { t.chooseTool("selectEraseToolGroup", "BackgroundEraserTool"); },
         retouchSolid({1, 1, 1, 1}),
         {20.5, 15.5},
         "Background Eraser",
         [](const auto& b, const auto& a) { return a.alphaComponent < b.alphaComponent - 0.5F; }},
        {"colour replacement",
         [](auto& t) { t.chooseTool("selectBrushToolGroup", "ColorReplacementBrushTool"); },
         retouchSolid({0.9, 0.1, 0.1, 1}),
         {20.5, 15.5},
         "Color Replacement Brush",
         [](const auto& b, const auto& a) { return a.greenComponent > b.greenComponent + 0.1F; }},
    };
    for (const auto& c : cases) {
        chooseSomethingElse();
        c.choose(*this);
        // Looked up again for each row, as the choice just made has changed the selected tool.
        qik::BrushTool* tool = activeBrushTool();
        ASSERT_NE(tool, nullptr) << c.what;
        // A brush of a few pixels at full strength, so that the drag's middle is covered.
        tool->modifyBrush([](qik::Brush& b) {
            b.setSizeValue(12);
            b.setOpacity({1, 0, qik::PencilEffectDirection::up, 0});
        });
        // Green is what the colour replacement row looks for: its red picture starts with 0.1
        // green, which must rise above 0.2.
        tool->setPrimaryColor(qic::PixelRGBA32{0, 1, 0, 1});
        // Comes after the brush is set up, because it also clears the undo stack right before the
        // stroke.
        show(c.picture);
        const qic::PixelRGBA32 before = at(c.probe.x, c.probe.y);
        // The smudge drag starts at x = 12, within the black, and crosses the edge at 20, so it
        // carries black to the probe at 21.5. The direction matters here: dragged the other way it
        // would bring white.
        if (std::string_view(c.what) == "smudge") {
            drag({12, 15}, {28, 15});
        } else {
            drag({8, 15}, {32, 15});
        }
        const qic::PixelRGBA32 after = at(c.probe.x, c.probe.y);
        EXPECT_TRUE(c.changed(before, after))
            << c.what << ": " << before.redComponent << " " << before.greenComponent << " " << before.alphaComponent
            << " → " << after.redComponent << " " << after.greenComponent << " " << after.alphaComponent;
        // The whole drag, press to release, must be a single step; one step per mouse move would
        // give more.
        EXPECT_EQ(page->undoManager()->undoCount(), 1U) << c.what;
        EXPECT_EQ(page->undoManager()->undoActionName(), c.undoName) << c.what;
        page->undoManager()->undo();
        // Compared exactly and without a margin: undo has to bring back the very pixel values.
        EXPECT_EQ(at(c.probe.x, c.probe.y), before) << c.what;
    }
}

// The pen's pressure reaches the tolerance: light, the near-white grey beside the sampled white
// stays; firm, it goes too.
TEST_F(RetouchBrushesThroughTheWindowTest, PenPressureNarrowsTheBackgroundEraserTolerance) {
    chooseTool("selectEraseToolGroup", "BackgroundEraserTool");
    // The cast gives null for another kind of brush and for no brush at all, so the single
    // assertion below covers both.
    auto* eraser = dynamic_cast<qik::BackgroundEraserTool*>(activeBrushTool());
    ASSERT_NE(eraser, nullptr);
    eraser->modifyBrush([](qik::Brush& b) { b.setSizeValue(16); });
    eraser->setTolerancePressureFactor(1);
    // The events keep a pointer to this device, so it has to outlive every stroke sent in the
    // test. It declares pressure among its capabilities, as the strokes depend on it.
    const QPointingDevice pen("retouch pen", 4712, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const auto penStroke = [&](qreal pressure) {
        // The stroke runs from x = 14 to 16, all on white, so white is what gets sampled. The
        // brush is wide enough to reach over the edge at 20 to the probe at 21.5, which leaves the
        // tolerance to decide whether the grey goes.
        const QPointF from = widgetPoint({14, 15});
        const QPointF to = widgetPoint({16, 15});
        const auto send = [&](QEvent::Type type, QPointF where, qreal p) {
            // A release names the left button as the one that changed but reports none as still
            // held; the press and the moves report it as down.
            QTabletEvent event(type, &pen, where, canvas().mapToGlobal(where), p, 0, 0, 0, 0, 0, Qt::NoModifier,
                               Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
            // sendEvent delivers before it returns, which is why the event can live on the stack.
            QApplication::sendEvent(&canvas(), &event);
        };
        send(QEvent::TabletPress, from, pressure);
        send(QEvent::TabletMove, (from + to) / 2, pressure);
        send(QEvent::TabletMove, to, pressure);
        send(QEvent::TabletRelease, to, 0);
        ui::test::settle();
        page->undoManager()->runLoopCycle();
    };
    // White on the left and 0.85 grey from x = 20 on, a difference of 0.15 that only the wider
    // tolerance should bridge.
    const ci::Image picture =
        ci::Image::constant({0.85, 0.85, 0.85, 1}).cropped({20, 0, 20, 30}).compositedOver(retouchSolid({1, 1, 1, 1}));
    show(picture);
    penStroke(0.2);
    EXPECT_EQ(at(15.5, 15.5).alphaComponent, 0);
    // Exactly 1: at light pressure the grey must be untouched, not just less erased, while the
    // white beside it is gone entirely.
    EXPECT_EQ(at(21.5, 15.5).alphaComponent, 1);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Background Eraser");
    // The first stroke has erased the white, so the picture is put back before the firm stroke;
    // both then start from the same pixels and differ in pressure alone.
    show(picture);
    penStroke(1);
    EXPECT_EQ(at(15.5, 15.5).alphaComponent, 0);
    // The bound is looser than for the white: the grey differs from the sampled colour, and more
    // than half erased is enough to tell this stroke from the light one.
    EXPECT_LT(at(21.5, 15.5).alphaComponent, 0.5F);
}

// For people to look at (never compared): the window after a background eraser stroke on the
// grey beside a dark drawing, with the eraser's panel: the grey is gone, the drawing stays.
TEST_F(RetouchBrushesThroughTheWindowTest, ScreenshotOfTheBackgroundEraser) {
    window->window()->resize(1400, 800);
    show(retouchEdge(0.1, 0.6));
    ui::test::settle();
    // Two presses reach the background eraser, as in the "e e" row of the first test: the first
    // opens the erase group and the second moves on from its first tool.
    type(Qt::Key_E, 2);
    // The drag starts at x = 28, on the grey, and moves further from the edge at 20, so grey is
    // the colour sampled and the dark half is not.
    drag({28, 8}, {36, 22});
    ui::test::saveScreenshot(*window->window(), "background-eraser");
}

} // namespace
} // namespace corvalo::test
