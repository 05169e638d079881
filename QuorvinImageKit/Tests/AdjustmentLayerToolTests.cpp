// The adjustment-layer tool and its group against the tool tests' small host: binding to the
// most selected item and leaving it, the refresh the layer's own notices ask for, the end of
// the edit on a target change, events while unbound, and the eyedropper cursors of the tone
// adjustments as the tool hands them to the canvas.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qiktest {
namespace {

using qik::AdjustmentLayerTool;
using Item = std::shared_ptr<qik::ImageLayerOrAlphaChannel>;

// Hosts the tool group on a page with one pixel layer and two adjustment layers. The controller
// plays the document: tests set its item and post its notices, and the log records the calls it
// receives.
class AdjustmentLayerToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        controller->log = &log;
        pixels = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 40, 40});
        curves = qik::AdjustmentLayer::make(qik::CurvesFilter::make());
        levels = qik::AdjustmentLayer::make(qik::LevelsFilter::make());
        page->rootLayer()->addLayer(curves);
        page->rootLayer()->addLayer(levels);
        controller->canvases[pixels.get()] = pixels->contentCanvas();
        // Set before the group is built below, so that the controller's selected item and the
        // layer given to the group agree from the start.
        controller->item = curves;
        page->undoManager()->runLoopCycle();
        // Leaves an empty undo stack, so that a later canUndo speaks only of what the test did.
        page->undoManager()->removeAllActions();
        group = std::make_unique<qik::AdjustmentLayerToolGroup>(controller, curves);
        // Runs the work that building the group queued, which would otherwise be counted in a
        // test's first refresh.
        drainMainQueue();
    }
    void TearDown() override {
        // The group goes first and the queue is drained after it, while the page and the
        // controller are still alive for anything left in it.
        group.reset();
        drainMainQueue();
    }

    AdjustmentLayerTool& tool() { return group->adjustmentLayerTool(); }
    // Counts the requests to leave the tool group since the fixture was set up; the log is not
    // cleared, so the number only grows.
    int pops() const { return static_cast<int>(std::count(log.begin(), log.end(), "popModalToolGroup")); }
    void select(const Item& item) {
        // The item has to be in place before the notice goes out, since the notice itself does not
        // carry it.
        controller->item = item;
        controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    }
    // Whether the filter counts the tool among its editing tools: they are told to refresh.
    bool isEditing(qik::Filter& filter) {
        // The counter keeps rising through the test, so only the difference around this one
        // refresh tells whether the tool answered. The probe thereby adds to the overlay count
        // itself when the tool is bound.
        const int before = controller->overlayUpdates;
        filter.refreshEditingTools();
        return controller->overlayUpdates > before;
    }
    qik::ToolEvent event(double x, double y) const { return pageEvent(controller->view, {x, y}); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::vector<std::string> log;
    std::shared_ptr<qik::ContentLayer> pixels;
    std::shared_ptr<qik::AdjustmentLayer> curves;
    std::shared_ptr<qik::AdjustmentLayer> levels;
    std::unique_ptr<qik::AdjustmentLayerToolGroup> group;
};

TEST_F(AdjustmentLayerToolTest, TheGroupHoldsOneToolBoundToTheSelectedLayersAdjustment) {
    EXPECT_EQ(group->name(), "AdjustmentLayerToolGroup");
    EXPECT_EQ(group->viewControllerNibName(), "AdjustmentLayerToolGroup");
    ASSERT_EQ(group->tools().size(), 1u);
    EXPECT_EQ(group->selectedToolIndex(), 0u);
    EXPECT_EQ(tool().name(), "AdjustmentLayerTool");
    EXPECT_EQ(tool().owner(), group.get());
    EXPECT_EQ(tool().filter(), curves->adjustmentFilter());
    EXPECT_EQ(tool().adjustmentLayer(), curves);
    EXPECT_EQ(tool().localizedName(), curves->adjustmentFilter()->localizedName());
    EXPECT_FALSE(tool().isPreviewingOnCanvas());
    // The group binds its tool while it is built, with no selection notice needed.
    EXPECT_TRUE(isEditing(*curves->adjustmentFilter()));
    EXPECT_EQ(pops(), 0);
}

// The cases run in order on one tool, each starting from the binding the one before it left. That
// covers going from layer to layer, from a layer to nothing, and from nothing back to a layer.
TEST_F(AdjustmentLayerToolTest, BindingFollowsTheMostSelectedItem) {
    auto channel = qik::AlphaChannel::make();
    struct Case {
        std::string name;
        Item item;
        std::shared_ptr<qik::AdjustmentLayer> bound;
    };
    const std::vector<Case> cases{
        {"the same layer again", curves, curves},
        {"another adjustment layer", levels, levels},
        {"a pixel layer", pixels, nullptr},
        {"an alpha channel", channel, nullptr},
        {"nothing", nullptr, nullptr},
        {"an adjustment layer after nothing", curves, curves},
    };
    std::shared_ptr<qik::AdjustmentLayer> previous = curves;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.item);
        EXPECT_EQ(tool().adjustmentLayer(), c.bound);
        EXPECT_EQ(tool().filter(), c.bound ? c.bound->adjustmentFilter() : nullptr);
        if (c.bound) {
            EXPECT_TRUE(isEditing(*c.bound->adjustmentFilter()));
            EXPECT_EQ(tool().localizedName(), c.bound->adjustmentFilter()->localizedName());
        }
        // Skipped when the binding did not change, as in the first case, and when the tool was
        // unbound before, since there is then no old filter to let go.
        if (previous && previous != c.bound) {
            EXPECT_FALSE(isEditing(*previous->adjustmentFilter())) << "the old filter lets the tool go";
        }
        previous = c.bound;
    }
}

TEST_F(AdjustmentLayerToolTest, TheBoundLayersNoticesRefreshThePanelsOnTheNextTurn) {
    RecordingPanel panel;
    tool().addToolViewController(panel);
    const std::vector<std::pair<std::string, std::function<void(qik::AdjustmentLayer&)>>> changes{
        {"opacity", [](qik::AdjustmentLayer& l) { l.setOpacity(0.4); }},
        {"blend mode", [](qik::AdjustmentLayer& l) { l.setBlendMode(qic::BlendMode::multiply); }},
        {"clipping", [](qik::AdjustmentLayer& l) { l.setClipped(true); }},
        {"locks", [](qik::AdjustmentLayer& l) { l.setLocks(qik::EditingLocks::editingLocked); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Read afresh for each change, because the counts carry over from the changes before it.
        const int updates = panel.updates;
        const int overlays = controller->overlayUpdates;
        change(*curves);
        // Checked before the queue is drained: the notice may only schedule the refresh, not run
        // it inside the setter.
        EXPECT_EQ(panel.updates, updates) << "deferred";
        drainMainQueue();
        // Only a rise is required, not an exact count, so a change may refresh more than once.
        EXPECT_GT(panel.updates, updates);
        EXPECT_GT(controller->overlayUpdates, overlays);
    }

    // Takes back the lock set by the last case above, before the setters are used again.
    curves->setLocks({});
    // Selecting the same layer again keeps the observation; another layer's notices do nothing.
    select(curves);
    // Flushes the refreshes that the unlocking and the selection asked for; otherwise the rise
    // checked below could come from them and not from the opacity.
    drainMainQueue();
    int updates = panel.updates;
    curves->setOpacity(0.8);
    drainMainQueue();
    EXPECT_GT(panel.updates, updates);
    updates = panel.updates;
    levels->setOpacity(0.3);
    drainMainQueue();
    EXPECT_EQ(panel.updates, updates);

    // Unbound: the old layer is no longer followed.
    select(pixels);
    // Leaving the layer may refresh the panels too, so the baseline is read only after that has
    // run.
    drainMainQueue();
    updates = panel.updates;
    curves->setOpacity(0.2);
    drainMainQueue();
    EXPECT_EQ(panel.updates, updates);
    // The panel is a local and ends before the tool does, so it has to be taken off here.
    tool().removeToolViewController(panel);
}

TEST_F(AdjustmentLayerToolTest, AnyTargetChangeEndsTheEditAndKeepsTheChanges) {
    // The cast holds because the fixture builds this layer with a curves filter.
    auto& filter = static_cast<qik::CurvesFilter&>(*curves->adjustmentFilter());
    const qik::CurvesData::Points points{{0, 0}, {0.5, 0.75}, {1, 1}};
    filter.setControlPoints(qik::CurvesData::Curve::gray, points);
    curves->setOpacity(0.5);
    // Only the target notice is posted, without the selection notice, so ending the edit rests on
    // it alone.
    controller->item = pixels;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(pops(), 1);
    // Ending the edit is not a cancel: the curve points and the opacity stay as they were set.
    EXPECT_EQ(filter.curvesData().points(qik::CurvesData::Curve::gray), points);
    EXPECT_DOUBLE_EQ(curves->opacity(), 0.5);
    page->undoManager()->runLoopCycle();
    EXPECT_TRUE(page->undoManager()->canUndo()) << "the changes are the page's steps";

    // The same selection announced again still ends it: whatever was chosen, the edit is over.
    controller->item = curves;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(pops(), 2);
}

TEST_F(AdjustmentLayerToolTest, WhileUnboundTheCanvasEventsAreIgnored) {
    select(pixels);
    // The rest says something only if the tool is really unbound, hence an assertion that stops
    // the test.
    ASSERT_FALSE(tool().filter());
    EXPECT_EQ(tool().cursor(event(20, 20), controller->view), qik::arrowCursor());
    EXPECT_FALSE(tool().drawsToolOverlay());
    EXPECT_FALSE(tool().wantsContiniuousCursorUpdates());
    // A whole press, drag and release of 10 points is played; with no filter it must start no drag
    // and register no step.
    tool().mouseDown(controller->view, event(20, 20), 1);
    tool().mouseDragged(controller->view, event(30, 20), 1);
    tool().mouseUp(controller->view, event(30, 20), 0);
    EXPECT_FALSE(tool().draggingInfo());
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(AdjustmentLayerToolTest, AnArmedEyedropperShowsItsPointCursor) {
    // The fixture has no layer of this kind, so the test adds its own to cover the third tone
    // filter.
    auto exposure = qik::AdjustmentLayer::make(qik::ExposureGammaFilter::make());
    page->rootLayer()->addLayer(exposure);
    struct Case {
        std::shared_ptr<qik::AdjustmentLayer> layer;
        std::function<void(qik::ToneColorTarget)> arm;
    };
    const std::vector<Case> cases{
        {curves,
         [&](qik::ToneColorTarget t) {
             static_cast<qik::CurvesFilter&>(*curves->adjustmentFilter()).setColorTarget(t);
         }},
        {levels,
         [&](qik::ToneColorTarget t) {
             static_cast<qik::LevelsFilter&>(*levels->adjustmentFilter()).setColorTarget(t);
         }},
        {exposure,
         [&](qik::ToneColorTarget t) {
             static_cast<qik::ExposureGammaFilter&>(*exposure->adjustmentFilter()).setColorTarget(t);
         }},
    };
    // The cursors are held by address because a pair in a vector cannot be filled with references
    // this simply. The entry for none comes last, so each filter is disarmed, and shown to return
    // to the arrow, before the next layer is selected.
    const std::vector<std::pair<qik::ToneColorTarget, const qik::Cursor*>> targets{
        {qik::ToneColorTarget::black, &qik::blackPointSelectionCursor()},
        {qik::ToneColorTarget::gray, &qik::grayPointSelectionCursor()},
        {qik::ToneColorTarget::white, &qik::whitePointSelectionCursor()},
        {qik::ToneColorTarget::none, &qik::arrowCursor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer->adjustmentFilter()->name());
        select(c.layer);
        for (const auto& [target, expected] : targets) {
            // Arms the filter directly, not through the tool, and the cursor is asked for at once:
            // the tool must read the filter's current target without waiting for a queued refresh.
            c.arm(target);
            EXPECT_EQ(tool().cursor(event(20, 20), controller->view), *expected);
        }
    }
    // The pictures exist under those names, with the hot spot at their centre.
    EXPECT_EQ(qik::blackPointSelectionCursor().imageName, "BlackPointSelectionCursor");
    EXPECT_EQ(qik::whitePointSelectionCursor().hotSpot, (cg::Point{8, 8}));
    // Compares addresses, not values: the lookup must return the very same cursor object.
    EXPECT_EQ(&qik::cursor(qik::FilterCursor::grayPoint), &qik::grayPointSelectionCursor());
}

} // namespace
} // namespace qiktest
