// What the filter base derives from a kind's declared parameters: the setter, the settings
// offered by key, the keyed form, the presets and the copy.
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using P = qik::FilterParameter;

// Each entry stands for a different rule: a slider that ends below the real maximum, a whole
// number, a switch, and a number that is clamped when read. Fields left out fall back to the
// parameter type's defaults; "reach" names no bounds and is offered from 0 to 1. The keyed form
// and the presets may use different names, as "Is Wide" and "Wide" do.
constexpr std::array<P, 4> kDialParameters{{
    {.key = "level",
     .maximum = 10,
     .defaultValue = 2,
     .codingKey = "Level",
     .presetKey = "Level",
     .coding = P::Coding::unlessDefault,
     .sliderMaximum = 5,
     .title = "Level"},
    {.key = "steps",
     .type = P::Type::integer,
     .minimum = 1,
     .maximum = 9,
     .defaultValue = 3,
     .codingKey = "Steps",
     .presetKey = "Steps",
     .title = "Steps"},
    {.key = "wide", .type = P::Type::toggle, .codingKey = "Is Wide", .presetKey = "Wide", .title = "Wide"},
    {.key = "reach",
     .codingKey = "Reach",
     .presetKey = "Reach",
     .decoding = P::Decoding::clamped,
     .movesReach = true,
     .title = "Reach"},
}};

// A kind made of declared parameters alone.
class DialFilter final : public qik::Filter {
public:
    // Defaults are put in place before creation is finished; the private constructor alone does
    // neither.
    static std::shared_ptr<DialFilter> make() {
        auto f = std::shared_ptr<DialFilter>(new DialFilter);
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    static std::shared_ptr<DialFilter> decode(const fnd::Decoder& decoder) { return decoded<DialFilter>(decoder); }
    std::string_view name() const override { return "Dial"; }
    std::optional<std::string_view> settingsNibName() const override { return "DialFilter"; }
    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    // Starts from a fresh filter and lets the base carry the values over, so a parameter added to
    // the table needs no line here.
    std::shared_ptr<qik::Filter> copy() const override { return copiedInto(make()); }

private:
    DialFilter() : Filter(kDialParameters) {}
};

// decodeValue returns its type by value, while a filter is handled through a shared pointer. This
// wrapper gives the decoder a type whose static decode can hold that pointer.
struct DecodedDial {
    std::shared_ptr<DialFilter> filter;
    static DecodedDial decode(const fnd::Decoder& decoder) { return {DialFilter::decode(decoder)}; }
};

// Returns the error code, 0 for success, with the decoded filter. The dictionary is taken by
// value, so adding the type leaves the caller's own untouched. When decoding throws, the
// assignment is not reached and the filter stays null, so check the code before using it.
std::pair<int, std::shared_ptr<DialFilter>> decodedDial(Dictionary form) {
    form.set("Type", "Dial");
    std::shared_ptr<DialFilter> filter;
    const int code =
        failure([&] { filter = fnd::PropertyListDecoder{}.decodeValue<DecodedDial>(Value(std::move(form))).filter; });
    return {code, filter};
}

// Keeps the order of the notifications, since a change that moves the reach has to announce itself
// beforehand as well.
class Observer final : public qik::FilterChangeObserver {
public:
    void filterWillChange(qik::Filter&) override { events.push_back("will"); }
    void filterDidChange(qik::Filter&) override { events.push_back("did"); }
    std::vector<std::string> events;
};

TEST(DeclaredParameters, OfferedByKeyBetweenTheirSliderEndsOrBounds) {
    const auto f = DialFilter::make();
    const auto settings = f->settings();
    // An assertion, not an expectation: the loop below indexes the expected table by the number of
    // settings.
    ASSERT_EQ(settings.size(), 4u);
    // "level" is offered up to 5, its slider's end, although values up to 10 are accepted; "steps"
    // has no slider end and shows its bounds of 1 and 9.
    const struct {
        std::string key;
        qik::FilterSetting::Kind kind;
        double minimum, maximum;
    } expected[] = {{"level", qik::FilterSetting::Kind::number, 0, 5},
                    {"steps", qik::FilterSetting::Kind::number, 1, 9},
                    {"wide", qik::FilterSetting::Kind::toggle, 0, 1},
                    {"reach", qik::FilterSetting::Kind::number, 0, 1}};
    for (std::size_t i = 0; i < settings.size(); ++i) {
        EXPECT_EQ(settings[i].key, expected[i].key);
        EXPECT_EQ(settings[i].kind, expected[i].kind) << expected[i].key;
        EXPECT_EQ(settings[i].minimum, expected[i].minimum) << expected[i].key;
        EXPECT_EQ(settings[i].maximum, expected[i].maximum) << expected[i].key;
    }
    EXPECT_EQ(f->settingValue("level"), 2);
    EXPECT_EQ(f->settingValue("steps"), 3);
    EXPECT_EQ(f->settingValue("opacity"), 1) << "the base's keys stay known";
}

TEST(DeclaredParameters, SetByKeyClampedRoundedUndoableAndReported) {
    const auto page = qik::Page::make();
    auto* undo = page->undoManager();
    const auto f = DialFilter::make();
    // The setter's undo steps land in the undo manager of this page.
    f->setPage(page);
    const auto observer = std::make_shared<Observer>();
    f->setChangeObserver(observer);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases share one filter and build on each other, so their order matters. "level" goes to
    // 10, then to 0, and both not-a-number and an empty value leave it there. "steps" rounds 4.6
    // to 5. For "wide" any non-zero number counts as on, so 7 after 0.3 changes nothing and
    // reports nothing.
    const struct {
        std::string key;
        std::optional<double> set;
        double stored;
        std::vector<std::string> events;
    } cases[] = {
        {"level", 12, 10, {"did"}},     {"level", -1, 0, {"did"}},  {"level", nan, 0, {}},
        {"level", std::nullopt, 0, {}}, {"steps", 4.6, 5, {"did"}}, {"steps", 100, 9, {"did"}},
        {"wide", 0.3, 1, {"did"}},      {"wide", 7, 1, {}},         {"reach", 0.5, 0.5, {"will", "did"}},
    };
    for (const auto& c : cases) {
        // Closes whatever the previous case left open and drops it, so the undo manager holds only
        // what this case registers.
        undo->runLoopCycle();
        undo->removeAllActions();
        observer->events.clear();
        const double before = *f->settingValue(c.key);
        f->setSettingValue(c.key, c.set);
        EXPECT_EQ(f->settingValue(c.key), c.stored) << c.key;
        EXPECT_EQ(observer->events, c.events) << c.key;
        // Ends the cycle in which the value was set, so its undo step is complete before it is
        // used.
        undo->runLoopCycle();
        // An undo step must exist exactly when the observer was told of a change.
        EXPECT_EQ(undo->canUndo(), !c.events.empty()) << c.key;
        if (undo->canUndo()) {
            undo->undo();
            EXPECT_EQ(f->settingValue(c.key), before) << c.key << ": undone";
            // Puts the new value back for the next case. Without it "wide" would be 0 again, and
            // setting 7 would count as a change.
            undo->redo();
        }
    }
    f->setPage(nullptr);
}

TEST(DeclaredParameters, KeyedFormWritesEachByItsRuleAndReadsItBack) {
    const auto f = DialFilter::make();
    // The other three are written although they still hold their defaults; only "level" asks to be
    // left out.
    EXPECT_EQ(fnd::PropertyListEncoder{}.encodeValue(*f),
              Value(Dictionary{
                  {"Type", "Dial"}, {"Version", 1}, {"Steps", std::int64_t{3}}, {"Is Wide", false}, {"Reach", 0.0}}))
        << "the level is written only off its default";
    // Moves "level" off its default of 2, so this time it is written and can be read back.
    f->setSettingValue("level", 4);
    f->setSettingValue("wide", 1);
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*f);
    const auto back = fnd::PropertyListDecoder{}.decodeValue<DecodedDial>(form).filter;
    EXPECT_EQ(back->settingValue("level"), 4);
    EXPECT_EQ(back->settingValue("wide"), 1);

    const int newer = static_cast<int>(qik::ImageKitError(qik::ImageKitErrorKind::newerFilterVersion).code());
    // The form is written as version 1, so 2 stands for a later one and must give its own error
    // code.
    EXPECT_EQ(decodedDial({{"Version", 2}}).first, newer);
    // 11 is over the maximum of 10, and this parameter refuses it instead of clamping.
    EXPECT_NE(decodedDial({{"Level", 11.0}}).first, 0) << "checked against the bounds";
    // "reach" asks for clamping and goes from 5 to 1. "steps" goes from 50 to 9 without asking, so
    // whole numbers are brought into their bounds too.
    const auto clamped = decodedDial({{"Reach", 5.0}, {"Steps", std::int64_t{50}}});
    ASSERT_EQ(clamped.first, 0);
    EXPECT_EQ(clamped.second->settingValue("reach"), 1) << "brought into the bounds";
    EXPECT_EQ(clamped.second->settingValue("steps"), 9);
    // Not-a-number has no nearest bound, so it is refused even where clamping applies.
    EXPECT_NE(decodedDial({{"Reach", std::numeric_limits<double>::quiet_NaN()}}).first, 0);
}

TEST(DeclaredParameters, PresetsHoldEachByItsTypeAndTheCopyTakesThemAll) {
    const auto f = DialFilter::make();
    // Unlike the keyed form, a preset includes "Level" at its default of 2.
    const Dictionary presets = f->presetProperties(false);
    EXPECT_EQ(
        presets,
        (Dictionary{{"Type", "Dial"}, {"Level", 2.0}, {"Steps", std::int64_t{3}}, {"Wide", false}, {"Reach", 0.0}}));
    // Mixes fitting and unfitting types in one call: a value of the wrong type leaves its
    // parameter as it was and does not keep the others from being applied.
    f->setPresetProperties({{"Level", std::int64_t{4}}, {"Steps", 5.0}, {"Wide", "yes"}, {"Reach", 0.25}});
    EXPECT_EQ(f->settingValue("level"), 4) << "an integer is a number";
    EXPECT_EQ(f->settingValue("steps"), 3) << "a real is no whole number";
    EXPECT_EQ(f->settingValue("wide"), 0) << "text is no switch";
    EXPECT_EQ(f->settingValue("reach"), 0.25);
    f->reset();
    EXPECT_EQ(f->settingValue("level"), 2);

    // Two values are moved off their defaults, so a copy that merely started fresh would fail the
    // comparison.
    f->setSettingValue("steps", 7);
    f->setSettingValue("wide", 1);
    const auto copy = f->copy();
    for (const std::string key : {"level", "steps", "wide", "reach"}) {
        EXPECT_EQ(copy->settingValue(key), f->settingValue(key)) << key;
    }
}

} // namespace
