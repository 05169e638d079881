/*
 * Drives the dodge, burn, sponge, smudge, sharpen and blur brush tools through simulated strokes
 * on a small page and reads the resulting pixels, undo names and settings back. The fixture
 * rebuilds the page for the colour a case needs, then builds a tool on the current controller and
 * canvas, so the scene has to be ready before the tool is made. Most pixel cases swap the tool's
 * soft default brush for a hard opaque one, which makes the colour under the stroke's middle
 * predictable. Panel refreshes and restorable-state invalidations are tallied by counters, and the
 * main queue is drained before refreshes are compared.
 */
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/Tests/BrushPageTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qik::Brush;
using qiktest::drainMainQueue;
using qiktest::Px;

// Stands in for a tool's panel and only counts how often the tool asks it to refresh. Tests hold
// it on the stack and register it by reference, so they remove it from the tool before it goes out
// of scope.
class RetouchPanelCounter final : public qik::ToolPanel {
public:
    void updateControlsFromTool() override { ++refreshes; }
    int refreshes = 0;
};

// Hard, fully opaque dabs at full flow, so that a stroke covers its middle completely.
void useFullCoverRetouchBrush(qik::BrushTool& tool, double size = 24) {
    // The toning tools start at hardness 0 and opacity 0.5, which would apply only part of the
    // effect and make exact expectations impossible. The default size of 24 reaches 12 units to
    // each side of the stroke's path.
    tool.modifyBrush([&](Brush& b) {
        b.setSizeValue(size);
        b.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
        b.setOpacity({1, 0, qik::PencilEffectDirection::up, 0});
        b.setInkFlow({1, 0, qik::PencilEffectDirection::up, 0});
        b.setTappingDistance({0.1});
    });
}

// Builds a preset with a single key, so whatever else the tool can read from a preset is absent
// and must be left as it was.
fnd::plist::Dictionary retouchPreset(std::string key, fnd::plist::Value value) {
    fnd::plist::Dictionary d;
    d.set(std::move(key), std::move(value));
    return d;
}

// Keeps the order in which the tool reports its rows, so comparisons check order as well as
// presence.
std::vector<std::string> retouchRowNames(const qik::Tool& tool) {
    std::vector<std::string> names;
    for (const auto& row : tool.presetSettings()) {
        names.push_back(row->name());
    }
    return names;
}

// A 64 × 64 page at zoom 2 with one pixel layer, rebuilt with the colour a case needs.
class RetouchBrushToolTest : public qiktest::BrushPageTest {
public:
    // The fixed seed makes brush randomness repeat from run to run. Tests that need another colour
    // call makeScene again and replace this grey page.
    void SetUp() override {
        qik::seedBrushRandom(9);
        qik::setSystemBeepHandler([this] { ++beeps; });
        makeScene({0.5, 0.5, 0.5, 1});
    }
    void makeScene(ci::Color color) {
        // Work queued by the previous scene runs before its page is replaced, so it can't land in
        // the counters or pixels of the next one.
        drainMainQueue();
        makeBrushPage(color);
        // Hooked up again on each rebuild, after the page is made, so that the controller the next
        // tool is built with is the one being counted.
        controller->onInvalidateRestorableState = [this] { ++invalidations; };
    }

    template <typename T>
    std::shared_ptr<T> make() {
        // Uses the controller and canvas as they are now. A tool made before makeScene would not
        // follow to the new canvas, which is why the loops below make a fresh tool for each scene.
        auto tool = qik::Tool::make<T>(controller);
        tool->setTargetCanvas(canvas);
        // Notices queued while the tool is set up are delivered here, before a test starts
        // counting.
        drainMainQueue();
        return tool;
    }

    // Runs on from scene to scene and from tool to tool, so a test sets it to 0 just before the
    // step it measures.
    int invalidations = 0;
};

// ---- dodge and burn

TEST_F(RetouchBrushToolTest, ToneCurvesMapGreyUnderAFullStrokeAndKeepBlackAndWhite) {
    using qik::TonalRange;
    // Each range mainly moves its own part of the scale: burning highlights takes 0.75 down to
    // 0.66 but leaves 0.25 where it is.
    const struct {
        const char* what;
        bool dodge;
        TonalRange range;
        double grey;
        double expected;
    } cases[] = {
        {"dodge midtones", true, TonalRange::midtones, 0.5, 0.66},
        {"dodge shadows", true, TonalRange::shadows, 0.25, 0.35},
        {"dodge highlights", true, TonalRange::highlights, 0.75, 0.9},
        {"burn highlights", false, TonalRange::highlights, 0.75, 0.66},
        {"burn highlights at a quarter", false, TonalRange::highlights, 0.25, 0.25},
        {"burn midtones", false, TonalRange::midtones, 0.5, 0.33},
        {"burn shadows", false, TonalRange::shadows, 0.25, 0.15},
    };
    for (const auto& c : cases) {
        makeScene({c.grey, c.grey, c.grey, 1});
        std::shared_ptr<qik::ToneBrushTool> tool;
        if (c.dodge) {
            tool = make<qik::DodgeTool>();
        } else {
            tool = make<qik::BurnTool>();
        }
        tool->setTonalRange(c.range);
        useFullCoverRetouchBrush(*tool);
        stroke(*tool, {{20, 32}, {44, 32}});
        // The centre of a pixel in the middle of the stroke. With radius 12 the dabs cover about x
        // 8 to 56 and y 20 to 44, so this point is well away from the brush's edge.
        const Px p = content(32.5, 32.5);
        // The grey was stored in 8 bits and the map has 256 entries.
        for (int i = 0; i < 3; ++i) {
            // The tolerance of 0.012 is about three 8-bit steps, 3/255.
            EXPECT_NEAR(p[i], c.expected, 0.012) << c.what;
        }
        // The row that expects no change, 0.25 to 0.25, is left out of the undo name check.
        if (std::abs(c.expected - c.grey) > 0.01) {
            EXPECT_EQ(page->undoManager()->undoActionName(), c.dodge ? "Dodge" : "Burn") << c.what;
        }
    }
    // Black and white are fixed points of the curve for both tools and all three ranges, twelve
    // scenes in total. The pixels are neutral, so one channel is enough.
    for (const bool dodge : {true, false}) {
        for (const auto range : {TonalRange::shadows, TonalRange::midtones, TonalRange::highlights}) {
            for (const double level : {0.0, 1.0}) {
                makeScene({level, level, level, 1});
                std::shared_ptr<qik::ToneBrushTool> tool;
                if (dodge) {
                    tool = make<qik::DodgeTool>();
                } else {
                    tool = make<qik::BurnTool>();
                }
                tool->setTonalRange(range);
                useFullCoverRetouchBrush(*tool);
                stroke(*tool, {{20, 32}, {44, 32}});
                EXPECT_NEAR(content(32.5, 32.5)[0], level, 1.0 / 255)
                    << dodge << " " << static_cast<int>(range) << " " << level;
            }
        }
    }
}

// Setting the range through the setter notifies only on a real change, while applying a preset
// notifies each time. Range names in presets are matched with their exact case.
TEST_F(RetouchBrushToolTest, TheRangeRefreshesOnlyWhenItChangesAndPresetsNameItExactly) {
    auto tool = make<qik::DodgeTool>();
    RetouchPanelCounter panel;
    tool->addToolViewController(panel);
    invalidations = 0;
    // Midtones is already the tool's range, so this must leave both counters at 0.
    tool->setTonalRange(qik::TonalRange::midtones);
    drainMainQueue();
    EXPECT_EQ(panel.refreshes, 0);
    EXPECT_EQ(invalidations, 0);

    // A preset reports its declared rows, changed or not, as every tool's declared options do.
    tool->applyPreset(retouchPreset("Range", fnd::plist::Value("highlights")));
    drainMainQueue();
    EXPECT_EQ(tool->tonalRange(), qik::TonalRange::midtones);
    EXPECT_EQ(panel.refreshes, 1);
    // The lower-case name above left the range at midtones but still raised the refresh count to
    // 1. This one matches, so the range changes and both counters reach 2, one for each preset.
    tool->applyPreset(retouchPreset("Range", fnd::plist::Value("Highlights")));
    drainMainQueue();
    EXPECT_EQ(tool->tonalRange(), qik::TonalRange::highlights);
    EXPECT_EQ(panel.refreshes, 2);
    EXPECT_EQ(invalidations, 2);
    EXPECT_EQ(retouchRowNames(*tool), (std::vector<std::string>{"Brush", "Range"}));
    EXPECT_EQ(tool->presetSettings().back()->setting(), fnd::plist::Value("Highlights"));
    // The panel is declared after the tool and is therefore destroyed first, so the tool must let
    // go of it here.
    tool->removeToolViewController(panel);
}

// Pins the starting brush shared by the three tools. The colour is white because the tools alter
// what is on the canvas instead of laying down paint.
TEST_F(RetouchBrushToolTest, TheToningBrushesStartLargeSoftAndHalfOpaque) {
    const std::shared_ptr<qik::BrushTool> tools[] = {make<qik::DodgeTool>(), make<qik::BurnTool>(),
                                                     make<qik::SpongeTool>()};
    for (const auto& tool : tools) {
        const Brush& b = tool->brush();
        EXPECT_DOUBLE_EQ(b.size().value, 150) << tool->name();
        EXPECT_DOUBLE_EQ(b.hardness().value, 0) << tool->name();
        EXPECT_DOUBLE_EQ(b.hardness().pressureFactor, 0) << tool->name();
        EXPECT_DOUBLE_EQ(b.opacity().value, 0.5) << tool->name();
        EXPECT_DOUBLE_EQ(b.tappingDistance().value, 0.33) << tool->name();
        EXPECT_EQ(b.color(), (qic::PixelRGBA32{1, 1, 1, 1})) << tool->name();
    }
    EXPECT_EQ(tools[0]->actionName(), "Dodge");
    EXPECT_EQ(tools[1]->actionName(), "Burn");
    EXPECT_EQ(tools[2]->actionName(), "Color Sponge");
}

// Within a stroke the tone change is applied to the pixels as they were at its start, so passing
// over a place three times gives the same 0.66 as passing once. A new stroke starts from the
// result of the last one and adds its own undo step.
TEST_F(RetouchBrushToolTest, AStrokeMapsOncePerStrokeAndASecondStrokeCompounds) {
    auto tool = make<qik::DodgeTool>();
    useFullCoverRetouchBrush(*tool);
    // There and back over the same place: the mask builds up, the tone change does not.
    stroke(*tool, {{20, 32}, {44, 32}, {20, 32}, {44, 32}});
    const double once = content(32.5, 32.5)[0];
    EXPECT_NEAR(once, 0.66, 0.012);
    stroke(*tool, {{20, 32}, {44, 32}});
    const double twice = content(32.5, 32.5)[0];
    // 0.66 through the curve again.
    EXPECT_GT(twice, once + 0.05);
    EXPECT_EQ(page->undoManager()->undoCount(), 2U);
}

// ---- sponge

TEST_F(RetouchBrushToolTest, TheSpongeDesaturatesByVibranceUntilToldOtherwise) {
    auto tool = make<qik::SpongeTool>();
    EXPECT_EQ(tool->type(), qik::SpongeTool::SaturationType::desaturate);
    EXPECT_EQ(tool->method(), qik::SpongeTool::SaturationMethod::vibrance);
    const auto vibrance = tool->makeFilter();
    EXPECT_EQ(vibrance->name(), "CIVibrance");
    // The amount carries the direction: -1 takes saturation away and, once the mode is Saturate, 1
    // adds it.
    EXPECT_DOUBLE_EQ(vibrance->number(ci::kInputAmountKey), -1);

    RetouchPanelCounter panel;
    tool->addToolViewController(panel);
    tool->applyPreset(retouchPreset("Mode", fnd::plist::Value("saturate")));
    drainMainQueue();
    EXPECT_EQ(tool->type(), qik::SpongeTool::SaturationType::desaturate) << "names are exact";
    tool->applyPreset(retouchPreset("Mode", fnd::plist::Value("Saturate")));
    drainMainQueue();
    EXPECT_EQ(tool->type(), qik::SpongeTool::SaturationType::saturate);
    EXPECT_EQ(panel.refreshes, 2) << "a preset reports its declared rows, changed or not";
    EXPECT_DOUBLE_EQ(tool->makeFilter()->number(ci::kInputAmountKey), 1);
    // The method is not saved.
    tool->setMethod(qik::SpongeTool::SaturationMethod::colorControls);
    EXPECT_EQ(retouchRowNames(*tool), (std::vector<std::string>{"Brush", "Mode"}));
    EXPECT_EQ(tool->presetSettings().back()->setting(), fnd::plist::Value("Saturate"));
    EXPECT_EQ(tool->makeFilter()->name(), "CIColorControls");
    EXPECT_DOUBLE_EQ(tool->makeFilter()->number("inputSaturation"), 2);
    tool->removeToolViewController(panel);
}

TEST_F(RetouchBrushToolTest, AFullDesaturatingSpongeStrokeTurnsColourGrey) {
    makeScene({0.8, 0.2, 0.4, 1});
    auto tool = make<qik::SpongeTool>();
    tool->setMethod(qik::SpongeTool::SaturationMethod::colorControls);
    useFullCoverRetouchBrush(*tool);
    stroke(*tool, {{20, 32}, {44, 32}});
    const Px p = content(32.5, 32.5);
    // Equal channels are what counts here; which grey comes out is left open. The sample at y 5.5
    // lies outside the stroke, whose dabs reach from y 20 to 44, and must keep its 0.8 red.
    EXPECT_NEAR(p[0], p[1], 1.0 / 255);
    EXPECT_NEAR(p[1], p[2], 1.0 / 255);
    EXPECT_NEAR(content(32.5, 5.5)[0], 0.8, 1.0 / 255);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Color Sponge");
}

// ---- smudge

TEST_F(RetouchBrushToolTest, SmudgeStrengthIsClampedAndEveryPresetSetsIt) {
    auto tool = make<qik::SmudgeTool>();
    EXPECT_DOUBLE_EQ(tool->strength(), 0.25);
    EXPECT_DOUBLE_EQ(tool->brush().size().value, 150);
    EXPECT_DOUBLE_EQ(tool->brush().size().pressureFactor, 0);
    EXPECT_DOUBLE_EQ(tool->brush().tappingDistance().value, 0.05);
    tool->setStrength(5);
    EXPECT_DOUBLE_EQ(tool->strength(), 1.0);
    tool->setStrength(0);
    EXPECT_DOUBLE_EQ(tool->strength(), 0.01);
    tool->setStrength(0.4);

    // A preset without a Strength key keeps 0.4, yet still counts as one invalidation of the
    // restorable state.
    invalidations = 0;
    tool->applyPreset(retouchPreset("Other", fnd::plist::Value(1.0)));
    EXPECT_DOUBLE_EQ(tool->strength(), 0.4);
    EXPECT_EQ(invalidations, 1);
    tool->applyPreset(retouchPreset("Strength", fnd::plist::Value(3.0)));
    EXPECT_DOUBLE_EQ(tool->strength(), 1.0);
    EXPECT_EQ(retouchRowNames(*tool), (std::vector<std::string>{"Brush", "Strength"}));

    // The preset's brush is red and asks for its colour to be used. The tool must end up with a
    // white brush and that request switched off, whatever the preset says.
    Brush red;
    red.setColor({1, 0, 0, 1});
    red.setSettingColorFromPreset(true);
    fnd::plist::Dictionary brushPreset;
    brushPreset.set("Brush", fnd::plist::Value(fnd::plist::Data(fnd::PropertyListEncoder().encode(red))));
    tool->applyPreset(brushPreset);
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{1, 1, 1, 1}));
    EXPECT_FALSE(tool->brush().isSettingColorFromPreset());
}

TEST_F(RetouchBrushToolTest, SmudgingDragsColourAlongTheStrokeAndAClickPaintsNothing) {
    makeScene({0, 0, 1, 1});
    // Red fills x 0 to 24 and blue the rest, so colour dragged to the right shows up as red in
    // blue pixels.
    paint({1, 0, 0, 1}, {0, 0, 24, 64});
    auto tool = make<qik::SmudgeTool>();
    useFullCoverRetouchBrush(*tool, 16);
    tool->setStrength(1);

    // A single point gives the smudge no movement to drag colour along, so the pixel stays pure
    // blue and no undo step is left.
    stroke(*tool, {{30, 32}});
    EXPECT_EQ(content(30.5, 32.5), (Px{0, 0, 1, 1}));
    EXPECT_FALSE(page->undoManager()->canUndo());

    // Starts inside the red and crosses the edge at x 24. The sample at 26.5 is 2.5 past that
    // edge, so red above 0.5 there can only have been carried over.
    stroke(*tool, {{16, 32}, {24, 32}, {32, 32}, {40, 32}});
    // Red carried into the blue half, the blue far from the stroke untouched.
    EXPECT_GT(content(26.5, 32.5)[0], 0.5);
    EXPECT_LT(content(26.5, 32.5)[2], 0.5);
    EXPECT_EQ(content(30.5, 5.5), (Px{0, 0, 1, 1}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Smudge");
}

// Big dabs are rendered in tiles on several threads while the stroke holds its raster for the
// dab; the smudge's picture of that raster must not wait for it.
TEST_F(RetouchBrushToolTest, ABigSmudgeOnABigLayerFinishes) {
    // Replaces the fixture's page, layer and canvas with a 1200 × 900 scene. The tool keeps its
    // default brush of size 150, which is what makes the dabs big.
    page = qik::Page::make();
    page->setSize({1200, 900});
    page->outputImageCache()->setEnabled(false);
    layer = qiktest::pixelLayer(page, {0, 0, 1, 1}, {0, 0, 1200, 900});
    canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    // The starting pixels, red up to x 400 and blue beyond, go in without an undo step, so the
    // action name checked at the end belongs to the stroke.
    page->undoManager()->disableUndoRegistration();
    canvas->setPixels(
        qiktest::solid({1, 0, 0, 1}, {0, 0, 400, 900}).compositedOver(qiktest::solid({0, 0, 1, 1}, {0, 0, 1200, 900})),
        {0, 0, 1200, 900}, qik::CoordinateSpace::page, page->bitDepth());
    page->undoManager()->enableUndoRegistration();
    page->undoManager()->removeAllActions();
    // The controller and its view still point at the small page, so each link is moved over by
    // hand before the tool is made. The canvas map is keyed by the layer's raw pointer, and the
    // layer member keeps that layer alive.
    controller->page = page;
    controller->item = layer;
    controller->canvases.clear();
    controller->canvases[layer.get()] = canvas;
    controller->view.shownPage = page;
    controller->view.pageRect = {{0, 0}, {1200, 900}};
    auto tool = make<qik::SmudgeTool>();
    tool->setStrength(1);
    // If the smudge did wait for the raster, this call would hang instead of failing an
    // expectation.
    stroke(*tool, {{300, 450}, {420, 450}, {600, 450}});
    EXPECT_EQ(page->undoManager()->undoActionName(), "Smudge");
    // The sample is 5.5 past the red edge. The blue one at x 900.5 lies 300 beyond the stroke's
    // end, far outside the brush's radius of 75.
    EXPECT_GT(content(405.5, 450.5)[0], 0.5);
    EXPECT_EQ(content(900.5, 450.5), (Px{0, 0, 1, 1}));
}

TEST_F(RetouchBrushToolTest, SmudgeStartsNoStrokeOnAnEmptyLayer) {
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    auto emptyCanvas = std::static_pointer_cast<qik::PaintableCanvas>(empty->contentCanvas());
    // The case depends on a canvas that has no pixel buffer at all, as opposed to one filled with
    // clear pixels.
    ASSERT_FALSE(emptyCanvas->pixelBuffer().has_value());
    page->undoManager()->removeAllActions();
    auto tool = make<qik::SmudgeTool>();
    tool->setTargetCanvas(emptyCanvas);
    // The mouse events are sent one by one because the overlay has to be inspected while the
    // button is down. The mouse up that follows must cope with there being no stroke to finish.
    tool->mouseDown(controller->view, at({30, 30}), 1);
    EXPECT_EQ(tool->brushStrokeOverlay(), nullptr);
    tool->mouseUp(controller->view, at({30, 30}), 1);
    drainMainQueue();
    EXPECT_FALSE(page->undoManager()->canUndo());
}

// ---- sharpen and blur

TEST_F(RetouchBrushToolTest, TheFilterRadiusFollowsTheBrushSizeAtTheStrokesStart) {
    // Sharpening uses a fortieth of the brush size, held between 2 and 8, and blurring a
    // twentieth, held between 2 and 32. For size 150 that is 3.75 and 7.5; size 1000 would give 25
    // and 50 and is cut to 8 and 32; size 10 is raised to 2 for both.
    const struct {
        double size;
        double sharpen;
        double blur;
    } cases[] = {{150, 3.75, 7.5}, {40, 2, 2}, {1000, 8, 32}, {10, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(qik::SharpenTool::radius(c.size), c.sharpen) << c.size;
        EXPECT_DOUBLE_EQ(qik::BlurTool::radius(c.size), c.blur) << c.size;
    }
    auto sharpen = make<qik::SharpenTool>();
    auto blur = make<qik::BlurTool>();
    EXPECT_DOUBLE_EQ(sharpen->makeFilter()->number(ci::kInputRadiusKey), 3.75);
    EXPECT_DOUBLE_EQ(blur->makeFilter()->number(ci::kInputRadiusKey), 7.5);
    // The filter is built from the brush's size at the time of the call, so the new size shows at
    // once: 400 / 20 = 20.
    blur->modifyBrush([](Brush& b) { b.setSizeValue(400); });
    EXPECT_DOUBLE_EQ(blur->makeFilter()->number(ci::kInputRadiusKey), 20);
    // Both pointers are cast to the base type because a braced list in a range-based for needs a
    // single element type.
    for (const auto& tool :
         {std::static_pointer_cast<qik::BrushTool>(sharpen), std::static_pointer_cast<qik::BrushTool>(blur)}) {
        EXPECT_DOUBLE_EQ(tool->brush().size().pressureFactor, 0) << tool->name();
        EXPECT_DOUBLE_EQ(tool->brush().opacity().pressureFactor, 0) << tool->name();
        EXPECT_DOUBLE_EQ(tool->brush().hardness().pressureFactor, 0) << tool->name();
        EXPECT_DOUBLE_EQ(tool->brush().inkFlow().value, 0.5) << tool->name();
        EXPECT_DOUBLE_EQ(tool->brush().tappingDistance().value, 0.33) << tool->name();
    }
    EXPECT_EQ(sharpen->actionName(), "Sharpen");
    EXPECT_EQ(blur->actionName(), "Blur");
}

TEST_F(RetouchBrushToolTest, TwoBlurStrokesBlurTwiceAndSharpeningRaisesAnEdge) {
    makeScene({0, 0, 0, 1});
    // White starts at x 32 and the strokes run down along that edge, so the brush covers both
    // sides of it.
    paint({1, 1, 1, 1}, {32, 0, 32, 64});
    auto blur = make<qik::BlurTool>();
    useFullCoverRetouchBrush(*blur, 40);
    stroke(*blur, {{32, 20}, {32, 44}});
    // Borrows a Px as three slots for the red channel at x 29.5, 30.5 and 33.5; the last slot is
    // filler. These are copies, so they still hold the first stroke's result after the second one.
    const Px once{content(29.5, 32.5)[0], content(30.5, 32.5)[0], content(33.5, 32.5)[0], 0};
    EXPECT_GT(once[1], 0.05);
    EXPECT_LT(once[2], 0.95);
    stroke(*blur, {{32, 20}, {32, 44}});
    // The white spreads further into the black, the black further into the white.
    EXPECT_GT(content(29.5, 32.5)[0], once[0] + 0.01);
    EXPECT_LT(content(33.5, 32.5)[0], once[2] - 0.01);
    EXPECT_EQ(page->undoManager()->undoCount(), 2U);

    // Sharpening pushes the two sides of an edge apart. Greys of 0.4 and 0.6 leave room for that,
    // where black and white would have nowhere to go.
    makeScene({0.4, 0.4, 0.4, 1});
    paint({0.6, 0.6, 0.6, 1}, {32, 0, 32, 64});
    auto sharpen = make<qik::SharpenTool>();
    useFullCoverRetouchBrush(*sharpen, 40);
    stroke(*sharpen, {{32, 20}, {32, 44}});
    // The two pixels that touch the edge at x 32: the light one must rise above 0.62 and the dark
    // one fall below 0.38.
    EXPECT_GT(content(32.5, 32.5)[0], 0.6 + 0.02);
    EXPECT_LT(content(31.5, 32.5)[0], 0.4 - 0.02);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Sharpen");
}

// ---- groups

TEST_F(RetouchBrushToolTest, TheAdjustAndRetouchGroupsHoldTheirToolsInOrder) {
    // The two groups are different types, so each case carries a small factory that returns its
    // group through the common base.
    const struct {
        std::function<std::unique_ptr<qik::ToolGroup>(const std::shared_ptr<qiktest::TestController>&)> make;
        std::vector<std::string_view> names;
    } cases[] = {
        {[](const auto& c) { return std::make_unique<qik::AdjustToolGroup>(c); },
         {"DodgeTool", "BurnTool", "SpongeTool"}},
        {[](const auto& c) { return std::make_unique<qik::RetouchToolGroup>(c); },
         {"BlurTool", "SharpenTool", "SmudgeTool"}},
    };
    for (const auto& c : cases) {
        auto group = c.make(controller);
        // Stops the test on a wrong count, because the loop below indexes the tools by the length
        // of the expected list.
        ASSERT_EQ(group->tools().size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(group->tools()[i]->name(), c.names[i]);
        }
        EXPECT_EQ(group->selectedToolIndex(), 0U);
        // A new group starts on its first tool. Picking the last one by name must move the index
        // to 2, which ties names and order together.
        group->selectToolByName(c.names[2]);
        EXPECT_EQ(group->selectedToolIndex(), 2U);
    }
}

} // namespace
