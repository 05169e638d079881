// The initial values and bounds of the sharpen, noise and texture filters' parameters, and
// the kinds' rows: each made by its row, named as its row says, read back by its reader.
#include "SharpenNoiseTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qiktest;

TEST(SharpenNoiseDefaults, EachParameterStartsAtItsValueWithinItsBounds) {
    // Marks rows without bounds, which are expected to be toggles. NaN cannot be mistaken for a
    // real bound such as 0 or -1.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The bounds are those the parameter declares, which need not be what a setter enforces: High
    // Pass declares 0.1 to 100 yet stores a radius of 250. The Convolution offset divides as
    // floating point, giving about 39.21 on either side of zero, where integer division would give
    // 39.
    const struct {
        const char* filter;
        const char* key;
        double initial, minimum, maximum;
    } rows[] = {
        {"Unsharp Mask", "radius", 2.5, 0.1, 100},
        {"Unsharp Mask", "amount", 0.5, 0.01, 5},
        {"Unsharp Mask", "threshold", 0, 0, 1},
        {"Sharpen Edges", "amount", 0.5, 0.01, 5},
        {"High Pass", "radius", 10, 0.1, 100},
        {"Add Noise", "amount", 0.05, 0.001, 4},
        {"Add Noise", "monochrome", 0, none, none},
        {"Add Noise", "distribution", 1, none, none},
        {"Reduce Noise", "amount", 0.6, 0, 1},
        {"Reduce Noise", "threshold", 0.6, 0, 1},
        {"Reduce Noise", "reduceColorNoise", 0.45, 0, 1},
        {"Reduce Noise", "sharpen", 0.25, 0, 1},
        {"Texture", "texture", 0, -1, 1},
        {"Texture", "clarity", 0, -1, 1},
        {"Texture", "dehaze", 0, -1, 1},
        {"Convolution", "scale", 1, 1, 9999},
        {"Convolution", "offset", 0, -9999.0 / 255, 9999.0 / 255},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.filter) + " " + row.key);
        const auto* kind = qik::effectFilterKindNamed(row.filter);
        ASSERT_TRUE(kind);
        const auto filter = kind->make();
        EXPECT_EQ(filter->name(), kind->name);
        EXPECT_DOUBLE_EQ(*filter->settingValue(row.key), row.initial);
        const auto* p = filter->parameterNamed(row.key);
        ASSERT_TRUE(p);
        // NaN compares unequal even to itself, so a test against `none` with `!=` would hold for
        // every row and send the toggles into the bounds checks.
        if (!std::isnan(row.minimum)) {
            EXPECT_DOUBLE_EQ(p->minimum, row.minimum);
            EXPECT_DOUBLE_EQ(p->maximum, row.maximum);
        } else {
            EXPECT_EQ(p->type, qik::FilterParameter::Type::toggle);
        }
    }
}

TEST(SharpenNoiseDefaults, EachRowMakesItsKindAndReadsItBack) {
    const struct {
        const char* name;
        const char* category;
        qik::EffectFilterPane pane;
    } rows[] = {
        {"Unsharp Mask", "Sharpen", qik::EffectFilterPane::declared},
        {"Sharpen Edges", "Sharpen", qik::EffectFilterPane::declared},
        {"High Pass", "Sharpen", qik::EffectFilterPane::declared},
        {"Add Noise", "Noise", qik::EffectFilterPane::declared},
        {"Reduce Noise", "Noise", qik::EffectFilterPane::declared},
        {"Despeckle", "Noise", qik::EffectFilterPane::none},
        {"Texture", "Stylize", qik::EffectFilterPane::declared},
        {"Convolution", "Other", qik::EffectFilterPane::own},
    };
    // The counts must agree, so a kind added to the list without a row here fails at once instead
    // of going unchecked.
    ASSERT_EQ(qik::sharpenNoiseFilterKinds().size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* kind = qik::effectFilterKindNamed(row.name);
        ASSERT_TRUE(kind);
        EXPECT_EQ(qik::effectFilterCategoryTitleKey(kind->category), row.category);
        EXPECT_EQ(kind->pane, row.pane);
        // Looking up by command must lead back to the very same entry, as the pointers are
        // compared. Two kinds sharing a command would fail for at least one of them.
        EXPECT_EQ(qik::effectFilterKindForCommand(kind->commandID), kind);
        const auto filter = kind->make();
        // Any pane other than `none` goes with a nib name, whether declared or the filter's own.
        // Despeckle is the one row that must have no nib.
        EXPECT_EQ(filter->settingsNibName().has_value(), row.pane != qik::EffectFilterPane::none);
        filter->setOpacity(0.75);
        // The reader is chosen by the type name stored in the keyed form. If that name were
        // missing from the kinds, the decoding would throw; if it named another kind, the name
        // check below would catch it. The opacity shows that values are read as well.
        const auto back = sharpenNoiseRoundTrip(*filter);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name(), kind->name);
        EXPECT_DOUBLE_EQ(back->opacity(), 0.75);
        EXPECT_EQ(keyedForm(*filter).find("Version"), nullptr) << "the base's keyed form alone";
    }
}

} // namespace
