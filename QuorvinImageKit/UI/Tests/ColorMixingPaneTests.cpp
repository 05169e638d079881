// The panes of Channel Mixer, Photo Filter, Black & White and Gradient Map: what they open
// on, that each control writes one undoable change into the filter, and that the filter's
// refresh brings the controls in line.
#include "QuorvinImageKit/UI/Adjustments/BlackWhiteFilterViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/ChannelMixerViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/GradientMapViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/PhotoFilterViewController.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageDepthAndColorSpace.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using ::ui::test::settle;
using ::ui::test::waitUntil;
using Mix = qik::ChannelMixerFilter::ChannelData;
using MixChannel = qik::ChannelMixerFilter::Channel;

// A filter on a page and its own pane, shown, with a clean undo stack.
template <typename Pane, typename F>
struct Shown {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<F> filter;
    std::shared_ptr<Pane> pane;

    explicit Shown(std::shared_ptr<F> f = F::make()) : filter(std::move(f)) {
        page->setSize({10, 10});
        filter->setPage(page);
        qik::ui::registerColorAdjustmentPanes();
        pane = std::dynamic_pointer_cast<Pane>(qik::ui::makeViewController(filter));
        if (pane) {
            pane->view()->show();
            pane->update();
        }
        settle();
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Undo steps so far, the event group closed.
    std::size_t steps() {
        settle();
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoCount();
    }
    void undo() {
        steps();
        page->undoManager()->undo();
        settle();
    }
};

QString iconName(const qik::ui::SegmentedControl& control, int segment) {
    return control.button(segment)->property("iconName").toString();
}

TEST(ChannelMixerPaneTest, SelectorIsTheMonochromeSwitch) {
    using Pane = qik::ui::ChannelMixerViewController;
    using Selected = Pane::SelectedChannel;
    Shown<Pane, qik::ChannelMixerFilter> s;
    ASSERT_TRUE(s.pane);
    EXPECT_EQ(s.pane->selectedChannel(), Selected::red);
    EXPECT_EQ(s.pane->textField(0)->value(), 100);
    for (int segment = 0; segment < 3; ++segment) {
        EXPECT_FALSE(iconName(*s.pane->ui().channelControl, segment).endsWith("Edited")) << segment;
    }

    // Monochrome: one undo step; blue switches back and shows blue.
    s.pane->ui().channelControl->button(3)->click();
    EXPECT_TRUE(s.filter->isMonochrome());
    EXPECT_EQ(s.steps(), 1u);
    EXPECT_EQ(s.pane->textField(0)->value(), 40);
    s.pane->ui().channelControl->button(2)->click();
    EXPECT_FALSE(s.filter->isMonochrome());
    EXPECT_EQ(s.pane->selectedChannel(), Selected::blue);
    EXPECT_EQ(s.pane->textField(2)->value(), 100);

    // Typed values are clamped; an edited red shows its edited image.
    s.pane->ui().channelControl->button(0)->click();
    s.pane->textField(3)->setValue(300);
    EXPECT_EQ(s.filter->data(MixChannel::red).constant, 2);
    s.pane->textField(3)->setValue(10);
    EXPECT_EQ(s.filter->data(MixChannel::red), (Mix{1, 0, 0, 0.1}));
    ASSERT_TRUE(waitUntil([&] { return iconName(*s.pane->ui().channelControl, 0) == "RedChannelIconEdited"; }));
    s.pane->textField(3)->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return iconName(*s.pane->ui().channelControl, 0) == "RedChannelIcon"; }));

    // Undoing a switch to monochrome (a step of its own) moves the pane back to red.
    s.steps();
    s.pane->ui().channelControl->button(3)->click();
    EXPECT_EQ(s.pane->selectedChannel(), Selected::monochrome);
    s.undo();
    EXPECT_FALSE(s.filter->isMonochrome());
    ASSERT_TRUE(waitUntil([&] { return s.pane->selectedChannel() == Selected::red; }));
}

TEST(ChannelMixerPaneTest, OpensOnTheGreyMixOfAMonochromeFilter) {
    using Pane = qik::ui::ChannelMixerViewController;
    auto filter = qik::ChannelMixerFilter::make();
    filter->setData(MixChannel::red, {0.5, 0.5, 0, 0});
    filter->setMonochrome(true);
    Shown<Pane, qik::ChannelMixerFilter> s(filter);
    ASSERT_TRUE(s.pane);
    EXPECT_EQ(s.pane->selectedChannel(), Pane::SelectedChannel::monochrome);
    EXPECT_EQ(s.pane->textField(2)->value(), 20);
    EXPECT_EQ(iconName(*s.pane->ui().channelControl, 0), "RedChannelIcon");
    EXPECT_EQ(s.steps(), 0u);
}

TEST(PhotoFilterPaneTest, DensityAndColourGoStraightToTheFilter) {
    using Pane = qik::ui::PhotoFilterViewController;
    Shown<Pane, qik::PhotoFilter> s;
    ASSERT_TRUE(s.pane);
    EXPECT_EQ(s.pane->ui().densityField->value(), 25);
    // The slider sets the density at once; the field follows after the refresh.
    s.pane->ui().densitySlider->setValue(600);
    EXPECT_EQ(s.filter->density(), 0.6);
    EXPECT_EQ(s.pane->ui().densityField->value(), 25);
    ASSERT_TRUE(waitUntil([&] { return s.pane->ui().densityField->value() == 60; }));
    EXPECT_EQ(s.steps(), 1u);
    s.pane->ui().densityField->setValue(30);
    EXPECT_EQ(s.filter->density(), 0.3);
    ASSERT_TRUE(waitUntil([&] { return s.pane->ui().densitySlider->value() == 300; }));
    s.undo();
    ASSERT_TRUE(waitUntil([&] { return s.pane->ui().densitySlider->value() == 600; }));
    EXPECT_EQ(s.pane->ui().densityField->value(), 60);

    // A chosen colour becomes the filter's; the well's echo adds no step.
    const std::size_t before = s.steps();
    s.pane->colorControl()->setColor({0.2f, 0.4f, 0.6f, 1});
    EXPECT_EQ(s.filter->color(), (qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1}));
    ASSERT_TRUE(waitUntil([&] { return s.pane->colorButton()->color() == s.filter->color(); }));
    EXPECT_EQ(s.steps(), before + 1);
    s.pane->ui().preserveBox->click();
    EXPECT_TRUE(s.filter->isPreservingLuminosity());
}

TEST(BlackWhitePaneTest, ToningShowsItsColourControls) {
    using Pane = qik::ui::BlackWhiteFilterViewController;
    using Hue = qik::BlackWhiteFilter::HueRange;
    Shown<Pane, qik::BlackWhiteFilter> s;
    ASSERT_TRUE(s.pane);
    EXPECT_FALSE(s.pane->ui().toningBox->isChecked());
    EXPECT_FALSE(s.pane->colorButton()->isVisible());
    EXPECT_FALSE(s.pane->ui().colorDetail->isVisible());

    s.pane->ui().toningBox->click();
    EXPECT_TRUE(s.filter->isToning());
    EXPECT_EQ(s.steps(), 1u);
    ASSERT_TRUE(waitUntil([&] { return s.pane->ui().colorDetail->isVisible(); }));
    EXPECT_TRUE(s.pane->colorButton()->isVisible());
    s.undo();
    EXPECT_FALSE(s.filter->isToning());
    ASSERT_TRUE(waitUntil([&] { return !s.pane->ui().colorDetail->isVisible(); }));
    EXPECT_FALSE(s.pane->colorButton()->isVisible());

    // The factors go through the filter's setter (and its clamp).
    s.pane->factorField(Hue::cyan)->setValue(150);
    EXPECT_EQ(s.filter->factor(Hue::cyan), 1.5);
    s.pane->factorSlider(Hue::red)->setValue(-200);
    EXPECT_EQ(s.filter->factor(Hue::red), -2);
    s.pane->colorControl()->setColor({0.3f, 0.2f, 0.1f, 1});
    EXPECT_EQ(s.filter->colorTone(), (qic::PixelRGBA32{0.3f, 0.2f, 0.1f, 1}));
    ASSERT_TRUE(waitUntil([&] { return s.pane->colorButton()->color() == s.filter->colorTone(); }));
}

TEST(GradientMapPaneTest, HistogramFollowsTheInputAndEditsAreOneStep) {
    using Pane = qik::ui::GradientMapViewController;
    Shown<Pane, qik::GradientMapFilter> s;
    ASSERT_TRUE(s.pane);
    EXPECT_FALSE(s.pane->histogramView()->histogram().has_value());
    EXPECT_EQ(s.pane->gradientEditor()->gradient(), qic::ColorGradient());

    // One editor change: one assignment, one step; the refresh does not echo it back.
    auto edited = s.pane->gradientEditor()->gradient();
    edited.changeColorOfStop(1, {1, 0.5f, 0, 1});
    s.pane->gradientEditor()->setGradient(edited);
    s.pane->colorGradientEditorDidChange(*s.pane->gradientEditor());
    EXPECT_EQ(s.filter->gradient(), edited);
    EXPECT_EQ(s.steps(), 1u);
    s.undo();
    ASSERT_TRUE(waitUntil([&] { return s.pane->gradientEditor()->gradient() == qic::ColorGradient(); }));
    EXPECT_EQ(s.filter->gradient(), qic::ColorGradient());

    // Applying the filter gives the pane its histogram.
    static_cast<void>(s.filter->apply(ci::Image::constant({0.5, 0.5, 0.5, 1}).cropped({0, 0, 10, 10}), nullptr));
    ASSERT_TRUE(waitUntil([&] { return s.pane->histogramView()->histogram().has_value(); }));
}

// On a page of 16 bits in Display P3: the histogram counts the input's levels as at 8 bits
// (two levels, half the page each), and converting the page's colour space converts the
// filter's gradient, which the pane's editor then shows; an edit is still one step.
TEST(GradientMapPaneTest, SixteenBitsAndAnotherColourSpace) {
    using Pane = qik::ui::GradientMapViewController;
    Shown<Pane, qik::GradientMapFilter> s;
    ASSERT_TRUE(s.pane);
    {
        fnd::UndoRegistrationOff off(s.page->undoManager());
        s.page->setBitDepth(16);
    }
    const ci::Image dark = ci::Image::constant({51.0 / 255, 51.0 / 255, 51.0 / 255, 1}).cropped({0, 0, 5, 10});
    const ci::Image light = ci::Image::constant({204.0 / 255, 204.0 / 255, 204.0 / 255, 1}).cropped({5, 0, 5, 10});
    static_cast<void>(s.filter->apply(dark.compositedOver(light), nullptr));
    ASSERT_TRUE(waitUntil([&] { return s.pane->histogramView()->histogram().has_value(); }));
    const auto& histogram = *s.pane->histogramView()->histogram();
    for (const auto* channel : {&histogram.red, &histogram.green, &histogram.blue}) {
        ASSERT_EQ(channel->size(), qic::Histogram::levelCount);
        EXPECT_EQ((*channel)[51], 50u);
        EXPECT_EQ((*channel)[204], 50u);
    }

    // In a layer, so that the page's conversion reaches the filter (the page's own renders of
    // the layer then replace the histogram's input, which is why it was read first).
    {
        fnd::UndoRegistrationOff off(s.page->undoManager());
        s.page->rootLayer()->addLayer(qik::AdjustmentLayer::make(s.filter));
        auto red = s.filter->gradient();
        red.changeColorOfStop(1, {1, 0, 0, 1});
        s.filter->setGradient(red);
    }
    const auto before = s.filter->gradient();
    qik::convertColorSpace(*s.page, cg::ColorSpace::displayP3(), cg::RenderingIntent::relativeColorimetric);
    ASSERT_NE(s.filter->gradient(), before) << "sRGB's red is another colour in Display P3";
    ASSERT_TRUE(waitUntil([&] { return s.pane->gradientEditor()->gradient() == s.filter->gradient(); }));
    s.steps();
    s.page->undoManager()->removeAllActions();
    auto edited = s.pane->gradientEditor()->gradient();
    edited.changeColorOfStop(0, {0, 0, 1, 1});
    s.pane->gradientEditor()->setGradient(edited);
    s.pane->colorGradientEditorDidChange(*s.pane->gradientEditor());
    EXPECT_EQ(s.filter->gradient(), edited);
    EXPECT_EQ(s.steps(), 1u);
}

} // namespace
