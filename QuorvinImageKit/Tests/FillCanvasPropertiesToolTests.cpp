// The fill settings tool and its group against the tool tests' small host: dragging the
// gradient's end points and the pattern's origin as one undo step each, presses that start
// nothing, a locked layer, the cursor and overlay by content, and the end of the settings
// when the target moves to another canvas.
#include "ModelTestSupport.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qiktest {
namespace {

using qik::FillCanvasPropertiesTool;
using qik::FillGenerator;
using Dragged = FillCanvasPropertiesTool::DraggedPoint;

// The page, host, layer, canvas and group that the tests share. The two gradient points lie far
// apart on a 100 × 100 page, so a press near one cannot be taken for the other, and `log` and
// `beeps` collect what the tool asks of its surroundings.
class FillCanvasPropertiesToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        controller->log = &log;
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(layer);
        generator().setContentType(FillGenerator::ContentType::gradient);
        generator().setAbsoluteGradientFromPoint({20, 20});
        generator().setAbsoluteGradientToPoint({80, 70});
        // The host keeps canvases under the layer's raw pointer. This entry and `item` are both in
        // place before the group is built on the controller.
        controller->canvases[layer.get()] = canvas;
        controller->item = layer;
        // Ending the cycle closes whatever the setup registered and clearing drops it, so a later
        // `canUndo` or `undo` concerns only what the test itself did.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        group = std::make_unique<qik::FillCanvasPropertiesToolGroup>(controller, canvas);
        qik::setSystemBeepHandler([this] { ++beeps; });
        drainMainQueue();
    }
    void TearDown() override {
        // The handler captures this fixture, so it is taken away before the fixture goes.
        qik::setSystemBeepHandler({});
        // The group goes while the page, controller and canvas it works on are still alive. The
        // queue is drained after that, so work left on it does not run into the next test.
        group.reset();
        drainMainQueue();
    }

    FillCanvasPropertiesTool& tool() { return group->fillCanvasPropertiesTool(); }
    FillGenerator& generator() { return *canvas->fillGenerator(); }
    int pops() const { return static_cast<int>(std::count(log.begin(), log.end(), "popModalToolGroup")); }
    // Takes page coordinates and converts them through the view, so the tests can speak in page
    // pixels whatever the view's mapping is.
    qik::ToolEvent event(double x, double y) const {
        qik::ToolEvent e;
        e.locationInView = controller->view.convertPointFromPage({x, y});
        e.locationInWindow = e.locationInView;
        return e;
    }
    // A press at `from`, a drag to `to` and the release there.
    void drag(cg::Point from, cg::Point to) {
        auto& view = controller->view;
        tool().mouseDown(view, event(from.x, from.y), 1);
        tool().mouseDragged(view, event(to.x, to.y), 1);
        tool().mouseUp(view, event(to.x, to.y), 1);
        // Ends the event's undo group, so that one `undo` afterwards takes back the whole drag.
        page->undoManager()->runLoopCycle();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::vector<std::string> log;
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::shared_ptr<qik::FillCanvas> canvas = qik::FillCanvas::make();
    std::unique_ptr<qik::FillCanvasPropertiesToolGroup> group;
    int beeps = 0;
};

TEST_F(FillCanvasPropertiesToolTest, DraggingAGradientPointMovesItByWholePixelsAsOneStep) {
    EXPECT_EQ(group->name(), "FillCanvasPropertiesToolGroup");
    EXPECT_EQ(tool().fillCanvas(), canvas);
    auto& view = controller->view;
    // One pixel off the point in both directions: a press need only be near the handle, and the
    // point does not jump to the press.
    tool().mouseDown(view, event(21, 19), 1);
    EXPECT_EQ(tool().draggedPoint(), Dragged::gradientFrom);
    // 10.7 and -0.9 page pixels: 10 and 0.
    tool().mouseDragged(view, event(31.7, 18.1), 1);
    EXPECT_EQ(generator().absoluteGradientFromPoint(), (cg::Point{30, 20}));
    // Movement counts from the press, not from the previous event: 36.9 - 21 = 15.9 gives 15 and
    // 24.5 - 19 = 5.5 gives 5, hence {35, 25}. Adding up truncated steps would give 10 + 5 and 0 +
    // 6, hence {35, 26}.
    tool().mouseDragged(view, event(36.9, 24.5), 1);
    tool().mouseUp(view, event(36.9, 24.5), 1);
    EXPECT_EQ(generator().absoluteGradientFromPoint(), (cg::Point{35, 25}));
    EXPECT_EQ(generator().absoluteGradientToPoint(), (cg::Point{80, 70}));
    EXPECT_EQ(tool().draggedPoint(), std::nullopt);
    page->undoManager()->runLoopCycle();
    // A single undo passes over the intermediate {30, 20}, so both drag events belong to one step.
    page->undoManager()->undo();
    EXPECT_EQ(generator().absoluteGradientFromPoint(), (cg::Point{20, 20}));

    // The end point, and where both handles meet the start wins.
    drag({80, 70}, {75, 60});
    EXPECT_EQ(generator().absoluteGradientToPoint(), (cg::Point{75, 60}));
    generator().setAbsoluteGradientToPoint({22, 22});
    // The undo put the start back at {20, 20}, so {21, 21} is equally far from both points. The
    // move of 10 pixels goes to the start and the end stays.
    drag({21, 21}, {31, 31});
    EXPECT_EQ(generator().absoluteGradientFromPoint(), (cg::Point{30, 30}));
    EXPECT_EQ(generator().absoluteGradientToPoint(), (cg::Point{22, 22}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(FillCanvasPropertiesToolTest, ThePatternOriginFollowsAPressAnywhere) {
    generator().setContentType(FillGenerator::ContentType::pattern);
    const cg::Point before = generator().patternOrigin();
    // 12.4 and 10.2 pixels are cut to 12 and 10, as for the gradient points.
    drag({60, 60}, {72.4, 70.2});
    EXPECT_EQ(generator().patternOrigin(), (cg::Point{before.x + 12, before.y + 10}));
    page->undoManager()->undo();
    EXPECT_EQ(generator().patternOrigin(), before);
}

TEST_F(FillCanvasPropertiesToolTest, PressesAwayFromHandlesOrOnColourOrOnALockedLayerStartNothing) {
    auto& view = controller->view;
    // Away from both gradient points: no drag, no step.
    drag({50, 90}, {60, 95});
    EXPECT_EQ(generator().absoluteGradientFromPoint(), (cg::Point{20, 20}));
    // `drag` has already ended the cycle, so a step registered by the press or the move would show
    // here.
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(tool().cursor(event(50, 90), view), qik::arrowCursor());
    EXPECT_EQ(tool().cursor(event(20, 20), view), qik::moveCursor());
    EXPECT_TRUE(tool().drawsToolOverlay());

    generator().setContentType(FillGenerator::ContentType::color);
    // Clears what the change of content may have registered, so that the next `canUndo` speaks of
    // the drag alone.
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();
    drag({20, 20}, {40, 40});
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_FALSE(tool().drawsToolOverlay());
    EXPECT_EQ(tool().cursor(event(20, 20), view), qik::arrowCursor());

    generator().setContentType(FillGenerator::ContentType::gradient);
    layer->setLocks(qik::EditingLocks{qik::EditingLocks::editingLocked});
    // The press lands exactly on a handle, so only the lock can refuse it. The count of one also
    // shows that the two fruitless drags above made no sound.
    tool().mouseDown(view, event(20, 20), 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tool().draggedPoint(), std::nullopt);
    EXPECT_EQ(tool().cursor(event(20, 20), view), qik::Cursor::system(qik::Cursor::Shape::operationNotAllowed));

    // Without a selected layer a press is the internal inconsistency.
    controller->item = nullptr;
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    EXPECT_THROW(tool().mouseDown(view, event(20, 20), 1), qik::ImageKitError);
}

TEST_F(FillCanvasPropertiesToolTest, AnotherTargetEndsTheSettingsTheFirstDoesNot) {
    EXPECT_EQ(pops(), 0);
    // The same target again changes nothing.
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(pops(), 0);
    const auto other = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    // The host can answer for the new layer before either notification goes out. Both are posted
    // for one change of target, and the settings must end once, not twice.
    controller->canvases[other.get()] = other->contentCanvas();
    controller->item = other;
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(pops(), 1);
    // Not a fill canvas: the tool has nothing to edit.
    EXPECT_EQ(tool().fillCanvas(), nullptr);
    EXPECT_FALSE(tool().drawsToolOverlay());
}

} // namespace
} // namespace qiktest
