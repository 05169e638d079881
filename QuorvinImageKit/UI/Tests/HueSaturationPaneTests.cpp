// The hue ring (geometry, hit testing, dragging) and the panes of Hue & Saturation,
// Selective Color and Color Balance.
#include "QuorvinImageKit/UI/Adjustments/ColorBalanceViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueRotationControl.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueSaturationViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/SelectiveColorViewController.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using qik::HueColor;
using qik::HueSaturationFilter;
using qik::ui::HueRotationControl;
using qik::ui::HueSaturationViewController;
using Part = HueRotationControl::ControlPart;
using Range = HueRotationControl::Range;
using Adjustment = HueSaturationFilter::HueAdjustment;
using ::ui::test::settle;
using ::ui::test::waitUntil;

// A point at a distance and hue from the ring's centre, in Qt's widget coordinates.
QPoint widgetPoint(const HueRotationControl& ring, double distance, double pointerDegrees) {
    const double t = pointerDegrees * std::numbers::pi / 180;
    const QPointF c = ring.center();
    // The ring's centre is measured with y growing upward, while Qt's widget y grows downward, so
    // y is subtracted from the height. toPoint rounds to whole pixels, so the angle the ring reads
    // back can be slightly off; the drag checks allow for that with a tolerance.
    return QPointF(c.x() + distance * std::cos(t), ring.height() - (c.y() + distance * std::sin(t))).toPoint();
}

// Bounds are brought into one turn when the range is set: −10 becomes 350 and 370 becomes 10.
// unwrapped() adds 360 from the bound that falls below its predecessor onward, so 350, 10, 30, 50
// reads 350, 370, 390, 410 and the bounds can be compared in rising order.
TEST(HueRotationControlTest, RangesAreKeptReducedAndLabelled) {
    HueRotationControl ring;
    QLabel label;
    ring.setRangeLabel(&label);
    EXPECT_TRUE(label.isHidden());
    ring.setColorRange(Range{-10, 370, 30, 50});
    EXPECT_EQ(*ring.colorRange(), (Range{350, 10, 30, 50}));
    EXPECT_EQ(label.text(), QString("350 °/10 ° to 30 °/50 °"));
    EXPECT_FALSE(label.isHidden());
    EXPECT_EQ(ring.colorRange()->unwrapped(), (Range{350, 370, 390, 410}));
    // The label's visibility follows the range: once the range is gone, the label is hidden again.
    ring.setColorRange(std::nullopt);
    EXPECT_TRUE(label.isHidden());
}

TEST(HueRotationControlTest, ClampAngleOnAWrappingArc) {
    struct Case {
        double x, expected;
    };
    // The arc runs from 300 through 0 to 100, which is 300…460 when unwrapped, and results are
    // given on that scale: 20 lies inside and comes back as 380. Outside the arc the nearer end
    // wins: 190 is 90 past the end and 110 short of the start, so it gives 460, and 210 is the
    // reverse, so it gives 300. At 200 both are 100 away and the start wins.
    for (const Case c : {Case{20, 380}, Case{190, 460}, Case{210, 300}, Case{200, 300}, Case{310, 310}}) {
        EXPECT_EQ(HueRotationControl::clampAngle(c.x, 300, 100), c.expected) << c.x;
    }
    // On an arc that does not wrap no turn is added: 50 is 20 past the end, so it becomes 30, and
    // 15 comes back unchanged.
    EXPECT_EQ(HueRotationControl::clampAngle(50, 10, 30), 30);
    EXPECT_EQ(HueRotationControl::clampAngle(15, 10, 30), 15);
}

TEST(HueRotationControlTest, HitTestingFollowsTheParts) {
    HueRotationControl ring;
    ring.resize(212, 212); // R = 100
    ASSERT_EQ(ring.radius(), 100);
    const QPointF c = ring.center();
    // Works in the ring's own coordinates with y upward, so unlike widgetPoint it neither flips y
    // nor rounds to pixels. That matters for probes close to a part's border.
    const auto at = [&](double distance, double pointerDegrees) {
        const double t = pointerDegrees * std::numbers::pi / 180;
        return ring.controlPart(c + QPointF(distance * std::cos(t), distance * std::sin(t)));
    };
    // The rim still answers 7 units outside the radius of 100, but no longer at 9.
    EXPECT_EQ(at(107, 0), Part::hueRim);
    EXPECT_EQ(at(109, 0), Part::none);
    EXPECT_EQ(at(30, 45), Part::none); // the inner disc without a range
    ring.setColorRange(Range{350, 10, 30, 50});
    // Hue h lies at pointer angle 90 − h: the core (10…30) around hue 20, at 70°.
    EXPECT_EQ(at(30, 70), Part::coreRangeArea);
    // Hue 0 lies between the bounds 350 and 10, so this holds only if the lower flank is followed
    // across the wrap at 360.
    EXPECT_EQ(at(30, 90), Part::lowerRangeArea); // hue 0
    EXPECT_EQ(at(30, 50), Part::upperRangeArea); // hue 40
    // Pointer angle 200° is hue −110, that is 250, which is outside 350…50.
    EXPECT_EQ(at(30, 200), Part::none);
    // The lower outer knob (hue 350, pointer 100°) lies on the side of lower hues.
    EXPECT_EQ(at(61, 102), Part::lowerOuterKnob);
    EXPECT_TRUE(ring.path(Part::hueRim).isEmpty());
}

TEST(HueRotationControlTest, DraggingTheRingAndTheKnobs) {
    HueRotationControl ring;
    ring.resize(212, 212);
    ring.show();
    settle();
    int posts = 0;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The observer listens to this ring alone. Its callback holds a reference to the local
    // counter, so it is removed at the end of the test, before the counter goes out of scope.
    const auto token = center.addObserver(HueRotationControl::didChangeNotification, &ring,
                                          [&](const fnd::Notification&) { ++posts; });
    // A quarter turn counterclockwise from 0 gives 90.
    QTest::mousePress(&ring, Qt::LeftButton, {}, widgetPoint(ring, 104, 0));
    QTest::mouseMove(&ring, widgetPoint(ring, 104, 45));
    QTest::mouseMove(&ring, widgetPoint(ring, 104, 90));
    QTest::keyClick(&ring, Qt::Key_A); // beeps, the drag goes on
    QTest::mouseMove(&ring, widgetPoint(ring, 104, 90));
    QTest::mouseRelease(&ring, Qt::LeftButton, {}, widgetPoint(ring, 104, 90));
    // Pointer positions are whole pixels, so the angle may miss 90 by up to one degree. The count
    // below matches the three mouse moves: press, key and release post nothing.
    EXPECT_NEAR(ring.hueRotationAngle(), 90, 1);
    EXPECT_EQ(posts, 3); // every drag step, the one that changed nothing too

    // The lower inner knob dragged far clockwise stops at the upper inner bound.
    ring.setHueRotationAngle(0);
    ring.setColorRange(Range{350, 10, 30, 50});
    const double inner = ring.radius() * 0.6;
    // Hue 10 lies at pointer angle 80°, and 77° approaches its knob from the side of the higher
    // hues. The assertion that follows ends the test if another part was grabbed, since the drag
    // would then prove nothing about this knob.
    QTest::mousePress(&ring, Qt::LeftButton, {}, widgetPoint(ring, inner + 1, 90 - 10 - 3));
    ASSERT_EQ(ring.trackedItem(), Part::lowerInnerKnob);
    // Pointer angle −10° is hue 100, far past the upper inner bound at 30. Clamping yields the
    // bound itself, so exactly 30 is expected despite the pixel rounding.
    QTest::mouseMove(&ring, widgetPoint(ring, inner + 1, -10));
    QTest::mouseRelease(&ring, Qt::LeftButton, {}, widgetPoint(ring, inner + 1, -10));
    EXPECT_EQ(ring.colorRange()->lowerInner, 30);
    // The core wedge moves all four bounds together.
    ring.setColorRange(Range{350, 10, 30, 50});
    // Pointer angle 62° is hue 28, inside the core of 10…30. Going 20° clockwise raises the hue by
    // 20, so 350, 10, 30, 50 should become 10, 30, 50, 70.
    QTest::mousePress(&ring, Qt::LeftButton, {}, widgetPoint(ring, 52, 90 - 28));
    ASSERT_EQ(ring.trackedItem(), Part::coreRangeArea);
    QTest::mouseMove(&ring, widgetPoint(ring, 52, 90 - 28 - 20));
    QTest::mouseRelease(&ring, Qt::LeftButton, {}, widgetPoint(ring, 52, 90 - 28 - 20));
    const Range moved = *ring.colorRange();
    EXPECT_NEAR(moved.lowerOuter, 10, 1.5);
    EXPECT_NEAR(moved.upperOuter, 70, 1.5);
    // The size of the turn carries the pixel error, but the same turn is applied to both outer
    // bounds, so their distance stays 60. The moved range no longer crosses 0, which is why plain
    // subtraction works here.
    EXPECT_NEAR(moved.upperOuter - moved.lowerOuter, 60, 1e-9);
    center.removeObserver(token);
}

// Gives a test a filter on a small page and the filter's pane, made by the factory and shown.
// Model changes are checked at once after an edit, while icons and fields may be refreshed later
// and are waited for.
class HueSaturationPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({10, 10});
        filter->setPage(page);
        // Empties the undo history, so that nothing from preparing the page and filter remains in
        // it.
        page->undoManager()->removeAllActions();
        qik::ui::registerColorAdjustmentPanes();
        // The panes are registered first so that the factory can find the class for this filter. A
        // wrong class gives null here, and a fatal assertion in SetUp keeps GoogleTest from
        // running the test body, so the tests use pane without checking it.
        pane = std::dynamic_pointer_cast<HueSaturationViewController>(qik::ui::makeViewController(filter));
        ASSERT_TRUE(pane);
        pane->view()->show();
        pane->update();
        settle();
    }
    // Clicks the real segment button instead of setting the range, so the pane's own handling of a
    // selection runs.
    void select(HueSaturationViewController::SelectedColorRange range) {
        pane->ui().rangeControl->button(HueSaturationViewController::segmentIndex(range))->click();
        settle();
    }
    static void enter(QDoubleSpinBox* field, double value) {
        // setValue emits the spin box's change signal when the value differs, which stands in for
        // typing. Settling then lets queued work finish before the caller checks.
        field->setValue(value);
        settle();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<HueSaturationFilter> filter = HueSaturationFilter::make();
    std::shared_ptr<HueSaturationViewController> pane;
};

TEST_F(HueSaturationPaneTest, TypedValuesAreReducedOrClampedAndShown) {
    EXPECT_EQ(pane->selectedColorRange(), HueSaturationViewController::SelectedColorRange::all);
    select(HueSaturationViewController::SelectedColorRange::red);
    EXPECT_EQ(pane->ui().rangeLabel->text(), QString("Reds"));
    // Hue is reduced to at most half a turn either way: 540 − 360 = 180, which keeps its sign, and
    // 190 − 360 = −170. Saturation is no angle, so 200 percent is clamped to 1 instead.
    enter(pane->ui().hueField, 540);
    EXPECT_EQ(filter->colorAdjustment(HueColor::red).hueRotationAngle, 180);
    enter(pane->ui().hueField, 190);
    EXPECT_EQ(filter->colorAdjustment(HueColor::red).hueRotationAngle, -170);
    ASSERT_TRUE(waitUntil([&] { return pane->ui().hueField->value() == -170; }));
    enter(pane->ui().saturationField, 200);
    EXPECT_EQ(filter->colorAdjustment(HueColor::red).saturation, 1);
    // Editing Reds must leave the adjustment for All Colors at its default.
    EXPECT_EQ(filter->hueAdjustment(), Adjustment{});
    ASSERT_TRUE(waitUntil(
        [&] { return pane->ui().rangeControl->button(2)->property("iconName").toString() == "RedChannelIconEdited"; }));
    EXPECT_EQ(pane->ui().rangeControl->button(3)->property("iconName").toString(), "YellowChannelIcon");
    EXPECT_EQ(pane->ui().hueRotation->colorRange(), filter->colorAdjustment(HueColor::red).range);
}

TEST_F(HueSaturationPaneTest, ColorizingShowsAllColorsAndKeepsTheSelection) {
    select(HueSaturationViewController::SelectedColorRange::green);
    pane->ui().colorizeBox->click();
    EXPECT_TRUE(filter->isColorizing());
    ASSERT_TRUE(waitUntil([&] { return !pane->ui().rangeControl->button(2)->isEnabled(); }));
    // Segments 2 to 7 are the single colour ranges. Colorizing has no ranges, so they are
    // disabled, segment 0 is shown as selected and the ring loses its range, although the pane
    // still remembers Greens for later.
    for (int segment = 2; segment <= 7; ++segment) {
        EXPECT_FALSE(pane->ui().rangeControl->button(segment)->isEnabled()) << segment;
    }
    EXPECT_TRUE(pane->ui().rangeControl->isSelected(0));
    EXPECT_FALSE(pane->ui().hueRotation->colorRange());
    // The colorizing hue is reduced to a full positive turn, so 400 becomes 40. The ordinary
    // rotation is signed instead.
    enter(pane->ui().hueField, 400);
    EXPECT_EQ(filter->colorization().hue, 40);
    ASSERT_TRUE(waitUntil([&] { return pane->ui().hueRotation->hueRotationAngle() == 40; }));
    EXPECT_EQ(pane->ui().saturationSlider->minimum(), 0);

    pane->ui().colorizeBox->click();
    ASSERT_TRUE(waitUntil([&] { return pane->ui().rangeControl->button(2)->isEnabled(); }));
    // The remembered range returns once colorizing is off, along with its segment and label.
    EXPECT_EQ(pane->selectedColorRange(), HueSaturationViewController::SelectedColorRange::green);
    EXPECT_TRUE(pane->ui().rangeControl->isSelected(4));
    EXPECT_EQ(pane->ui().rangeLabel->text(), QString("Greens"));
}

TEST_F(HueSaturationPaneTest, TheRingWritesTheSelectedRange) {
    select(HueSaturationViewController::SelectedColorRange::green);
    HueRotationControl* ring = pane->ui().hueRotation;
    ring->setColorRange(Range{80, 100, 130, 160});
    // The notification a drag would send is posted by hand, because the pane takes the ring's
    // values in response to it.
    fnd::NotificationCenter::defaultCenter().post(HueRotationControl::didChangeNotification, ring);
    EXPECT_EQ(filter->colorAdjustment(HueColor::green).range, (Range{80, 100, 130, 160}));
    // All Colors never takes the ring's range.
    select(HueSaturationViewController::SelectedColorRange::all);
    // 200 is stored as 200 − 360 = −160. The empty range in the expected value shows that only the
    // angle was taken.
    ring->setHueRotationAngle(200);
    fnd::NotificationCenter::defaultCenter().post(HueRotationControl::didChangeNotification, ring);
    EXPECT_EQ(filter->hueAdjustment(), (Adjustment{std::nullopt, -160, 0, 0}));
}

// A pane of the kind's own class for a filter on a page, shown.
template <typename Pane, typename F>
std::shared_ptr<Pane> shownPane(const std::shared_ptr<qik::Page>& page, const std::shared_ptr<F>& filter) {
    page->setSize({10, 10});
    filter->setPage(page);
    qik::ui::registerColorAdjustmentPanes();
    // Returns null if the factory made another class, so callers assert on the result.
    // Registration runs again for each test that comes here and must therefore bear being
    // repeated.
    auto pane = std::dynamic_pointer_cast<Pane>(qik::ui::makeViewController(filter));
    if (pane) {
        pane->view()->show();
        pane->update();
        settle();
    }
    return pane;
}

TEST(SelectiveColorPaneTest, OpensOnNeutralsAndMarksEditedRanges) {
    using Pane = qik::ui::SelectiveColorViewController;
    auto page = qik::Page::make();
    auto filter = qik::SelectiveColorFilter::make();
    const auto pane = shownPane<Pane>(page, filter);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->selectedColorRange(), Pane::SelectedColorRange::neutral);
    EXPECT_TRUE(pane->ui().rangeControl->isSelected(8));
    EXPECT_EQ(pane->ui().rangeLabel->text(), QString("Neutrals"));
    // Changes the filter directly, behind the pane's back, and for a range that is not selected.
    // The pane must notice this and mark the Reds segment while Neutrals stays plain.
    filter->setCorrection(qik::SelectiveColorRange::red, {0, 0, 0, 0.1});
    ASSERT_TRUE(waitUntil(
        [&] { return pane->ui().rangeControl->button(0)->property("iconName").toString() == "RedChannelIconEdited"; }));
    EXPECT_EQ(pane->ui().rangeControl->button(8)->property("iconName").toString(), "GrayChannelIcon");
    // Typed beyond full scale: clamped by the pane.
    pane->textField(0)->setValue(150);
    EXPECT_EQ(filter->correction(qik::SelectiveColorRange::neutral).cyan, 1);
    pane->ui().rangeControl->button(9)->click();
    EXPECT_EQ(pane->ui().rangeLabel->text(), QString("Whites"));
    // Fields are in percent and keep their sign, so −20 is stored as −0.2, and in Whites, since
    // the click has just moved the selection there.
    pane->textField(3)->setValue(-20);
    EXPECT_EQ(filter->correction(qik::SelectiveColorRange::white).black, -0.2);
    pane->ui().relativeBox->click();
    EXPECT_FALSE(filter->isRelative());
}

TEST(ColorBalancePaneTest, FieldsScaleByRangeAndShowWhatWasStored) {
    using Pane = qik::ui::ColorBalanceViewController;
    using Tonal = qik::ColorBalanceFilter::TonalRange;
    auto page = qik::Page::make();
    auto filter = qik::ColorBalanceFilter::make();
    const auto pane = shownPane<Pane>(page, filter);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->selectedTonalRange(), Tonal::midtones);
    // For midtones a field value of 100 is stored as 1. Typing 150 is clamped to that, and the
    // field is then corrected to show 100.
    pane->textField(0)->setValue(150);
    EXPECT_EQ(filter->balance(Tonal::midtones).red, 1);
    ASSERT_TRUE(waitUntil([&] { return pane->textField(0)->value() == 100; }));
    // Again when already 1: nothing stored, but the field still shows what was stored.
    pane->textField(0)->setValue(150);
    ASSERT_TRUE(waitUntil([&] { return pane->textField(0)->value() == 100; }));
    // Two entries were typed, but the second left the balance unchanged, so there may be no more
    // than one undo step.
    EXPECT_EQ(page->undoManager()->undoCount() <= 1, true);
    EXPECT_EQ(pane->ui().rangeControl->button(1)->property("iconName").toString(), "GrayChannelIconEdited");
    EXPECT_EQ(pane->ui().rangeControl->button(0)->property("iconName").toString(), "BlackChannelIcon");

    pane->ui().rangeControl->button(0)->click();
    EXPECT_EQ(pane->selectedTonalRange(), Tonal::shadows);
    // Shadows keep a balance of their own, so the edit made to midtones does not show here.
    EXPECT_EQ(pane->textField(0)->value(), 0);
    pane->textField(0)->setValue(150);
    // In shadows the same 100 in the field stands for 100/255, about 0.392, so 150 is clamped to
    // that. Converting back to a field value need not give exactly 100, hence the small tolerance
    // below.
    EXPECT_DOUBLE_EQ(filter->balance(Tonal::shadows).red, 100.0 / 255);
    ASSERT_TRUE(waitUntil([&] { return std::abs(pane->textField(0)->value() - 100) < 1e-9; }));
    pane->ui().preserveBox->click();
    EXPECT_TRUE(filter->isPreservingLuminosity());
}

} // namespace
