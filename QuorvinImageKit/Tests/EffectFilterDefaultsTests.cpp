// The effect filters' parameters as each new filter holds them: initial value, bounds and the
// ends of the pane's slider, one row per parameter. Each family of filters adds its rows; the
// menu's table (effectFilterKinds) makes the filters, so a row also checks that its kind is
// offered.
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

struct DefaultRow {
    std::string_view filter;
    std::string_view parameter;
    double initial;
    // None for an enumeration or a value without bounds.
    std::optional<double> minimum, maximum;
    // None where the slider runs between the bounds.
    std::optional<double> sliderMinimum, sliderMaximum;
};

// Enumerations by their position: Blur's shape 1 is "Disc", Radial Blur's type 0 "Zoom".
constexpr DefaultRow kEffectFilterDefaults[] = {
    {"Blur", "radius", 10, 0.1, 1000, 0.1, 200},
    {"Blur", "shape", 1, 0, 2, {}, {}},
    {"Gaussian Blur", "radius", 10, 0.1, 1000, 0.1, 200},
    {"Disc Blur", "radius", 10, 0.1, 1000, 0.1, 200},
    {"Box Blur", "radius", 10, 0.1, 1000, 0.1, 200},
    {"Diffuse", "radius", 10, 0.1, 1000, 0.1, 200},
    {"Motion Blur", "distance", 50, 0.1, 400, 0.1, 100},
    {"Motion Blur", "angle", 0, 0, 360, {}, {}},
    {"Radial Blur", "type", 0, 0, 1, {}, {}},
    {"Radial Blur", "distance", 10, 0.1, 400, 0.1, 100},
    {"Radial Blur", "angle", 10, 0, 180, {}, {}},
    {"Surface Blur", "radius", 3, 1, 25, {}, {}},
    {"Surface Blur", "threshold", 0.2, 0, 1, {}, {}},
};

TEST(EffectFilterDefaults, EachNewFilterHoldsItsInitialValuesAndBounds) {
    for (const DefaultRow& row : kEffectFilterDefaults) {
        const std::string where = std::string(row.filter) + " " + std::string(row.parameter);
        const qik::EffectFilterKind* kind = qik::effectFilterKindNamed(row.filter);
        ASSERT_NE(kind, nullptr) << where;
        const auto filter = kind->make();
        EXPECT_EQ(filter->name(), row.filter);
        const auto value = filter->settingValue(row.parameter);
        ASSERT_TRUE(value) << where;
        EXPECT_DOUBLE_EQ(*value, row.initial) << where;
        const qik::FilterParameter* declared = filter->parameterNamed(row.parameter);
        ASSERT_NE(declared, nullptr) << where;
        if (row.minimum) {
            EXPECT_DOUBLE_EQ(declared->minimum, *row.minimum) << where;
            EXPECT_DOUBLE_EQ(declared->maximum, *row.maximum) << where;
        }
        for (const auto& setting : filter->settings()) {
            if (setting.key == row.parameter) {
                EXPECT_DOUBLE_EQ(setting.minimum, row.sliderMinimum.value_or(*row.minimum)) << where;
                EXPECT_DOUBLE_EQ(setting.maximum, row.sliderMaximum.value_or(*row.maximum)) << where;
            }
        }
    }
}

TEST(EffectFilterDefaults, PointsStartAtTheOrigin) {
    const auto radial = qik::RadialBlurFilter::make();
    EXPECT_EQ(radial->center(), (cg::Point{0, 0}));
}

TEST(EffectFilterKinds, EachKindOnceMadeAndTitledAsItsRowSays) {
    std::set<std::string_view> names, commands;
    for (const qik::EffectFilterKind& kind : qik::effectFilterKinds()) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        // Kinds reached from elsewhere have neither command nor menu title.
        if (kind.inFilterMenu) {
            EXPECT_TRUE(commands.insert(kind.commandID).second) << kind.commandID;
        } else {
            EXPECT_TRUE(kind.commandID.empty() && kind.menuTitleKey.empty()) << kind.name;
        }
        const auto filter = kind.make();
        EXPECT_EQ(filter->name(), kind.name);
        EXPECT_EQ(filter->hasOptionsDialog(), kind.pane != qik::EffectFilterPane::none) << kind.name;
        if (kind.inFilterMenu) {
            EXPECT_EQ(kind.menuTitleKey.ends_with("..."), kind.pane != qik::EffectFilterPane::none) << kind.name;
        }
        EXPECT_EQ(filter->copy()->name(), kind.name);
    }
    EXPECT_EQ(qik::effectFilterKindNamed("Diffuse")->category, qik::EffectFilterCategory::stylize);
    EXPECT_EQ(qik::effectFilterKindNamed("Average")->category, qik::EffectFilterCategory::blur);
}

} // namespace
