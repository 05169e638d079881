// The transform tool against a small host: what each handle, the inside and the outside do
// with the placement, the modifiers, one undo step per drag, the refused targets and the
// numeric edits with their ranges.
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qiktest {
namespace {

using qik::ToolEvent;
using qik::TransformTool;
using TransformPart = qik::FourPointsRect::Part;

// Sets a 100 × 50 pixel layer at (100, 100) on a 400 × 400 page and drives the tool with synthetic
// mouse events. Since the sizes are round, a drag of 10 along the width is a change of 0.1 in the
// factor, and the results can be checked by hand.
class TransformToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The beep handler is process-wide and captures this fixture, which is why TearDown
        // replaces it with an empty one.
        qik::setSystemBeepHandler([this] { ++beeps; });
        // The snapping controller is shared. With snapping on, a drag could land on a guide or an
        // edge and the exact numbers expected below would no longer follow from the drag alone.
        qik::sharedSnappingController().setSnapping(false);
        page = qik::Page::make();
        page->setSize({400, 400});
        controller->page = page;
        controller->view.shownPage = page;
        // Page and view have the same size, so distances are equal in both and only the y
        // direction differs.
        controller->view.pageRect = {{0, 0}, {400, 400}};
        layer = pixelLayer(page, {1, 0, 0, 1}, {100, 100, 100, 50});
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        // Ends the undo group opened by building the page, then empties the stack. Undo counts in
        // the tests therefore start at 0, and undoAll cannot take the layer itself away.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        tool = qik::Tool::make<TransformTool>(controller);
    }
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }

    [[nodiscard]] ToolEvent event(cg::Point pagePoint, std::uint32_t modifiers = 0) const {
        return qiktest::pageEvent(controller->view, pagePoint, modifiers);
    }
    // Reads the quadrilateral as it stands now, so a handle asked for after a drag is at its moved
    // place. It needs a target: the result is dereferenced unchecked.
    [[nodiscard]] cg::Point handle(TransformPart part) const { return tool->targetQuadrilateral()->location(part); }
    // One complete gesture with a single dragged event that covers the whole distance; the release
    // is at the same point.
    void drag(cg::Point from, cg::Vector by, std::uint32_t modifiers = 0) {
        tool->mouseDown(controller->view, event(from, modifiers), 1);
        tool->mouseDragged(controller->view, event({from.x + by.dx, from.y + by.dy}, modifiers), 1);
        tool->mouseUp(controller->view, event({from.x + by.dx, from.y + by.dy}, modifiers), 0);
    }
    // A reference to the canvas's live value. Tests that compare before and after take a copy with
    // auto.
    [[nodiscard]] const qik::PixelBufferTransformAffine& placement() const {
        return canvasOf(*layer).pixelBufferTransform();
    }
    // The upright box around the target. It equals the target itself only while there is no
    // rotation or skew.
    [[nodiscard]] cg::Rect placed() const { return tool->targetQuadrilateral()->enclosingRect(); }
    // The run loop cycle closes the open group first, so the last drag counts as a finished step
    // and is undone too.
    void undoAll() {
        page->undoManager()->runLoopCycle();
        while (page->undoManager()->canUndo()) {
            page->undoManager()->undo();
        }
    }

    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<TransformTool> tool;
    int beeps = 0;
};

TEST_F(TransformToolTest, AnEdgeHandleScalesWithTheOppositeEdgeOrTheCentreFixed) {
    ASSERT_EQ(placed(), (cg::Rect{100, 100, 100, 50}));
    // Page x 200 moves to 210: 110 / 100 gives 1.1, and the left edge stays at 100.
    drag(handle(TransformPart::rightMiddle), {10, 0});
    EXPECT_DOUBLE_EQ(placement().scale().width, 1.1);
    EXPECT_DOUBLE_EQ(placement().scale().height, 1);
    EXPECT_EQ(placed(), (cg::Rect{100, 100, 110, 50}));
    undoAll();
    // With option the factor is again 1.1, now about the centre at x 150. The box runs from 95 to
    // 205, so the dragged edge moves just 5 of the pointer's 10.
    drag(handle(TransformPart::rightMiddle), {10, 0}, ToolEvent::option);
    EXPECT_DOUBLE_EQ(placement().scale().width, 1.1);
    EXPECT_EQ(placed(), (cg::Rect{95, 100, 110, 50}));
}

TEST_F(TransformToolTest, HandleDeltasAreMeasuredAlongTheTargetsOwnAxes) {
    tool->setRotation(std::numbers::pi / 2, false);
    page->undoManager()->runLoopCycle();
    const auto before = placement();
    const cg::Point from = handle(TransformPart::rightMiddle);
    const cg::Point centre = tool->rotationAnchor().location(*tool->targetQuadrilateral());
    const double length = std::hypot(from.x - centre.x, from.y - centre.y);
    // A vector of length 10 from the centre through the handle. After the quarter turn it runs
    // along the page's y axis, yet it must widen the target by 10 of 100; measured along the
    // page's axes it would change the height.
    const cg::Vector outward{(from.x - centre.x) / length * 10, (from.y - centre.y) / length * 10};
    drag(from, outward);
    EXPECT_NEAR(placement().scale().width, 1.1, 1e-9);
    EXPECT_DOUBLE_EQ(placement().scale().height, 1);
    EXPECT_EQ(placement().rotationAngle(), before.rotationAngle());
}

TEST_F(TransformToolTest, CommandOnACornerScalesAsWithoutIt) {
    drag(handle(TransformPart::bottomRightCorner), {20, 5}, ToolEvent::command);
    // The width becomes 120 of 100. The bottom corner lies at page y 100 with the top at 150, so
    // moving it by +5 leaves 45 of 50, which is 0.9.
    EXPECT_DOUBLE_EQ(placement().scale().width, 1.2);
    EXPECT_DOUBLE_EQ(placement().scale().height, 0.9);
    EXPECT_EQ(placement().skew(), (cg::Point{0, 0}));
    // The opposite corner stays.
    EXPECT_EQ(tool->targetQuadrilateral()->topLeft, (cg::Point{100, 150}));
}

TEST_F(TransformToolTest, TheOverlayShowsTheOutlineAndHandlesOfAnEditableTargetOnly) {
    const auto draw = [&] {
        std::vector<std::byte> data(400 * 400 * 4);
        auto context = cg::BitmapContext::make(data, 400, 400, 8, 400 * 4, cg::ColorSpace::sRGB(), 1);
        tool->drawOverlay(controller->view, *context, {0, 0, 400, 400});
        return data;
    };
    // View y = 400 − page y; a row of the bitmap runs from the view's top.
    const auto alpha = [](const std::vector<std::byte>& data, int x, int viewY) {
        // Reads the fourth byte of a four-byte pixel. For x 100 and view y 275 the row is 124, so
        // the index is (124 × 400 + 100) × 4 + 3 = 198803.
        return static_cast<int>(data[static_cast<std::size_t>(((399 - viewY) * 400 + x) * 4 + 3)]);
    };
    const auto shown = draw();
    EXPECT_GT(alpha(shown, 100, 275), 0); // the left edge, page y 125
    EXPECT_GT(alpha(shown, 96, 300), 0);  // the corner handle, outside the target
    EXPECT_EQ(alpha(shown, 104, 296), 0); // the handle is cut off inside the target
    EXPECT_EQ(alpha(shown, 150, 275), 0); // nothing over the pixels
    layer->setLocks(qik::EditingLocks::positionLocked);
    const auto locked = draw();
    // With the position locked nothing is drawn at all: the buffer starts zeroed and has to stay
    // so in each byte.
    EXPECT_TRUE(std::ranges::all_of(locked, [](std::byte b) { return b == std::byte{0}; }));
}

TEST_F(TransformToolTest, PlacementChangesRefreshTheOverlayThenThePanels) {
    struct Panel final : qik::ToolPanel {
        std::vector<std::string>* log;
        void updateControlsFromTool() override { log->push_back("panel"); }
    };
    std::vector<std::string> log;
    Panel panel;
    panel.log = &log;
    tool->addToolViewController(panel);
    drainMainQueue();
    // Taken after the drain, so the refresh from adding the panel is not counted with that of the
    // scale change.
    const int overlays = controller->overlayUpdates;
    tool->setHorizontalScale(2);
    EXPECT_TRUE(log.empty()); // deferred
    drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"panel"}));
    EXPECT_EQ(controller->overlayUpdates, overlays + 1);
    // Another target: the old one's placement is no longer heard.
    const auto old = layer->contentCanvas();
    controller->canvases.clear();
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    drainMainQueue();
    // Changing the target queues its own refresh. Its lines are dropped here, so an entry found
    // later could only come from the old canvas's placement change.
    log.clear();
    canvasOf(*layer).setPixelBufferTransform(qik::PixelBufferTransformAffine::identity());
    drainMainQueue();
    EXPECT_TRUE(log.empty());
    tool->removeToolViewController(panel);
}

TEST_F(TransformToolTest, ShiftGivesBothFactorsTheOneOfSmallerMagnitude) {
    struct Case {
        TransformPart part;
        cg::Vector by;
        double expected;
    };
    // 100 × 50: a bottom-right corner drag of (20, 5) gives 1.2 and 0.9; of (−150, 10) gives −0.5 and 0.8.
    for (const Case& c :
         {Case{TransformPart::bottomRightCorner, {20, 5}, 0.9},
          Case{TransformPart::bottomRightCorner, {-150, 10}, -0.5}, Case{TransformPart::rightMiddle, {10, 0}, 1},
          Case{TransformPart::rightMiddle, {-10, 0}, 0.9}}) {
        drag(handle(c.part), c.by, ToolEvent::shift);
        EXPECT_DOUBLE_EQ(placement().scale().width, c.expected) << c.by.dx;
        EXPECT_DOUBLE_EQ(placement().scale().height, c.expected) << c.by.dx;
        // Each case is worked out from the unscaled 100 × 50 target, so the previous drag has to
        // be undone before the next one.
        undoAll();
    }
}

TEST_F(TransformToolTest, MovesByWholePixelsRoundedAwayFromZeroAndShiftKeepsOneAxis) {
    struct Case {
        cg::Vector by;
        std::uint32_t modifiers;
        cg::Vector expected;
    };
    const cg::Vector start = placement().offset();
    // Halves go outwards, 0.5 to 1 and −0.5 to −1, while 0.4 falls to 0. Shift keeps the axis with
    // the longer distance, and a tie as in (3, −3) goes to the vertical one.
    for (const Case& c : {Case{{0.5, 0}, 0, {1, 0}}, Case{{0.4, 0}, 0, {0, 0}}, Case{{-0.5, 0}, 0, {-1, 0}},
                          Case{{3, -3}, ToolEvent::shift, {0, -3}}, Case{{4, -3}, ToolEvent::shift, {4, 0}}}) {
        // The point (150, 120) lies inside the target and away from its handles, so the drag moves
        // it instead of scaling or rotating.
        drag({150, 120}, c.by, c.modifiers);
        EXPECT_EQ(placement().offset(), (cg::Vector{start.dx + c.expected.dx, start.dy + c.expected.dy}))
            << c.by.dx << ", " << c.by.dy;
        undoAll();
    }
}

TEST_F(TransformToolTest, CommandWithShiftOnAnEdgeOnlySkews) {
    drag(handle(TransformPart::topMiddle), {0, 0});
    undoAll();
    // 50 high, so a slide of 5 along the bottom (page top) edge is the same angle as 10 on 100.
    drag(handle(TransformPart::bottomMiddle), {5, 0}, ToolEvent::command | ToolEvent::shift);
    // atan(5 / 50) is about 5.71 degrees and the expected value is −5.7 to double precision, so
    // the tool rounds the angle to tenths. A rightward slide of this edge gives a negative skew.
    EXPECT_DOUBLE_EQ(placement().skew().x, -5.7);
    EXPECT_DOUBLE_EQ(placement().skew().y, 0);
    EXPECT_EQ(placement().scale(), (cg::Size{1, 1}));
}

TEST_F(TransformToolTest, ASkewOfACollapsedSideKeepsTheSkew) {
    // The bottom edge dragged onto the top one: a vertical factor of 0, no angle to take.
    drag(handle(TransformPart::bottomMiddle), {0, 50});
    page->undoManager()->runLoopCycle();
    ASSERT_DOUBLE_EQ(placement().scale().height, 0);
    // The pointer stays on the handle, so slide and height are both 0. An angle taken from 0 / 0
    // would be NaN and would spread into the skew and the offset.
    tool->mouseDown(controller->view, event(handle(TransformPart::bottomMiddle), ToolEvent::command), 1);
    tool->mouseDragged(controller->view, event(handle(TransformPart::bottomMiddle), ToolEvent::command), 1);
    tool->mouseUp(controller->view, event(handle(TransformPart::bottomMiddle), ToolEvent::command), 0);
    EXPECT_EQ(placement().skew(), (cg::Point{0, 0}));
    EXPECT_TRUE(std::isfinite(placement().offset().dx) && std::isfinite(placement().offset().dy));
}

TEST_F(TransformToolTest, ADragOutsideRotatesAboutTheCentre) {
    const cg::Point c = tool->rotationAnchor().location(*tool->targetQuadrilateral());
    const cg::Point cv = controller->view.convertPointFromPage(c);
    // Right of the anchor to below it in the view (y up): a quarter turn.
    const cg::Point from = controller->view.convertPointToPage({cv.x + 120, cv.y});
    const cg::Point to = controller->view.convertPointToPage({cv.x, cv.y - 120});
    drag(from, {to.x - from.x, to.y - from.y});
    EXPECT_DOUBLE_EQ(placement().rotationAngle(), 90);
    // Rotating alone would carry the centre round the placement's origin, so the offset has to
    // change with the angle to hold it in place.
    const cg::Point after = tool->rotationAnchor().location(*tool->targetQuadrilateral());
    EXPECT_NEAR(after.x, c.x, 1e-9);
    EXPECT_NEAR(after.y, c.y, 1e-9);
}

TEST_F(TransformToolTest, ADragIsOneTransformStepOfPlacementsOnly) {
    auto& canvas = canvasOf(*layer);
    // The address of the buffer object, compared again after the drag: equal content in a new
    // buffer would not be enough, since dragging must not resample or replace pixels.
    const auto* buffer = &**canvas.pixelBuffer();
    const auto before = placement();
    Counter pixels(qik::PaintableCanvas::pixelBufferDidChangeNotification, canvas.notificationObject());
    tool->mouseDown(controller->view, event(handle(TransformPart::topRightCorner)), 1);
    for (int i = 1; i <= 5; ++i) {
        // The handle is read anew on each pass, so x keeps advancing from the corner's latest
        // position while y goes from 161 to 165.
        tool->mouseDragged(controller->view, event({handle(TransformPart::topRightCorner).x + 2, 160.0 + i}), 1);
    }
    tool->mouseUp(controller->view, event({0, 0}), 0);
    EXPECT_EQ(pixels.count, 0);
    EXPECT_EQ(&**canvas.pixelBuffer(), buffer);
    EXPECT_NE(placement(), before);
    page->undoManager()->runLoopCycle();
    // Five dragged events make one step, because the tool groups everything from mouse-down to
    // mouse-up. The cycle above closes the surrounding group so that the step is counted.
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Transform");
    page->undoManager()->undo();
    EXPECT_EQ(placement(), before);
}

// The target is drawn at the drag's precision from mouse-down to mouse-up, and no longer once
// the tool goes mid-drag.
TEST_F(TransformToolTest, TheTargetIsDrawnAsDraggedFromMouseDownToMouseUp) {
    const auto& canvas = canvasOf(*layer);
    EXPECT_FALSE(canvas.isPlacementDragging());
    tool->mouseDown(controller->view, event(handle(TransformPart::topRightCorner)), 1);
    EXPECT_TRUE(canvas.isPlacementDragging());
    EXPECT_TRUE(page->hasPlacementDrag());
    tool->mouseDragged(controller->view, event({handle(TransformPart::topRightCorner).x + 2, 170}), 1);
    tool->mouseUp(controller->view, event({0, 0}), 0);
    EXPECT_FALSE(canvas.isPlacementDragging());
    EXPECT_FALSE(page->hasPlacementDrag());

    // A press inside the target begins a move, and the dragging state is set by the press itself,
    // before a dragged event arrives.
    tool->mouseDown(controller->view, event({150, 120}), 1);
    EXPECT_TRUE(canvas.isPlacementDragging());
    // Deactivating in mid-drag has to end the dragging state on both canvas and page. The mouse-up
    // that still arrives afterwards must not bring it back.
    tool->willDeactivate();
    EXPECT_FALSE(canvas.isPlacementDragging());
    EXPECT_FALSE(page->hasPlacementDrag());
    tool->mouseUp(controller->view, event({150, 120}), 0);
    EXPECT_FALSE(canvas.isPlacementDragging());
}

TEST_F(TransformToolTest, RefusedTargetsBeepAndOpenNoGroup) {
    const auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    page->undoManager()->runLoopCycle();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"no target", [&] { tool->setTargetCanvas(nullptr); }},
        {"no buffer", [&] { tool->setTargetCanvas(empty->contentCanvas()); }},
        {"position lock",
         [&] {
             // The previous case left the empty layer's canvas as target, so the lock case has to
             // select the real one first. It comes last, which also lets placed() at the end read
             // this layer.
             tool->setTargetCanvas(layer->contentCanvas());
             layer->setLocks(qik::EditingLocks::positionLocked);
         }},
    };
    int expectedBeeps = 0;
    for (const auto& c : cases) {
        c.arrange();
        // Read after arrange(), which may register undo actions itself; only what the mouse events
        // do to the level is compared.
        const int level = page->undoManager()->groupingLevel();
        tool->mouseDown(controller->view, event({150, 120}), 1);
        EXPECT_EQ(page->undoManager()->groupingLevel(), level) << c.name;
        tool->mouseDragged(controller->view, event({160, 130}), 1);
        tool->mouseUp(controller->view, event({160, 130}), 0);
        // One beep for the whole gesture: the press is refused audibly, and the drag and release
        // that follow stay silent.
        EXPECT_EQ(beeps, ++expectedBeeps) << c.name;
        EXPECT_EQ(page->undoManager()->groupingLevel(), level) << c.name;
        EXPECT_FALSE(tool->isDragging()) << c.name;
    }
    EXPECT_EQ(placed(), (cg::Rect{100, 100, 100, 50}));
}

TEST_F(TransformToolTest, TheGroupIsClosedWhereItWasOpenedWhenTheTargetGoes) {
    tool->mouseDown(controller->view, event({150, 120}), 1);
    tool->mouseDragged(controller->view, event({160, 120}), 1);
    // Level 1 is the run loop's group and level 2 the one the drag opened inside it.
    EXPECT_EQ(page->undoManager()->groupingLevel(), 2);
    tool->setTargetCanvas(nullptr);
    tool->mouseDragged(controller->view, event({170, 120}), 1); // nothing to move
    tool->mouseUp(controller->view, event({170, 120}), 0);
    // The tool has no target any more, so it must close the group on the undo manager it was
    // opened on. Left open, it would swallow later edits into the "Transform" step.
    EXPECT_EQ(page->undoManager()->groupingLevel(), 1);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Transform");
}

TEST_F(TransformToolTest, NumericEditsKeepTheCentreAndRefuseValuesOutOfRange) {
    const cg::Point centre{150, 125};
    const auto expectCentre = [&] {
        const cg::Point at = tool->rotationAnchor().location(*tool->targetQuadrilateral());
        EXPECT_NEAR(at.x, centre.x, 1e-9);
        EXPECT_NEAR(at.y, centre.y, 1e-9);
    };
    const auto before = placement();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The current value, which must register nothing. The calls after it bring NaN, factors of too
    // large a magnitude, a skew of 90 degrees, where the tangent has no finite value, and a full
    // turn, which ends where it began.
    tool->setHorizontalScale(1);
    tool->setHorizontalScale(nan);
    tool->setHorizontalScale(40000);
    tool->setVerticalScale(-32768);
    tool->setHorizontalSkew(90);
    tool->setVerticalSkew(nan);
    tool->setRotation(nan, false);
    tool->setRotation(2 * std::numbers::pi, true);
    EXPECT_EQ(placement(), before);
    page->undoManager()->runLoopCycle();
    // An unchanged placement is not enough: a refused or empty edit must not leave an undo step
    // that does nothing when taken back.
    EXPECT_EQ(page->undoManager()->undoCount(), 0U);

    tool->setHorizontalScale(2);
    EXPECT_DOUBLE_EQ(placement().scale().width, 2);
    expectCentre();
    tool->setVerticalSkew(20);
    EXPECT_DOUBLE_EQ(placement().skew().y, 20);
    expectCentre();
    // The argument is in radians and the stored angle in degrees, brought into one turn: 390
    // becomes 30.
    tool->setRotation(390 * std::numbers::pi / 180, false);
    EXPECT_NEAR(placement().rotationAngle(), 30, 1e-9);
    expectCentre();
    const auto turned = placement();
    const auto expectTurned = [&] {
        // The offset is recomputed on each flip to hold the centre, so it gets a tolerance.
        // Factor, angle and skew have to return exactly after two flips.
        EXPECT_NEAR(placement().offset().dx, turned.offset().dx, 1e-9);
        EXPECT_NEAR(placement().offset().dy, turned.offset().dy, 1e-9);
        EXPECT_EQ(placement().scale(), turned.scale());
        EXPECT_EQ(placement().rotationAngle(), turned.rotationAngle());
        EXPECT_EQ(placement().skew(), turned.skew());
    };
    tool->flipHorizontally();
    expectCentre();
    EXPECT_DOUBLE_EQ(placement().scale().width, -2);
    tool->flipHorizontally();
    expectTurned();
    tool->flipVertically();
    expectCentre();
    tool->flipVertically();
    expectTurned();
}

TEST_F(TransformToolTest, RasterizingNeedsATarget) {
    tool->setHorizontalScale(2);
    tool->rasterizeTarget();
    // The factor of 2 moves into the pixels: the 100 wide buffer becomes 200 wide, and the
    // placement keeps nothing but its offset.
    EXPECT_TRUE(placement().isTranslationOnly());
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->size().width, 200);
    tool->setTargetCanvas(nullptr);
    EXPECT_EQ(errorCode([&] { tool->rasterizeTarget(); }), 702);
}

TEST_F(TransformToolTest, TheCursorFollowsThePartUnderThePointer) {
    EXPECT_EQ(tool->cursor(event({150, 120}), controller->view), qik::moveCursor());
    EXPECT_EQ(tool->cursor(event(handle(TransformPart::rightMiddle), ToolEvent::command), controller->view),
              qik::pointSelectionCursor());
    // (300, 125) is level with the centre at (150, 125) and to its right, the direction for which
    // the rotate cursor's angle is 0.
    EXPECT_EQ(tool->cursor(event({300, 125}), controller->view), qik::rotateCursor(0));
    layer->setLocks(qik::EditingLocks::editingLocked);
    EXPECT_EQ(tool->cursor(event({150, 120}), controller->view).shape, qik::Cursor::Shape::operationNotAllowed);
}

} // namespace
} // namespace qiktest
