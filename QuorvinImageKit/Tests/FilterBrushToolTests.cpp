/*
 * Runs a minimal filter brush through a real page and checks two promises: whatever colour it is
 * given, the brush ends up opaque white, and a stroke paints the filtered canvas as a single undo
 * step. The fixture builds the page, creates the tool through its factory and points it at the
 * layer's canvas, so each test starts from a tool that is ready to paint. Some of the tool's
 * reactions run from the main queue, so tests drain it before they count refreshes or check the
 * brush a second time.
 */
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/FilterBrushTool.hpp"
#include "QuorvinImageKit/Tests/BrushPageTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <any>

namespace {

using qik::Brush;
using qiktest::drainMainQueue;

// The smallest real filter brush: inverts the canvas under the stroke, or has no overlay.
class InvertingBrushTool final : public qik::FilterBrushTool {
public:
    [[nodiscard]] std::string_view name() const override { return "InvertingBrushTool"; }
    // Cleared by the stroke test to take the path on which no overlay can be made.
    bool makesOverlay = true;

private:
    // The constructor is private, so the factory qik::Tool::make needs this friendship to build
    // the tool.
    friend class qik::Tool;
    explicit InvertingBrushTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller)
        : FilterBrushTool(controller) {
        // The undo step of a stroke carries this name; the stroke test reads it back.
        setActionName("Invert");
    }
    [[nodiscard]] std::shared_ptr<qik::BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<qik::PaintableCanvas>& canvas) override {
        if (!makesOverlay) {
            return nullptr;
        }
        // The overlay gets the tool's current brush and filters the target canvas itself, so the
        // stroke's colours come from the pixels below it and the brush only gives the shape.
        return qik::BrushStrokeToolOverlay::makeFiltering(qik::BrushStrokeToolOverlay::Kind::filter, brush(), bitDepth,
                                                          canvas, extent, ci::Filter::named("CIColorInvert"),
                                                          qic::BlendMode::normal);
    }
};

// Counts refresh requests, which shows how many brush changes the tool announced.
class CountingToolPanel final : public qik::ToolPanel {
public:
    void updateControlsFromTool() override { ++refreshes; }
    int refreshes = 0;
};

// A brush that breaks the white rule in both ways, by its red colour and by the raised preset
// flag. Its hardness of 0.4 serves as a marker that must survive when the colour is replaced.
Brush redFlaggedBrush(double size) {
    Brush b;
    b.setIdentifier("Test.Red");
    b.setSizeValue(size);
    b.setSettingSizeFromPreset(true);
    b.setHardness({0.4, 0, qik::PencilEffectDirection::down, 0});
    b.setColor({1, 0, 0, 1});
    b.setSettingColorFromPreset(true);
    return b;
}

// White is checked both as RGBA and as hue 0, saturation 0, brightness 1, so the two views of the
// colour cannot drift apart. The label names the failing case, since several cases share this
// helper.
void expectWhiteUnflagged(const Brush& b, const char* what) {
    EXPECT_EQ(b.color(), (qic::PixelRGBA32{1, 1, 1, 1})) << what;
    EXPECT_DOUBLE_EQ(b.hue(), 0) << what;
    EXPECT_DOUBLE_EQ(b.saturation(), 0) << what;
    EXPECT_DOUBLE_EQ(b.brightness(), 1) << what;
    EXPECT_FALSE(b.isSettingColorFromPreset()) << what;
}

// A 64 × 64 blue layer shown at zoom 2, its canvas the tool's target.
class FilterBrushToolTest : public qiktest::BrushPageTest {
public:
    void SetUp() override {
        // A fixed seed gives each run the same sequence of brush random numbers.
        qik::seedBrushRandom(5);
        makeBrushPage({0, 0, 1, 1});
        qik::setSystemBeepHandler([this] { ++beeps; });
        tool = qik::Tool::make<InvertingBrushTool>(controller);
        tool->setTargetCanvas(canvas);
        // Work queued while the tool was set up is finished here, so it cannot be counted as an
        // effect of the test body.
        drainMainQueue();
    }
    // This hides the base's method of the same name, so the call has to be qualified to reach it.
    void stroke(cg::Point from, cg::Point to) { BrushPageTest::stroke(*tool, {from, to}); }

    std::shared_ptr<InvertingBrushTool> tool;
};

TEST_F(FilterBrushToolTest, AFreshToolHasTheDefaultBrushInOpaqueWhite) {
    expectWhiteUnflagged(tool->brush(), "fresh");
    EXPECT_DOUBLE_EQ(tool->brush().size().value, Brush().size().value);
    EXPECT_EQ(tool->tapCount(), 0);
    EXPECT_EQ(tool->brushStrokeOverlay(), nullptr);
    EXPECT_FALSE(tool->lastBrushStrokeEndpoint().has_value());
}

TEST_F(FilterBrushToolTest, EveryWayAColourArrivesEndsInWhiteWithTheOtherSettingsKept) {
    const struct {
        const char* what;
        std::function<void(InvertingBrushTool&)> give;
        // Expected size after the case. The two colour-only cases expect 30, the size of the
        // default brush that the loop assigns first.
        double size;
        double hardness;
    } cases[] = {
        {"brush assigned", [](InvertingBrushTool& t) { t.setBrushValue(redFlaggedBrush(12)); }, 12, 0.4},
        {"library brush with its own colour", [](InvertingBrushTool& t) { t.setBrush(redFlaggedBrush(14)); }, 14, 0.4},
        {"brush preset",
         [](InvertingBrushTool& t) {
             // A preset holds the brush as an encoded property list wrapped in data, not as a
             // nested dictionary.
             const auto bytes = fnd::PropertyListEncoder().encode(redFlaggedBrush(16));
             fnd::plist::Dictionary preset;
             preset.set("Brush", fnd::plist::Value(fnd::plist::Data(bytes)));
             t.applyPreset(preset);
         },
         16, 0.4},
        {"primary colour",
         [](InvertingBrushTool& t) {
             t.setPrimaryColor(qic::PixelRGBA32{0, 1, 0, 1});
         },
         30, Brush().hardness().value},
        {"colour notification",
         [](InvertingBrushTool& t) {
             fnd::Notification note;
             // std::any gives its content back only as the exact type stored, so the colour has to
             // go in as a PixelRGBA32.
             note.userInfo[std::string(qik::BrushTool::colorKey)] = std::any(qic::PixelRGBA32{0, 0, 1, 1});
             t.takeColorFromNotification(note);
         },
         30, Brush().hardness().value},
    };
    for (const auto& c : cases) {
        // Every case starts from the default brush; otherwise the primary colour case would still
        // find size 16 from the preset case before it.
        tool->setBrushValue(Brush());
        drainMainQueue();
        c.give(*tool);
        expectWhiteUnflagged(tool->brush(), c.what);
        EXPECT_DOUBLE_EQ(tool->brush().size().value, c.size) << c.what;
        EXPECT_DOUBLE_EQ(tool->brush().hardness().value, c.hardness) << c.what;
        // The white must hold right after the change and again once the queued reactions have run.
        drainMainQueue();
        expectWhiteUnflagged(tool->brush(), c.what);
    }
}

TEST_F(FilterBrushToolTest, AnAssignmentThatChangesNothingEndsTheChain) {
    CountingToolPanel panel;
    tool->addToolViewController(panel);
    // Assigning an equal brush must not count as a change, or a rule that reacts to changes by
    // assigning the brush could go on triggering itself.
    tool->setBrushValue(tool->brush());
    drainMainQueue();
    EXPECT_EQ(panel.refreshes, 0);
    // A white brush of another size is one change: the white rule finds nothing to do.
    tool->modifyBrush([](Brush& b) { b.setSizeValue(40); });
    drainMainQueue();
    EXPECT_EQ(panel.refreshes, 1);
    // The tool belongs to the fixture and outlives this local panel, so the panel is taken off
    // before it goes out of scope.
    tool->removeToolViewController(panel);
}

TEST_F(FilterBrushToolTest, AStrokeShowsTheFilteredCanvasUnderTheBrushAsOneUndoStep) {
    tool->modifyBrush([](Brush& b) {
        b.setSizeValue(6);
        b.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
        b.setTappingDistance({0.25});
    });
    tool->setPrimaryColor(qic::PixelRGBA32{1, 0, 0, 1});
    // The stroke runs along y = 20. The first sample, at (20.5, 20.5), lies half a unit from it
    // and turns from blue (0, 0, 1) to (1, 1, 0); the second is 20 units away and stays blue.
    stroke({10, 20}, {30, 20});
    // Inverted blue with no tint of the colour the brush was given.
    EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{1, 1, 0, 1}));
    EXPECT_EQ(content(20.5, 40.5), (qiktest::Px{0, 0, 1, 1}));
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Invert");
    page->undoManager()->undo();
    EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{0, 0, 1, 1}));

    // Without an overlay the inherited handling paints nothing, silently.
    page->undoManager()->removeAllActions();
    tool->makesOverlay = false;
    stroke({10, 20}, {30, 20});
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{0, 0, 1, 1}));
    EXPECT_EQ(beeps, 0);
}

} // namespace
