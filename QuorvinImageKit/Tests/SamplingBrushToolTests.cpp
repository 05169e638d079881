/*
 * Runs a background eraser and a colour replacement brush over a small painted page and checks
 * which pixels change, which settings hold and when the tools refuse to work. A typical case
 * paints known colours, builds a tool through the fixture's make, sends it mouse events and reads
 * pixels back as RGBA, where index 3 is alpha. Canvas, page, controller and beep count belong to
 * the fixture and are shared by the helpers within one test. Panel refreshes are counted only
 * after the main queue has been drained, so a count read earlier could miss some.
 */
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/Tests/BrushPageTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

namespace {

using qik::BackgroundColorSampling;
using qik::Brush;
using qiktest::drainMainQueue;
using qiktest::Px;

// Stands in for a settings panel and only counts how often the tool asks it to refresh. Tests set
// the count back to zero to measure one step on its own.
class SamplingPanelCounter final : public qik::ToolPanel {
public:
    void updateControlsFromTool() override { ++refreshes; }
    int refreshes = 0;
};

// Keeps the rows in the order the tool declares them, so comparing the result with a list checks
// order as well as names.
std::vector<std::string> samplingRowNames(const qik::Tool& tool) {
    std::vector<std::string> names;
    for (const auto& row : tool.presetSettings()) {
        names.push_back(row->name());
    }
    return names;
}

// A 64 × 64 page at zoom 2 with one white pixel layer; cases paint what they sample.
class SamplingBrushToolTest : public qiktest::BrushPageTest {
public:
    // The fixed seed makes the brush's random values repeat from run to run. The beep handler
    // captures this fixture and counts beeps in its member instead of sounding them.
    void SetUp() override {
        qik::seedBrushRandom(11);
        makeBrushPage({1, 1, 1, 1});
        qik::setSystemBeepHandler([this] { ++beeps; });
    }

    // Builds a tool of type T aimed at the page's canvas, with a brush of known size, hardness and
    // spacing in place of the tool's defaults. Pixel checks depend on these values: the default
    // size of 12 reaches about 6 to each side of the stroke's path.
    template <typename T>
    std::shared_ptr<T> make(double size = 12) {
        auto tool = qik::Tool::make<T>(controller);
        tool->setTargetCanvas(canvas);
        tool->modifyBrush([&](Brush& b) {
            b.setSizeValue(size);
            b.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
            b.setTappingDistance({0.1});
        });
        // Runs whatever the set-up has queued, so that it does not mix with what the test does
        // next.
        drainMainQueue();
        return tool;
    }
};

// The rows depend on their order, since each starts from the value the one before stored. From the
// default 0.25, setting 1.5 stores 1 and refreshes once; -0.2 then stores 0 and refreshes; setting
// 0 again changes nothing and stays silent. What counts is the stored value after clamping, not
// the number passed in.
TEST_F(SamplingBrushToolTest, ToleranceIsClampedRefreshesOnChangeAndFollowsItsPressureShare) {
    auto tool = make<qik::BackgroundEraserTool>();
    SamplingPanelCounter panel;
    tool->addToolViewController(panel);
    const struct {
        double set;
        double stored;
        int refreshes;
    } cases[] = {{1.5, 1, 1}, {-0.2, 0, 1}, {0, 0, 0}, {0.4, 0.4, 1}, {0.4, 0.4, 0}};
    for (const auto& c : cases) {
        panel.refreshes = 0;
        tool->setTolerance(c.set);
        drainMainQueue();
        EXPECT_DOUBLE_EQ(tool->tolerance(), c.stored) << c.set;
        EXPECT_EQ(panel.refreshes, c.refreshes) << c.set;
    }
    // With a factor of 1 the tolerance follows the pen fully: 0.4 at pressure 0.5 gives 0.2. With
    // 0 the pressure has no influence, so 0.5 and 0.1 both give 0.4. The factor is clamped too, so
    // 3 is stored as 1.
    tool->setTolerancePressureFactor(1);
    EXPECT_DOUBLE_EQ(tool->effectiveTolerance(0.5), 0.2);
    tool->setTolerancePressureFactor(0);
    EXPECT_DOUBLE_EQ(tool->effectiveTolerance(0.5), 0.4);
    EXPECT_DOUBLE_EQ(tool->effectiveTolerance(0.1), 0.4);
    tool->setTolerancePressureFactor(3);
    EXPECT_DOUBLE_EQ(tool->tolerancePressureFactor(), 1);
    // The panel is a local declared after the tool and is destroyed before it, so it is detached
    // while both still exist.
    tool->removeToolViewController(panel);
}

TEST_F(SamplingBrushToolTest, OnceKeepsTheFirstColourContinuousFollowsThePointer) {
    const struct {
        BackgroundColorSampling sampling;
        bool erasesRed;
    } cases[] = {{BackgroundColorSampling::once, false}, {BackgroundColorSampling::continuous, true}};
    for (const auto& c : cases) {
        // Both halves are painted again on each pass, because the pass before has erased part of
        // one of them.
        paint({0, 0, 1, 1}, {0, 0, 32, 64});
        paint({1, 0, 0, 1}, {32, 0, 32, 64});
        auto tool = make<qik::BackgroundEraserTool>();
        tool->setBackgroundColorSampling(c.sampling);
        // The first drag lands on red already.
        stroke(*tool, {{10, 32}, {40, 32}, {50, 32}});
        // The stroke starts on blue at x = 10 and its first drag ends on red at x = 40. With once,
        // blue stays the target, so 22.5 is cleared and 50.5 is kept. With continuous, red is
        // sampled at the drag's end and used for the whole segment, so the blue at 22.5 survives
        // and the red at 50.5 goes. The point at y = 5.5 is far outside the brush's reach and must
        // stay blue either way.
        EXPECT_EQ(content(22.5, 32.5)[3], c.erasesRed ? 1 : 0) << static_cast<int>(c.sampling);
        EXPECT_EQ(content(50.5, 32.5)[3], c.erasesRed ? 0 : 1) << static_cast<int>(c.sampling);
        EXPECT_EQ(content(15.5, 5.5), (Px{0, 0, 1, 1})) << static_cast<int>(c.sampling);
        EXPECT_EQ(page->undoManager()->undoActionName(), "Background Eraser");
        // Not cleared at mouse up: the next stroke replaces it.
        ASSERT_TRUE(tool->currentBackgroundColor().has_value());
        // The sample buffer and colour mask, unlike the colour, last only as long as the stroke.
        EXPECT_FALSE(tool->sampleBuffer().has_value());
        EXPECT_FALSE(tool->colorMask().has_value());
    }
}

TEST_F(SamplingBrushToolTest, AStrokeThatLeavesThePageKeepsTheLastColourSampledOnIt) {
    paint({0, 0, 1, 1}, {0, 0, 64, 64});
    auto tool = make<qik::BackgroundEraserTool>();
    // The events are sent one by one because the state has to be read while the button is still
    // down. The last drag, at x = 80, lies beyond the page's right edge at 64, where there is
    // nothing to sample.
    tool->mouseDown(controller->view, at({50, 32}), 1);
    tool->mouseDragged(controller->view, at({60, 32}), 1);
    tool->mouseDragged(controller->view, at({80, 32}), 1);
    const auto color = tool->currentBackgroundColor();
    ASSERT_TRUE(color.has_value());
    // The colour is a variant of pixel types; the generic lambda turns whichever one it holds into
    // a colour whose channels can be compared.
    const auto c = std::visit([](const auto& p) { return p.ciColor(); }, *color);
    EXPECT_EQ(c.blue, 1);
    EXPECT_TRUE(tool->colorMask().has_value());
    tool->mouseUp(controller->view, at({80, 32}), 1);
    drainMainQueue();
    EXPECT_EQ(content(58.5, 32.5)[3], 0);
}

TEST_F(SamplingBrushToolTest, TheCustomColourSamplesNothingAndFollowsItsColourAndPressure) {
    paint({0, 0, 1, 1}, {0, 0, 32, 64});
    auto tool = make<qik::BackgroundEraserTool>();
    tool->setBackgroundColorSampling(BackgroundColorSampling::customColor);
    tool->setCustomBackgroundColor({1, 1, 1, 1});
    // Starting on blue erases white only.
    stroke(*tool, {{26, 32}, {38, 32}});
    EXPECT_EQ(content(28.5, 32.5), (Px{0, 0, 1, 1}));
    EXPECT_EQ(content(36.5, 32.5)[3], 0);
    const auto c = std::visit([](const auto& p) { return p.ciColor(); }, tool->currentBackgroundColor().value());
    EXPECT_EQ(c.red, 1);

    // The tolerance share that follows the pen: a light pen narrows it below the grey.
    paint({0.8, 0.8, 0.8, 1}, {0, 0, 64, 16});
    // The strip's grey is 0.2 away from the white target in each channel. At full pressure the
    // tolerance is 0.3, which takes it in; at pressure 0.2 it shrinks to about 0.06, which does
    // not. The light stroke has to come first, since the full one erases the very pixel both of
    // them check.
    tool->setTolerance(0.3);
    tool->setTolerancePressureFactor(1);
    tool->setAntiAlias(false);
    tool->mouseDown(controller->view, at({20, 8}), 0.2F);
    tool->mouseDragged(controller->view, at({40, 8}), 0.2F);
    tool->mouseUp(controller->view, at({40, 8}), 0.2F);
    drainMainQueue();
    EXPECT_EQ(content(30.5, 8.5)[3], 1);
    tool->mouseDown(controller->view, at({20, 8}), 1);
    tool->mouseDragged(controller->view, at({40, 8}), 1);
    tool->mouseUp(controller->view, at({40, 8}), 1);
    drainMainQueue();
    EXPECT_EQ(content(30.5, 8.5)[3], 0);
}

TEST_F(SamplingBrushToolTest, UnusableTargetsAndClicksOffThePageBeepAndChangeNothing) {
    // The colour replacement brush, since the transparency lock stops erasing.
    paint({0.5, 0.5, 0.5, 1}, {0, 0, 64, 64});
    auto tool = make<qik::ColorReplacementBrushTool>();
    const struct {
        const char* what;
        std::function<void()> arrange;
        cg::Point at;
        // True when the stroke should take effect: no beep and a change that can be undone. For
        // this brush that change is a recolouring, not an erasure.
        bool erases;
    } cases[] = {
        {"content lock", [&] { canvas->setLocks(qik::EditingLocks::contentLocked); }, {20, 20}, false},
        {"all-editing lock", [&] { canvas->setLocks(qik::EditingLocks::editingLocked); }, {20, 20}, false},
        {"outside the page", [] {}, {80, 20}, false},
        {"the selection mask", [&] { tool->setTargetCanvas(page->selectionMask()->canvas()); }, {20, 20}, false},
        {"transparency lock", [&] { canvas->setLocks(qik::EditingLocks::transparencyLocked); }, {20, 20}, true},
    };
    for (const auto& c : cases) {
        // Locks and target are put back before each case arranges its own, or the content lock of
        // the first row would still refuse the later ones.
        canvas->setLocks({});
        tool->setTargetCanvas(canvas);
        c.arrange();
        beeps = 0;
        // Emptying the undo stack first means canUndo can be true only because of this stroke. The
        // undo at the end takes back what an accepted stroke did.
        page->undoManager()->removeAllActions();
        stroke(*tool, {c.at});
        EXPECT_EQ(beeps, c.erases ? 0 : 1) << c.what;
        EXPECT_EQ(page->undoManager()->canUndo(), c.erases) << c.what;
        page->undoManager()->undo();
    }
}

TEST_F(SamplingBrushToolTest, PresetsApplyOnlyWhatTheyNameRightly) {
    auto tool = make<qik::ColorReplacementBrushTool>();
    SamplingPanelCounter panel;
    tool->addToolViewController(panel);
    fnd::plist::Dictionary preset;
    // Three of the four entries are unusable: an unknown sampling name, text where a number
    // belongs and a blend mode this brush does not take. Each leaves its setting at the default,
    // and none of them stops the valid tolerance of 0.6 from being applied.
    preset.set("Background Sampling", fnd::plist::Value("Sometimes"));
    preset.set("Tolerance", fnd::plist::Value(0.6));
    preset.set("Tolerance Pressure", fnd::plist::Value("much"));
    preset.set("Mode", fnd::plist::Value("Screen"));
    tool->applyPreset(preset);
    drainMainQueue();
    EXPECT_EQ(tool->backgroundColorSampling(), BackgroundColorSampling::continuous);
    EXPECT_DOUBLE_EQ(tool->tolerance(), 0.6);
    EXPECT_DOUBLE_EQ(tool->tolerancePressureFactor(), 0);
    EXPECT_EQ(tool->blendMode(), qic::BlendMode::color);
    // Only the tolerance gets a new value here, so refreshes from a preset do not depend on a
    // change, unlike those from setTolerance.
    EXPECT_EQ(panel.refreshes, 3) << "each declared row of a preset is reported, changed or not";
    preset.set("Background Sampling", fnd::plist::Value("Once"));
    preset.set("Mode", fnd::plist::Value("Luminosity"));
    tool->applyPreset(preset);
    // Read back with no drain in between, so applyPreset has to set the values before it returns.
    EXPECT_EQ(tool->backgroundColorSampling(), BackgroundColorSampling::once);
    EXPECT_EQ(tool->blendMode(), qic::BlendMode::luminosity);
    tool->removeToolViewController(panel);
}

// Presets saved before the options were declared hold the mode by name; they load as they
// did, and a preset saved now holds it the same way (a plain choice's integer is refused).
TEST_F(SamplingBrushToolTest, AStoredPresetKeepsTheSamplingModeByName) {
    // The last two rows are refused, the integer for its type and the lower-case name because
    // matching is case-sensitive. Both then show continuous, the default of a new tool.
    const struct {
        fnd::plist::Value stored;
        BackgroundColorSampling loaded;
    } cases[] = {
        {fnd::plist::Value("Once"), BackgroundColorSampling::once},
        {fnd::plist::Value("Custom Color"), BackgroundColorSampling::customColor},
        {fnd::plist::Value("Continuous"), BackgroundColorSampling::continuous},
        {fnd::plist::Value(std::int64_t{0}), BackgroundColorSampling::continuous},
        {fnd::plist::Value("custom color"), BackgroundColorSampling::continuous},
    };
    for (const auto& c : cases) {
        // A new tool for each row keeps a refused value from being hidden by the mode the previous
        // row loaded.
        auto tool = make<qik::BackgroundEraserTool>();
        fnd::plist::Dictionary stored;
        stored.set("Background Sampling", c.stored);
        stored.set("Tolerance", fnd::plist::Value(0.4));
        stored.set("Tolerance Pressure", fnd::plist::Value(0.5));
        tool->applyPreset(stored);
        EXPECT_EQ(tool->backgroundColorSampling(), c.loaded);
        EXPECT_DOUBLE_EQ(tool->tolerance(), 0.4);
        EXPECT_DOUBLE_EQ(tool->tolerancePressureFactor(), 0.5);
        const fnd::plist::Dictionary saved = tool->currentToolSettings();
        ASSERT_NE(saved.find("Background Sampling"), nullptr);
        EXPECT_EQ(*saved.find("Background Sampling"), fnd::plist::Value(std::string(qik::string(c.loaded))));
        auto reloaded = make<qik::BackgroundEraserTool>();
        // Moves the second tool off its default first; otherwise a saved "Continuous" that was
        // never applied would look as if it had loaded.
        reloaded->setBackgroundColorSampling(BackgroundColorSampling::once);
        reloaded->applyPreset(saved);
        EXPECT_EQ(reloaded->backgroundColorSampling(), c.loaded);
    }
    drainMainQueue();
}

TEST_F(SamplingBrushToolTest, FreshToolsAndTheirPresetRows) {
    // Made directly and not through the fixture's make, which would replace the default brush that
    // is being checked.
    auto eraser = qik::Tool::make<qik::BackgroundEraserTool>(controller);
    auto replacement = qik::Tool::make<qik::ColorReplacementBrushTool>(controller);
    for (const std::shared_ptr<qik::SamplingBrushTool>& tool :
         {std::static_pointer_cast<qik::SamplingBrushTool>(eraser),
          std::static_pointer_cast<qik::SamplingBrushTool>(replacement)}) {
        EXPECT_DOUBLE_EQ(tool->brush().size().value, 80) << tool->name();
        EXPECT_EQ(tool->backgroundColorSampling(), BackgroundColorSampling::continuous) << tool->name();
        EXPECT_DOUBLE_EQ(tool->tolerance(), 0.25) << tool->name();
        EXPECT_DOUBLE_EQ(tool->tolerancePressureFactor(), 0) << tool->name();
        EXPECT_TRUE(tool->antiAlias()) << tool->name();
        EXPECT_EQ(tool->customBackgroundColor(), (qic::PixelRGBA32{0, 0, 1, 1})) << tool->name();
    }
    EXPECT_FALSE(eraser->supportsPrimaryColor());
    EXPECT_TRUE(replacement->supportsPrimaryColor());
    EXPECT_EQ(replacement->blendMode(), qic::BlendMode::color);
    EXPECT_EQ(replacement->brush().color(), (qic::PixelRGBA32{1, 0, 0, 1}));
    EXPECT_EQ(samplingRowNames(*eraser),
              (std::vector<std::string>{"Background Sampling", "Tolerance", "Tolerance Pressure", "Brush"}));
    EXPECT_EQ(samplingRowNames(*replacement),
              (std::vector<std::string>{"Background Sampling", "Tolerance", "Tolerance Pressure", "Brush", "Mode"}));
    EXPECT_EQ(eraser->presetSettings()[0]->setting(), fnd::plist::Value("Continuous"));

    // Multiply is refused and the mode stays as it was, while luminosity is accepted.
    replacement->setBlendMode(qic::BlendMode::multiply);
    EXPECT_EQ(replacement->blendMode(), qic::BlendMode::color);
    replacement->setBlendMode(qic::BlendMode::luminosity);
    EXPECT_EQ(replacement->blendMode(), qic::BlendMode::luminosity);
}

TEST_F(SamplingBrushToolTest, TheEraserClearsTheSampledWhiteAndKeepsTheDrawing) {
    paint({0, 0, 0, 1}, {28, 0, 8, 64});
    paint({0.7, 0.7, 0.7, 1}, {36, 0, 1, 64});
    paint({0.85, 0.85, 0.85, 1}, {37, 0, 1, 64});
    auto tool = make<qik::BackgroundEraserTool>(30);
    // One dab on the white that covers the drawing: its soft mask edge is not built up by
    // further dabs.
    stroke(*tool, {{44, 32}});
    EXPECT_EQ(content(44.5, 32.5)[3], 0);
    EXPECT_EQ(content(32.5, 32.5), (Px{0, 0, 0, 1}));
    // This column's 0.85 grey lies between the sampled white and the darker 0.7 column beside it,
    // 0.15 from white with a default tolerance of 0.25. It should be erased in part, so the check
    // accepts a range of alpha and rules out both untouched and fully cleared.
    const float edge = content(37.5, 32.5)[3];
    EXPECT_GT(edge, 0.05F);
    EXPECT_LT(edge, 0.95F);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Background Eraser");
}

TEST_F(SamplingBrushToolTest, AToleranceOfNoneErasesTheExactColourOnlyEvenWithSoftEdges) {
    paint({0, 0, 1, 1}, {0, 0, 64, 64});
    paint({0, 0, 0.9, 1}, {32, 0, 32, 64});
    auto tool = make<qik::BackgroundEraserTool>(20);
    tool->setTolerance(0);
    // The test means something only with soft edges on: they must not widen a tolerance of zero to
    // the neighbouring blue, which differs by just 0.1 in one channel.
    ASSERT_TRUE(tool->antiAlias());
    tool->setBackgroundColorSampling(BackgroundColorSampling::once);
    stroke(*tool, {{20, 32}, {44, 32}});
    EXPECT_EQ(content(24.5, 32.5)[3], 0);
    EXPECT_EQ(content(40.5, 32.5)[3], 1);
    // The same with the custom colour, whose mask is made at mouse down.
    tool->setBackgroundColorSampling(BackgroundColorSampling::customColor);
    tool->setCustomBackgroundColor({0, 0, 1, 1});
    // With a brush of 20 this stroke covers y from 2 to 22 and the first one 22 to 42, so the
    // pixels checked here have not been touched before.
    stroke(*tool, {{20, 12}, {44, 12}});
    EXPECT_EQ(content(24.5, 12.5)[3], 0);
    EXPECT_EQ(content(40.5, 12.5)[3], 1);
}

TEST_F(SamplingBrushToolTest, ColourReplacementRecoloursTheSampledShapeKeepingItsShading) {
    paint({0.9, 0.1, 0.1, 1}, {16, 16, 16, 32});
    paint({0.7, 0.05, 0.05, 1}, {32, 16, 16, 32});
    auto tool = make<qik::ColorReplacementBrushTool>(40);
    tool->setPrimaryColor(qic::PixelRGBA32{0, 1, 0, 1});
    stroke(*tool, {{30, 32}, {34, 32}});
    const Px light = content(24.5, 32.5);
    const Px dark = content(40.5, 32.5);
    // Color mode takes hue and saturation from the green and keeps the lightness below it. Both
    // reds turn green, and the lighter one stays the lighter green.
    EXPECT_GT(light[1], light[0]);
    EXPECT_GT(dark[1], dark[0]);
    EXPECT_GT(light[1], dark[1]);
    // The brush reaches 20 to each side, so the stroke from x = 30 goes no further left than 10
    // and this white pixel lies outside it.
    EXPECT_EQ(content(8.5, 32.5), (Px{1, 1, 1, 1}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Color Replacement Brush");
}

} // namespace
