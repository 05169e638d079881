// The fill and stroke filters' rows of the effect-filter defaults: what a new one holds, and
// that both are kinds of the table without a Filter menu item.
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FillStrokeFilterDefaults, TheStrokesParametersStartAsDeclared) {
    // Each row holds a parameter's first value and its range twice: once as the parameter declares
    // it and once as the matching entry of the filter's settings gives it.
    const struct {
        std::string_view parameter;
        double initial, minimum, maximum, sliderMinimum, sliderMaximum;
    } rows[] = {{"radius", 4, 0.1, 250, 0.1, 250}, {"position", 0, 0, 2, 0, 2}};
    const qik::EffectFilterKind* kind = qik::effectFilterKindNamed("Stroke");
    ASSERT_NE(kind, nullptr);
    const auto filter = kind->make();
    for (const auto& row : rows) {
        // The value is optional, so its presence is asserted before the next line dereferences it.
        ASSERT_TRUE(filter->settingValue(row.parameter)) << row.parameter;
        EXPECT_DOUBLE_EQ(*filter->settingValue(row.parameter), row.initial) << row.parameter;
        const qik::FilterParameter* declared = filter->parameterNamed(row.parameter);
        ASSERT_NE(declared, nullptr) << row.parameter;
        EXPECT_DOUBLE_EQ(declared->minimum, row.minimum) << row.parameter;
        EXPECT_DOUBLE_EQ(declared->maximum, row.maximum) << row.parameter;
        for (const auto& setting : filter->settings()) {
            if (setting.key == row.parameter) {
                EXPECT_DOUBLE_EQ(setting.minimum, row.sliderMinimum) << row.parameter;
                EXPECT_DOUBLE_EQ(setting.maximum, row.sliderMaximum) << row.parameter;
            }
        }
    }
}

// The table hands out the general filter type, so the cast also proves which class the name makes.
// Unlike a new FillGenerator, whose points differ, this filter starts with both gradient points at
// (0, 0).
TEST(FillStrokeFilterDefaults, ANewFillIsGreyLinearDitheredAtTheOrigin) {
    const auto fill = std::dynamic_pointer_cast<qik::FillFilter>(qik::effectFilterKindNamed("Fill")->make());
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->contentType(), qik::FillFilter::ContentType::color);
    EXPECT_EQ(fill->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(fill->gradientType(), qic::GradientType::linear);
    EXPECT_TRUE(fill->gradientDither());
    EXPECT_EQ(fill->gradientFromPoint(), (cg::Point{0, 0}));
    EXPECT_EQ(fill->gradientToPoint(), (cg::Point{0, 0}));
    EXPECT_TRUE(fill->patternTransform().isIdentiy());
    EXPECT_TRUE(fill->hasPresets());
    EXPECT_FALSE(fill->hasResetButton());
}

// Both kinds can be looked up by name and have a pane of their own with an options dialog, yet
// they stay out of the Filter menu and carry no command. Code that walks the table to build menus
// has to respect the flag.
TEST(FillStrokeFilterDefaults, BothAreKindsWithPanesButNoMenuItemOrCommand) {
    for (const std::string_view name : {"Fill", "Stroke"}) {
        const qik::EffectFilterKind* kind = qik::effectFilterKindNamed(name);
        ASSERT_NE(kind, nullptr) << name;
        EXPECT_FALSE(kind->inFilterMenu) << name;
        EXPECT_TRUE(kind->commandID.empty()) << name;
        EXPECT_EQ(kind->pane, qik::EffectFilterPane::own) << name;
        EXPECT_TRUE(kind->make()->hasOptionsDialog()) << name;
    }
    EXPECT_EQ(qik::effectFilterKindForCommand(""), nullptr);
    EXPECT_EQ(*qik::effectFilterKindNamed("Stroke")->make()->settingsNibName(), "StrokeFilter");
}

} // namespace
