/*
 * Drives a LevelsSlider through its setters and through simulated mouse events, then reads back
 * its values and knob positions. Values run from 0 to 1 along the slot, so with 200 points 0.2
 * sits at 40 and 0.6 at 120. The fixture turns on the gray knob, which keeps black below white; a
 * plain slider covers the case without it.
 */
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using qik::ui::LevelsSlider;

// A slot 200 points wide: the widget is 219 wide (the knobs overhang by their radius).
struct InputSlider {
    LevelsSlider slider;
    InputSlider() {
        slider.resize(219, 30);
        slider.setHasGrayKnob(true);
        slider.setWhiteValue(0.6);
        slider.setBlackValue(0.2);
    }
    // Mouse events need whole widget pixels, so the slot's left edge is added before rounding; 15
    // is half the widget's height.
    [[nodiscard]] QPoint at(double slotX) const {
        return QPoint(static_cast<int>(std::lround(slider.slotRect().left() + slotX)), 15);
    }
};

TEST(LevelsSliderTest, GrayKnobShowsTheGammaBetweenTheOtherKnobs) {
    InputSlider s;
    ASSERT_EQ(s.slider.slotRect().width(), 200);
    // Gamma 1 sits midway between the knobs at 40 and 120. Other gammas shift by 40 *
    // log10(gamma): 2 gives 80 - 12.0412. Gamma 0.01 would land at 160, so it stops at the white
    // knob.
    const std::vector<std::pair<double, double>> cases{
        {1, 80}, {2, 67.9588}, {0.5, 92.0412}, {9.99, 40.0174}, {0.01, 120}};
    for (const auto& [gamma, position] : cases) {
        s.slider.setGrayValue(gamma);
        EXPECT_NEAR(s.slider.grayKnobPosition(), position, 1e-3) << gamma;
    }
    s.slider.setGrayKnobPosition(60);
    EXPECT_NEAR(s.slider.grayValue(), 3.16228, 1e-4);
    s.slider.setGrayKnobPosition(0);
    EXPECT_EQ(s.slider.grayValue(), 9.99);
    // Past the white knob the answer is 0.01, not the 0.1 the formula gives at 120.
    s.slider.setGrayKnobPosition(200);
    EXPECT_EQ(s.slider.grayValue(), 0.01);
}

TEST(LevelsSliderTest, ValuesKeepTheirOrderOnlyWithTheGrayKnob) {
    InputSlider s;
    s.slider.setBlackValue(0.9);
    EXPECT_LT(s.slider.blackValue(), 0.6);
    // Black stops at the nearest double below white, so the two stay distinct.
    EXPECT_EQ(s.slider.blackValue(), std::nextafter(0.6, 0.0));
    s.slider.setWhiteValue(-1);
    EXPECT_GT(s.slider.whiteValue(), s.slider.blackValue());

    LevelsSlider output;
    output.setWhiteValue(0.2);
    output.setBlackValue(0.9);
    EXPECT_EQ(output.blackValue(), 0.9);
    EXPECT_EQ(output.whiteValue(), 0.2);
    output.setBlackValue(-3);
    output.setWhiteValue(4);
    EXPECT_EQ(output.blackValue(), 0);
    EXPECT_EQ(output.whiteValue(), 1);
}

TEST(LevelsSliderTest, DragsMoveOneKnobFromThePressAndActOnEveryStep) {
    InputSlider s;
    int actions = 0;
    s.slider.onAction = [&] { ++actions; };
    // A press beside every knob does nothing.
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, s.at(150));
    QTest::mouseMove(&s.slider, s.at(170));
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, s.at(170));
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(s.slider.whiteValue(), 0.6);

    // The white knob, dragged 20 points right in two steps.
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, s.at(120));
    QTest::mouseMove(&s.slider, s.at(130));
    QTest::mouseMove(&s.slider, s.at(140));
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, s.at(140));
    // One action per move; the press and the release add none.
    EXPECT_EQ(actions, 2);
    EXPECT_NEAR(s.slider.whiteValue(), 0.7, 1e-9);

    // The gray knob (midway at 90 now), dragged onto the black knob: gamma 9.99.
    actions = 0;
    QTest::mousePress(&s.slider, Qt::LeftButton, {}, s.at(90));
    QTest::mouseMove(&s.slider, s.at(40));
    QTest::mouseRelease(&s.slider, Qt::LeftButton, {}, s.at(40));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(s.slider.grayValue(), 9.99);
}

} // namespace
