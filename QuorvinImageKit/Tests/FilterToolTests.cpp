// The filter tool and its group against a small host: when a preview starts and ends and on
// which canvas, what Apply writes (input, mask, dirty area, undo name), the overlay refreshes
// a point change asks for, the lock refresh, and image-graph filters on the canvas.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/FilterTool.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qiktest {
namespace {

using qik::CoordinateSpace;
using qik::FilterTool;

constexpr ci::Color red{1, 0, 0, 1};
constexpr ci::Color blue{0, 0, 1, 1};

// A previewable kind that paints green over its input's extent grown by `grow` (negative
// shrinks it), with one draggable point, and that records the mask it is applied under.
class GreenFilter final : public qik::Filter {
public:
    static std::shared_ptr<GreenFilter> make(std::string name = "Green", bool withPane = true) {
        auto f = std::shared_ptr<GreenFilter>(new GreenFilter(std::move(name), withPane));
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return m_name; }
    // A kind without a nib counts as one-shot and cannot be previewed, so `withPane` set to false
    // is what makes `beginPreview` stop in the death test.
    std::optional<std::string_view> settingsNibName() const override {
        return m_withPane ? std::optional<std::string_view>("GreenFilter") : std::nullopt;
    }
    // The key path listed here must be the one that `pointValue` and `setPointValue` compare with,
    // or the tool would be offered a point that it can neither read nor move.
    std::vector<std::string_view> draggablePointKeyPaths() const override { return {"center"}; }
    std::optional<cg::Point> pointValue(std::string_view keyPath) const override {
        return keyPath == "center" ? std::optional(m_center) : std::nullopt;
    }
    void setPointValue(std::string_view keyPath, cg::Point point) override {
        if (keyPath == "center") {
            setCenter(point);
        }
    }
    // A drag arrives here through `setPointValue`, and an undo through the action registered
    // below. All three ways of moving the point thus give the same change notice, from which the
    // overlay refresh follows.
    void setCenter(cg::Point point) {
        const cg::Point previous = m_center;
        m_center = point;
        registerSettingUndo([previous](Filter& f) { static_cast<GreenFilter&>(f).setCenter(previous); });
        ownSettingDidChange();
    }
    ci::Image filteredImage(const ci::Image& input) const override {
        // The constant image has no bounds, so the crop gives it its extent. For a layer at {10,
        // 10, 40, 40}, `grow` 5 gives {5, 5, 50, 50} and -10 gives {20, 20, 20, 20}.
        return ci::Image::constant({0, 1, 0, 1}).cropped(input.extent().insetBy(-grow, -grow));
    }
    // Records the call and leaves the work to the base. The method is const, so the recording
    // members are mutable. The mask is kept as a plain pointer, which the tests compare but do not
    // dereference.
    ci::Image apply(const ci::Image& input, const qik::EditingMask* globalMask) const override {
        ++applications;
        lastMask = globalMask;
        lastInput = input;
        return Filter::apply(input, globalMask);
    }
    std::shared_ptr<qik::Filter> copy() const override { return make(m_name, m_withPane); }

    double grow = 0;
    mutable int applications = 0;
    mutable const qik::EditingMask* lastMask = nullptr;
    mutable std::optional<ci::Image> lastInput;

private:
    GreenFilter(std::string name, bool withPane) : m_name(std::move(name)), m_withPane(withPane) {}
    std::string m_name;
    bool m_withPane;
    cg::Point m_center{20, 20};
};

class InvertingImageFilter final : public qik::Filter {
public:
    static std::shared_ptr<InvertingImageFilter> make() {
        return std::shared_ptr<InvertingImageFilter>(new InvertingImageFilter);
    }
    std::string_view name() const override { return "Inverting"; }
    // This answer sends the filter to the canvas's `previewImageFilter` instead of
    // `previewFilter`. The class also declares no draggable points, which leaves the tool with
    // nothing to draw or drag.
    qik::FilterApplication application() const override { return qik::FilterApplication::imageGraph; }
    ci::Image filteredImage(const ci::Image& input) const override { return input.applyingFilter("CIColorInvert"); }
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    InvertingImageFilter() = default;
};

class FilterToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        controller->log = &log;
        layer = pixelLayer(page, red, {10, 10, 40, 40});
        other = pixelLayer(page, blue, {0, 0, 20, 20});
        // The controller finds a canvas through this map, so an item that is missing from it has
        // no canvas to filter. Tests that bring in a target of their own add it here first.
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->canvases[other.get()] = other->contentCanvas();
        controller->item = layer;
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        // Created last, when the controller already has its page, item and canvases, so the tool
        // starts with `layer` as its target. A test that changes the item later must also post the
        // target change notification.
        group = std::make_unique<qik::FilterToolGroup>(controller);
    }
    void TearDown() override {
        // The group goes first, and then the work it may have queued is run while the page and the
        // controller still exist. Otherwise queued blocks would be left over for the next test.
        group.reset();
        drainMainQueue();
    }

    FilterTool& tool() { return group->filterTool(); }
    qik::PaintableCanvas& canvas() { return canvasOf(*layer); }
    int pops() const { return static_cast<int>(std::count(log.begin(), log.end(), "popModalToolGroup")); }
    // A page point as the tool receives it.
    qik::ToolEvent event(double x, double y) const { return pageEvent(controller->view, {x, y}); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::vector<std::string> log;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qik::ContentLayer> other;
    std::unique_ptr<qik::FilterToolGroup> group;
};

TEST_F(FilterToolTest, TheGroupHoldsOneFilterToolNamedAfterThePreviewedFilter) {
    ASSERT_EQ(group->tools().size(), 1u);
    EXPECT_EQ(group->name(), "FilterToolGroup");
    EXPECT_EQ(group->viewControllerNibName(), "FilterToolGroup");
    EXPECT_EQ(tool().name(), "FilterTool");
    EXPECT_EQ(tool().owner(), group.get());
    EXPECT_FALSE(tool().filter());
    EXPECT_FALSE(tool().isPreviewingOnCanvas());

    auto filter = GreenFilter::make("Green Glow");
    group->beginPreview(filter);
    EXPECT_TRUE(tool().isPreviewingOnCanvas());
    EXPECT_EQ(tool().filter(), filter);
    EXPECT_EQ(tool().localizedName(), "Green Glow");
    EXPECT_EQ(canvas().previewFilter(), filter);
    // The preview shows up in the canvas's output image as green, though the layer's own pixels
    // are still red.
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {0, 1, 0, 1});
}

TEST_F(FilterToolTest, WithoutAPixelCanvasAsTargetNothingIsPreviewed) {
    controller->item = nullptr;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    ASSERT_FALSE(tool().targetCanvas());
    group->beginPreview(GreenFilter::make());
    EXPECT_FALSE(tool().isPreviewingOnCanvas());
    EXPECT_FALSE(tool().filter()) << "not even stored";
}

TEST_F(FilterToolTest, AOneShotFilterIsNeverPreviewed) {
    // The threadsafe style runs the test program anew for the child process instead of continuing
    // from a bare fork, which is unreliable once other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(group->beginPreview(GreenFilter::make("Once", false)), "Cannot preview one shot filters\\.");
}

TEST_F(FilterToolTest, EndingThePreviewDetachesTheFilterOnceAndKeepsIt) {
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    tool().endPreview();
    EXPECT_EQ(pops(), 1);
    EXPECT_FALSE(tool().isPreviewingOnCanvas());
    EXPECT_FALSE(canvas().previewFilter());
    EXPECT_FALSE(filter->isPreviewing());
    EXPECT_EQ(tool().filter(), filter) << "kept for apply";
    // Red again without any undo: the preview only changed what the canvas puts out, and its
    // pixels were not written.
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {1, 0, 0, 1});

    tool().endPreview();
    EXPECT_EQ(pops(), 1) << "the second end does nothing";
}

TEST_F(FilterToolTest, SelectingAnotherLayerCancelsThePreviewOnTheFirstLayerAndWritesNothing) {
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    // Changing the item has no effect on the tool until the notification is posted. The tool must
    // then free the canvas it started on, although the controller already answers with another
    // one.
    controller->item = other;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    EXPECT_EQ(pops(), 1);
    EXPECT_FALSE(tool().isPreviewingOnCanvas());
    EXPECT_FALSE(canvas().previewFilter()) << "the canvas the preview was on is freed, not the new target";
    EXPECT_FALSE(filter->isPreviewing());
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {1, 0, 0, 1});
}

TEST_F(FilterToolTest, AFilterWhoseCanvasWentAwayStillLeavesThePreview) {
    auto lone = qik::PaintableImageCanvas::make();
    auto channel = qik::AlphaChannel::make();
    controller->canvases[channel.get()] = lone;
    controller->item = channel;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    ASSERT_TRUE(tool().isPreviewingOnCanvas());
    controller->canvases.clear();
    // The map entry and this pointer are the references the test holds to the canvas. With both
    // dropped, ending the preview must work without the canvas it began on.
    lone.reset();
    tool().endPreview();
    EXPECT_FALSE(tool().isPreviewingOnCanvas());
}

TEST_F(FilterToolTest, ApplyWritesTheFilteredPixelsAsOneNamedStep) {
    auto filter = GreenFilter::make("Black & White");
    group->beginPreview(filter);
    // The usual order for committing: the preview ends first, and the tool keeps the filter so
    // that `apply` still has something to run.
    tool().endPreview();
    tool().apply();
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {0, 1, 0, 1});
    EXPECT_EQ(filter->lastMask, page->selectionEditingMask()) << "a layer is filtered inside the selection";
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Black & White") << "plain: the Edit menu doubles it";
    page->undoManager()->undo();
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {1, 0, 0, 1});
    EXPECT_FALSE(page->undoManager()->canUndo()) << "one step";
}

TEST_F(FilterToolTest, TheDirtyAreaCoversTheOldAndTheNewExtent) {
    struct Case {
        double grow;
        cg::Point changed;
        Px expected;
    };
    // Replace puts the filtered image in place of the input, so its extent is the result's.
    const std::vector<Case> cases{
        {-10, {12, 12}, {0, 0, 0, 0}}, // shrunk: the old border is cleared
        {5, {7, 7}, {0, 1, 0, 1}},     // grown: the new border is written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grow);
        auto filter = GreenFilter::make();
        filter->grow = c.grow;
        group->beginPreview(filter);
        filter->setBlendMode(qic::BlendMode::replace);
        tool().endPreview();
        tool().apply();
        expectPixelNear(pixel(canvas().outputImage({}), c.changed.x, c.changed.y), c.expected);
        expectPixelNear(pixel(canvas().outputImage({}), 30, 30), {0, 1, 0, 1});
        page->undoManager()->runLoopCycle();
        // Brings the red layer back, since the next row counts on its original extent.
        page->undoManager()->undo();
    }
}

TEST_F(FilterToolTest, ACanvasWithoutPixelsFiltersAClearPageSizedImage) {
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    controller->canvases[empty.get()] = empty->contentCanvas();
    controller->item = empty;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    ASSERT_FALSE(canvasOf(*empty).pixelBuffer());
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    tool().endPreview();
    tool().apply();
    ASSERT_TRUE(filter->lastInput);
    EXPECT_EQ(filter->lastInput->extent(), (cg::Rect{0, 0, 100, 100}));
    expectPixelNear(pixel(filter->lastInput->cropped({0, 0, 100, 100}), 50, 50), {0, 0, 0, 0});
    ASSERT_TRUE(canvasOf(*empty).pixelBuffer());
    // The far corner is checked to show that the new pixels reach across the whole page.
    expectPixelNear(pixel(canvasOf(*empty).outputImage({}), 99, 99), {0, 1, 0, 1});
}

TEST_F(FilterToolTest, TheSelectionAsTargetIsFilteredWithoutGlobalMask) {
    const auto& selection = page->selectionMask();
    controller->canvases[selection.get()] = selection->canvas();
    controller->item = selection;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    tool().endPreview();
    tool().apply();
    // Needed for the next line to mean anything: `lastMask` starts as null, so without a recorded
    // call the check would succeed on its own.
    ASSERT_GT(filter->applications, 0);
    EXPECT_EQ(filter->lastMask, nullptr);
}

TEST_F(FilterToolTest, ApplyWithoutPageOrWithoutFilterableTarget) {
    auto lone = qik::PaintableImageCanvas::make();
    auto channel = qik::AlphaChannel::make();
    controller->canvases[channel.get()] = lone;
    // The channel's canvas was not added to a page. It can still be previewed, but `apply` throws
    // error 702 and leaves the canvas without pixels.
    controller->item = channel;
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    auto filter = GreenFilter::make();
    group->beginPreview(filter);
    tool().endPreview();
    try {
        tool().apply();
        ADD_FAILURE() << "no error";
    } catch (const qik::ImageKitError& error) {
        EXPECT_EQ(error.code(), 702);
        EXPECT_EQ(error.localizedDescription(), "An internal inconsistency has been detected.");
    }
    EXPECT_FALSE(lone->pixelBuffer());
}

TEST_F(FilterToolTest, APointMovedByDragSetterOrUndoAsksForOneOverlayRefresh) {
    auto filter = GreenFilter::make();
    // A step recorded before the preview, to be undone while it runs.
    filter->setPage(page);
    // Moves the point from {20, 20} to {30, 30} as a finished step before the tool starts to
    // follow the filter. Undoing it during the preview must still reach the tool.
    filter->setCenter({30, 30});
    page->undoManager()->runLoopCycle();
    group->beginPreview(filter);
    EXPECT_TRUE(tool().wantsContiniuousCursorUpdates());
    EXPECT_TRUE(tool().drawsToolOverlay());

    int before = controller->overlayUpdates;
    page->undoManager()->undo();
    EXPECT_EQ(filter->pointValue("center"), (cg::Point{20, 20}));
    EXPECT_EQ(controller->overlayUpdates, before + 1) << "undo";

    before = controller->overlayUpdates;
    filter->setCenter({25, 25});
    EXPECT_EQ(controller->overlayUpdates, before + 1) << "setter";

    // A drag from the point, 10 page points to the right (the test view maps page points 1:1).
    EXPECT_EQ(tool().cursor(event(25, 25), controller->view), qik::cursor(qik::FilterCursor::move));
    tool().mouseDown(controller->view, event(25, 25), 1);
    ASSERT_TRUE(tool().draggingInfo());
    before = controller->overlayUpdates;
    tool().mouseDragged(controller->view, event(35, 25), 1);
    EXPECT_EQ(filter->pointValue("center"), (cg::Point{35, 25}));
    EXPECT_EQ(controller->overlayUpdates, before + 1) << "drag";
    tool().mouseUp(controller->view, event(35, 25), 0);
    EXPECT_FALSE(tool().draggingInfo());

    tool().endPreview();
    before = controller->overlayUpdates;
    filter->setCenter({40, 40});
    EXPECT_EQ(controller->overlayUpdates, before) << "not followed after the preview";
}

TEST_F(FilterToolTest, ALockChangeRefreshesThePanelsLater) {
    group->beginPreview(GreenFilter::make());
    // Runs what starting the preview has queued, so that the panel counts only the refresh caused
    // by the lock.
    drainMainQueue();
    RecordingPanel panel;
    tool().addToolViewController(panel);
    const int overlays = controller->overlayUpdates;
    canvas().setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(panel.updates, 0) << "deferred";
    drainMainQueue();
    EXPECT_EQ(panel.updates, 1);
    EXPECT_EQ(controller->overlayUpdates, overlays + 1);
    // The panel is a local object registered by reference, so it has to be removed before it goes
    // out of scope.
    tool().removeToolViewController(panel);
}

TEST_F(FilterToolTest, AnImageGraphFilterPreviewsThroughTheGraphAndIgnoresTheMouse) {
    auto filter = InvertingImageFilter::make();
    group->beginPreview(filter);
    EXPECT_TRUE(tool().isPreviewingOnCanvas());
    EXPECT_EQ(canvas().previewImageFilter(), filter);
    EXPECT_EQ(tool().cursor(event(20, 20), controller->view),
              qik::Cursor::system(qik::Cursor::Shape::operationNotAllowed));
    EXPECT_FALSE(tool().drawsToolOverlay());
    EXPECT_FALSE(tool().wantsContiniuousCursorUpdates());
    tool().mouseDown(controller->view, event(20, 20), 1);
    EXPECT_FALSE(tool().draggingInfo());
    tool().mouseUp(controller->view, event(20, 20), 0);

    tool().endPreview();
    EXPECT_FALSE(canvas().previewImageFilter());
}

TEST_F(FilterToolTest, AnImageGraphFilterIsAppliedAsTheGraphRunsItInOneNamedStep) {
    auto& selection = *page->selectionMask()->canvas();
    // Keeps the change to the selection off the undo stack. With it recorded, the check at the end
    // for a single step would fail.
    page->undoManager()->disableUndoRegistration();
    // All is selected; the right part from x = 30 is taken out.
    selection.setPixels(solid({0, 0, 0, 1}, {30, 0, 70, 100}), {30, 0, 70, 100}, qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    auto filter = InvertingImageFilter::make();
    group->beginPreview(filter);
    tool().endPreview();
    tool().apply();
    // (20, 20) lies inside the selection, so red turns into its inverse, cyan. (40, 20) is still
    // on the layer, which reaches to x = 50, but past the selection's edge at 30, so it stays red.
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {0, 1, 1, 1});
    expectPixelNear(pixel(canvas().outputImage({}), 40, 20), {1, 0, 0, 1});
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Inverting");
    page->undoManager()->undo();
    expectPixelNear(pixel(canvas().outputImage({}), 20, 20), {1, 0, 0, 1});
    EXPECT_FALSE(page->undoManager()->canUndo()) << "one step";
}

} // namespace
} // namespace qiktest
