// The selection tools against the tool tests' small host: the one write of a shape into the
// selection mask by mode, opacity and feather; presets, marching ants and the spacebar; the
// marquee shapes; the mask and pixel drags; the magic wand.
#include "Platform/ci/LevelRows.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qiktest {
namespace {

using qik::SelectionMode;

std::string rectText(const cg::Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

// White over the rectangle, black elsewhere (infinite), as the shape builders make them.
ci::Image shapeOver(const cg::Rect& r) { return solid({1, 1, 1, 1}, r).compositedOver(ci::Image::black()); }

class SelectionToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Once, before the first setup of the test (the tables set up again per case).
        if (!m_wasSnapping) {
            m_wasSnapping = qik::sharedSnappingController().isSnapping();
        }
        qik::sharedSnappingController().setSnapping(false);
        page = qik::Page::make();
        page->setSize({32, 24});
        // The page's picture straight from its layers, not from a render still to come.
        page->outputImageCache()->setEnabled(false);
        page->undoManager()->removeAllActions();
        controller = std::make_shared<TestController>();
        controller->page = page;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {32, 24}};
    }
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
        qik::sharedSnappingController().setSnapping(m_wasSnapping.value_or(false));
    }
    template <typename T>
    std::shared_ptr<T> make() {
        return qik::Tool::make<T>(controller);
    }
    qik::AlphaChannel& mask() const { return *page->selectionMask(); }
    fnd::UndoManager& maskUndo() const { return *mask().undoManager(); }
    // The name of the last step, once the event's group has closed.
    std::string lastStep(fnd::UndoManager& undo) const {
        undo.runLoopCycle();
        return undo.undoActionName();
    }
    float at(double x, double y) const { return maskValue(mask(), x, y); }
    // An event at a page point.
    qik::ToolEvent event(qik::ToolEvent::Kind kind, cg::Point pagePoint, std::uint32_t modifiers = 0) const {
        qik::ToolEvent e = qiktest::pageEvent(controller->view, pagePoint, modifiers);
        e.kind = kind;
        return e;
    }
    qik::ToolEvent key(const char* characters, bool repeat = false, std::uint32_t modifiers = 0) const {
        qik::ToolEvent e;
        e.characters = characters;
        e.isRepeat = repeat;
        e.modifiers = modifiers;
        return e;
    }
    void drag(qik::Tool& tool, cg::Point from, cg::Point to, std::uint32_t modifiers = 0) {
        tool.mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, from, modifiers), 1);
        tool.mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, to, modifiers), 1);
        tool.mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, to, modifiers), 1);
    }
    void setMode(SelectionMode mode) { controller->toolsContext().setSelectionMode(page->identifier(), mode); }
    std::optional<SelectionMode> storedMode() const {
        const auto& modes = controller->toolsContext().selectionMode();
        const auto it = modes.find(page->identifier());
        return it == modes.end() ? std::nullopt : std::optional(it->second);
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<TestController> controller;

private:
    std::optional<bool> m_wasSnapping;
};

// ---- Applying a shape

TEST_F(SelectionToolTest, ApplyingAShapeCombinesItByTheModeOpacityAndFeather) {
    const cg::Rect shape{{8, 8}, {8, 8}};
    struct Case {
        const char* name;
        std::optional<SelectionMode> mode; // none: no entry, which counts as new
        double opacity;
        double feather;
        float background;  // of the mask before
        cg::Rect existing; // white pixels of the mask before
        float inside, outside, existingOnly, backgroundAfter;
    };
    const Case cases[] = {
        {"no entry is new", std::nullopt, 1, 0, 1, {}, 1, 0, 0, 0},
        {"new", SelectionMode::newSelection, 1, 0, 1, {}, 1, 0, 0, 0},
        {"new at half opacity", SelectionMode::newSelection, 0.5, 0, 1, {}, 0.5f, 0, 0, 0},
        {"negative feather is no blur", SelectionMode::newSelection, 1, -1, 1, {}, 1, 0, 0, 0},
        {"add keeps the background", SelectionMode::add, 1, 0, 0.25f, {{0, 0}, {4, 4}}, 1, 0.25f, 1, 0.25f},
        {"subtract keeps the background", SelectionMode::subtract, 1, 0, 1, {{0, 0}, {12, 12}}, 0, 1, 1, 1},
        {"intersect on white leaves nothing outside",
         SelectionMode::intersect,
         1,
         0,
         1,
         {{0, 0}, {12, 12}},
         1,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        paintMask(mask(), c.existing, 1, c.background);
        if (c.mode) {
            setMode(*c.mode);
        }
        auto tool = make<qik::RectangularSelectionTool>();
        tool->setOpacity(c.opacity);
        tool->setFeather(c.feather);
        tool->applyShapeImage(shapeOver(shape));
        // Inside the overlap of shape and existing pixels (10, 10) for intersect.
        EXPECT_NEAR(at(10.5, 10.5), c.inside, 0.01);
        EXPECT_NEAR(at(20.5, 20.5), c.outside, 0.01);
        if (!c.existing.isEmpty()) {
            EXPECT_NEAR(at(1.5, 1.5), c.existingOnly, 0.01);
        }
        // Just outside the shape's edge: no blur.
        if (c.mode != SelectionMode::add && c.mode != SelectionMode::subtract && c.mode != SelectionMode::intersect) {
            EXPECT_NEAR(at(7.5, 10.5), 0, 0.01);
        }
        EXPECT_NEAR(mask().canvas()->backgroundColor().grayComponent, c.backgroundAfter, 0.01);
        EXPECT_EQ(lastStep(maskUndo()), "Rectangular Mask");
        drainMainQueue();
        const bool wasNew = !c.mode || *c.mode == SelectionMode::newSelection;
        EXPECT_EQ(storedMode(), wasNew ? SelectionMode::add : *c.mode);
    }
}

TEST_F(SelectionToolTest, TheSwitchToAddComesAfterTheCallAndTheStepUndoesAsOne) {
    auto tool = make<qik::RectangularSelectionTool>();
    tool->applyShapeImage(shapeOver({{2, 2}, {4, 4}}));
    EXPECT_EQ(storedMode(), std::nullopt);
    drainMainQueue();
    EXPECT_EQ(storedMode(), SelectionMode::add);
    EXPECT_EQ(lastStep(maskUndo()), "Rectangular Mask");
    EXPECT_EQ(maskUndo().groupingLevel(), 0);
    maskUndo().undo();
    // Everything selected again, as before.
    EXPECT_NEAR(at(20.5, 20.5), 1, 0.01);
    EXPECT_NEAR(mask().canvas()->backgroundColor().grayComponent, 1, 1e-6);
}

TEST_F(SelectionToolTest, FeatherBlursWithTheEdgesExtendedNotFaded) {
    auto tool = make<qik::RectangularSelectionTool>();
    tool->setFeather(100);
    // The whole page selected: blurred with its own edges repeated it stays selected.
    tool->applyShapeImage(solid({1, 1, 1, 1}, page->extent()));
    EXPECT_NEAR(at(0.5, 0.5), 1, 0.02);
    EXPECT_NEAR(at(31.5, 23.5), 1, 0.02);
    SetUp();
    auto soft = make<qik::RectangularSelectionTool>();
    soft->setFeather(3);
    soft->applyShapeImage(shapeOver({{8, 8}, {8, 8}}));
    const float edge = at(7.5, 12.5);
    EXPECT_GT(edge, 0.1);
    EXPECT_LT(edge, 0.9);
}

TEST_F(SelectionToolTest, AFailingWriteIsPassedOnWithTheGroupClosedAndNoNameOrSwitch) {
    auto tool = make<qik::RectangularSelectionTool>();
    mask().canvas()->setLocks(qik::EditingLocks::contentLocked);
    maskUndo().runLoopCycle();
    EXPECT_EQ(errorCode([&] { tool->applyShapeImage(shapeOver({{2, 2}, {4, 4}})); }), 210);
    drainMainQueue();
    EXPECT_EQ(storedMode(), std::nullopt);
    EXPECT_NE(lastStep(maskUndo()), "Rectangular Mask");
    EXPECT_EQ(maskUndo().groupingLevel(), 0);
}

TEST_F(SelectionToolTest, WithoutAPageApplyingIsAnInternalInconsistency) {
    auto tool = make<qik::RectangularSelectionTool>();
    controller->page = nullptr;
    tool->setSelectedPage(nullptr);
    EXPECT_EQ(errorCode([&] { tool->applyShapeImage(shapeOver({{2, 2}, {4, 4}})); }), 702);
}

// ---- Settings, ants and keys

TEST_F(SelectionToolTest, PresetsCarryOpacityThenFeatherAndKeepWhatIsMissing) {
    auto tool = make<qik::RectangularSelectionTool>();
    tool->setOpacity(0.5);
    tool->setFeather(3);
    const auto rows = tool->presetSettings();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0]->name(), "Opacity");
    EXPECT_EQ(*rows[0]->setting().getIf<double>(), 0.5);
    EXPECT_EQ(rows[1]->name(), "Feather");
    EXPECT_EQ(*rows[1]->setting().getIf<double>(), 3);
    fnd::plist::Dictionary settings;
    settings.set("Opacity", fnd::plist::Value("much"));
    settings.set("Feather", fnd::plist::Value(std::int64_t{7}));
    tool->applyPreset(settings);
    EXPECT_EQ(tool->opacity(), 0.5);
    EXPECT_EQ(tool->feather(), 7);
}

TEST_F(SelectionToolTest, TwelveTicksBringThePhaseBackAndASecondStartMakesNoSecondTimer) {
    auto tool = make<qik::RectangularSelectionTool>();
    for (int i = 0; i < 11; ++i) {
        tool->handleMarchingAntsTimer();
    }
    EXPECT_EQ(tool->marchingAntsPhase(), 11);
    tool->handleMarchingAntsTimer();
    EXPECT_EQ(tool->marchingAntsPhase(), 0);
    tool->startMarchingAnts();
    EXPECT_TRUE(tool->isMarchingAntsRunning());
    tool->startMarchingAnts();
    EXPECT_TRUE(tool->isMarchingAntsRunning());
    tool->willDeactivate();
    EXPECT_FALSE(tool->isMarchingAntsRunning());
}

TEST_F(SelectionToolTest, TheSpacebarIsTheFirstPressRepeatsAreHandledAndShiftCounts) {
    struct Case {
        const char* name;
        qik::ToolEvent key;
        bool handled;
        bool down;
    };
    for (const auto& c :
         {Case{"first press", key(" "), true, true}, Case{"a repeat alone", key(" ", true), true, false},
          Case{"shift-space", key(" ", false, qik::ToolEvent::shift), true, true},
          Case{"another key", key("a"), false, false}}) {
        SCOPED_TRACE(c.name);
        auto tool = make<qik::RectangularSelectionTool>();
        controller->view.panning = true;
        EXPECT_EQ(tool->keyDown(c.key), c.handled);
        EXPECT_EQ(tool->isSpacebarDown(), c.down);
        EXPECT_EQ(controller->view.panning, !c.down);
    }
    auto tool = make<qik::RectangularSelectionTool>();
    tool->keyDown(key(" "));
    EXPECT_TRUE(tool->keyDown(key(" ", true)));
    EXPECT_FALSE(tool->keyUp(key(" ")));
    EXPECT_FALSE(tool->isSpacebarDown());
}

// ---- Shapes

TEST_F(SelectionToolTest, RectangleBoundsCoverWholePixels) {
    struct Case {
        cg::Point start, corner;
        bool centered, square;
        cg::Rect expected;
    };
    const Case cases[] = {
        {{10.4, 10.4}, {20.6, 15.2}, false, false, {{10, 10}, {11, 6}}},
        {{10.4, 10.4}, {20.6, 15.2}, true, false, {{0, 5}, {21, 11}}},
        {{10.4, 10.4}, {20.6, 15.2}, true, true, {{5, 5}, {11, 11}}},
        {{10.4, 10.4}, {20.6, 5.6}, false, true, {{10, 5}, {6, 6}}},
    };
    auto tool = make<qik::RectangularSelectionTool>();
    for (const auto& c : cases) {
        qik::RectangleSelectionShape shape(tool, qik::RectangleSelectionShape::Subtype::rectangle, false);
        shape.setStartPoint(c.start);
        shape.setCornerPoint(c.corner);
        shape.setCentered(c.centered);
        shape.setSquare(c.square);
        EXPECT_EQ(shape.bounds(), c.expected) << rectText(shape.bounds());
    }
}

TEST_F(SelectionToolTest, AnEllipseHasAHalfPixelRampOnlyWithAntiAliasing) {
    auto tool = make<qik::EllipticalSelectionTool>();
    for (const bool antiAlias : {true, false}) {
        qik::RectangleSelectionShape shape(tool, qik::RectangleSelectionShape::Subtype::ellipse, antiAlias);
        shape.setStartPoint({0, 0});
        shape.setCornerPoint({20, 10});
        const auto [r0, r1] = shape.ellipseRadii();
        EXPECT_EQ(r0, antiAlias ? 9.5 : 10);
        EXPECT_EQ(r1, 10);
        const ci::Image image = shape.makeShapeImage();
        EXPECT_NEAR(pixel(image, 10, 5)[0], 1, 0.01);    // the centre
        EXPECT_NEAR(pixel(image, 0.2, 0.5)[0], 0, 0.01); // the corner
    }
}

TEST_F(SelectionToolTest, ADraggedRectangleBecomesTheSelectionAndEllipseCopiesItsAntiAlias) {
    auto tool = make<qik::RectangularSelectionTool>();
    drag(*tool, {4.2, 3.7}, {12.5, 9.1});
    EXPECT_NEAR(at(4.5, 3.5), 1, 0.01);
    EXPECT_NEAR(at(12.5, 9.5), 1, 0.01);
    EXPECT_NEAR(at(13.5, 9.5), 0, 0.01);
    EXPECT_NEAR(at(3.5, 5.5), 0, 0.01);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_FALSE(tool->isMarchingAntsRunning());
}

TEST_F(SelectionToolTest, EscapeDiscardsTheShapeWithNoUndo) {
    auto tool = make<qik::EllipticalSelectionTool>();
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {2, 2}), 1);
    tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {20, 20}), 1);
    ASSERT_NE(tool->selectionShapeBuilder(), nullptr);
    EXPECT_TRUE(tool->cancelOperation());
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_FALSE(tool->cancelOperation());
    maskUndo().runLoopCycle();
    EXPECT_FALSE(maskUndo().canUndo());
    EXPECT_TRUE(mask().canvas()->isEmpty());
}

TEST_F(SelectionToolTest, RowsAndColumnsSpanThePageAtThePointer) {
    page->setSize({640, 480});
    controller->view.pageRect = {{0, 0}, {640, 480}};
    auto row = make<qik::RowSelectionTool>();
    auto column = make<qik::ColumnSelectionTool>();
    for (const auto& [tool, expected] :
         {std::pair<std::shared_ptr<qik::ShapeSelectionTool>, cg::Rect>{row, {{0, 100}, {640, 1}}},
          std::pair<std::shared_ptr<qik::ShapeSelectionTool>, cg::Rect>{column, {{12, 0}, {1, 480}}}}) {
        // Shift and Option change nothing.
        tool->mouseDown(
            controller->view,
            event(qik::ToolEvent::Kind::mouseDown, {12.7, 100.2}, qik::ToolEvent::shift | qik::ToolEvent::option), 1);
        ASSERT_NE(tool->selectionShapeBuilder(), nullptr);
        EXPECT_EQ(tool->selectionShapeBuilder()->bounds(), expected)
            << rectText(tool->selectionShapeBuilder()->bounds());
        tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {12.7, 100.2}), 1);
    }
    EXPECT_EQ(lastStep(maskUndo()), "Mask Column");
}

TEST_F(SelectionToolTest, TheEllipsePresetsAntiAliasOnlyFromABoolean) {
    auto tool = make<qik::EllipticalSelectionTool>();
    const auto rows = tool->presetSettings();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2]->name(), "Anti Alias");
    fnd::plist::Dictionary text;
    text.set("Anti Alias", fnd::plist::Value("no"));
    tool->applyPreset(text);
    EXPECT_TRUE(tool->antiAlias());
    fnd::plist::Dictionary off;
    off.set("Anti Alias", fnd::plist::Value(false));
    tool->applyPreset(off);
    EXPECT_FALSE(tool->antiAlias());
}

// ---- Moving the selection mask

class SelectionMoveTest : public SelectionToolTest {
protected:
    void SetUp() override {
        SelectionToolTest::SetUp();
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        {
            fnd::UndoRegistrationOff off(page->undoManager());
            // A red block at the page's left edge on a layer that fills the page, so that the
            // writes of a move stay within the canvas's pixels.
            canvas->setPixels(solid({1, 0, 0, 1}, {{0, 0}, {4, 4}}).compositedOver(solid({0, 0, 1, 1}, page->extent())),
                              page->extent(), qik::CoordinateSpace::page, 8);
            paintMask(mask(), {{0, 0}, {4, 4}}, 1, 0);
        }
        page->undoManager()->removeAllActions();
        controller->item = layer;
        controller->canvases[layer.get()] = canvas;
        tool = make<qik::RectangularSelectionTool>();
        tool->setTargetCanvas(canvas);
    }
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qik::PaintableCanvas> canvas;
    std::shared_ptr<qik::RectangularSelectionTool> tool;
};

TEST_F(SelectionMoveTest, ASpacebarDragMovesTheMaskAsOneStepWithShiftLockingToVertical) {
    struct Case {
        cg::Point to;
        std::uint32_t modifiers;
        cg::Point origin;
    };
    for (const auto& c : {Case{{7, 9}, 0, {5, 7}}, Case{{7, 9}, qik::ToolEvent::shift, {0, 7}},
                          Case{{7, 7}, qik::ToolEvent::shift, {0, 5}}, Case{{9, 6}, qik::ToolEvent::shift, {7, 0}},
                          Case{{7.4, 6.6}, 0, {5, 5}}}) {
        SetUp();
        tool->keyDown(key(" "));
        drag(*tool, {2, 2}, c.to, c.modifiers);
        EXPECT_EQ(mask().contentExtent().origin, c.origin) << rectText(mask().contentExtent());
        EXPECT_EQ(maskUndo().groupingLevel(), 1); // the event's own
        EXPECT_EQ(lastStep(maskUndo()), "Move Selection");
        EXPECT_EQ(tool->pageSelectionMaskMover(), nullptr);
    }
}

TEST_F(SelectionMoveTest, ReleasingTheSpacebarMidDragClosesTheGroup) {
    tool->keyDown(key(" "));
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {2, 2}), 1);
    tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {6, 2}), 1);
    tool->keyUp(key(" "));
    EXPECT_EQ(tool->pageSelectionMaskMover(), nullptr);
    EXPECT_EQ(maskUndo().groupingLevel(), 1);
    tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {6, 2}), 1);
    EXPECT_EQ(lastStep(maskUndo()), "Move Selection");
    EXPECT_EQ(maskUndo().groupingLevel(), 0);
    maskUndo().undo();
    EXPECT_EQ(mask().contentExtent().origin, (cg::Point{0, 0}));
}

TEST_F(SelectionMoveTest, ADragCutShortIsTakenBackWhole) {
    // Each way a drag can end other than by its mouse up: a switch of tools, and a move that
    // fails (the page gone from under the tool). The mask goes back, the overlay the drag put
    // on the canvas comes off, no step is left and no group stays open.
    struct Case {
        const char* name;
        std::uint32_t modifiers;
        bool spacebar;
        bool byThrow;
    };
    for (const auto& c :
         {Case{"mask drag, switch of tools", 0, true, false}, Case{"mask drag, failing move", 0, true, true},
          Case{"pixel drag, switch of tools", qik::ToolEvent::command, false, false}}) {
        SetUp();
        auto previous = std::make_shared<qik::SelectedPixelsMover>(tool, page, canvas);
        canvas->setToolOverlay(previous);
        if (c.spacebar) {
            tool->keyDown(key(" "));
        }
        tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {2, 2}, c.modifiers), 1);
        tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {8, 2}, c.modifiers), 1);
        ASSERT_EQ(mask().contentExtent().origin, (cg::Point{6, 0})) << c.name;
        if (c.byThrow) {
            tool->setSelectedPage(nullptr);
            EXPECT_THROW(
                tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {9, 2}, c.modifiers), 1),
                qik::ImageKitError)
                << c.name;
        } else {
            tool->willDeactivate();
        }
        EXPECT_EQ(tool->pageSelectionMaskMover(), nullptr) << c.name;
        EXPECT_EQ(tool->selectedPixelsMover(), nullptr) << c.name;
        EXPECT_EQ(canvas->toolOverlay(), previous) << c.name;
        EXPECT_EQ(mask().contentExtent().origin, (cg::Point{0, 0})) << c.name;
        EXPECT_EQ(maskUndo().groupingLevel(), 1) << c.name; // the event's own
        maskUndo().runLoopCycle();
        EXPECT_FALSE(maskUndo().canUndo()) << c.name;
        const auto image = canvas->outputImage(qic::RenderContext::defaultNoCaching());
        EXPECT_NEAR(pixel(image, 1.5, 1.5)[0], 1, 0.01) << c.name;
        canvas->setToolOverlay(nullptr);
    }
}

TEST_F(SelectionMoveTest, TheCursorTellsWhichDragAPressWouldStart) {
    using Shape = qik::Cursor::Shape;
    const auto cursorFor = [&](std::uint32_t modifiers) {
        return tool->cursor(event(qik::ToolEvent::Kind::mouseMoved, {2, 2}, modifiers), controller->view);
    };
    EXPECT_EQ(cursorFor(0), qik::crosshairCursor());
    EXPECT_EQ(cursorFor(qik::ToolEvent::command), qik::moveCursor());
    EXPECT_EQ(cursorFor(qik::ToolEvent::command | qik::ToolEvent::option).shape, Shape::dragCopy);
    tool->keyDown(key(" "));
    EXPECT_EQ(cursorFor(0), qik::moveCursor());
    tool->keyUp(key(" "));
    // Pixels locked for content cannot move; a locked mask allows nothing.
    canvas->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(cursorFor(qik::ToolEvent::command).shape, Shape::operationNotAllowed);
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {2, 2}, qik::ToolEvent::command), 1);
    EXPECT_EQ(tool->selectedPixelsMover(), nullptr);
    canvas->setLocks({});
    mask().canvas()->setLocks(qik::EditingLocks::editingLocked);
    EXPECT_EQ(cursorFor(qik::ToolEvent::command).shape, Shape::operationNotAllowed);
}

// ---- Moving the selected pixels

TEST_F(SelectionMoveTest, ACommandClickWithoutMotionWritesNothing) {
    auto previous = std::make_shared<qik::SelectedPixelsMover>(tool, page, canvas);
    canvas->setToolOverlay(previous);
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {2, 2}, qik::ToolEvent::command), 1);
    EXPECT_NE(canvas->toolOverlay(), previous);
    tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {2, 2}, qik::ToolEvent::command), 1);
    EXPECT_EQ(canvas->toolOverlay(), previous);
    EXPECT_NE(lastStep(*page->undoManager()), "Move Image Content");
    const auto image = canvas->outputImage(qic::RenderContext::defaultNoCaching());
    EXPECT_NEAR(pixel(image, 1.5, 1.5)[0], 1, 0.01);
}

TEST_F(SelectionMoveTest, AMoveLeavesTheOldPlaceEmptyEvenBeyondTheMovedExtent) {
    // Dragged right by twice its width: the old place lies outside the new extent.
    drag(*tool, {1, 1}, {9, 1}, qik::ToolEvent::command);
    EXPECT_EQ(lastStep(*page->undoManager()), "Move Image Content");
    const auto image = canvas->outputImage(qic::RenderContext::defaultNoCaching());
    EXPECT_NEAR(pixel(image, 9.5, 1.5)[0], 1, 0.01);
    // Cut out where it was, the layer's blue untouched beside it.
    EXPECT_NEAR(pixel(image, 1.5, 1.5)[3], 0, 0.01);
    EXPECT_NEAR(pixel(image, 3.5, 3.5)[3], 0, 0.01);
    EXPECT_NEAR(pixel(image, 5.5, 1.5)[2], 1, 0.01);
    EXPECT_EQ(mask().contentExtent().origin, (cg::Point{8, 0}));
}

TEST_F(SelectionMoveTest, WhatAMoveChangesIsTheOldPlaceAndTheNewOneGrownByAPixel) {
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {1, 1}, qik::ToolEvent::command), 1);
    tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {9, 1}, qik::ToolEvent::command), 1);
    ASSERT_NE(tool->selectedPixelsMover(), nullptr);
    EXPECT_EQ(tool->selectedPixelsMover()->overlayExtent(), (cg::Rect{{-1, -1}, {14, 6}}))
        << rectText(tool->selectedPixelsMover()->overlayExtent());
    tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {9, 1}, qik::ToolEvent::command), 1);
}

TEST_F(SelectionMoveTest, OptionAtTheMouseDownCopiesEvenWhenReleasedMidDrag) {
    tool->mouseDown(controller->view,
                    event(qik::ToolEvent::Kind::mouseDown, {1, 1}, qik::ToolEvent::command | qik::ToolEvent::option),
                    1);
    tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {11, 1}, qik::ToolEvent::command),
                       1);
    tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {11, 1}, qik::ToolEvent::command), 1);
    EXPECT_EQ(lastStep(*page->undoManager()), "Duplicate Image Content");
    const auto image = canvas->outputImage(qic::RenderContext::defaultNoCaching());
    EXPECT_NEAR(pixel(image, 1.5, 1.5)[3], 1, 0.01);
    EXPECT_NEAR(pixel(image, 11.5, 1.5)[3], 1, 0.01);
}

TEST_F(SelectionMoveTest, TheMaskRoundsHalvesAwayWhileThePixelsKeepTheFraction) {
    // A page 21 wide has its centre guide at 10.5: the moved left edge at 10 snaps half a
    // pixel further, the feedback filter taking every alignment.
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setSize({21, 24});
    }
    controller->view.pageRect = {{0, 0}, {21, 24}};
    auto& snapping = qik::sharedSnappingController();
    snapping.setSnapping(true);
    snapping.setFeedbackFilter([](auto, double, double, double, const qik::ToolEvent&) { return true; });
    tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, {1, 1}, qik::ToolEvent::command), 1);
    tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, {11, 1}, qik::ToolEvent::command),
                       1);
    snapping.setSnapping(false);
    snapping.setFeedbackFilter(qik::SnappingController::defaultFeedbackFilter());
    ASSERT_NE(tool->selectedPixelsMover(), nullptr);
    EXPECT_EQ(tool->selectedPixelsMover()->currentOffset.x, 10.5);
    EXPECT_EQ(mask().contentExtent().origin.x, 11);
    tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, {11, 1}, qik::ToolEvent::command), 1);
    const auto image = canvas->outputImage(qic::RenderContext::defaultNoCaching());
    // Half a pixel in: the first pixel of the moved block is half red over the blue.
    EXPECT_NEAR(pixel(image, 10.5, 1.5)[0], 0.5, 0.1);
    EXPECT_NEAR(pixel(image, 11.5, 1.5)[0], 1, 0.05);
}

TEST_F(SelectionMoveTest, ShiftLocksAnEqualOrSteeperPixelDragToVertical) {
    drag(*tool, {10, 10}, {15, 5}, qik::ToolEvent::command | qik::ToolEvent::shift);
    EXPECT_EQ(mask().contentExtent().origin, (cg::Point{0, -5}));
}

// ---- The magic wand

class MagicWandTest : public SelectionToolTest {
protected:
    void SetUp() override {
        SelectionToolTest::SetUp();
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        fnd::UndoRegistrationOff off(page->undoManager());
        // Two separate red squares on blue.
        const ci::Image picture = solid({1, 0, 0, 1}, {{2, 2}, {4, 4}})
                                      .compositedOver(solid({1, 0, 0, 1}, {{20, 10}, {4, 4}}))
                                      .compositedOver(solid({0, 0, 1, 1}, page->extent()));
        canvas->setPixels(picture, page->extent(), qik::CoordinateSpace::page, 8);
        page->undoManager()->removeAllActions();
        tool = make<qik::MagicWandTool>();
        tool->setTargetCanvas(canvas);
    }
    void click(cg::Point p) {
        tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, p), 1);
        tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, p), 1);
    }
    // A green layer over the left half of the page, above the picture.
    void coverTheLeftHalf() {
        auto cover = qik::ContentLayer::make();
        page->rootLayer()->addLayer(cover);
        fnd::UndoRegistrationOff off(page->undoManager());
        const cg::Rect left{{0, 0}, {16, 24}};
        static_cast<qik::PaintableCanvas&>(*cover->contentCanvas())
            .setPixels(solid({0, 1, 0, 1}, left), left, qik::CoordinateSpace::page, 8);
    }
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qik::PaintableCanvas> canvas;
    std::shared_ptr<qik::MagicWandTool> tool;
};

TEST_F(MagicWandTest, AClickSelectsTheConnectedAreaOrEverySimilarPixel) {
    for (const bool contiguous : {true, false}) {
        SetUp();
        tool->setContiguous(contiguous);
        click({3.5, 3.5});
        EXPECT_NEAR(at(3.5, 3.5), 1, 0.01);
        EXPECT_NEAR(at(10.5, 3.5), 0, 0.01);
        EXPECT_NEAR(at(21.5, 11.5), contiguous ? 0 : 1, 0.01);
        EXPECT_EQ(lastStep(maskUndo()), "Magic Wand");
    }
}

TEST_F(MagicWandTest, WithoutSampleAllLayersOnlyTheTargetCanvasCounts) {
    // A green layer over the left half hides the red square from the composite.
    coverTheLeftHalf();
    tool->setAntiAlias(false);
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "composite" : "target canvas");
        paintMask(mask(), {}, 0, 1);
        tool->setSampleAllLayers(all);
        click({3.5, 3.5});
        // The composite is green over the whole left half; the target canvas has the red square.
        EXPECT_NEAR(at(3.5, 3.5), 1, 0.01);
        EXPECT_NEAR(at(10.5, 3.5), all ? 1 : 0, 0.01);
    }
    tool->setTargetCanvas(nullptr);
    EXPECT_EQ(errorCode([&] { click({3.5, 3.5}); }), 702);
}

TEST_F(MagicWandTest, AClickOnThePageEdgeBeepsAndAFractionSeedsTheWholePixel) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    click({32, 5});
    click({5, 24});
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(mask().canvas()->isEmpty());
    tool->setAntiAlias(false);
    // (0.9, 0.2) is pixel (0, 0): blue, the area around the squares.
    click({0.9, 0.2});
    EXPECT_EQ(beeps, 2);
    EXPECT_NEAR(at(0.5, 0.5), 1, 0.01);
    EXPECT_NEAR(at(3.5, 3.5), 0, 0.01);
    // Over a locked selection mask the wand offers nothing.
    const auto moved = event(qik::ToolEvent::Kind::mouseMoved, {3, 3});
    EXPECT_EQ(tool->cursor(moved, controller->view), qik::crosshairCursor());
    mask().canvas()->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(tool->cursor(moved, controller->view).shape, qik::Cursor::Shape::operationNotAllowed);
}

// What the mask holds after a write: its raster (every pixel), placement and background.
struct MaskState {
    std::optional<qic::AnyPixelBuffer> pixels;
    cg::Vector offset;
    float background = 0;
    std::string step;
    // After one undo: a pixel of the mask before and the clicked one.
    float before = -1, clickedBefore = -1;
};

std::vector<qic::AnyPixel> everyPixel(const std::optional<qic::AnyPixelBuffer>& buffer) {
    std::vector<qic::AnyPixel> all;
    if (buffer) {
        const auto size = (*buffer)->size();
        for (std::int64_t y = 0; y < size.height; ++y) {
            for (std::int64_t x = 0; x < size.width; ++x) {
                all.push_back(*(*buffer)->subscript(x, y));
            }
        }
    }
    return all;
}

// A picture of three colours in patches, each pixel a few levels off its patch's colour and
// some of them translucent, so that the tolerance and the soft edge both matter.
ci::Image patchyPicture(const qic::IntegralSize& size, unsigned seed) {
    const std::int64_t w = size.width, h = size.height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    std::uint32_t state = seed;
    const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 24; };
    const std::uint8_t colours[3][4] = {{200, 120, 40, 255}, {30, 160, 90, 255}, {90, 90, 200, 160}};
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const auto& c = colours[((x / 5) + (y / 4) + (x * y) % 3) % 3];
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            const int alpha = c[3] == 255 && next() % 7 == 0 ? 230 : c[3];
            for (int k = 0; k < 3; ++k) {
                const int v = std::clamp(int(c[k]) + int(next() % 21) - 10, 0, 255);
                p[k] = static_cast<std::uint8_t>(v * alpha / 255); // premultiplied
            }
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(w * 4), w, h,
                                 ci::Format::RGBA8);
}

TEST_F(MagicWandTest, AClickWritesTheMaskThatTheCombinationOfItsShapeWrites) {
    struct Case {
        const char* name;
        bool antiAlias;
        double tolerance;
        bool sampleAll;
        std::optional<SelectionMode> mode; // none: new with no entry
        double opacity;
        int bitDepth;
        cg::Point seed;
        bool contiguous = true;
    };
    // The first ones take the fill's own levels or render its box, and so do the global ones
    // where the layer's levels stand for the page; the rest combine as before.
    const Case cases[] = {
        {"hard, composite", false, 0.1, true, std::nullopt, 1, 8, {3.5, 3.5}},
        {"hard, zero tolerance", false, 0, true, std::nullopt, 1, 8, {10.5, 7.5}},
        {"hard, target canvas", false, 0.2, false, SelectionMode::newSelection, 1, 8, {25.5, 20.5}},
        {"hard, wide tolerance", false, 0.6, true, std::nullopt, 1, 8, {0.5, 0.5}},
        {"soft edge", true, 0.1, true, std::nullopt, 1, 8, {3.5, 3.5}},
        {"soft edge, target canvas", true, 0.3, false, std::nullopt, 1, 8, {17.5, 12.5}},
        {"add", false, 0.1, true, SelectionMode::add, 1, 8, {3.5, 3.5}},
        {"half opacity", true, 0.1, true, std::nullopt, 0.5, 8, {3.5, 3.5}},
        {"16-bit page", false, 0.1, true, std::nullopt, 1, 16, {3.5, 3.5}},
        {"global, hard", false, 0.1, true, std::nullopt, 1, 8, {3.5, 3.5}, false},
        {"global, zero tolerance", false, 0, false, SelectionMode::newSelection, 1, 8, {10.5, 7.5}, false},
        {"global, wide tolerance", false, 0.6, true, std::nullopt, 1, 8, {0.5, 0.5}, false},
        {"global, soft edge", true, 0.1, true, std::nullopt, 1, 8, {3.5, 3.5}, false},
        {"global, soft edge, target canvas", true, 0.3, false, std::nullopt, 1, 8, {17.5, 12.5}, false},
        {"global, add", false, 0.1, true, SelectionMode::add, 1, 8, {3.5, 3.5}, false},
        {"global, half opacity", true, 0.1, true, std::nullopt, 0.5, 8, {3.5, 3.5}, false},
        {"global, 16-bit page", false, 0.1, true, std::nullopt, 1, 16, {3.5, 3.5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto write = [&](bool click) {
            SetUp();
            page->setBitDepth(c.bitDepth);
            {
                fnd::UndoRegistrationOff off(page->undoManager());
                canvas->setPixels(patchyPicture(page->size(), 7), page->extent(), qik::CoordinateSpace::page,
                                  c.bitDepth);
            }
            // Something selected before, which a new selection replaces and add keeps.
            paintMask(mask(), {{12, 2}, {6, 6}}, 1, 0);
            maskUndo().removeAllActions();
            if (c.mode) {
                setMode(*c.mode);
            }
            tool->setAntiAlias(c.antiAlias);
            tool->setTolerance(c.tolerance);
            tool->setSampleAllLayers(c.sampleAll);
            tool->setOpacity(c.opacity);
            tool->setContiguous(c.contiguous);
            if (click) {
                tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, c.seed), 1);
            } else {
                tool->applyShapeImage(tool->selectionMask(c.seed));
            }
            const auto& m = *mask().canvas();
            MaskState state{m.pixelBuffer(), m.pixelBufferTransform().offset(), m.backgroundColor().grayComponent,
                            lastStep(maskUndo())};
            maskUndo().undo();
            state.before = at(14.5, 4.5);
            state.clickedBefore = at(c.seed.x, c.seed.y);
            return state;
        };
        const MaskState clicked = write(true);
        const MaskState combined = write(false);
        ASSERT_EQ(clicked.pixels.has_value(), combined.pixels.has_value());
        if (clicked.pixels) {
            EXPECT_EQ((*clicked.pixels)->bitDepth(), (*combined.pixels)->bitDepth());
            EXPECT_EQ((*clicked.pixels)->size(), (*combined.pixels)->size());
            EXPECT_TRUE(everyPixel(clicked.pixels) == everyPixel(combined.pixels));
        }
        EXPECT_EQ(clicked.offset.dx, combined.offset.dx);
        EXPECT_EQ(clicked.offset.dy, combined.offset.dy);
        EXPECT_EQ(clicked.background, combined.background);
        EXPECT_EQ(clicked.step, "Magic Wand");
        // One step takes the click back to the mask before it.
        EXPECT_NEAR(clicked.before, 1, 1e-6);
        EXPECT_NEAR(clicked.clickedBefore, 0, 1e-6);
    }
}

// The global test keeps its page-sized plane from click to click, unless a new selection took
// it as its mask (a test that matches every row and column of the page): clicks one after
// another, undone and redone, give each click's own mask, and the mask a click took is not
// written by the next.
TEST_F(MagicWandTest, GlobalClicksInTurnEachWriteTheirOwnMask) {
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        canvas->setPixels(patchyPicture(page->size(), 7), page->extent(), qik::CoordinateSpace::page, 8);
    }
    maskUndo().removeAllActions();
    tool->setAntiAlias(false);
    tool->setContiguous(false);
    tool->setSampleAllLayers(false);
    const struct {
        const char* what;
        cg::Point seed;
        double tolerance;
    } clicks[] = {
        {"the whole page's colours", {0.5, 0.5}, 0.6},
        {"one patch's colour", {3.5, 3.5}, 0.1},
        {"another patch's colour", {10.5, 7.5}, 0.05},
    };
    const auto maskPixels = [&] { return everyPixel(mask().canvas()->pixelBuffer()); };
    std::vector<std::vector<qic::AnyPixel>> written;
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : clicks) {
            SCOPED_TRACE(testing::Message() << c.what << ", round " << round);
            tool->setTolerance(c.tolerance);
            const auto before = maskPixels();
            tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, c.seed), 1);
            const auto after = maskPixels();
            if (round == 0) {
                written.push_back(after);
            } else {
                EXPECT_TRUE(after == written[static_cast<std::size_t>(&c - clicks)]);
            }
            maskUndo().undo();
            EXPECT_TRUE(maskPixels() == before);
            maskUndo().redo();
            EXPECT_TRUE(maskPixels() == after);
        }
    }
    ASSERT_EQ(written.size(), std::size(clicks));
    EXPECT_FALSE(written[0] == written[1]);
    EXPECT_FALSE(written[1] == written[2]);
    // Back through every step: each click's mask as it wrote it.
    for (std::size_t i = std::size(clicks); i-- > 1;) {
        maskUndo().undo();
        EXPECT_TRUE(maskPixels() == written[i - 1]) << clicks[i - 1].what;
    }
}

// A quick-selection stroke's new selection is written over the box of its fills alone; the
// mask must be the one its region combined over the whole page writes.
TEST_F(MagicWandTest, AQuickSelectionStrokeWritesTheMaskThatItsRegionCombinedWrites) {
    struct Case {
        const char* name;
        bool antiAlias;
        std::optional<SelectionMode> mode;
        double feather;
        std::vector<cg::Point> dabs;
        double size;
    };
    const Case cases[] = {
        {"hard, the rectangle", false, std::nullopt, 0, {{6.5, 12.5}}, 8},
        {"soft edge, the rectangle and the blue", true, std::nullopt, 0, {{6.5, 12.5}, {26.5, 12.5}}, 8},
        {"soft edge, add", true, SelectionMode::add, 0, {{6.5, 12.5}}, 8},
        {"feathered", true, std::nullopt, 2, {{6.5, 12.5}}, 8},
    };
    // The mask as written, and its level at the first dab.
    struct Written : MaskState {
        float selected = 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto write = [&](bool stroke) {
            SetUp();
            {
                fnd::UndoRegistrationOff off(page->undoManager());
                // A red rectangle on blue.
                canvas->setPixels(
                    solid({1, 0, 0, 1}, {{1, 3}, {14, 18}}).compositedOver(solid({0, 0, 1, 1}, page->extent())),
                    page->extent(), qik::CoordinateSpace::page, 8);
            }
            paintMask(mask(), {{12, 2}, {6, 6}}, 1, 0);
            maskUndo().removeAllActions();
            if (c.mode) {
                controller->toolsContext().setSelectionMode(page->identifier(), *c.mode);
            }
            auto quick = make<qik::QuickSelectionTool>();
            quick->setTargetCanvas(canvas);
            quick->setAntiAlias(c.antiAlias);
            quick->setFeather(c.feather);
            qik::Brush brush = quick->brush();
            brush.setSizeValue(c.size);
            quick->setBrush(brush);
            quick->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, c.dabs.front()), 1);
            for (const cg::Point& p : c.dabs) {
                quick->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, p), 1);
            }
            if (stroke) {
                quick->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, c.dabs.back()), 1);
            } else {
                auto operation = *quick->floodFillOperation();
                mask().canvas()->setToolOverlay(nullptr);
                quick->applyShapeImage(operation.maskImage()
                                           ->compositedOver(ci::Image::constant(qic::qik_deviceBlack))
                                           .cropped(page->extent()));
            }
            const auto& m = *mask().canvas();
            return Written{{m.pixelBuffer(), m.pixelBufferTransform().offset(), m.backgroundColor().grayComponent,
                            lastStep(maskUndo())},
                           at(c.dabs.front().x, c.dabs.front().y)};
        };
        const Written stroked = write(true);
        const Written combined = write(false);
        ASSERT_EQ(stroked.pixels.has_value(), combined.pixels.has_value());
        if (stroked.pixels) {
            EXPECT_EQ((*stroked.pixels)->size(), (*combined.pixels)->size());
            EXPECT_TRUE(everyPixel(stroked.pixels) == everyPixel(combined.pixels));
        }
        EXPECT_EQ(stroked.offset.dx, combined.offset.dx);
        EXPECT_EQ(stroked.offset.dy, combined.offset.dy);
        EXPECT_EQ(stroked.background, combined.background);
        EXPECT_EQ(stroked.step, "Quick Mask");
        EXPECT_GT(stroked.selected, 0) << "the stroke selects something";
    }
}

// A lone 8- or 16-bit layer's fill reads the layer's own levels (also upside down or moved); every
// other page, and a layer reaching translucent pixels over the page's ground, renders the
// colour test. Each must select what the rendered test selects, pixel for pixel.
TEST_F(MagicWandTest, TheFillOfEachKindOfPageIsTheRenderedTestsFill) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool sampleAll;
        bool levels; // whether the sample's levels can be read where they lie
    };
    const auto opaque = [&] {
        fnd::UndoRegistrationOff off(page->undoManager());
        canvas->setPixels(patchyPicture(page->size(), 7).compositedOver(solid({0.2, 0.3, 0.4, 1}, page->extent())),
                          page->extent(), qik::CoordinateSpace::page, 8);
    };
    const auto translucent = [&] {
        fnd::UndoRegistrationOff off(page->undoManager());
        canvas->setPixels(patchyPicture(page->size(), 7), page->extent(), qik::CoordinateSpace::page, 8);
    };
    const auto placed = [&](cg::Vector offset, cg::Size scale) {
        opaque();
        qik::PixelBufferTransformAffine t;
        t.setOffset(offset);
        t.setScale(scale);
        canvas->setPixelBufferTransform(t);
    };
    const auto covered = [&] {
        opaque();
        coverTheLeftHalf();
    };
    const Case cases[] = {
        {"one opaque layer", opaque, true, true},
        {"one translucent layer", translucent, true, true},
        {"upside down",
         [&] {
             placed({0, 24}, {1, -1});
         },
         true, true},
        {"moved by whole pixels",
         [&] {
             placed({3, -2}, {1, 1});
         },
         true, true},
        {"a layer above", covered, true, false},
        // The page's picture cache holds the composite as a raster of its own.
        {"a layer above, from the page's picture",
         [&] {
             page->outputImageCache()->setEnabled(true);
             covered();
             ASSERT_TRUE(dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); },
                                                std::chrono::seconds(20)));
         },
         true, true},
        {"the target canvas under a layer above", covered, false, true},
        {"half opacity",
         [&] {
             opaque();
             layer->setOpacity(0.5);
         },
         true, false},
        {"multiply",
         [&] {
             opaque();
             layer->setBlendMode(qic::BlendMode::multiply);
         },
         true, false},
        {"16-bit page",
         [&] {
             page->setBitDepth(16);
             fnd::UndoRegistrationOff off(page->undoManager());
             canvas->setPixels(patchyPicture(page->size(), 7), page->extent(), qik::CoordinateSpace::page, 16);
         },
         true, true},
        {"16-bit page, opaque",
         [&] {
             page->setBitDepth(16);
             fnd::UndoRegistrationOff off(page->undoManager());
             canvas->setPixels(patchyPicture(page->size(), 7).compositedOver(solid({0.2, 0.3, 0.4, 1}, page->extent())),
                               page->extent(), qik::CoordinateSpace::page, 16);
         },
         true, true},
    };
    const qic::IntegralPoint seeds[] = {{3, 3}, {0, 0}, {20, 11}, {31, 23}};
    const double tolerances[] = {0, 0.02, 6.0 / 255, 0.1, 0.3, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        const cg::Rect pageRect = page->extent();
        // What the wand samples.
        const ci::Image sample =
            c.sampleAll
                ? page->outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(pageRect)
                : qic::bySettingExtent(canvas->outputImage(qic::RenderContext::defaultContext()).ciImage(), pageRect);
        EXPECT_EQ(ci::readLevels(sample, pageRect, [](const ci::LevelRows&) {}), c.levels);
        for (const auto seed : seeds) {
            for (const double t : tolerances) {
                const auto fast = qic::floodFillLevels(sample, pageRect, seed, t);
                const auto rendered = qic::floodFillLevels(sample, pageRect, seed, t, qic::FloodFillRoute::rendered);
                ASSERT_EQ(fast.bounds, rendered.bounds) << seed.x << " " << seed.y << ", " << t;
                const auto bytes = [](const qic::FloodFillLevels& levels) {
                    ci::SurfaceLock lock(*levels.levels, ci::LockOptions::readOnly);
                    const auto* first = static_cast<const std::uint8_t*>(levels.levels->baseAddress());
                    std::vector<std::uint8_t> all;
                    for (std::int64_t row = 0; row < levels.levels->height(); ++row) {
                        const auto* r = first + static_cast<std::size_t>(row) * levels.levels->bytesPerRow();
                        all.insert(all.end(), r, r + levels.levels->width());
                    }
                    return all;
                };
                ASSERT_TRUE(bytes(fast) == bytes(rendered)) << seed.x << " " << seed.y << ", " << t;
            }
        }
    }
}

TEST_F(MagicWandTest, AnEmptyPresetNotifiesForEveryKeyAndKeepsTheValues) {
    tool->setTolerance(0.3);
    int invalidations = 0;
    controller->onInvalidateRestorableState = [&] { ++invalidations; };
    tool->applyPreset({});
    EXPECT_EQ(invalidations, 6);
    EXPECT_EQ(tool->tolerance(), 0.3);
    EXPECT_TRUE(tool->antiAlias() && tool->contiguous() && tool->sampleAllLayers());
    const auto rows = tool->presetSettings();
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[2]->name(), "Tolerance");
    EXPECT_EQ(rows[5]->name(), "Sample All Layers");
}

} // namespace
} // namespace qiktest
