/*
 * Drives the spot removal and clone stamp tools with simulated mouse and modifier events, then
 * reads back page pixels, the undo stack, beeps and presented errors. The repair fixture prepares
 * a page, a target canvas and a tool with a known brush; the clone stamp fixture runs that setup
 * first and then swaps in a larger page. Strokes go through the tool's event methods, so a test
 * sees the same stages as a user: press, drag, release, repair, undo registration. Updates to
 * panels arrive over the main queue, so a test drains it before counting them. The repair runner
 * and the error presenter are shared by the whole process and are put back after each test.
 */
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/CloneStampTool.hpp"
#include "QuorvinImageKit/PaintingTools/RepairToolGroup.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalTool.hpp"
#include "QuorvinImageKit/Tests/BrushPageTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include "Platform/foundation/Log.hpp"

#include <gtest/gtest.h>

namespace {

using qik::Brush;
using qik::BrushTool;
using qik::CloneStampTool;
using qik::RepairSampleSource;
using qik::SpotRemovalTool;
using qik::ToolEvent;
using qiktest::drainMainQueue;
using qiktest::expectPixelNear;
using qiktest::pixel;
using qiktest::TestController;

// A page of blue with a red blemish at (28, 28, 6, 6); the layer's canvas is the target.
class RepairToolTest : public qiktest::BrushPageTest {
public:
    // The seed is set before anything is painted, so brush randomness starts from the same state
    // in each test. The page has to exist before the blemish can be painted on it.
    void SetUp() override {
        qik::seedBrushRandom(5);
        makeBrushPage({0, 0, 1, 1});
        paint({1, 0, 0, 1}, {28, 28, 6, 6});
        recordBeepsAndErrors();
    }
    // An empty function takes out whatever a test installed. Without this, a runner that captures
    // a test's local variables by reference would still be installed when the next test runs.
    void TearDown() override {
        BrushPageTest::TearDown();
        qik::SpotRemovalBrushStroke::setRepairRunner({});
        qik::setErrorPresenter({});
    }

    // Makes a tool of type T with the canvas as its target and a brush on which only the size
    // varies between tests. Tests of a tool's default brush call Tool::make directly, since this
    // would overwrite the size.
    template <typename T>
    std::shared_ptr<T> make(double size) {
        auto tool = qik::Tool::make<T>(controller);
        tool->setTargetCanvas(canvas);
        tool->modifyBrush([size](Brush& b) {
            b.setSizeValue(size);
            b.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
            b.setTappingDistance({0.25});
        });
        // Runs what the setup may have queued, so that it cannot turn up in a later drain and be
        // counted as an effect of the test.
        drainMainQueue();
        return tool;
    }
    // Down and dragged, not released.
    void press(BrushTool& tool, std::initializer_list<cg::Point> points, std::uint32_t modifiers = 0) {
        // The first point is the press and the only one that carries the modifiers; the others are
        // drags. The list must hold at least one point, as the first is read without a check. The
        // caller ends the stroke with its own mouseUp.
        auto it = points.begin();
        tool.mouseDown(controller->view, at(*it, modifiers), 1);
        for (++it; it != points.end(); ++it) {
            tool.mouseDragged(controller->view, at(*it), 1);
        }
    }
    // Counts by undoing until nothing is left, then redoes everything so the page ends as it
    // began. Steps that were already undone before the call are redone too, so call it with an
    // empty redo stack.
    [[nodiscard]] int undoSteps() const {
        int steps = 0;
        auto* undo = page->undoManager();
        while (undo->canUndo()) {
            undo->undo();
            ++steps;
        }
        while (undo->canRedo()) {
            undo->redo();
        }
        return steps;
    }
};

// ---- spot removal

TEST_F(RepairToolTest, SpotRemovalFillsTheBlemishFromAroundItAsOneUndoStep) {
    // The press is at the centre of the blemish, which spans 28 to 34 both ways. Its corners are
    // about 4.2 away and the brush radius is 7, so one tap covers it whole.
    auto tool = make<SpotRemovalTool>(14);
    stroke(*tool, {{31, 31}});
    // One pixel near the centre and two in opposite corners: a repair that only reached the middle
    // would leave red in the corners.
    for (const auto& [x, y] : {std::pair{30.5, 30.5}, std::pair{28.5, 33.5}, std::pair{33.5, 28.5}}) {
        expectPixelNear(content(x, y), {0, 0, 1, 1});
    }
    EXPECT_EQ(page->undoManager()->undoActionName(), "Spot Removal");
    EXPECT_EQ(undoSteps(), 1);
    // Red coming back shows that the step holds the pixels from before the repair, not just a
    // name.
    page->undoManager()->undo();
    expectPixelNear(content(30.5, 30.5), {1, 0, 0, 1});
    EXPECT_TRUE(presented.empty());
}

TEST_F(RepairToolTest, SpotRemovalBrushIsWhiteTwelvePixelsWithoutSizePressure) {
    auto tool = qik::Tool::make<SpotRemovalTool>(controller);
    drainMainQueue();
    EXPECT_EQ(tool->brush().size().value, 12);
    EXPECT_EQ(tool->brush().size().pressureFactor, 0);
    // The preset brings a green colour and asks for colours to be taken from presets.
    // setBrushValue must override both, leaving the brush white with the flag off.
    Brush preset = tool->brush();
    preset.setColor({0.2f, 0.7f, 0.1f, 1});
    preset.setSettingColorFromPreset(true);
    tool->setBrushValue(preset);
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{1, 1, 1, 1}));
    EXPECT_FALSE(tool->brush().isSettingColorFromPreset());
    EXPECT_EQ(tool->brush().brightness(), 1);
    EXPECT_EQ(tool->actionName(), "Spot Removal");
}

TEST_F(RepairToolTest, SpotRemovalLocksAndTargets) {
    auto tool = make<SpotRemovalTool>(8);
    const auto notAllowed = qik::Cursor::system(qik::Cursor::Shape::operationNotAllowed);
    // Locks on content or on all editing stop the tool; locks on transparency or position do not,
    // as a repair only changes colours in place.
    const struct {
        qik::EditingLocks locks;
        bool paints;
    } cases[] = {
        {qik::EditingLocks::contentLocked, false},
        {qik::EditingLocks::editingLocked, false},
        {qik::EditingLocks::transparencyLocked, true},
        {qik::EditingLocks::positionLocked, true},
    };
    // The active brush, the cursor and the undo stack must all give the same answer for a lock, or
    // the pointer would promise something the press does not do.
    for (const auto& c : cases) {
        canvas->setLocks(c.locks);
        EXPECT_EQ(tool->activeBrush() != nullptr, c.paints) << c.locks.rawValue;
        EXPECT_EQ(tool->cursor(at({20, 20}), controller->view) == notAllowed, !c.paints) << c.locks.rawValue;
        beeps = 0;
        stroke(*tool, {{31, 31}});
        EXPECT_EQ(page->undoManager()->canUndo(), c.paints) << c.locks.rawValue;
        // Takes the repair back so that the next lock finds the blemish again.
        if (page->undoManager()->canUndo()) {
            page->undoManager()->undo();
        }
        // The undo above leaves a redo step behind; clearing the stack lets each case judge
        // canUndo from an empty start.
        page->undoManager()->removeAllActions();
        canvas->setLocks({});
    }

    // A fill layer's canvas has no pixels to sample: no brush, a beep at the press.
    const auto fill = qik::FillCanvas::make();
    tool->setTargetCanvas(fill);
    EXPECT_FALSE(tool->sampleImage().has_value());
    EXPECT_EQ(tool->cursor(at({20, 20}), controller->view), notAllowed);
    beeps = 0;
    tool->mouseDown(controller->view, at({20, 20}), 1);
    EXPECT_EQ(beeps, 1);

    // A layer mask can be repaired: a black dot in a grey mask goes.
    layer->setHasLayerMask(true);
    const auto mask = layer->layerMask();
    beeps = 0;
    mask->setPixels(
        qiktest::solid({0, 0, 0, 1}, {10, 10, 4, 4}).compositedOver(qiktest::solid({0.5, 0.5, 0.5, 1}, {0, 0, 64, 64})),
        {0, 0, 64, 64}, qik::CoordinateSpace::page, 8);
    tool->setTargetCanvas(mask);
    stroke(*tool, {{12, 12}});
    // The tolerance is one 8-bit step. A value of 0.5 has no exact 8-bit form: 128/255 is about
    // 0.502, which is within 1/255 of it.
    EXPECT_NEAR(pixel(mask->pixelBufferImage(qik::CoordinateSpace::page).value(), 11.5, 11.5)[0], 0.5f, 1.0f / 255)
        << beeps << " beeps, " << (presented.empty() ? 0 : presented.front()) << " error";

    // Layers and below on an alpha channel: the channel's own pixels.
    const auto channel = qik::AlphaChannel::make();
    // The channel is made on its own here, so its canvas is given the page by hand before pixels
    // are set in page coordinates.
    channel->canvas()->setPage(page);
    channel->canvas()->setPixels(qiktest::solid({0.5, 0.5, 0.5, 1}, {0, 0, 64, 64}), {0, 0, 64, 64},
                                 qik::CoordinateSpace::page, 8);
    tool->setTargetCanvas(channel->canvas());
    tool->setSampleSource(RepairSampleSource::currentLayerAndBelow);
    // An assertion, not an expectation, because the next line dereferences the image.
    ASSERT_TRUE(tool->sampleImage().has_value());
    expectPixelNear(pixel(*tool->sampleImage(), 5, 5),
                    pixel(channel->canvas()->pixelBufferImage(qik::CoordinateSpace::page).value(), 5, 5));
}

TEST_F(RepairToolTest, SpotRemovalKeepsOneSynthesisPerPageSizeAndRefreshesOnlyOnChange) {
    auto tool = make<SpotRemovalTool>(8);
    stroke(*tool, {{31, 31}});
    const auto first = tool->textureSynthesis();
    ASSERT_NE(first, nullptr);
    // A stroke elsewhere on a page of the same size must reuse the synthesis object, so the
    // pointers are compared.
    stroke(*tool, {{10, 10}});
    EXPECT_EQ(tool->textureSynthesis(), first);
    // The synthesis is tied to the page size, so a new size calls for a new object whose output
    // extent is the new page.
    page->setSize({48, 40});
    stroke(*tool, {{10, 10}});
    EXPECT_NE(tool->textureSynthesis(), first);
    EXPECT_EQ(tool->textureSynthesis()->outputExtent(), (qic::IntegralRect{0, 0, 48, 40}));

    qiktest::RecordingPanel panel;
    tool->addToolViewController(panel);
    int restorable = 0;
    controller->onInvalidateRestorableState = [&] { ++restorable; };
    // The tool starts on the current layer, so this sets the value it already has. That must
    // neither refresh panels nor mark the restorable state as changed; the switch to all layers
    // below must do each once.
    tool->setSampleSource(RepairSampleSource::currentLayer);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 0) << "the same source";
    EXPECT_EQ(restorable, 0);
    tool->setSampleSource(RepairSampleSource::allLayers);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 1);
    EXPECT_EQ(restorable, 1);
    // The panel is a local variable, so the tool has to let go of it before the test ends.
    tool->removeToolViewController(panel);
}

TEST_F(RepairToolTest, SpotRemovalStrokeShowsYellowAndRefusesOutsideTheSample) {
    auto tool = make<SpotRemovalTool>(8);
    press(*tool, {{20, 20}});
    const auto overlay = canvas->toolOverlay();
    ASSERT_NE(overlay, nullptr);
    // Black behind the overlay makes the expected value easy to work out: full yellow at 0.66
    // opacity gives 0.66 red, 0.66 green and no blue.
    const qiktest::Px shown = pixel(overlay->compositing(ci::Image::constant({0, 0, 0, 1})), 20, 20);
    expectPixelNear(shown, {0.66f, 0.66f, 0, 1}, 2.0f / 255);
    // Ends the stroke left open by press, lets its repair finish and clears the undo stack, so the
    // second half starts with nothing to undo.
    tool->mouseUp(controller->view, at({20, 20}), 1);
    drainMainQueue();
    page->undoManager()->removeAllActions();

    // The sample is the layer's pixels only: a layer over the left half, a drag on the right.
    const auto half = qiktest::pixelLayer(page, {0, 1, 0, 1}, {0, 0, 20, 64});
    const auto halfCanvas = std::static_pointer_cast<qik::PaintableCanvas>(half->contentCanvas());
    // Adding the layer may have registered steps of its own; without this the canUndo check at the
    // end could not be put down to the stroke.
    page->undoManager()->removeAllActions();
    tool->setTargetCanvas(halfCanvas);
    int runs = 0;
    // This runner counts and repairs nothing. The brush reaches from about 46 to 54 across while
    // the layer ends at 20, so the stroke must be refused before a repair is handed over.
    qik::SpotRemovalBrushStroke::setRepairRunner([&](qik::SpotRemovalTask) { ++runs; });
    stroke(*tool, {{50, 50}});
    EXPECT_EQ(runs, 0) << "no dialog";
    EXPECT_FALSE(page->undoManager()->canUndo());
}

// Cancelled or failed, the canvas stays as it was and there is no undo step to take back.
TEST_F(RepairToolTest, SpotRemovalCancelOrFailureLeavesNoUndoStep) {
    auto tool = make<SpotRemovalTool>(8);
    // An earlier step, whose name and place a repair that did nothing must not take.
    stroke(*make<qik::RegularBrushTool>(4), {{5, 5}});
    // Also a check on the starting point: the later counts of 1 mean something only if exactly
    // this step is there.
    ASSERT_EQ(undoSteps(), 1);
    {
        fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:SpotRemoval");
        // Runs the operation at once with a token that is already cancelled, and passes on either
        // the image or the exception. Completion expects both outcomes as arguments, so nothing
        // may be thrown past the runner.
        qik::SpotRemovalBrushStroke::setRepairRunner([](qik::SpotRemovalTask task) {
            const qtk::CancellationToken token;
            token.cancel();
            std::optional<ci::Image> filled;
            std::exception_ptr failure;
            try {
                filled = task.operation(nullptr, token);
            } catch (...) {
                failure = std::current_exception();
            }
            task.completion(filled, failure);
        });
        // 2000 pixels and more to visit: the cancel is seen.
        tool->modifyBrush([](Brush& b) { b.setSizeValue(40); });
        stroke(*tool, {{31, 31}});
        EXPECT_EQ(log.lines(), std::vector<std::string>{"\"Spot Removal canceled.\""});
        // The name is still that of the earlier stroke, so the cancelled repair neither added a
        // step nor renamed this one.
        EXPECT_EQ(page->undoManager()->undoActionName(), "Brush Stroke");
        EXPECT_EQ(undoSteps(), 1);
        expectPixelNear(content(30.5, 30.5), {1, 0, 0, 1});
        // A cancel is logged but not presented: the user asked for it.
        EXPECT_TRUE(presented.empty());
    }
    // Puts the default repair back, so that the failure below comes from the real operation.
    qik::SpotRemovalBrushStroke::setRepairRunner({});
    // Painting over everything leaves no pixel to take texture from.
    tool->modifyBrush([](Brush& b) { b.setSizeValue(200); });
    // From (31, 31) the far corner of a 64 by 64 page is about 47 away, well inside the brush
    // radius of 100.
    stroke(*tool, {{31, 31}});
    EXPECT_EQ(presented, std::vector<int>{361});
    EXPECT_EQ(page->undoManager()->undoActionName(), "Brush Stroke");
    EXPECT_EQ(undoSteps(), 1);
    expectPixelNear(content(30.5, 30.5), {1, 0, 0, 1});
}

// ---- clone stamp

// A 400 × 200 page: a red square at (95, 95, 10, 10), blue elsewhere.
class CloneStampToolTest : public RepairToolTest {
public:
    // The base setup paints its own page first, so the new pixels cover the full 400 by 200 and no
    // trace of the old blemish stays. The undo stack is cleared after these edits, and the view's
    // page rectangle is set to match the new size.
    void SetUp() override {
        RepairToolTest::SetUp();
        page->setSize({400, 200});
        canvas->setPixels(qiktest::solid({1, 0, 0, 1}, {95, 95, 10, 10})
                              .compositedOver(qiktest::solid({0, 0, 1, 1}, {0, 0, 400, 200})),
                          {0, 0, 400, 200}, qik::CoordinateSpace::page, 8);
        page->undoManager()->removeAllActions();
        controller->view.pageRect = {{0, 0}, {400, 200}};
    }
};

TEST_F(CloneStampToolTest, StrokesCopyFromTheOriginMovedToWhereTheyStart) {
    // The radius of 3 around (100, 100) stays inside the red square, which runs from 95 to 105, so
    // the middle of each copy is plain red.
    auto tool = make<CloneStampTool>(6);
    // Option held, click, Option released.
    tool->flagsChanged(at({100, 100}, ToolEvent::option));
    stroke(*tool, {{100, 100}}, ToolEvent::option);
    tool->flagsChanged(at({100, 100}));
    ASSERT_EQ(tool->originInDocument(), (cg::Point{100, 100}));
    EXPECT_FALSE(page->undoManager()->canUndo()) << "defining the origin paints nothing";
    EXPECT_EQ(tool->toolMode(), CloneStampTool::ToolMode::clone);

    stroke(*tool, {{300, 120}});
    // The offset is the stroke's start minus the origin: (300 - 100, 120 - 100).
    EXPECT_EQ(tool->offset(), (cg::Point{200, 20}));
    expectPixelNear(content(300, 120), {1, 0, 0, 1});
    EXPECT_EQ(page->undoManager()->undoActionName(), "Clone Stamp");
    EXPECT_EQ(undoSteps(), 1);

    // The offset is worked out anew for each stroke. Had the earlier (200, 20) been kept, the
    // source would be (-150, 30), off the page.
    stroke(*tool, {{50, 50}});
    EXPECT_EQ(tool->offset(), (cg::Point{-50, -50}));
    expectPixelNear(content(50, 50), {1, 0, 0, 1}); // from (100, 100) again
}

TEST_F(CloneStampToolTest, AFreshToolTakesAPlainClickAsTheOrigin) {
    auto tool = make<CloneStampTool>(6);
    EXPECT_EQ(tool->brush().size().value, 6);
    // A second tool, made without the fixture's brush settings, shows the defaults.
    auto fresh = qik::Tool::make<CloneStampTool>(controller);
    EXPECT_EQ(fresh->brush().size().value, 150);
    EXPECT_EQ(fresh->brush().size().pressureFactor, 0);
    EXPECT_EQ(fresh->brush().color(), (qic::PixelRGBA32{1, 1, 1, 1}));
    // Option released before any origin: still defining.
    tool->flagsChanged(at({0, 0}));
    EXPECT_EQ(tool->toolMode(), CloneStampTool::ToolMode::defineSourceOrigin);
    // With no origin yet, a click without Option is taken as the origin and paints nothing; the
    // next click paints.
    stroke(*tool, {{100, 100}});
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_TRUE(tool->originInDocument().has_value());
    stroke(*tool, {{200, 50}});
    EXPECT_TRUE(page->undoManager()->canUndo());
}

TEST_F(CloneStampToolTest, SampleSourcesAndEmptyLayers) {
    auto tool = make<CloneStampTool>(6);
    // A green layer above hides the red; layers and below ignores it, the page does not.
    auto above = qiktest::pixelLayer(page, {0, 1, 0, 1}, {90, 90, 20, 20});
    // The point (100, 100) lies in both the red square and the green layer above it, so its colour
    // tells which layers were sampled.
    tool->setSampleSource(RepairSampleSource::currentLayerAndBelow);
    expectPixelNear(pixel(tool->sourceImage().value(), 100, 100), {1, 0, 0, 1});
    tool->setSampleSource(RepairSampleSource::allLayers);
    expectPixelNear(pixel(tool->sourceImage().value(), 100, 100), {0, 1, 0, 1});
    tool->setSampleSource(RepairSampleSource::currentLayer);

    // An empty layer has no pixels: clicks beep and the cursor says no.
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    const auto emptyCanvas = std::static_pointer_cast<qik::PaintableCanvas>(empty->contentCanvas());
    tool->setTargetCanvas(emptyCanvas);
    stroke(*tool, {{100, 100}});
    // Counting starts after the first click, so whatever that click did about the origin does not
    // enter the result.
    beeps = 0;
    stroke(*tool, {{200, 100}});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tool->cursor(at({200, 100}), controller->view),
              qik::Cursor::system(qik::Cursor::Shape::operationNotAllowed));
    EXPECT_EQ(tool->activeBrush(), nullptr);

    // An alpha channel: layers and below samples the channel.
    const auto channel = qik::AlphaChannel::make();
    channel->canvas()->setPage(page);
    channel->canvas()->setPixels(qiktest::solid({0.25, 0.25, 0.25, 1}, {0, 0, 400, 200}), {0, 0, 400, 200},
                                 qik::CoordinateSpace::page, 8);
    tool->setTargetCanvas(channel->canvas());
    tool->setSampleSource(RepairSampleSource::currentLayerAndBelow);
    // 0.25 is stored in 8 bits as about 64/255, or 0.251, which the tolerance of one step allows.
    EXPECT_NEAR(pixel(tool->sourceImage().value(), 100, 100)[0], 0.25f, 1.0f / 255);
}

TEST_F(CloneStampToolTest, PresetsAndTheSameSource) {
    auto tool = make<CloneStampTool>(6);
    qiktest::RecordingPanel panel;
    tool->addToolViewController(panel);
    drainMainQueue();
    // Adding the panel may itself cause an update, so the queue is drained first and the count
    // starts here.
    panel.updates = 0;
    int restorable = 0;
    controller->onInvalidateRestorableState = [&] { ++restorable; };
    tool->setSampleSource(RepairSampleSource::currentLayer);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 0);
    EXPECT_EQ(restorable, 0);

    // The stored value may be text, matched without regard to case, or a whole number, where 1
    // selects all layers.
    const struct {
        fnd::plist::Value value;
        RepairSampleSource expected;
    } cases[] = {
        {fnd::plist::Value(std::string("All Layers")), RepairSampleSource::allLayers},
        {fnd::plist::Value(std::string("all layers")), RepairSampleSource::allLayers},
        {fnd::plist::Value(std::int64_t{1}), RepairSampleSource::allLayers},
        {fnd::plist::Value(std::string("Current Layer And Below")), RepairSampleSource::currentLayerAndBelow},
    };
    for (const auto& c : cases) {
        fnd::plist::Dictionary settings;
        settings.set("Clone Source", c.value);
        tool->applyPreset(settings);
        EXPECT_EQ(tool->sampleSource(), c.expected);
    }
    const auto rows = tool->presetSettings();
    ASSERT_FALSE(rows.empty());
    // The clone source follows the brush's own settings as the last row; the assertion above keeps
    // back() off an empty list.
    EXPECT_EQ(rows.back()->name(), "Clone Source");
    tool->removeToolViewController(panel);
}

// ---- group

TEST_F(RepairToolTest, TheGroupHoldsSpotRemovalThenCloneStamp) {
    qik::RepairToolGroup group(controller);
    // Stops here on a wrong count, since the lines below index both tools.
    ASSERT_EQ(group.tools().size(), 2u);
    EXPECT_EQ(group.selectedToolIndex(), 0u);
    EXPECT_EQ(group.tools()[0]->name(), "SpotRemovalTool");
    EXPECT_EQ(group.tools()[1]->name(), "CloneStampTool");
    group.selectToolByName("CloneStampTool");
    EXPECT_EQ(group.selectedToolIndex(), 1u);
    group.selectToolByName("SpotRemovalTool");
    EXPECT_EQ(group.selectedToolIndex(), 0u);
}

} // namespace
