// Every setting that a filter kind or an adjustment kind declares, read as its table: it has a
// title a user reads (English text, never the key, never camelCase), its slider ends and its
// default lie within its bounds, a choice's items are titled and within them, and its keyed
// form and preset entry give back what was set. Also the shared helpers of the declaration.
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"
#include "ReadableTitleTestSupport.hpp"

#include "Platform/foundation/PropertyList.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using DeclaredDecode = std::function<std::shared_ptr<qik::Filter>(const fnd::Decoder&)>;
using SettingType = qik::SettingDeclaration::Type;

// One kind the application offers, by the row it is registered with.
struct DeclaringKind {
    // Owned copy of the row's name; the tests put it in their trace so that a failure inside the
    // loops says which kind it belongs to.
    std::string name;
    std::function<std::shared_ptr<qik::Filter>()> make;
    DeclaredDecode decode;
};

// Flattens the effect filters and both adjustment lists into one list, so the tests can treat each
// kind alike through make and decode.
std::vector<DeclaringKind> declaringKinds() {
    std::vector<DeclaringKind> kinds;
    for (const auto& kind : qik::effectFilterKinds()) {
        kinds.push_back({std::string(kind.name), kind.make, kind.decode});
    }
    // The braced list deduces a single element type, so both calls have to return the same type
    // for this loop to compile.
    for (const auto& list : {qik::adjustmentKinds(), qik::canvasOnlyAdjustmentKinds()}) {
        for (const auto& kind : list) {
            // A row may have nothing to build a filter with. It is left out here because the tests
            // call make without checking, and calling an empty std::function throws.
            if (kind.make) {
                kinds.push_back({std::string(kind.name), kind.make, kind.decode});
            }
        }
    }
    return kinds;
}

// Carries the decode function of the kind under test into DecodedFilter::decode, whose signature
// has no room for it. keyedRoundTrip sets it before each decode, and nothing else writes it.
const DeclaredDecode* s_decode = nullptr;

// Adapter between a type chosen at compile time and a kind known only at run time: decodeValue
// needs a type to name, and this one forwards to whichever function s_decode points at.
struct DecodedFilter {
    std::shared_ptr<qik::Filter> filter;
    static DecodedFilter decode(const fnd::Decoder& decoder) { return {(*s_decode)(decoder)}; }
};

// Encodes the filter to a property list and decodes it again with the given kind's function. The
// pointer must be set before decodeValue runs. As it is shared by the whole file, two round trips
// must not overlap.
std::shared_ptr<qik::Filter> keyedRoundTrip(const qik::Filter& filter, const DeclaredDecode& decode) {
    s_decode = &decode;
    return fnd::PropertyListDecoder{}.decodeValue<DecodedFilter>(fnd::PropertyListEncoder{}.encodeValue(filter)).filter;
}

// A value of the setting other than its default, inside its slider's ends.
double otherValue(const qik::Filter& filter, const qik::SettingDeclaration& d) {
    if (d.type == SettingType::toggle) {
        return d.defaultValue != 0 ? 0 : 1;
    }
    // Items are taken in order, and the first whose value differs from the default wins.
    // Interpolating as below could land between two items.
    if (d.type == SettingType::choice) {
        for (const auto& item : d.choices) {
            if (item.value != d.defaultValue) {
                return item.value;
            }
        }
        // Reached only when no item differs from the default.
        return d.defaultValue;
    }
    const auto [low, high] = filter.settingSliderEnds(d.key);
    // Five eighths of the way along, so off the midpoint: ends 0 and 10 give 6.25, which an
    // integer setting rounds to 6. Equal ends give that same end.
    const double v = low + (high - low) * 0.625;
    return d.type == SettingType::integer ? std::round(v) : v;
}

TEST(SettingDeclarationTable, EveryDeclaredSettingOfEveryKindIsTitledBoundedAndCodedBackAsSet) {
    const auto kinds = declaringKinds();
    // Without this, an empty list would skip the loop and its checks.
    ASSERT_FALSE(kinds.empty());
    int settings = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto filter = kind.make();
        ASSERT_TRUE(filter);
        // An empty result means the title passed. The kind itself has no setting key to compare
        // with, so a dash stands in for it.
        EXPECT_EQ(qiktest::unreadableTitle(filter->localizedName(), "-"), "")
            << "the kind's title " << filter->localizedName();
        for (const qik::SettingDeclaration& d : filter->settingDeclarations()) {
            ++settings;
            SCOPED_TRACE(std::string(d.key));
            ASSERT_FALSE(d.title.key().empty());
            const std::string shown = qik::localizedString(d.title.key());
            EXPECT_EQ(qiktest::unreadableTitle(shown, d.key), "") << '"' << shown << '"';
            // A setting that holds no number has only its title checked; the bounds, slider and
            // choice checks below are about numbers.
            if (!d.holdsNumber()) {
                continue;
            }
            EXPECT_LE(d.minimum, d.maximum);
            // Only a setting that takes any number may have an infinite or NaN default outside its
            // bounds; a NaN would fail both comparisons. Its default is still checked when finite.
            if (!d.takesAnyNumber || std::isfinite(d.defaultValue)) {
                EXPECT_GE(d.defaultValue, d.minimum);
                EXPECT_LE(d.defaultValue, d.maximum);
            }
            // The ends are asked of the filter, not read from the declaration, so they may be
            // narrower than the bounds but never wider.
            const auto [low, high] = filter->settingSliderEnds(d.key);
            EXPECT_LE(low, high);
            EXPECT_GE(low, d.minimum) << "slider's left end";
            EXPECT_LE(high, d.maximum) << "slider's right end";
            // With fewer than two items, otherValue would have nothing but the default to offer
            // the round-trip test.
            if (d.type == SettingType::choice) {
                EXPECT_GE(d.choices.size(), 2u);
            }
            // A choice's items, or a switch's two states where it names them.
            if (!d.choices.empty()) {
                bool hasDefault = false;
                for (const auto& item : d.choices) {
                    EXPECT_EQ(qiktest::unreadableTitle(qik::localizedString(item.title.key()), d.key), "")
                        << item.title.key();
                    EXPECT_GE(item.value, d.minimum);
                    EXPECT_LE(item.value, d.maximum);
                    // Compared exactly, without tolerance, so the default must be the very number
                    // one of the items holds.
                    hasDefault = hasDefault || item.value == d.defaultValue;
                }
                EXPECT_TRUE(hasDefault) << "the default is one of the items";
            }
        }
    }
    EXPECT_GT(settings, 0);
}

TEST(SettingDeclarationTable, EverySettingSetToAnotherValueComesBackFromTheKeyedFormAndThePresets) {
    for (const auto& kind : declaringKinds()) {
        SCOPED_TRACE(kind.name);
        const auto filter = kind.make();
        for (const qik::SettingDeclaration& d : filter->settingDeclarations()) {
            // Skips settings that hold no number and those with neither key, as they have no
            // stored form to compare. One key is enough, and each form is then tested separately.
            if (!d.holdsNumber() || (d.codingKey.empty() && d.presetKey.empty())) {
                continue;
            }
            SCOPED_TRACE(std::string(d.key));
            // A fresh filter for each setting keeps one setting's change from affecting the next.
            const auto probe = kind.make();
            probe->setSettingValue(d.key, otherValue(*probe, d));
            // What the filter reports after the change is the expected value, not otherValue's
            // number, so an adjustment made while setting is not mistaken for a coding loss.
            const auto set = probe->settingValue(d.key);
            ASSERT_TRUE(set);
            if (!d.codingKey.empty()) {
                const auto decoded = keyedRoundTrip(*probe, kind.decode);
                ASSERT_TRUE(decoded);
                EXPECT_EQ(decoded->settingValue(d.key), set) << "keyed form";
            }
            if (!d.presetKey.empty()) {
                // Starts again from a newly made filter, so the changed value has to arrive
                // through the preset properties.
                const auto preset = kind.make();
                preset->setPresetProperties(probe->presetProperties(false));
                EXPECT_EQ(preset->settingValue(d.key), set) << "preset";
            }
        }
    }
}

// ---- The helpers every owner of a table shares.

constexpr std::array<qik::SettingChoice, 2> kSides{{{1, "Left"}, {2, "Right"}}};
// One setting of each type. The tests below address them by position (0 size, 1 count, 2 on, 3
// side), so reordering or inserting entries means updating their indices and value lists.
constexpr std::array<qik::SettingDeclaration, 4> kProbeTable{{
    {.key = "size",
     .minimum = 1,
     .maximum = 10,
     .defaultValue = 2,
     .codingKey = "Size",
     .presetKey = "Size",
     .title = "Size"},
    {.key = "count",
     .type = SettingType::integer,
     .maximum = 9,
     .codingKey = "Count",
     .presetKey = "Count",
     .title = "Count"},
    {.key = "on", .type = SettingType::toggle, .codingKey = "On", .presetKey = "On", .title = "On"},
    {.key = "side",
     .type = SettingType::choice,
     .minimum = 1,
     .maximum = 2,
     .defaultValue = 1,
     .codingKey = "Side",
     .presetKey = "Side",
     .title = "Side",
     .choices = kSides},
}};

TEST(SettingDeclarationHelpers, StoringClampsRoundsAndSwitchesAsTheTypeSays) {
    // The setting is an index into kProbeTable, and an empty stored value means the helper refuses
    // the input, as it does for NaN.
    struct Case {
        std::size_t setting;
        double value;
        std::optional<double> stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding and clamping both show here: 3.6 becomes 4 for the count, while 12 stops at its
    // maximum of 9. A switch turns 0.2 into 1, and the choice takes 1.7 to 2 and 7 down to 2.
    for (const Case& c : std::initializer_list<Case>{{0, 20, 10},
                                                     {0, -3, 1},
                                                     {0, 4.5, 4.5},
                                                     {0, nan, std::nullopt},
                                                     {1, 3.6, 4},
                                                     {1, 12, 9},
                                                     {2, 0.2, 1},
                                                     {2, 0, 0},
                                                     {3, 1.7, 2},
                                                     {3, 7, 2}}) {
        const auto& d = kProbeTable[c.setting];
        EXPECT_EQ(qik::settingValueToStore(d, {d.minimum, d.maximum}, c.value), c.stored) << d.key << " " << c.value;
    }
    // Crossed bounds: the lower one wins.
    EXPECT_EQ(qik::settingValueToStore(kProbeTable[0], {5, 3}, 4), 5);
}

TEST(SettingDeclarationHelpers, PresetEntriesAndTheKeyedFormHoldEachTypeAsItsOwnKind) {
    fnd::plist::Dictionary preset;
    // Lined up with kProbeTable by index; each number already suits its setting, so it should come
    // back unchanged.
    const std::array<double, 4> values{7.5, 3, 1, 2};
    for (std::size_t i = 0; i < kProbeTable.size(); ++i) {
        qik::addSettingPreset(preset, kProbeTable[i], values[i]);
    }
    EXPECT_NE(preset.find("Size")->getIf<double>(), nullptr);
    EXPECT_NE(preset.find("Count")->getIf<std::int64_t>(), nullptr);
    EXPECT_NE(preset.find("On")->getIf<bool>(), nullptr);
    // A choice is stored as its item's whole number, not as its title.
    EXPECT_NE(preset.find("Side")->getIf<std::int64_t>(), nullptr);
    for (std::size_t i = 0; i < kProbeTable.size(); ++i) {
        // Whatever type the entry has in the dictionary, it reads back as a plain number: the
        // switch's true compares equal to 1.
        EXPECT_EQ(qik::presetSettingValue(preset, kProbeTable[i]), values[i]) << kProbeTable[i].key;
    }
    // An entry of another type is no value.
    fnd::plist::Dictionary wrong;
    // Reading a preset does not round: 2.5 is refused for the count, although storing 3.6 directly
    // gives 4. Likewise, an integer 1 is not accepted for a switch.
    wrong.set("Count", 2.5);
    wrong.set("On", std::int64_t{1});
    EXPECT_EQ(qik::presetSettingValue(wrong, kProbeTable[1]), std::nullopt);
    EXPECT_EQ(qik::presetSettingValue(wrong, kProbeTable[2]), std::nullopt);

    // The argument is an item's value, not its position: 2 finds the second item, and 3 matches
    // none.
    EXPECT_EQ(qik::choiceTitle(kProbeTable[3], 2)->key(), "Right");
    EXPECT_FALSE(qik::choiceTitle(kProbeTable[3], 3));
    // Compares addresses, so the result must point into the table itself and not at a copy. An
    // unknown key gives null.
    EXPECT_EQ(qik::findSetting(kProbeTable, "on"), &kProbeTable[2]);
    EXPECT_EQ(qik::findSetting(kProbeTable, "off"), nullptr);
}

} // namespace
