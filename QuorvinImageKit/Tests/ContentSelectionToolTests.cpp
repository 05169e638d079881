// The tools that select by content against the tool tests' small host: quick selection
// (dab growth, spacing, the live overlay, modes, strokes that miss, presets) and subject
// selection (the subject of a drawn area, the objects found in the background, hover and
// click, page changes), with a segmentation back end the tests control.
#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"
#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace qiktest {
namespace {

using qik::SelectionMode;

// The fixtures build a real page with one layer, feed synthetic mouse events to a tool, and read
// the outcome from the page's selection mask, the mask's undo manager and the mode stored for the
// page. The base fixture makes the page and controller, so a derived SetUp runs it first and then
// adds its tool. Quick strokes are driven by hand and followed by draining the main queue. Subject
// selection goes through a captured task runner and a scripted back end, whose shared state the
// tests use to hold, count and watch runs. Hooks that outlive a test are put back in TearDown.
class ContentSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The snapping controller is shared, so it is switched off here to keep event points
        // exactly where a test puts them.
        qik::sharedSnappingController().setSnapping(false);
        page = qik::Page::make();
        page->setSize({100, 24});
        page->outputImageCache()->setEnabled(false);
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        // Adding the layer may leave an undo action; each test starts with an empty page history.
        page->undoManager()->removeAllActions();
        controller = std::make_shared<TestController>();
        controller->page = page;
        controller->view.shownPage = page;
        // The view shows the 100 × 24 page in a 100 × 24 rectangle, so one view point is one page
        // pixel and distances in the tests can be read in either unit.
        controller->view.pageRect = {{0, 0}, {100, 24}};
    }
    void TearDown() override {
        // Blocks a tool has queued run while the page and controller still exist, and before the
        // beep handler is taken away.
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }
    // Replaces the layer's pixels over the whole page without leaving an undo step, so a test can
    // repaint between strokes and still count only what the tool registers.
    void paint(const ci::Image& picture) {
        fnd::UndoRegistrationOff off(page->undoManager());
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(picture, page->extent(), qik::CoordinateSpace::page, 8);
        page->undoManager()->removeAllActions();
    }
    qik::AlphaChannel& mask() const { return *page->selectionMask(); }
    fnd::UndoManager& maskUndo() const { return *mask().undoManager(); }
    // Ends the undo manager's run-loop cycle first, so the name read is that of the finished step
    // and not of a group still open. Calling it therefore also separates the edits before it from
    // those after it.
    std::string lastStep() const {
        maskUndo().runLoopCycle();
        return maskUndo().undoActionName();
    }
    float at(double x, double y) const { return maskValue(mask(), x, y); }
    // The helper turns the page point into an event for this view; only the kind is then replaced,
    // so location and modifiers come from one place for every event the fixtures send.
    qik::ToolEvent event(qik::ToolEvent::Kind kind, cg::Point pagePoint, std::uint32_t modifiers = 0) const {
        qik::ToolEvent e = qiktest::pageEvent(controller->view, pagePoint, modifiers);
        e.kind = kind;
        return e;
    }
    void setMode(SelectionMode mode) { controller->toolsContext().setSelectionMode(page->identifier(), mode); }
    // A page with no entry reads as newSelection, so this cannot tell a mode never stored from one
    // stored as new.
    SelectionMode storedMode() const {
        const auto& modes = controller->toolsContext().selectionMode();
        const auto it = modes.find(page->identifier());
        return it == modes.end() ? SelectionMode::newSelection : it->second;
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<TestController> controller;
};

// ---- Quick selection

class QuickSelectionTest : public ContentSelectionTest {
protected:
    void SetUp() override {
        ContentSelectionTest::SetUp();
        tool = qik::Tool::make<qik::QuickSelectionTool>(controller);
        // The target canvas is what strokes sample once sampling all layers is switched off; the
        // test of kept rasters covers both settings.
        tool->setTargetCanvas(layer->contentCanvas());
    }
    void down(cg::Point p) { tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, p), 1); }
    void dragTo(cg::Point p) { tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, p), 1); }
    void up(cg::Point p) { tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, p), 1); }
    // Press and release at one point with no drag between, so the stroke is a single dab.
    void click(cg::Point p) {
        down(p);
        up(p);
    }
    std::shared_ptr<qik::QuickSelectionTool> tool;
};

// Grey 100 with two full-height bars 30 levels lighter: one 15 px from the click, inside
// half the brush size, one 65 px away.
ci::Image quickBars() {
    constexpr double g = 100.0 / 255, bar = 130.0 / 255;
    // The first image is on top: the bars at x 20 … 24 and 70 … 74 cover the grey. They run the
    // full height, so a fill can pass one only by accepting its colour, never by going round it.
    return solid({bar, bar, bar, 1}, {{20, 0}, {4, 24}})
        .compositedOver(solid({bar, bar, bar, 1}, {{70, 0}, {4, 24}}))
        .compositedOver(solid({g, g, g, 1}, {{0, 0}, {100, 24}}));
}

TEST_F(QuickSelectionTest, AClickAcceptsTheLooserThresholdOnlyNearTheDab) {
    paint(quickBars());
    // Without anti-aliasing the mask holds plain 0 or 1, which is what the narrow tolerances below
    // rely on.
    tool->setAntiAlias(false);
    click({5.5, 12.5});
    EXPECT_NEAR(at(5.5, 12.5), 1, 0.01);
    EXPECT_NEAR(at(21.5, 12.5), 1, 0.01) << "30 levels off, 16 px from the click: accepted at 38";
    // This grey lies between the bars, so it is reached only because the fill went through the
    // first one.
    EXPECT_NEAR(at(50.5, 12.5), 1, 0.01);
    EXPECT_NEAR(at(71.5, 12.5), 0, 0.01) << "30 levels off, 66 px away: refused at 13";
    EXPECT_NEAR(at(85.5, 12.5), 0, 0.01) << "behind the refused bar";
    EXPECT_EQ(lastStep(), "Quick Mask");
    // A second, smaller brush no longer reaches the first bar.
    qik::Brush small = tool->brush();
    // Half of size 8 is 4 px, so the bar about 15 px away now falls under the tighter threshold,
    // where a difference of 30 levels is refused.
    small.setSizeValue(8);
    tool->setBrush(small);
    paintMask(mask(), {}, 0, 0);
    // A stroke in mode new leaves the mode at add, so the mode is set back along with the emptied
    // mask; otherwise the second click would be tested in another mode.
    setMode(SelectionMode::newSelection);
    click({5.5, 12.5});
    EXPECT_NEAR(at(10.5, 12.5), 1, 0.01);
    EXPECT_NEAR(at(21.5, 12.5), 0, 0.01);
}

TEST_F(QuickSelectionTest, DabsAreSpacedByAQuarterOfTheSizeAndSampleAtMostSixteenPixels) {
    paint(quickBars());
    // A quarter of the default size: 64 / 4 = 16.
    EXPECT_DOUBLE_EQ(tool->dabSpacing(), 16);
    down({5, 5});
    dragTo({15, 5});
    EXPECT_EQ(tool->lastTapPointInPage(), (cg::Point{5, 5})) << "10 px is closer than the spacing";
    // 16.5 px from the last dab at x 5, just past the spacing of 16, so a new dab lands here and
    // becomes the point the next distance is measured from.
    dragTo({21.5, 5});
    EXPECT_EQ(tool->lastTapPointInPage(), (cg::Point{21.5, 5}));
    up({21.5, 5});
    // The release forgets the last dab, so a following stroke starts with one of its own whatever
    // its distance.
    EXPECT_FALSE(tool->lastTapPointInPage());
    qik::Brush tiny = tool->brush();
    tiny.setSizeValue(1);
    tool->setBrush(tiny);
    // A quarter of size 1 would be 0.25; the spacing stays at 0.75, so the smallest brushes do not
    // place dabs at every tiny movement.
    EXPECT_DOUBLE_EQ(tool->dabSpacing(), 0.75);
    EXPECT_EQ(qik::QuickSelectionTool::samplingDabMaxSize, 16);
}

// The outline under the pointer is a ring about the dab's half-covered edge, white inside
// black, over a box little larger than the dab at the view's zoom and clear everywhere else:
// the canvas renders that box for each frame, not the whole view.
TEST_F(QuickSelectionTest, TheBrushOutlineIsARingOverTheDabsOwnBox) {
    const cg::Point pointer{200, 150};
    struct Case {
        double zoom;
        double backing;
    };
    // Zoom and backing scale vary separately: the dab's radius follows the zoom alone, while the
    // allowance for the ring also grows with the backing scale.
    for (const Case c : {Case{0.5, 1}, Case{1.5, 1}, Case{1.5, 2}, Case{3, 2}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", backing " << c.backing);
        controller->view.pageRect = {{0, 0}, {100 * c.zoom, 24 * c.zoom}};
        controller->view.backing = c.backing;
        const auto outline = tool->brushOutlineImage(controller->view, pointer);
        ASSERT_TRUE(outline);
        // The 64-pixel dab's edge at the zoom; its box grown by the ring, a few device pixels.
        const double radius = 32 * c.zoom;
        // The allowed margin is 4 device-scaled units plus 4. At zoom 3 and backing 2 the radius
        // is 96 and the reach 108; at zoom 0.5 and backing 1 they are 16 and 24.
        const double reach = radius + 4 * c.backing + 4;
        const cg::Rect e = outline->extent();
        ASSERT_FALSE(e.isInfinite());
        // The two containment checks bracket the extent from both sides: no larger than the dab
        // with its margin, and no smaller than the dab itself. An infinite extent is ruled out
        // first, since the buffer below is sized from it.
        EXPECT_TRUE(cg::Rect(pointer.x - reach, pointer.y - reach, 2 * reach, 2 * reach).contains(e)) << e.minX();
        EXPECT_TRUE(e.contains(cg::Rect(pointer.x - radius, pointer.y - radius, 2 * radius, 2 * radius)));
        // A wide area about it in straight bytes.
        const cg::Rect area = e.insetBy(-24, -24).integral();
        const int w = static_cast<int>(area.width()), h = static_cast<int>(area.height());
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        ci::Context().render(
            *outline, area,
            ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 4, ci::Format::RGBA8));
        int outside = 0, white = 0, black = 0;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(w) +
                                                 static_cast<std::size_t>(x)) *
                                                4];
                // A render's first row is the area's top.
                const cg::Point at{area.minX() + x + 0.5, area.maxY() - row - 0.5};
                // Distance is taken from the pixel's centre, hence the half pixel added to x and
                // taken from y above.
                const double d = std::hypot(at.x - pointer.x, at.y - pointer.y);
                // The 2-unit band inside the radius is left out of the clear region, because the
                // ring straddles the dab's edge and may cover it.
                if (!e.contains(at) || d < radius - 2) {
                    outside += p[3] != 0;
                } else if (p[3] == 255) {
                    // Only fully opaque pixels are counted, so soft ring edges count as neither
                    // colour. The ring is black and white, so the red byte alone tells the two
                    // apart.
                    white += p[0] == 255;
                    black += p[0] == 0;
                }
            }
        }
        EXPECT_EQ(outside, 0) << "clear inside the dab and beyond the box";
        EXPECT_GT(white, 0);
        EXPECT_GT(black, white) << "the black rim is the wider";
    }
}

TEST_F(QuickSelectionTest, TheStrokeShowsLiveAndIsWrittenByModeAsOneStep) {
    // Red squares on blue, larger than the sampling dab; the mask selects the right half
    // before each stroke.
    paint(solid({1, 0, 0, 1}, {{4, 2}, {24, 20}})
              .compositedOver(solid({1, 0, 0, 1}, {{60, 2}, {24, 20}}))
              .compositedOver(solid({0, 0, 1, 1}, page->extent())));
    tool->setAntiAlias(false);
    struct Case {
        SelectionMode mode;
        float leftSquare, rightSquare, rightBlue, background;
        SelectionMode modeAfter;
    };
    // The columns give the mask after the stroke, starting from a selected right half. Subtract,
    // for example, clicks the right square at (72, 12): that square drops to 0, the blue at x 90.5
    // stays 1, and the left side stays 0 as it was.
    const Case cases[] = {
        {SelectionMode::newSelection, 1, 0, 0, 0, SelectionMode::add},
        {SelectionMode::add, 1, 1, 1, 0, SelectionMode::add},
        {SelectionMode::subtract, 0, 0, 1, 0, SelectionMode::subtract},
        {SelectionMode::intersect, 0, 1, 0, 0, SelectionMode::intersect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Right half white, the mask's background black.
        paintMask(mask(), {{50, 0}, {50, 24}}, 1, 0);
        // Set in each round, since the round in mode new ends with add stored for the page.
        setMode(c.mode);
        // Counted after the mask is painted, so the difference at the end is the stroke's own step
        // and not the preparation's.
        const auto steps = maskUndo().undoCount();
        // New and add paint the left square, subtract and intersect the right one.
        const bool right = c.mode == SelectionMode::subtract || c.mode == SelectionMode::intersect;
        const cg::Point p = right ? cg::Point{72, 12} : cg::Point{16, 12};
        down(p);
        // While the stroke is drawn the tool itself is the mask canvas's overlay. The cast makes
        // the comparison one between pointers of the interface type, which can differ in address
        // from the tool's own pointer.
        EXPECT_EQ(mask().canvas()->toolOverlay().get(), static_cast<qik::ToolOverlayProtocol*>(tool.get()));
        EXPECT_NEAR(at(p.x + 0.5, p.y + 0.5), c.mode == SelectionMode::subtract ? 0 : 1, 0.01)
            << "the mask shows the stroke while it is drawn";
        EXPECT_EQ(maskUndo().undoCount(), steps) << "and is written only at mouse up";
        up(p);
        // Work the release leaves on the main queue must run before the overlay and the final
        // pixels are read.
        drainMainQueue();
        EXPECT_EQ(mask().canvas()->toolOverlay(), nullptr);
        // The sampled points lie inside the squares but away from the clicks, so they show that
        // the fill spread over the colour and did not just mark the dab's centre.
        EXPECT_NEAR(at(15.5, 9.5), c.leftSquare, 0.01);
        EXPECT_NEAR(at(65.5, 9.5), c.rightSquare, 0.01);
        EXPECT_NEAR(at(90.5, 23.5), c.rightBlue, 0.01);
        // The mask's background stands for everything beyond its drawn pixels; no mode may turn it
        // white here, or the selection would reach past the page.
        EXPECT_NEAR(mask().canvas()->backgroundColor().grayComponent, c.background, 0.01);
        EXPECT_EQ(lastStep(), "Quick Mask");
        EXPECT_EQ(maskUndo().undoCount(), steps + 1);
        // Only mode new changes, to add, so that a following stroke extends the selection instead
        // of replacing it; the other modes stay as chosen.
        EXPECT_EQ(storedMode(), c.modeAfter);
    }
}

TEST_F(QuickSelectionTest, AStrokeWhoseDabsAllMissedThePageChangesNothing) {
    paint(quickBars());
    paintMask(mask(), {{10, 4}, {10, 10}}, 1, 0);
    setMode(SelectionMode::newSelection);
    const auto steps = maskUndo().undoCount();
    // The dab's half size is 32, so around (-40, -40) it reaches only to -8 and misses the page.
    // The drag goes 20 px on, past the spacing of 16, so a second dab is tried and misses as well.
    down({-40, -40});
    dragTo({-60, -40});
    up({-60, -40});
    drainMainQueue();
    EXPECT_EQ(maskUndo().undoCount(), steps);
    EXPECT_NEAR(at(12.5, 6.5), 1, 0.01) << "the selection in mode new is not cleared";
    // An empty stroke leaves the mode alone as well; had it moved to add, the next real stroke
    // would keep the old selection.
    EXPECT_EQ(storedMode(), SelectionMode::newSelection);
    EXPECT_EQ(mask().canvas()->toolOverlay(), nullptr);
    // Without a page the press beeps, and the release is an inconsistency.
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    controller->page = nullptr;
    // The page is taken from both the controller and the tool, as the tool holds a selected page
    // of its own.
    tool->setSelectedPage(nullptr);
    down({5, 5});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(errorCode([&] { up({5, 5}); }), 702);
}

// The rasters a stroke fills over are kept for the next; an edit of what the strokes sample
// (the page, or the target layer alone) between two strokes must show in the second.
TEST_F(QuickSelectionTest, KeptRastersServeTheNextStrokeAndAnEditBetweenStrokesShowsInIt) {
    constexpr double g = 100.0 / 255;
    const ci::Image plain = solid({g, g, g, 1}, page->extent());
    tool->setAntiAlias(false);
    qik::Brush small = tool->brush();
    // With size 8 the first bar lies beyond half the brush, so it stops the fill and the samples
    // tell a page with bars from a plain one.
    small.setSizeValue(8);
    tool->setBrush(small);
    for (const bool sampleAll : {true, false}) {
        SCOPED_TRACE(sampleAll ? "the page" : "the target layer");
        tool->setSampleAllLayers(sampleAll);
        // Each stroke starts from an empty mask in mode new, so its result depends only on the
        // pixels sampled. The three samples lie before the first bar, between the bars and behind
        // the second.
        const auto stroke = [&] {
            paintMask(mask(), {}, 0, 0);
            setMode(SelectionMode::newSelection);
            click({5.5, 12.5});
            return std::vector<float>{at(10.5, 12.5), at(50.5, 12.5), at(85.5, 12.5)};
        };
        paint(quickBars());
        EXPECT_EQ(stroke(), (std::vector<float>{1, 0, 0})) << "the bar stops the fill";
        // Held weakly, so the test does not itself keep the rasters alive. Had the tool dropped
        // them and made new ones, lock() would give null and the comparisons below would fail.
        const std::weak_ptr<qik::QuickSelectionRasters> kept = tool->floodFillOperation()->rasters();
        EXPECT_EQ(stroke(), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(tool->floodFillOperation()->rasters(), kept.lock()) << "the next stroke takes them again";
        paint(plain);
        EXPECT_EQ(stroke(), (std::vector<float>{1, 1, 1})) << "the bars painted over are gone";
        // The same object with a different result: the edit refreshed the contents of the rasters
        // and did not replace them.
        EXPECT_EQ(tool->floodFillOperation()->rasters(), kept.lock()) << "the planes stay";
        paint(quickBars());
        EXPECT_EQ(stroke(), (std::vector<float>{1, 0, 0})) << "and painted again stop it again";
    }
    // Leaving the tool gives the memory back.
    const std::weak_ptr<qik::QuickSelectionRasters> kept = tool->floodFillOperation()->rasters();
    tool->willDeactivate();
    // The operation holds the rasters, so it goes with them; the expired weak pointer shows that
    // nothing else still owned them.
    EXPECT_FALSE(tool->floodFillOperation());
    EXPECT_TRUE(kept.expired());
}

TEST_F(QuickSelectionTest, PresetsFloorTheSizeIntoTheBrushRange) {
    // The size is floored and then limited to 1 … 32767: 0.4 floors to 0 and is raised to 1, 40000
    // is cut to 32767, and 12.7 becomes 12.
    const struct {
        double given;
        double size;
    } sizes[] = {{0.4, 1}, {40000, 32767}, {12.7, 12}};
    for (const auto& s : sizes) {
        fnd::plist::Dictionary preset;
        preset.set("Size", fnd::plist::Value(s.given));
        tool->applyPreset(preset);
        EXPECT_EQ(tool->brush().size().value, s.size) << s.given;
    }
    tool->applyPreset({});
    EXPECT_EQ(tool->brush().size().value, 12) << "a missing size keeps the brush's";
    const auto rows = tool->presetSettings();
    ASSERT_GE(rows.size(), 3U);
    // Rows are addressed from the end, so settings listed before the size do not matter to this
    // check.
    EXPECT_EQ(rows[rows.size() - 3]->name(), "Size");
    EXPECT_EQ(rows[rows.size() - 1]->name(), "Sample All Layers");
    // Command hides the brush; the base's cursor shows.
    const auto moved = event(qik::ToolEvent::Kind::mouseMoved, {3, 3});
    EXPECT_EQ(tool->cursor(moved, controller->view), qik::crosshairCursor());
    EXPECT_NE(tool->activeBrush(), nullptr);
}

// ---- Subject selection

// A back end that finds the masks it is given, counting its runs.
struct ScriptedSegmentationState {
    // A plain vector that a run may read on another thread, so a test changes it only while no run
    // is under way.
    std::vector<ci::Image> masks;
    // Counts completed runs only; a cancelled one leaves by exception before the increment.
    std::atomic<int> runs{0};
    std::atomic<bool> blocked{false};
    // Segmentations made and not yet gone; those waiting while blocked.
    std::atomic<int> alive{0};
    // Raised on every entry, even when nothing blocks, so it is a steady sign of a run under way
    // only while blocked is set.
    std::atomic<int> waiting{0};
};

class ScriptedSegmentation final : public qik::ImageSegmentation {
public:
    explicit ScriptedSegmentation(std::shared_ptr<ScriptedSegmentationState> state) : m_state(std::move(state)) {
        ++m_state->alive;
    }
    ~ScriptedSegmentation() override { --m_state->alive; }
    // A copy would not raise the alive count, yet its destructor would lower it, so copying is
    // ruled out.
    ScriptedSegmentation(const ScriptedSegmentation&) = delete;
    ScriptedSegmentation& operator=(const ScriptedSegmentation&) = delete;
    // While blocked it waits, polling its cancellation as a real back end does between stages.
    void performSegmentation() override {
        ++m_state->waiting;
        // The cancellation check leaves by throwing. The waiting count is lowered on that path
        // too, and the exception passed on so that the caller learns the run was cancelled.
        try {
            while (m_state->blocked.load()) {
                qik::checkSegmentationCancellation();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (...) {
            --m_state->waiting;
            throw;
        }
        --m_state->waiting;
        ++m_state->runs;
    }
    std::optional<ci::Image> foregroundMask() override { return mainSubjectMask(); }
    std::optional<ci::Image> backgroundMask() override { return std::nullopt; }
    // An empty list gives no mask at all, which is how a test stages an image without a subject;
    // otherwise the first object is the subject.
    std::optional<ci::Image> mainSubjectMask() override {
        return m_state->masks.empty() ? std::nullopt : std::optional(m_state->masks.front());
    }
    // The order is kept, and matters: where objects overlap, a hover takes the last and a click
    // the first.
    std::vector<ci::Image> instanceMasks() override { return m_state->masks; }

private:
    std::shared_ptr<ScriptedSegmentationState> m_state;
};

class ScriptedSegmentationServices final : public qik::SegmentationServices {
public:
    explicit ScriptedSegmentationServices(std::shared_ptr<ScriptedSegmentationState> state)
        : m_state(std::move(state)) {}
    bool isAvailable(qik::SelectableFeature) const override { return true; }
    bool givesInstances() const override { return true; }
    // The image is ignored and the state shared, so every segmentation answers alike whichever
    // page or area it was made for.
    std::unique_ptr<qik::ImageSegmentation> makeSegmentation(const ci::Image&) override {
        return std::make_unique<ScriptedSegmentation>(m_state);
    }
    std::optional<ci::Image> personMatte(const ci::Image&) override { return std::nullopt; }

private:
    std::shared_ptr<ScriptedSegmentationState> m_state;
};

ci::Image subjectMaskOver(const cg::Rect& rect) {
    // The white rectangle lies over black cut to the page, so outside the object the mask holds
    // real zero values instead of ending at the rectangle.
    return solid({1, 1, 1, 1}, rect).compositedOver(ci::Image::black()).cropped({{0, 0}, {100, 24}});
}

class SubjectSelectionTest : public ContentSelectionTest {
protected:
    void SetUp() override {
        ContentSelectionTest::SetUp();
        paint(solid({1, 0, 0, 1}, {{10, 4}, {20, 10}}).compositedOver(solid({0, 0, 1, 1}, page->extent())));
        state = std::make_shared<ScriptedSegmentationState>();
        // Two overlapping objects: the first covers 10 … 30, the second 25 … 45.
        state->masks = {subjectMaskOver({{10, 4}, {20, 10}}), subjectMaskOver({{25, 4}, {20, 10}})};
        // The services and the runner below are in place before the tool is made, so it meets only
        // the scripted ones. The old services are kept for TearDown to restore.
        previous = qik::setSegmentationServices(std::make_shared<ScriptedSegmentationServices>(state));
        // Only a non-null address: no widget lies behind it, so nothing a test triggers may
        // dereference it.
        controller->windowWidget = reinterpret_cast<QWidget*>(&windowStandIn);
        // Tasks are stored, not run, so a test decides when and with which token each operation
        // runs. The lambda holds this fixture and must be cleared before the fixture goes.
        qik::SelectionTool::setSelectFeatureRunner([this](qik::SelectFeatureTask task) { tasks.push_back(task); });
        tool = qik::Tool::make<qik::SubjectSelectionTool>(controller);
    }
    void TearDown() override {
        // The tool is deactivated before the hooks are restored, which cancels a run still under
        // way. It must not be null here, so a test that drops the tool makes another.
        tool->willDeactivate();
        qik::SelectionTool::setSelectFeatureRunner({});
        qik::setSegmentationServices(previous);
        ContentSelectionTest::TearDown();
    }
    bool waitForMasks() {
        // Main-queue work has to be run while waiting, or the finished masks would never be
        // delivered. The result is false if ten seconds pass first.
        return dispatch::runMainUntil([&] { return !tool->isAutoSegmentationRunning(); }, std::chrono::seconds(10));
    }
    void hover(cg::Point p) { tool->mouseMoved(controller->view, event(qik::ToolEvent::Kind::mouseMoved, p)); }
    // Sends a drag event every time, even for a click, so the distance between the two points
    // alone decides whether it counts as a click or a drawn shape.
    void press(cg::Point from, cg::Point to) {
        tool->mouseDown(controller->view, event(qik::ToolEvent::Kind::mouseDown, from), 1);
        tool->mouseDragged(controller->view, event(qik::ToolEvent::Kind::mouseDragged, to), 1);
        tool->mouseUp(controller->view, event(qik::ToolEvent::Kind::mouseUp, to), 1);
    }

    std::shared_ptr<ScriptedSegmentationState> state;
    std::shared_ptr<qik::SegmentationServices> previous;
    std::shared_ptr<qik::SubjectSelectionTool> tool;
    std::vector<qik::SelectFeatureTask> tasks;
    char windowStandIn = 0;
};

TEST_F(SubjectSelectionTest, TheGroupStartsOnSubjectSelectionBeforeTheWandAndQuickSelection) {
    EXPECT_EQ(qik::FillSelectToolGroup::groupName, "FillSelectToolGroup");
    const auto group = std::make_shared<qik::FillSelectToolGroup>(controller);
    ASSERT_EQ(group->tools().size(), 3U);
    EXPECT_EQ(group->tools()[0]->name(), "SubjectSelectionTool");
    EXPECT_EQ(group->tools()[1]->name(), "MagicWandTool");
    EXPECT_EQ(group->tools()[2]->name(), "QuickSelectionTool");
    // The first tool of the list is the one selected in a new group.
    EXPECT_EQ(group->selectedTool().name(), "SubjectSelectionTool");
}

TEST_F(SubjectSelectionTest, ObjectsFoundInTheBackgroundHighlightTheLastAndClickTheFirst) {
    hover({27.5, 8.5}); // before the masks are in
    tool->didActivate();
    EXPECT_TRUE(tool->isAutoSegmentationRunning());
    ASSERT_TRUE(waitForMasks());
    ASSERT_EQ(tool->autoSegmentationMasks().size(), 2U);
    // At x 27.5 both objects lie under the pointer, 10 … 30 and 25 … 45, and the highlight takes
    // the later one, index 1. The point hovered earlier is remembered and looked up once the masks
    // arrive.
    EXPECT_EQ(tool->highlightedSegmentationMaskIndex(), 1) << "a hover before the masks still finds its object";
    hover({12.5, 8.5});
    EXPECT_EQ(tool->highlightedSegmentationMaskIndex(), 0);
    hover({60.5, 8.5});
    EXPECT_EQ(tool->highlightedSegmentationMaskIndex(), -1);
    hover({27.5, 8.5});
    tool->mouseExited(event(qik::ToolEvent::Kind::mouseMoved, {27.5, 8.5}));
    EXPECT_EQ(tool->highlightedSegmentationMaskIndex(), -1);
    // A click moving 3 points selects the first mask that covers the point.
    press({24.5, 8.5}, {27.5, 8.5});
    EXPECT_TRUE(tasks.empty());
    EXPECT_NEAR(at(12.5, 8.5), 1, 0.01);
    EXPECT_NEAR(at(35.5, 8.5), 0, 0.01) << "the second, overlapping object is not selected";
    EXPECT_EQ(lastStep(), "Select Subject");
    // A click on no object changes nothing.
    const auto steps = maskUndo().undoCount();
    press({60.5, 20.5}, {60.5, 20.5});
    EXPECT_EQ(maskUndo().undoCount(), steps);
    // The hovers and clicks all used the masks of the one background run.
    EXPECT_EQ(state->runs.load(), 1);
}

TEST_F(SubjectSelectionTest, AFourPointDragSelectsTheSubjectOfItsRectangle) {
    tool->didActivate();
    ASSERT_TRUE(waitForMasks());
    // 2.9 each way is about 4.1 along the diagonal, just past the limit of 4.
    press({8, 2}, {10.9, 4.9}); // 4.1 points: a small shape
    ASSERT_EQ(tasks.size(), 1U);
    tasks.clear();
    press({5, 2}, {40, 20});
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr) << "the shape ends at once";
    EXPECT_EQ(tasks[0].label, "Selecting subject...");
    EXPECT_EQ(tasks[0].cancelLine, "Did cancel task.");
    // A cancelled run changes nothing.
    qtk::CancellationToken cancelled;
    cancelled.cancel();
    // The throw comes from the operation itself, before there is a result to apply, which is why
    // the mask is still empty.
    EXPECT_THROW(tasks[0].operation(cancelled), qtk::CancellationError);
    EXPECT_TRUE(mask().canvas()->isEmpty());
    // Two calls: the first finds the subject and returns a function, the second runs that function
    // and writes the selection.
    tasks[0].operation(qtk::CancellationToken())();
    EXPECT_NEAR(at(12.5, 8.5), 1, 0.01);
    EXPECT_NEAR(at(50.5, 8.5), 0, 0.01);
    EXPECT_EQ(lastStep(), "Select Subject");
    // No subject is the machine-learning error; a shape off the page beeps.
    state->masks.clear();
    press({5, 2}, {40, 20});
    ASSERT_EQ(tasks.size(), 2U);
    EXPECT_EQ(errorCode([&] { tasks[1].operation(qtk::CancellationToken()); }), 300);
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    press({-50, -50}, {-20, -30});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tasks.size(), 2U);
}

TEST_F(SubjectSelectionTest, APageChangeClearsTheMasksAtOnceAndARestartRunsOnce) {
    tool->didActivate();
    ASSERT_TRUE(waitForMasks());
    ASSERT_FALSE(tool->autoSegmentationMasks().empty());
    auto other = qik::Page::make();
    other->setSize({100, 24});
    // Holds back any run started for the other page, so the masks cannot be refilled before the
    // check.
    state->blocked = true;
    tool->setSelectedPage(other);
    // Read without running the main queue in between, so the clearing has to happen inside
    // setSelectedPage and not in a later block.
    EXPECT_TRUE(tool->autoSegmentationMasks().empty()) << "the old page's objects must not be clicked here";
    // A burst of changes within the delay: one run of the last state.
    const int before = state->runs.load();
    tool->setSelectedPage(page);
    tool->invalidateInputImage(*page, page->extent());
    tool->invalidateInputImage(*page, page->extent());
    state->blocked = false;
    ASSERT_TRUE(waitForMasks());
    // Leaves time for a surplus run to start and be counted; the wait above ends as soon as the
    // tool reports no run.
    dispatch::runMainFor(std::chrono::milliseconds(100));
    EXPECT_GE(state->runs.load() - before, 1);
    EXPECT_LE(state->runs.load() - before, 2) << "at most the run already under way, and the last one";
    EXPECT_EQ(tool->autoSegmentationMasks().size(), 2U);
    // Inactive, a page image change starts nothing.
    tool->willDeactivate();
    tool->invalidateInputImage(*page, page->extent());
    EXPECT_FALSE(tool->isAutoSegmentationRunning());
}

// A run under way when the tool deactivates or goes with its window is cancelled and stops,
// instead of working on for nobody (and holding its buffers past the program's end).
TEST_F(SubjectSelectionTest, DeactivationAndTheToolsEndStopTheRunUnderWay) {
    state->blocked = true;
    // With the back end blocked, one waiting segmentation means the run has reached its polling
    // loop.
    const auto runUnderWay = [&] {
        return dispatch::runMainUntil([&] { return state->waiting.load() == 1; }, std::chrono::seconds(10));
    };
    const auto runGone = [&] {
        return dispatch::runMainUntil([&] { return state->alive.load() == 0; }, std::chrono::seconds(10));
    };
    tool->didActivate();
    ASSERT_TRUE(runUnderWay());
    // The back end stays blocked, so cancellation is the only way the run can leave its loop;
    // waiting for alive to reach zero also shows that its segmentation was destroyed.
    tool->willDeactivate();
    EXPECT_TRUE(runGone()) << "deactivation";
    EXPECT_FALSE(tool->isAutoSegmentationRunning());

    tool->didActivate();
    ASSERT_TRUE(runUnderWay());
    tool.reset();
    EXPECT_TRUE(runGone()) << "the tool's end";
    // Both runs ended by cancellation, so neither was counted as completed.
    EXPECT_EQ(state->runs.load(), 0);
    state->blocked = false;
    tool = qik::Tool::make<qik::SubjectSelectionTool>(controller); // for TearDown
}

} // namespace
} // namespace qiktest
