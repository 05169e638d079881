// The panes of the Exposure & Gamma, Brightness & Contrast and Threshold adjustments.
#include "QuorvinImageKit/UI/Adjustments/ExposureGammaViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ThresholdViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ToneAdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"

#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using ::ui::test::settle;
using ::ui::test::waitUntil;

// Drives three adjustment panes through their widgets and checks the filters behind them, and the
// other way round. Each test registers the pane classes before it asks makeViewController for the
// pane of its filter. Filter values are checked right after a control changes, while texts, bounds
// and histograms get time to catch up through waitUntil or settle. The Exposure & Gamma tests
// share one stored preference, which is removed around each of them so that a colour kept by one
// test does not reach the next.
constexpr std::string_view kPreferences = "com.quorvin-it.QuorvinImageKit.Exposure & Gamma";

class ExposureGammaPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the filter is made, because a new ExposureGammaFilter starts from the
        // stored target colours.
        fnd::UserDefaults::standard().removeObject(kPreferences);
        qik::ui::registerToneAdjustmentPanes();
        filter = qik::ExposureGammaFilter::make();
        layer = qik::AdjustmentLayer::make(filter);
        page->rootLayer()->addLayer(layer);
        // Ends the undo step that adding the layer belongs to, then empties the stack, so that an
        // undo in a test can only reach that test's own edits.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        // The cast gives null when the filter has no registered pane or one of another class. The
        // fatal assertion below then keeps the test body from running on a null pane.
        pane = std::dynamic_pointer_cast<qik::ui::ExposureGammaViewController>(qik::ui::makeViewController(filter));
        ASSERT_TRUE(pane);
        pane->view()->show();
    }
    void TearDown() override { fnd::UserDefaults::standard().removeObject(kPreferences); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ExposureGammaFilter> filter;
    std::shared_ptr<qik::AdjustmentLayer> layer;
    std::shared_ptr<qik::ui::ExposureGammaViewController> pane;
};

TEST_F(ExposureGammaPaneTest, ControlsWriteThroughTheFilter) {
    // The gamma slider is logarithmic: 1 sits in the middle of −log10 9.99 … 2.
    const QSlider* gamma = pane->ui().gamma.slider;
    // The slider runs over −log10(gamma), from about −0.9996 to 2. Gamma 1 has the logarithm 0, so
    // it lies 0.9996 / 2.9996 ≈ 0.333 of the way along. The tolerance of 1 allows for slider
    // positions being whole numbers.
    const double middle = (0 - (-std::log10(9.99))) / (2 - (-std::log10(9.99)));
    EXPECT_NEAR(gamma->value(), middle * gamma->maximum(), 1);
    pane->ui().gamma.slider->setValue(gamma->maximum());
    // The right end stands for the logarithm 2, so it gives the smallest gamma: 10^−2 = 0.01.
    EXPECT_NEAR(filter->gamma(), 0.01, 1e-9);
    pane->ui().exposure.field->setText("25");
    // setText does not emit editingFinished, so the signal is sent by hand to commit the text. The
    // 25 is above the upper bound and reaches the filter as 20, which the field then has to show
    // in place of what was typed.
    Q_EMIT pane->ui().exposure.field->editingFinished();
    EXPECT_EQ(filter->exposure(), 20);
    ASSERT_TRUE(waitUntil([&] { return pane->ui().exposure.field->text() == "20"; }));
    EXPECT_EQ(pane->ui().exposure.slider->value(), pane->ui().exposure.slider->maximum());
    // Position 0 is the lower bound of the offset, −0.5.
    pane->ui().offset.slider->setValue(0);
    EXPECT_EQ(filter->offset(), -0.5);
    // Ends the loop turn for the undo manager, so the offset edit is a finished step of its own
    // before undo reverts it.
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(filter->offset(), 0);
    ASSERT_TRUE(waitUntil([&] { return pane->ui().offset.field->text() == "0"; }));
}

TEST_F(ExposureGammaPaneTest, EyedroppersToggleAndWellsSetTargets) {
    const auto& rows = pane->ui().targets;
    // The rows run black, gray, white. The eyedroppers exclude one another: choosing gray releases
    // white, and clicking the active one again returns the filter to none.
    rows[2].eyedropper->click();
    EXPECT_EQ(filter->colorTarget(), qik::ToneColorTarget::white);
    EXPECT_TRUE(rows[2].eyedropper->isChecked());
    rows[1].eyedropper->click();
    EXPECT_EQ(filter->colorTarget(), qik::ToneColorTarget::gray);
    EXPECT_FALSE(rows[2].eyedropper->isChecked());
    rows[1].eyedropper->click();
    EXPECT_EQ(filter->colorTarget(), qik::ToneColorTarget::none);
    EXPECT_FALSE(rows[1].eyedropper->isChecked());

    const qic::PixelRGBA32 dark{0.1f, 0.1f, 0.1f, 1};
    rows[0].well->setColor(dark);
    EXPECT_EQ(filter->targetColors().black, dark);
    // Written at once: a filter made now starts from it and shows it.
    auto later = qik::ExposureGammaFilter::make();
    EXPECT_EQ(later->targetColors().black, dark);
    auto laterPane =
        std::dynamic_pointer_cast<qik::ui::ExposureGammaViewController>(qik::ui::makeViewController(later));
    ASSERT_TRUE(laterPane->view());
    EXPECT_EQ(laterPane->ui().targets[0].well->color(), dark);
}

TEST(BrightnessContrastPane, TheSlidersSpanTheBoundsOfTheModeInForce) {
    using qik::BrightnessContrastFilter;
    qik::ui::registerToneAdjustmentPanes();
    auto filter = BrightnessContrastFilter::make();
    auto pane = qik::ui::makeViewController(filter);
    ASSERT_TRUE(pane && pane->view());
    // Returns a copy of the row, whose widget pointers still lead to the live controls. The key
    // has to exist: a lambda that returns a value cannot use ASSERT_NE, and EXPECT_NE reports a
    // miss without stopping.
    const auto control = [&](std::string_view key) {
        const auto& controls = pane->settingControls();
        const auto it = std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.key == key; });
        EXPECT_NE(it, controls.end()) << key;
        return *it;
    };
    const int steps = qik::ui::FilterViewController::sliderSteps;
    struct Mode {
        bool linear;
        double brightnessLimit;
        double contrastMin;
    };
    // Brightness runs from minus its limit to plus its limit in both modes, whereas the lower
    // bound of contrast is −1 in one and −0.5 in the other.
    const std::vector<Mode> modes{{true, BrightnessContrastFilter::linearBrightnessLimit, -1.0},
                                  {false, BrightnessContrastFilter::nonLinearBrightnessLimit, -0.5}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.linear ? "linear" : "non-linear");
        control("isLinear").checkBox->setChecked(mode.linear);
        ASSERT_EQ(filter->isLinear(), mode.linear);
        // Lets the pane take over the bounds of the new mode before a slider is moved. Otherwise
        // the position could be read against the old ones.
        settle();
        // Three quarters of the way along: the bounds of this mode, not those of the first.
        control("brightness").slider->setValue(steps * 3 / 4);
        // For a limit L the position gives −L + 2L · 0.75 = L / 2; with L = 100 that would be 50.
        EXPECT_NEAR(filter->brightness(), mode.brightnessLimit / 2, 1e-9);
        control("contrast").slider->setValue(0);
        EXPECT_DOUBLE_EQ(filter->contrast(), mode.contrastMin);
        // And a value shows where it lies between them.
        filter->setBrightness(0);
        settle();
        // Zero is the middle of a range that is symmetrical about it, whatever the limit.
        EXPECT_EQ(control("brightness").slider->value(), steps / 2);
    }
}

TEST(ThresholdPane, HistogramFollowsTheLastInput) {
    qik::ui::registerToneAdjustmentPanes();
    auto page = qik::Page::make();
    page->setSize({100, 50});
    auto filter = qik::ThresholdFilter::make();
    auto layer = qik::AdjustmentLayer::make(filter);
    page->rootLayer()->addLayer(layer);
    // Switched off, the page's own renders pass the filter by: the input applied below is the
    // only one it sees, however late the page renders.
    layer->setTurnedOn(false);
    auto pane = std::dynamic_pointer_cast<qik::ui::ThresholdViewController>(qik::ui::makeViewController(filter));
    ASSERT_TRUE(pane);
    int shown = 0;
    pane->setHistogramDisplay([&](const std::optional<qic::Histogram>&) { ++shown; });
    ASSERT_TRUE(pane->view());
    EXPECT_FALSE(pane->histogram()) << "not applied yet";
    ASSERT_TRUE(pane->ui().histogramView);
    EXPECT_FALSE(pane->ui().histogramView->histogram()) << "no picture before: not even the sample";
    ASSERT_EQ(pane->settingControls().size(), 1u) << "the level control";

    // Half black, half white over the page; the part beyond the page is not counted.
    const ci::Image input = ci::Image::constant({0, 0, 0, 1})
                                .cropped({0, 0, 50, 50})
                                .compositedOver(ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, 200, 50}));
    (void)filter->apply(input, nullptr);
    // The histogram may arrive after apply has returned, hence the wait. Bin 0 holds the black
    // half, 50 × 50 = 2500 pixels.
    ASSERT_TRUE(waitUntil([&] { return pane->histogram() && pane->histogram()->red[0] == 2500u; }));
    // The white strip reaches from 50 to 200 but the page ends at 100, which leaves 50 × 50
    // pixels. Counting past the page would give 7500.
    EXPECT_EQ(pane->histogram()->red[255], 2500u);
    EXPECT_GE(shown, 2);
    // The pane draws it itself, as luminosity.
    ASSERT_TRUE(pane->ui().histogramView);
    EXPECT_EQ(pane->ui().histogramView->displayType(), qik::ui::HistogramDisplayType::luminosity);
    EXPECT_EQ(pane->ui().histogramView->histogram(), pane->histogram());
    EXPECT_TRUE(pane->view()->isAncestorOf(pane->ui().histogramView));
    // A refresh from the filter over the same input counts nothing again.
    const int before = shown;
    pane->update();
    // Gives a queued recount the chance to run; without it the equality below could hold merely
    // because nothing had happened yet.
    settle();
    EXPECT_EQ(shown, before);
}

} // namespace
