// Every option that a tool declares, read as its table over every tool the families offer: it
// has a title a user reads (English text, never the key, never camelCase), its slider ends and
// its default lie within its bounds, and a value set comes back from the preset rows; the
// shared store itself: clamping, reporting, presets of the right type only and the keyed form.
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"
#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"
#include "ReadableTitleTestSupport.hpp"

#include "Platform/foundation/PropertyList.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ToolSettingType = qik::SettingDeclaration::Type;

// Every tool the window offers that is built.
std::vector<const qik::ToolKind*> builtToolKinds() {
    // The list keeps addresses of rows, so the rows a family refers to must outlive the temporary
    // list of families in the loop.
    std::vector<const qik::ToolKind*> kinds;
    for (const qik::ToolFamily& family :
         {qik::infoToolFamily(), qik::selectionToolFamily(), qik::paintingToolFamily(), qik::transformToolFamily()}) {
        for (const qik::ToolKind& kind : family.tools) {
            // A row without a factory only describes a tool. The callers invoke make on what is
            // returned here without checking it again.
            if (kind.make) {
                kinds.push_back(&kind);
            }
        }
    }
    return kinds;
}

// A value other than the default, between the slider's ends.
double otherToolValue(const qik::ToolSettings& settings, const qik::SettingDeclaration& d) {
    if (d.type == ToolSettingType::toggle) {
        // A toggle has two states, so the other value is simply the opposite of the default.
        return d.defaultValue != 0 ? 0 : 1;
    }
    if (d.type == ToolSettingType::choice) {
        for (const auto& item : d.choices) {
            if (item.value != d.defaultValue) {
                return item.value;
            }
        }
        // With no second item there is nothing else to pick. The caller then stops at its check
        // that the probe moved off the default.
        return d.defaultValue;
    }
    const auto [low, high] = settings.settingSliderEnds(d.key);
    // Five eighths of the way along misses a default placed at either end or in the middle: from 0
    // to 100 it gives 62.5, or 63 for an integer. Rounding also works on the narrow range 0 to 1,
    // where it gives 1.
    const double v = low + (high - low) * 0.625;
    return d.type == ToolSettingType::integer ? std::round(v) : v;
}

// Builds the dictionary the way a saved preset holds it, one entry per row under the row's name.
// Options without a preset key have no row and so do not appear.
fnd::plist::Dictionary presetOf(const qik::Tool& tool) {
    fnd::plist::Dictionary preset;
    for (const auto& row : tool.presetSettings()) {
        preset.set(row->name(), row->setting());
    }
    return preset;
}

TEST(ToolSettingsTable, EveryDeclaredOptionOfEveryToolIsTitledBoundedAndComesBackFromItsPreset) {
    const auto controller = std::make_shared<qiktest::TestController>();
    const auto kinds = builtToolKinds();
    // With no tools the loop below would pass without checking anything; the count of declarations
    // after the loop guards against the same thing one level down.
    ASSERT_FALSE(kinds.empty());
    int declared = 0;
    for (const qik::ToolKind* kind : kinds) {
        SCOPED_TRACE(std::string(kind->name));
        const auto tool = kind->make(controller);
        ASSERT_TRUE(tool);
        for (const qik::SettingDeclaration& d : tool->optionSettings().settingDeclarations()) {
            ++declared;
            SCOPED_TRACE(std::string(d.key));
            // The title is looked up through localisation first, so what gets judged is the text a
            // user would see and not the key.
            const std::string shown = qik::localizedString(d.title.key());
            EXPECT_EQ(qiktest::unreadableTitle(shown, d.key), "") << '"' << shown << '"';
            // Fatal, because every check that follows compares plain numbers. It ends the whole
            // test, not just this option.
            ASSERT_TRUE(d.holdsNumber()) << "points and colours are a tool's own code";
            EXPECT_LE(d.minimum, d.maximum);
            EXPECT_GE(d.defaultValue, d.minimum);
            EXPECT_LE(d.defaultValue, d.maximum);
            EXPECT_GT(d.fieldScale, 0) << "the field divides what is typed by it";
            EXPECT_EQ(tool->optionSettings().settingValue(d.key), d.defaultValue) << "a new tool's value";
            // The slider may cover less than the permitted range but must not reach beyond it,
            // otherwise dragging could ask for a value that the store clamps.
            const auto [low, high] = tool->optionSettings().settingSliderEnds(d.key);
            EXPECT_LE(low, high);
            EXPECT_GE(low, d.minimum) << "slider's left end";
            EXPECT_LE(high, d.maximum) << "slider's right end";
            for (const auto& item : d.choices) {
                EXPECT_EQ(qiktest::unreadableTitle(qik::localizedString(item.title.key()), d.key), "")
                    << item.title.key();
                EXPECT_GE(item.value, d.minimum);
                EXPECT_LE(item.value, d.maximum);
            }
            // An option left out of presets cannot come back from one, so the round trip below
            // does not apply to it.
            if (d.presetKey.empty()) {
                continue;
            }
            // The probe is a separate tool, so the one being inspected keeps its defaults for the
            // remaining declarations. The fresh tool is separate too, which means the preset is
            // the only way the changed value can reach it.
            const auto probe = kind->make(controller);
            probe->optionSettings().setSettingValue(d.key, otherToolValue(probe->optionSettings(), d));
            // Reads back what was stored instead of reusing the value passed in, since the setter
            // may clamp or round it.
            const auto set = probe->optionSettings().settingValue(d.key);
            ASSERT_NE(set, d.defaultValue) << "the probe moved off the default";
            const auto fresh = kind->make(controller);
            fresh->applyPreset(presetOf(*probe));
            EXPECT_EQ(fresh->optionSettings().settingValue(d.key), set) << "preset";
        }
    }
    EXPECT_GT(declared, 0);
    qiktest::drainMainQueue();
}

// ---- The store every tool keeps its options in.

constexpr std::array<qik::SettingChoice, 3> kProbeModes{{{0, "Once"}, {1, "Continuous"}, {2, "Custom Color"}}};
// The four rows cover the combinations of keys: size and mode have both a keyed-form key and a
// preset key, on has only a preset key, and kept has neither. The tests below count rows and look
// for missing entries on that basis, so changing a key here changes their expectations.
constexpr std::array<qik::SettingDeclaration, 4> kProbeToolTable{{
    {.key = "size",
     .minimum = 1,
     .maximum = 100,
     .defaultValue = 10,
     .codingKey = "Size",
     .presetKey = "Size",
     .title = "Size"},
    {.key = "on", .type = ToolSettingType::toggle, .defaultValue = 1, .presetKey = "On", .title = "On"},
    {.key = "mode",
     .type = ToolSettingType::choice,
     .maximum = 2,
     .codingKey = "Mode",
     .presetKey = "Mode",
     .title = "Mode",
     .choices = kProbeModes},
    {.key = "kept", .maximum = 1, .title = "Kept"},
}};

TEST(ToolSettingsStore, SettersClampAndReportOnlyAChange) {
    int reports = 0;
    // The callback only counts, which lets a test tell a silent write from a reported one.
    qik::ToolSettings settings(kProbeToolTable, [&] { ++reports; });
    EXPECT_EQ(settings.value("size"), 10);
    const struct {
        const char* key;
        double given;
        double stored;
        int reports;
    } cases[] = {
        {"size", 500, 100, 1}, {"size", -3, 1, 1},  {"size", 1, 1, 0}, {"size", NAN, 1, 0},   {"on", 0.2, 1, 0},
        {"on", 0, 0, 1},       {"mode", 1.6, 2, 1}, {"mode", 7, 2, 0}, {"kept", 0.5, 0.5, 1},
    };
    // The rows run in order against one store, so each starts from the value left by the one
    // before. Size goes from 10 to 100 and then to 1; writing 1 again or a NaN changes nothing and
    // reports nothing. Mode rounds 1.6 to 2, and 7 then clamps to the 2 already held, so it stays
    // silent. Any non-zero number switches a toggle on, hence 0.2 leaves it at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.given));
        // Reports accumulate over the whole table, so the difference is what belongs to this row.
        const int before = reports;
        settings.setValue(c.key, c.given);
        EXPECT_EQ(settings.value(c.key), c.stored);
        EXPECT_EQ(reports - before, c.reports);
    }
    // A pane's cleared field writes nothing; a key of no declaration is no setting.
    settings.setSettingValue("size", std::nullopt);
    EXPECT_EQ(settings.value("size"), 1);
    settings.setSettingValue("nothing", 3.0);
    EXPECT_EQ(settings.settingValue("nothing"), std::nullopt);
}

TEST(ToolSettingsStore, PresetsTakeTheirOwnTypeAndReportEveryRowChangedOrNot) {
    int reports = 0;
    qik::ToolSettings settings(kProbeToolTable, [&] { ++reports; });
    const auto rows = settings.presetSettings();
    ASSERT_EQ(rows.size(), 3U) << "the row without a preset key is left out";
    EXPECT_EQ(rows[0]->name(), "Size");
    EXPECT_EQ(rows[2]->name(), "Mode");
    fnd::plist::Dictionary preset;
    // One entry has a usable type and two do not: text for the switch, and a floating 9.0 for the
    // choice. The refused ones leave the old values in place and do not stop the others from
    // loading.
    preset.set("Size", fnd::plist::Value(std::int64_t{40}));
    preset.set("On", fnd::plist::Value(std::string("no")));
    preset.set("Mode", fnd::plist::Value(9.0));
    settings.applyPreset(preset);
    EXPECT_EQ(settings.value("size"), 40) << "a whole number is a number";
    EXPECT_EQ(settings.value("on"), 1) << "a switch takes a Boolean only";
    EXPECT_EQ(settings.value("mode"), 0) << "a choice takes a whole number only";
    // Only size changed, yet there is one report for each of the three preset rows. This differs
    // from the setters, which report a change only.
    EXPECT_EQ(reports, 3);
}

// A choice whose items are all named is held in presets by name (the form presets written
// before its table kept); one with an item unnamed is held by value.
TEST(ToolSettingsStore, AChoiceOfNamedItemsIsAPresetByName) {
    // The third member of an item is its preset name, separate from the title shown. One item
    // without it, as in the second array, is enough to make the whole choice stored by value.
    static constexpr std::array<qik::SettingChoice, 2> named{{{0, "Left", "Left Side"}, {1, "Right", "Right Side"}}};
    static constexpr std::array<qik::SettingChoice, 2> partly{{{0, "Left", "Left Side"}, {1, "Right"}}};
    static constexpr std::array<qik::SettingDeclaration, 2> table{{
        {.key = "side",
         .type = ToolSettingType::choice,
         .maximum = 1,
         .presetKey = "Side",
         .title = "Side",
         .choices = named},
        {.key = "other",
         .type = ToolSettingType::choice,
         .maximum = 1,
         .presetKey = "Other",
         .title = "Other",
         .choices = partly},
    }};
    qik::ToolSettings settings(table);
    settings.setValue("side", 1);
    settings.setValue("other", 1);
    fnd::plist::Dictionary written;
    for (const auto& row : settings.presetSettings()) {
        written.set(row->name(), row->setting());
    }
    // The same stored number 1 takes two forms: the name for the fully named choice, and a 64-bit
    // integer for the partly named one.
    EXPECT_EQ(*written.find("Side"), fnd::plist::Value(std::string("Right Side")));
    EXPECT_EQ(*written.find("Other"), fnd::plist::Value(std::int64_t{1}));
    const struct {
        fnd::plist::Value stored;
        double loaded;
    } cases[] = {
        {fnd::plist::Value(std::string("Right Side")), 1},
        {fnd::plist::Value(std::string("Left Side")), 0},
        {fnd::plist::Value(std::string("Right")), 0}, // the title is no name
        {fnd::plist::Value(std::string("right side")), 0},
        {fnd::plist::Value(std::int64_t{1}), 0}, // a named choice takes its names only
    };
    for (const auto& c : cases) {
        // A new store for each case starts at 0, so a refused entry reads as 0. Only the first
        // case can show that a name was really understood, as it alone expects 1.
        qik::ToolSettings fresh(table);
        fnd::plist::Dictionary preset;
        preset.set("Side", c.stored);
        fresh.applyPreset(preset);
        EXPECT_EQ(fresh.value("side"), c.loaded);
    }
}

// The keyed form of a store, as a document would hold it inside its own.
struct WrittenToolOptions {
    // Borrowed, not owned: the store must outlive the encoding call.
    const qik::ToolSettings* settings;
    void encode(fnd::Encoder& encoder) const {
        auto c = encoder.container();
        // The store writes into a container that its owner opened, so its keys sit beside whatever
        // else the owner puts there.
        settings->encode(c);
    }
};
// Decoding goes through a static function that receives nothing but the decoder, so the store to
// fill has to be handed over here.
qik::ToolSettings* s_readToolOptions = nullptr;
struct ReadToolOptions {
    static ReadToolOptions decode(const fnd::Decoder& decoder) {
        s_readToolOptions->decode(decoder.container());
        return {};
    }
};
void readToolOptions(qik::ToolSettings& into, const fnd::plist::Value& form) {
    // Must be set before decoding starts, as decode dereferences it. It keeps pointing at the last
    // store afterwards, so decode should be reached only through this function. Exceptions from
    // decoding pass on to the caller.
    s_readToolOptions = &into;
    (void)fnd::PropertyListDecoder{}.decodeValue<ReadToolOptions>(form);
}

TEST(ToolSettingsStore, TheKeyedFormComesBackAndAValueOutOfRangeChangesNothing) {
    qik::ToolSettings written(kProbeToolTable);
    written.setValue("size", 42);
    written.setValue("mode", 2);
    const fnd::plist::Value form = fnd::PropertyListEncoder{}.encodeValue(WrittenToolOptions{&written});
    qik::ToolSettings read(kProbeToolTable);
    readToolOptions(read, form);
    EXPECT_EQ(read.value("size"), 42);
    EXPECT_EQ(read.value("mode"), 2);
    const auto* dictionary = form.getIf<fnd::plist::Dictionary>();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(dictionary->find("On"), nullptr) << "a setting without a keyed-form key is not written";
    // Works on a copy, so the two altered entries do not touch the form written above.
    fnd::plist::Dictionary outOfRange = *dictionary;
    // 1000 is above the maximum of 100. A setter would clamp it, but the keyed form is refused
    // with an exception.
    outOfRange.set("Size", fnd::plist::Value(1000.0));
    // A valid value that differs from the default 0. If the store took over entries one by one as
    // it read them, mode could end up as 1 although the form as a whole had failed.
    outOfRange.set("Mode", fnd::plist::Value(std::int64_t{1}));
    qik::ToolSettings refused(kProbeToolTable);
    EXPECT_ANY_THROW(readToolOptions(refused, fnd::plist::Value(outOfRange)));
    EXPECT_EQ(refused.value("size"), 10);
    EXPECT_EQ(refused.value("mode"), 0) << "nothing is read from a form that fails";
}

} // namespace
