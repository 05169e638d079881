// The filter base: its switches and blending, keyed form, presets, reset, copies, settings
// by key, panes and editing tools; and the application pipeline with masks, clamping and
// colour-only kinds.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// A kind whose answers a test chooses. With a radius it blurs by it; without, it returns
// one fixed image (so that a test can tell whether `apply` handed back exactly that).
struct ProbeAnswers {
    bool colorOnly = false;
    bool clamps = false;
    bool masksInput = false;
    // The one answer that is on by default: a probe made without arguments sees its input
    // unmasked, while its result is still limited by the mask. A test that wants the masked-input
    // behaviour therefore has to ask for it.
    bool masksOutput = true;
    qic::BlendMode defaultMode = qic::BlendMode::normal;
};

class ProbeFilter final : public qik::Filter {
public:
    using Answers = ProbeAnswers;

    // Runs the creation steps in a fixed order: base defaults, then the radius, then
    // `finishCreation`. `copy` and `decode` both start here, so a new creation step belongs in
    // this method rather than in its callers.
    static std::shared_ptr<ProbeFilter> make(Answers answers = {}, double radius = 0) {
        auto f = std::shared_ptr<ProbeFilter>(new ProbeFilter(answers));
        f->setUpDefaults();
        // Written straight to the field, since `setRadius` would also clamp, register an undo step
        // and announce a change, none of which belongs to creation.
        f->m_radius = radius;
        f->finishCreation();
        return f;
    }
    static std::shared_ptr<ProbeFilter> decode(const fnd::Decoder& decoder) {
        auto f = make();
        f->decodeBaseKeys(decoder);
        return f;
    }

    std::string_view name() const override { return "Probe"; }
    std::optional<std::string_view> settingsNibName() const override { return "ProbeFilter"; }
    qic::BlendMode defaultBlendMode() const override { return m_answers.defaultMode; }
    bool affectsColorOnly() const override { return m_answers.colorOnly; }
    bool clampsToPage() const override { return m_answers.clamps; }
    bool masksInput() const override { return m_answers.masksInput; }
    bool masksOutput() const override { return m_answers.masksOutput; }
    ci::Image filteredImage(const ci::Image& input) const override {
        return m_radius > 0 ? input.applyingGaussianBlur(m_radius) : fixed;
    }
    // Rebuilds the probe from its answers and radius, and only then lays the base settings over
    // it. Because creation has finished by that time, the copy's reset properties hold the
    // defaults and not the copied values: copying a filter at opacity 0.6 gives a copy at 0.6 that
    // resets to 1.
    std::shared_ptr<qik::Filter> copy() const override {
        auto f = make(m_answers, m_radius);
        copyBaseSettings(*f);
        return f;
    }

    static constexpr qik::SettingDeclaration radiusSetting{.key = "radius", .maximum = 100, .title = "Radius"};
    // The span points at a static member, so it stays valid after the call and for any instance; a
    // declaration built inside the method would be gone by the time the caller reads it.
    std::span<const qik::SettingDeclaration> settingDeclarations() const override { return {&radiusSetting, 1}; }
    std::optional<double> settingValue(std::string_view key) const override {
        return key == "radius" ? std::optional(m_radius) : Filter::settingValue(key);
    }
    void setSettingValue(std::string_view key, std::optional<double> value) override {
        // A cleared radius also takes the `else` branch. The base has no setting called "radius",
        // so the call ends there and writes nothing, which the test of settings by key relies on.
        if (key == "radius" && value) {
            setRadius(*value);
        } else {
            Filter::setSettingValue(key, value);
        }
    }
    double radius() const { return m_radius; }
    // The one path for direct calls, settings by key, presets and undo, so each of them is clamped
    // to 0...100 and announced. There is no test for an equal value: setting the same radius twice
    // registers and announces twice.
    void setRadius(double radius) {
        const double previous = m_radius;
        m_radius = std::clamp(radius, 0.0, 100.0);
        // The action captures the old value and receives the filter as an argument, so it holds no
        // pointer of its own. It calls the setter again, and that second call registers the
        // opposite step, which is what makes redo work.
        registerSettingUndo([previous](Filter& f) { static_cast<ProbeFilter&>(f).setRadius(previous); });
        ownSettingDidChange();
    }
    Dictionary presetProperties(bool includingDefaults) const override {
        Dictionary d = Filter::presetProperties(includingDefaults);
        // Written even when defaults are not asked for, unlike the base's keys. The preset key
        // test uses `InvertFilter` for this reason: a fresh probe would list "Radius" beside
        // "Type".
        d.set("Radius", m_radius);
        return d;
    }
    void setPresetProperties(const Dictionary& properties) override {
        // The base goes first, and an exception from it leaves the method before the radius is
        // read. The unknown blend mode test depends on this order: its preset holds a radius of 7,
        // yet the filter stays at 0.
        Filter::setPresetProperties(properties);
        if (const auto* v = properties.find("Radius"); v && v->is<double>()) {
            setRadius(*v->getIf<double>());
        }
    }

    // Kept as a member so that each call to `filteredImage` returns the same image. Two images
    // built separately from the same colour and rectangle count as different, so a `solid` made
    // anew on each call could not be recognised in the result of `apply`.
    ci::Image fixed = solid({0, 1, 0, 1}, {0, 0, 8, 8});

private:
    explicit ProbeFilter(Answers answers) : m_answers(answers) {}
    Answers m_answers;
    double m_radius = 0;
};

// Gives the property list decoder a value type with a static `decode`, while the probe itself
// stays behind the shared pointer that its creation requires.
struct DecodedProbe {
    std::shared_ptr<ProbeFilter> filter;
    static DecodedProbe decode(const fnd::Decoder& decoder) { return {ProbeFilter::decode(decoder)}; }
};

// Both notices go into one list, so a test checks their order as well as their number: "will" has
// to come before "did".
struct RecordingFilterObserver final : qik::FilterChangeObserver {
    void filterWillChange(qik::Filter&) override { calls.push_back("will"); }
    void filterDidChange(qik::Filter&) override { calls.push_back("did"); }
    std::vector<std::string> calls;
};

Dictionary form(const qik::Filter& filter) {
    // The dictionary is copied out on return, because `getIf` points into a temporary value that
    // is destroyed at the end of this statement.
    return *fnd::PropertyListEncoder{}.encodeValue(filter).getIf<Dictionary>();
}

std::vector<std::string> filterKeys(const Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& [key, value] : d) {
        out.push_back(key);
    }
    // Sorting makes the comparison independent of the dictionary's own order. Expected lists in
    // the tests must therefore be written in sorted order too, for example "Mask Is Turned On"
    // before "Opacity".
    std::ranges::sort(out);
    return out;
}

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({40, 40});
        filter->setPage(page);
        // Attaching the filter connects it to the page's undo manager. Clearing the stack
        // afterwards means that whatever a test undoes was recorded by the test itself.
        undo().removeAllActions();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<ProbeFilter> filter = ProbeFilter::make();
};

// ---- switches, blending, undo

TEST_F(FilterTest, SwitchTellsTheObserverOnlyOfChangesAndItsUndoStaysDiscardableAndUnnamed) {
    auto observer = std::make_shared<RecordingFilterObserver>();
    filter->setChangeObserver(observer);
    filter->setTurnedOn(true);
    EXPECT_TRUE(observer->calls.empty()) << "an equal value tells nobody";
    filter->setTurnedOn(false);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    // Ends the current event and closes its undo group. The name and the discardable flag are read
    // from the finished group, and changes made before this call are undone together.
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), qik::localizedString("Disable Filter"));
    EXPECT_TRUE(undo().undoActionIsDiscardable());

    undo().undo();
    EXPECT_TRUE(filter->isTurnedOn());
    EXPECT_EQ(undo().redoActionName(), qik::localizedString("Disable Filter")) << "undoing names no action";
    EXPECT_TRUE(undo().redoActionIsDiscardable());
}

TEST_F(FilterTest, OpacityIsClampedAndANumberIsNeededToChangeIt) {
    const struct {
        double set;
        double stored;
        int posts;
    } cases[] = {
        {1.7, 1, 0}, {-0.2, 0, 1}, {std::numeric_limits<double>::quiet_NaN(), 0, 0}, {0.4, 0.4, 1}, {0.4, 0.4, 0},
    };
    // The rows run on one filter and build on each other. It starts at 1, so 1.7 clamps to the
    // stored value and posts nothing; -0.2 becomes 0 and posts; NaN leaves that 0 alone; the first
    // 0.4 posts and the second does not. Reordering the rows changes the expected counts.
    for (const auto& c : cases) {
        // Created inside the loop so that each row counts from zero.
        Counter blending(qik::Filter::blendingDidChangeNotification, filter.get());
        filter->setOpacity(c.set);
        EXPECT_DOUBLE_EQ(filter->opacity(), c.stored) << c.set;
        EXPECT_EQ(blending.count, c.posts) << c.set;
    }
    // A NaN reaching the blend would turn every pixel into NaN.
    const ci::Image out = filter->apply(solid({1, 0, 0, 1}, {0, 0, 8, 8}), nullptr);
    EXPECT_FALSE(std::isnan(pixel(out, 2, 2)[0]));
}

// ---- keyed form

TEST_F(FilterTest, KeyedFormWritesOnlyWhatDiffersAndRangeChecksOpacity) {
    // The type is the only key that is written unconditionally; a filter at its defaults stores
    // nothing else. The four settings changed below each add exactly one key.
    EXPECT_EQ(filterKeys(form(*ProbeFilter::make())), (std::vector<std::string>{"Type"}));
    filter->setTitle("Soft");
    filter->setOpacity(0.5);
    filter->setBlendMode(qic::BlendMode::multiply);
    filter->setMaskTurnedOn(false);
    const Dictionary written = form(*filter);
    EXPECT_EQ(filterKeys(written),
              (std::vector<std::string>{"Blend Mode", "Mask Is Turned On", "Opacity", "Title", "Type"}));
    EXPECT_EQ(*written.find("Mask Is Turned On"), Value(false));

    const auto back = fnd::PropertyListDecoder{}.decodeValue<DecodedProbe>(Value(written)).filter;
    EXPECT_EQ(back->title(), "Soft");
    EXPECT_DOUBLE_EQ(back->opacity(), 0.5);
    EXPECT_EQ(back->blendMode(), qic::BlendMode::multiply);
    EXPECT_FALSE(back->isMaskTurnedOn());
    EXPECT_TRUE(back->isTurnedOn());
    EXPECT_FALSE(back->resetProperties()) << "a decoded filter has nothing to reset to";
    // The mask has to point back to the decoded filter and not to some other owner. The cast
    // converts to the `CanvasOwner` base first, so that both sides are compared as the same
    // pointer type.
    EXPECT_EQ(back->filterMask()->owner().get(), static_cast<qik::CanvasOwner*>(back.get()));

    const Dictionary none{{"Type", "Probe"}};
    EXPECT_DOUBLE_EQ(fnd::PropertyListDecoder{}.decodeValue<DecodedProbe>(Value(none)).filter->opacity(), 1);
    // Stored values are treated more strictly than values passed to the setter: `setOpacity(1.7)`
    // clamps to 1, but a stored 1.5 is an error. NaN needs its own row because every ordered
    // comparison with it is false, so a check for "below 0 or above 1" alone would let it through.
    for (const double bad : {1.5, std::numeric_limits<double>::quiet_NaN()}) {
        const Dictionary wrong{{"Type", "Probe"}, {"Opacity", bad}};
        EXPECT_ANY_THROW((void)fnd::PropertyListDecoder{}.decodeValue<DecodedProbe>(Value(wrong))) << bad;
    }
}

// ---- presets and reset

TEST_F(FilterTest, PresetDictionaryHoldsTheDefaultsOnlyWhenAsked) {
    auto fresh = qik::InvertFilter::make();
    EXPECT_EQ(filterKeys(fresh->presetProperties(false)), (std::vector<std::string>{"Type"}));
    const Dictionary all = fresh->presetProperties(true);
    // There is no "Title" key even with the defaults included, which fits with `reset` leaving the
    // title as it is.
    EXPECT_EQ(filterKeys(all),
              (std::vector<std::string>{"Blend Mode", "Is Turned On", "Mask Is Turned On", "Opacity", "Type"}));
    EXPECT_EQ(*all.find("Blend Mode"), Value(std::string(qic::name(qic::BlendMode::normal))));
    EXPECT_EQ(*all.find("Opacity"), Value(1.0));
    EXPECT_EQ(fresh->presetIdentifier(), "com.quorvin-it.QuorvinImageKit.Filter.Invert");
}

TEST_F(FilterTest, AnUnknownBlendModeFailsWithCode259AfterTheKeysBeforeIt) {
    // The keys surround the failing one on purpose. Title and opacity are applied before the blend
    // mode is read, and the radius would follow it. The error does not roll anything back, so the
    // filter keeps "P" and 0.3.
    const Dictionary preset{{"Title", "P"}, {"Opacity", 0.3}, {"Blend Mode", "No Such Mode"}, {"Radius", 7.0}};
    try {
        filter->setPresetProperties(preset);
        ADD_FAILURE() << "no error";
    } catch (const fnd::CocoaError& error) {
        EXPECT_EQ(error.code(), fnd::CocoaError::Code::fileReadCorruptFile);
    }
    EXPECT_EQ(filter->title(), "P");
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.3);
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    EXPECT_DOUBLE_EQ(filter->radius(), 0) << "the kind's keys come after the base's";
    // Values of another type are skipped without error.
    filter->setPresetProperties({{"Opacity", "half"}, {"Is Turned On", 1}});
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.3);
    EXPECT_TRUE(filter->isTurnedOn());
}

// Changes each base setting and the probe's own radius, then resets. The radius returns to 0
// because the probe adds it to its preset properties; a kind that left its own key out would get
// only the base's settings back.
TEST_F(FilterTest, ResetRestoresTheCreationSettingsButTheTitle) {
    filter->setTitle("Mine");
    filter->setTurnedOn(false);
    filter->setMaskTurnedOn(false);
    filter->setOpacity(0.2);
    filter->setBlendMode(qic::BlendMode::screen);
    filter->setRadius(12);
    filter->reset();
    EXPECT_EQ(filter->title(), "Mine");
    EXPECT_TRUE(filter->isTurnedOn());
    EXPECT_TRUE(filter->isMaskTurnedOn());
    EXPECT_DOUBLE_EQ(filter->opacity(), 1);
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    EXPECT_DOUBLE_EQ(filter->radius(), 0);

    const Dictionary stored{{"Type", "Probe"}, {"Opacity", 0.25}};
    const auto decoded = fnd::PropertyListDecoder{}.decodeValue<DecodedProbe>(Value(stored)).filter;
    // The decoded filter has no reset properties, so `reset` has nothing to apply: both the stored
    // 0.25 and the darken mode set here survive. Its copy is created through `make`, which
    // provides reset properties, and so goes from 0.25 to 1.
    decoded->setBlendMode(qic::BlendMode::darken);
    decoded->reset();
    EXPECT_DOUBLE_EQ(decoded->opacity(), 0.25);
    EXPECT_EQ(decoded->blendMode(), qic::BlendMode::darken);
    const auto copy = std::static_pointer_cast<ProbeFilter>(decoded->copy());
    copy->reset();
    EXPECT_DOUBLE_EQ(copy->opacity(), 1) << "a copy of a decoded filter has its own reset properties";
}

TEST(FilterReset, AKindWithItsOwnPresetKeysGetsThemBackToo) {
    auto levels = qik::LevelsFilter::make();
    // Taken before the change and compared after the reset, so the test does not depend on what
    // the default levels are.
    const auto original = levels->levels(qik::LevelsChannel::blue);
    levels->setLevels(qik::LevelsChannel::blue, {0.1, 1.5, 0.9, 0.05, 0.95});
    levels->setOpacity(0.4);
    EXPECT_TRUE(levels->presetProperties(false).contains("Opacity"));
    EXPECT_TRUE(levels->presetProperties(false).contains("Blue Input Low"));
    levels->reset();
    EXPECT_EQ(levels->levels(qik::LevelsChannel::blue), original);
    EXPECT_DOUBLE_EQ(levels->opacity(), 1);
}

// ---- copies

TEST_F(FilterTest, CopyKeepsIdentityAndSettingsButNoPageOrMaskUse) {
    filter->setTitle("T");
    filter->setOpacity(0.6);
    filter->setMaskTurnedOn(false);
    filter->setHasFilterMask(true);
    // 0.25 has an exact binary form, so the copied mask's gray can be compared with `==` further
    // down.
    filter->filterMask()->setBackgroundColor(qic::PixelGray32{0.25f});
    const auto copy = filter->copy();
    EXPECT_EQ(copy->identifier(), filter->identifier());
    EXPECT_FALSE(copy->page());
    // The use of the mask is not copied, but its contents are: the copy's mask has the same 0.25
    // background although the copy has no filter mask in use. The mask must also be a separate
    // canvas, or painting on one filter's mask would change the other's.
    EXPECT_FALSE(copy->hasFilterMask());
    EXPECT_EQ(copy->title(), "T");
    EXPECT_DOUBLE_EQ(copy->opacity(), 0.6);
    EXPECT_FALSE(copy->isMaskTurnedOn());
    ASSERT_NE(copy->filterMask(), filter->filterMask());
    EXPECT_EQ(copy->filterMask()->backgroundColor().grayComponent, 0.25f);
    EXPECT_EQ(copy->filterMask()->owner().get(), static_cast<qik::CanvasOwner*>(copy.get()));
    ASSERT_TRUE(copy->resetProperties());
    EXPECT_EQ(*copy->resetProperties()->find("Opacity"), Value(1.0));
}

// ---- input images, class answers

TEST_F(FilterTest, OnlyAnotherInputImageIsAnnounced) {
    // Counts one post for the first image and none when the same image comes again. A second image
    // with equal colour and size still counts as another one, so the check is not about pixels.
    // Clearing posts a third time, and clearing an already empty value posts nothing.
    Counter posts(qik::Filter::lastInputImageDidChangeNotification, filter.get());
    const ci::Image image = solid({1, 0, 0, 1}, {0, 0, 4, 4});
    (void)filter->apply(image, nullptr);
    (void)filter->apply(image, nullptr);
    EXPECT_EQ(posts.count, 1);
    (void)filter->apply(solid({1, 0, 0, 1}, {0, 0, 4, 4}), nullptr);
    EXPECT_EQ(posts.count, 2);
    filter->setLastInputImage(std::nullopt);
    filter->setLastInputImage(std::nullopt);
    EXPECT_EQ(posts.count, 3);
}

TEST(FilterAnswers, AdjustmentsAnswerForTheirKind) {
    const auto invert = qik::InvertFilter::make();
    const auto lookup = qik::ColorLookupFilter::make();
    EXPECT_FALSE(invert->hasOptionsDialog());
    EXPECT_TRUE(invert->affectsColorOnly());
    EXPECT_TRUE(invert->hasResetButton());
    EXPECT_FALSE(invert->hasPresets());
    EXPECT_TRUE(lookup->hasOptionsDialog());
    EXPECT_EQ(lookup->settingsNibName(), "ColorLookupFilter");
    EXPECT_TRUE(lookup->hasPresets());
    EXPECT_FALSE(lookup->hasResetButton());
    // The list type is spelled out because the two pointers have different classes, from which no
    // common element type could be deduced.
    for (const qik::Filter* f : std::initializer_list<const qik::Filter*>{invert.get(), lookup.get()}) {
        EXPECT_FALSE(f->clampsToPage()) << f->name();
        EXPECT_FALSE(f->masksInput()) << f->name();
        EXPECT_TRUE(f->masksOutput()) << f->name();
        EXPECT_FALSE(f->supportsReplaceBlendMode()) << f->name();
        EXPECT_FALSE(f->drawsOverlay()) << f->name();
    }
}

// ---- the table of adjustment kinds documents and PSD files share

const qik::AdjustmentKind* decodingKind = nullptr;

// A static `decode` receives only the decoder, so the kind to decode with is passed through
// `decodingKind`. That pointer starts as null and has to be set before each `decodeValue` call for
// this type.
struct DecodedAdjustment {
    std::shared_ptr<qik::Filter> filter;
    static DecodedAdjustment decode(const fnd::Decoder& decoder) { return {decodingKind->decode(decoder)}; }
};

TEST(AdjustmentKinds, EachKindOnceAndEveryBuiltKindReadsBackWhatItWrites) {
    std::set<std::string_view> names;
    std::set<qio::PSDAdjustmentLayerType> psdKinds;
    for (const auto& kind : qik::adjustmentKinds()) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        ASSERT_TRUE(kind.psdKind) << kind.name;
        EXPECT_TRUE(psdKinds.insert(*kind.psdKind).second) << kind.name;
        // Addresses are compared, so both lookups must return the table's own entry and not an
        // equal copy. This is also why the loop takes each kind by reference.
        EXPECT_EQ(qik::adjustmentKindNamed(kind.name), &kind);
        EXPECT_EQ(qik::adjustmentKindForPSD(*kind.psdKind), &kind);
        // A kind has both functions or neither. One that could be made but not decoded would write
        // documents it cannot read back. Kinds with neither are still checked for unique names and
        // for lookup, then skipped.
        EXPECT_EQ(!kind.make, !kind.decode) << kind.name;
        if (!kind.make) {
            continue;
        }
        const auto made = kind.make();
        EXPECT_EQ(made->name(), kind.name);
        // Any value other than the default 1 would do. A default is left out of the keyed form, so
        // without this line the round trip would succeed even if the opacity were not stored.
        made->setOpacity(0.5);
        decodingKind = &kind;
        const auto back = fnd::PropertyListDecoder{}
                              .decodeValue<DecodedAdjustment>(fnd::PropertyListEncoder{}.encodeValue(*made))
                              .filter;
        EXPECT_DOUBLE_EQ(back->opacity(), 0.5) << kind.name;
    }
    EXPECT_FALSE(qik::adjustmentKindForPSD(qio::PSDAdjustmentLayerType::solidColor)) << "fills are no adjustments";
    EXPECT_FALSE(qik::adjustmentKindNamed("Solarize"));
    // The kinds that travel through PSD blocks say so.
    for (const auto psd : {qio::PSDAdjustmentLayerType::invert, qio::PSDAdjustmentLayerType::curves,
                           qio::PSDAdjustmentLayerType::levels}) {
        const auto filter = qik::adjustmentKindForPSD(psd)->make();
        // The PSD interface is separate from `Filter`, so it is found by a cast at run time, which
        // gives null for a kind that does not implement it.
        const auto* representable = dynamic_cast<const qik::RepresentableByTaggedPSDData*>(filter.get());
        ASSERT_TRUE(representable) << filter->name();
        EXPECT_FALSE(representable->taggedPSDData().empty()) << filter->name();
    }
}

TEST(AdjustmentKinds, TheMenusGroupsHoldEachKindOnceInTheKindsOrder) {
    std::vector<const qik::AdjustmentKind*> listed;
    std::vector<qik::AdjustmentCategory> categories;
    for (const auto& group : qik::adjustmentKindsByCategory()) {
        EXPECT_FALSE(group.kinds.empty());
        categories.push_back(group.category);
        for (const auto* kind : group.kinds) {
            EXPECT_EQ(kind->category, group.category) << kind->name;
            EXPECT_FALSE(kind->menuTitleKey.empty()) << kind->name;
            listed.push_back(kind);
        }
    }
    using C = qik::AdjustmentCategory;
    EXPECT_EQ(categories, (std::vector<C>{C::tone, C::color, C::special}));
    std::vector<const qik::AdjustmentKind*> all;
    for (const auto& kind : qik::adjustmentKinds()) {
        all.push_back(&kind);
    }
    // The groups joined together must equal the table pointer by pointer. That holds only while
    // the table lists its kinds already sorted by category, tone first, then color, then special;
    // a color kind placed among the tone kinds would fail here.
    EXPECT_EQ(listed, all) << "grouping keeps the menu order the kinds are listed in";
}

TEST(AdjustmentKinds, EveryKindWithAPaneHasOneCommandAndCanvasOnlyKindsHaveNoLayer) {
    std::set<std::string_view> commands;
    for (const auto* kind : qik::adjustmentCommandKinds()) {
        EXPECT_NE(kind->pane, qik::AdjustmentPane::none) << kind->name << ": a command opens a pane";
        EXPECT_TRUE(commands.insert(kind->commandID).second) << kind->commandID;
    }
    for (const auto list : {qik::adjustmentKinds(), qik::canvasOnlyAdjustmentKinds()}) {
        for (const auto& kind : list) {
            // Checks both directions at once: a kind with a pane must have a command, and a kind
            // without one must not appear among the commands.
            EXPECT_EQ(kind.pane != qik::AdjustmentPane::none, commands.contains(kind.commandID)) << kind.name;
        }
    }
    // Pins the total over both lists. Adding or removing a kind with a pane means changing this
    // number as well.
    EXPECT_EQ(commands.size(), 16u);
    for (const auto& kind : qik::canvasOnlyAdjustmentKinds()) {
        EXPECT_TRUE(kind.layerActionID.empty()) << kind.name;
        EXPECT_FALSE(kind.psdKind) << kind.name;
        EXPECT_FALSE(qik::adjustmentKindNamed(kind.name)) << "no layer reads " << kind.name;
        EXPECT_EQ(kind.make()->name(), kind.name);
    }
}

// ---- settings by key, panes, editing tools

struct Pane final : qik::FilterPane {
    void update() override { ++updates; }
    int updates = 0;
};

struct EditingTool final : qik::FilterEditingTool {
    void refreshToolOverlay() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(FilterTest, SettingsByKeyGoThroughTheSettersAndAClearedValueWritesNothing) {
    // Follows the count through the whole test: one for the radius, one for the opacity, none for
    // the two cleared values, and two more when a single undo puts both settings back, which makes
    // four.
    Counter changes(qik::Filter::settingsDidChangeNotification, filter.get());
    filter->setSettingValue("radius", 30.0);
    filter->setSettingValue("opacity", 0.5);
    EXPECT_DOUBLE_EQ(filter->radius(), 30);
    EXPECT_EQ(filter->settingValue("opacity"), 0.5);
    EXPECT_EQ(changes.count, 2);
    filter->setSettingValue("radius", std::nullopt);
    filter->setSettingValue("opacity", std::nullopt);
    EXPECT_DOUBLE_EQ(filter->radius(), 30);
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.5);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(filter->settingValue("no such key"));

    undo().runLoopCycle();
    undo().undo();
    EXPECT_DOUBLE_EQ(filter->opacity(), 1);
    EXPECT_DOUBLE_EQ(filter->radius(), 0) << "both changes were one event";
    EXPECT_EQ(changes.count, 4) << "undo reports through the same setters";
}

TEST_F(FilterTest, EveryLivePaneRefreshesAfterAnUndoLaterOnTheMainQueue) {
    auto first = std::make_shared<Pane>();
    auto second = std::make_shared<Pane>();
    auto gone = std::make_shared<Pane>();
    filter->addViewController(first);
    filter->addViewController(second);
    // Added a second time on purpose: `first` must still be updated once per refresh, the same as
    // `second`.
    filter->addViewController(first);
    filter->addViewController(gone);
    // The filter holds its panes weakly, so this pane is really gone when the refresh runs and has
    // to be skipped.
    gone.reset();
    filter->setRadius(5);
    // Runs the refresh for the first change now, so each pane stands at one update. The undo can
    // then be seen to add nothing until the queue is drained again.
    dispatch::drainMain();
    undo().runLoopCycle();
    undo().undo();
    EXPECT_EQ(first->updates, 1) << "refreshes wait for the main queue";
    dispatch::drainMain();
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(second->updates, 2);
}

TEST_F(FilterTest, EditingToolsAreHeldWeaklyAndAskedForOverlays) {
    auto tool = std::make_shared<EditingTool>();
    auto other = std::make_shared<EditingTool>();
    filter->addEditingTool(tool);
    filter->addEditingTool(other);
    filter->refreshEditingTools();
    filter->removeEditingTool(*other);
    filter->refreshEditingTools();
    EXPECT_EQ(tool->refreshes, 2);
    EXPECT_EQ(other->refreshes, 1);
    tool.reset();
    // There is no expectation after this call. It shows that a refresh copes with a tool that was
    // destroyed without being removed first.
    filter->refreshEditingTools();
}

// ---- application

class FilterApplicationTest : public FilterTest {
protected:
    // The background gray decides what the mask does where nothing is painted: 0 hides the
    // filter's result there and 1 reveals it fully.
    std::shared_ptr<qik::PaintableMaskCanvas> maskOnPage(float background) {
        auto mask = qik::PaintableMaskCanvas::make();
        mask->setPage(page);
        mask->setBackgroundColor(qic::PixelGray32{background});
        return mask;
    }
    const ci::Image input = solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 8, 8});
};

TEST_F(FilterApplicationTest, FullStrengthWithoutMaskHandsBackTheKindsOwnResult) {
    // `apply` can return the kind's own image only when blending would change nothing. Normal
    // draws the result over the input, which could show through transparent parts, so the shortcut
    // also needs a colour-only kind. Replace leaves nothing of the input and needs no such
    // promise. Opacity 0.99 already requires a blend.
    const struct {
        ProbeFilter::Answers answers;
        qic::BlendMode mode;
        double opacity;
        bool fast;
    } cases[] = {
        {{.colorOnly = true}, qic::BlendMode::normal, 1, true},
        {{.colorOnly = true}, qic::BlendMode::normal, 0.99, false},
        {{.colorOnly = true}, qic::BlendMode::multiply, 1, false},
        {{}, qic::BlendMode::normal, 1, false},
        {{}, qic::BlendMode::replace, 1, true},
    };
    for (const auto& c : cases) {
        auto probe = ProbeFilter::make(c.answers);
        probe->setPage(page);
        probe->setBlendMode(c.mode);
        probe->setOpacity(c.opacity);
        EXPECT_EQ(probe->apply(input, nullptr) == probe->fixed, c.fast)
            << qic::name(c.mode) << " at " << c.opacity << (c.answers.colorOnly ? ", colour only" : "");
    }
}

TEST_F(FilterApplicationTest, WithoutAPageTheInputItselfComesBackAndTheReasonIsLogged) {
    std::vector<std::string> lines;
    fnd::setEnabledLogCategories("com.quorvin-it.QuorvinImageKit:Filter");
    const auto previous = fnd::setLogSink([&](const fnd::LogCategory&, std::string_view m) { lines.emplace_back(m); });
    auto loose = ProbeFilter::make();
    EXPECT_TRUE(loose->apply(input, nullptr) == input);
    // The sink refers to the local `lines`, so the earlier sink has to be put back before this
    // test ends. The categories are switched off again for the same reason: both settings outlive
    // the test.
    fnd::setLogSink(previous);
    fnd::setEnabledLogCategories("");
    EXPECT_EQ(lines, (std::vector<std::string>{"\"Filter must be attached to a Page.\""}));
    EXPECT_TRUE(loose->lastInputImage() == input) << "stored before the page is asked for";
}

TEST_F(FilterApplicationTest, ABlankFilterMaskKeepsTheFastPathOneBeingPaintedDoesNot) {
    // Passes the image through unchanged, so its presence on the mask, and not its pixels, is what
    // takes the fast path away.
    struct Overlay final : qik::ToolOverlayProtocol {
        cg::Rect overlayExtent() const override { return {0, 0, 1, 1}; }
        qik::CoordinateSpace coordinateSpace() const override { return qik::CoordinateSpace::page; }
        ci::Image compositing(const ci::Image& image) const override { return image; }
    };
    filter->setBlendMode(qic::BlendMode::replace);
    filter->setHasFilterMask(true);
    EXPECT_TRUE(filter->apply(input, nullptr) == filter->fixed);
    auto overlay = std::make_shared<Overlay>();
    filter->filterMask()->setToolOverlay(overlay);
    EXPECT_FALSE(filter->apply(input, nullptr) == filter->fixed);
    filter->filterMask()->setToolOverlay(nullptr);
    // Barely below full white, which shows that the mask counts as blank only when it reveals
    // everything, not when it comes close.
    filter->filterMask()->setBackgroundColor(qic::PixelGray32{0.999f});
    EXPECT_FALSE(filter->apply(input, nullptr) == filter->fixed);
}

TEST_F(FilterApplicationTest, WhichMaskLimitsTheResult) {
    // The probe paints green; a black mask hides it, so the input's blue shows.
    const Px green{0, 1, 0, 1};
    const Px unfiltered{0.2f, 0.4f, 0.6f, 1};
    const auto black = maskOnPage(0);
    const auto previewing = maskOnPage(0);
    // Having an own mask decides the matter before its switch is looked at: when that mask is
    // turned off, the global one does not step in and the filter works unmasked. In the last row
    // the global mask is black, yet it has no effect because its canvas is the one previewing this
    // probe.
    const struct {
        const char* what;
        bool hasFilterMask;
        bool maskOn;
        float filterMaskGray;
        const qik::EditingMask* global;
        bool previewsOnGlobal;
        Px expected;
    } cases[] = {
        {"global mask", false, true, 1, black.get(), false, unfiltered},
        {"own mask replaces the global one", true, true, 1, black.get(), false, green},
        {"own black mask", true, true, 0, nullptr, false, unfiltered},
        {"own mask switched off ignores the global one", true, false, 0, black.get(), false, green},
        {"a canvas previewing the filter is no mask of it", false, true, 1, previewing.get(), true, green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto probe = ProbeFilter::make();
        probe->setPage(page);
        probe->setHasFilterMask(c.hasFilterMask);
        probe->setMaskTurnedOn(c.maskOn);
        probe->filterMask()->setBackgroundColor(qic::PixelGray32{c.filterMaskGray});
        if (c.previewsOnGlobal) {
            previewing->setPreviewFilter(probe);
        }
        expectPixelNear(pixel(probe->apply(input, c.global), 2, 2), c.expected);
        // Ends the preview after each row, so the canvas does not carry one row's probe into the
        // next.
        previewing->setPreviewFilter(nullptr);
    }
}

TEST_F(FilterApplicationTest, AMaskingInputFilterMasksItsOutputOnlyWhenItsKindSays) {
    // Left half revealed. The blur spreads the masked input over the border, and a Replace
    // result far right is what the blur left there unless the output is masked again.
    auto mask = maskOnPage(0);
    mask->setPixels(solid(ci::Color::white(), {0, 0, 20, 40}), {0, 0, 20, 40}, qik::CoordinateSpace::page, 8);
    const ci::Image blue = solid({0, 0, 1, 1}, {0, 0, 40, 40});
    // Worked for a border at x = 20 and a blur of 3. At x = 35 the masked input's blur has faded
    // out, so alpha is 0; at x = 20 about half of it is left, hence 0.5 with a wide tolerance.
    // With the output masked too, both points lie outside the mask and show the opaque input
    // again, so alpha is 1.
    const struct {
        bool masksInput;
        bool masksOutput;
        float alphaFarRight;
        float alphaNearBorder;
    } cases[] = {
        {true, false, 0, 0.5f},
        {true, true, 1, 1},
        {false, true, 1, 1},
    };
    for (const auto& c : cases) {
        auto probe = ProbeFilter::make(
            {.masksInput = c.masksInput, .masksOutput = c.masksOutput, .defaultMode = qic::BlendMode::replace}, 3);
        probe->setPage(page);
        const ci::Image out = probe->apply(blue, mask.get());
        EXPECT_NEAR(pixel(out, 35, 20)[3], c.alphaFarRight, 0.02) << c.masksInput << c.masksOutput;
        EXPECT_NEAR(pixel(out, 20, 20)[3], c.alphaNearBorder, 0.1) << c.masksInput << c.masksOutput;
    }
}

TEST_F(FilterApplicationTest, AClampingBlurShowsNoFringeAtThePageBorderAndGrowsPastAnInteriorEdge) {
    const ci::Image whole = solid({1, 0, 0, 1}, {0, 0, 40, 40});
    // Half opacity goes through blending, full opacity with Replace does not; neither may leave a
    // fringe or grow past the page.
    for (const double opacity : {1.0, 0.5}) {
        auto blur = ProbeFilter::make({.clamps = true, .defaultMode = qic::BlendMode::replace}, 10);
        blur->setPage(page);
        blur->setOpacity(opacity);
        const ci::Image out = blur->apply(whole, nullptr);
        EXPECT_EQ(out.extent(), (cg::Rect{0, 0, 40, 40})) << opacity;
        expectPixelNear(pixel(out, 0, 0), {1, 0, 0, 1}, 2.0f / 255);
        expectPixelNear(pixel(out, 39, 20), {1, 0, 0, 1}, 2.0f / 255);
    }
    auto unclamped = ProbeFilter::make({.defaultMode = qic::BlendMode::replace}, 10);
    unclamped->setPage(page);
    EXPECT_LT(pixel(unclamped->apply(whole, nullptr), 0, 0)[3], 0.9f) << "without clamping the border fades";

    auto blur = ProbeFilter::make({.clamps = true, .defaultMode = qic::BlendMode::replace}, 10);
    blur->setPage(page);
    // The image covers x from 10 to 40 on a 40 by 40 page. Only its left edge lies inside the
    // page, so the blur spreads only there; the other three edges sit on the page border and stay
    // where they are.
    const cg::Rect inner = blur->apply(solid({1, 0, 0, 1}, {10, 0, 30, 40}), nullptr).extent();
    EXPECT_LT(inner.minX(), 10);
    EXPECT_EQ(inner.maxX(), 40);
    EXPECT_EQ(inner.minY(), 0);
    EXPECT_EQ(inner.maxY(), 40);
}

TEST_F(FilterApplicationTest, OutputExtentOfColourOnlyAndOfABlur) {
    auto invert = qik::InvertFilter::make();
    EXPECT_EQ(invert->outputExtent({5, 5, 3, 3}), (cg::Rect{5, 5, 3, 3}));
    auto blur = ProbeFilter::make({.clamps = true}, 10);
    blur->setPage(page);
    const cg::Rect inside = blur->outputExtent({10, 10, 10, 10});
    EXPECT_LT(inside.minX(), 10);
    EXPECT_GT(inside.maxX(), 20);
    EXPECT_EQ(blur->outputExtent({0, 0, 40, 40}), (cg::Rect{0, 0, 40, 40})) << "page edges stay put";
}

TEST_F(FilterApplicationTest, AColourOnlyResultCountsTheInputsAlphaOnce) {
    auto invert = qik::InvertFilter::make();
    invert->setPage(page);
    invert->setOpacity(0.5);
    // Unpremultiplied grey 0 at alpha 0.5: half-way to white is 0.5, premultiplied 0.25.
    const ci::Image translucent = solid({0, 0, 0, 0.5f}, {0, 0, 4, 4});
    expectPixelNear(pixel(invert->apply(translucent, nullptr), 1, 1), {0.25f, 0.25f, 0.25f, 0.5f}, 2.0f / 255);
    auto mask = maskOnPage(1);
    // Gray 0.5 at full opacity limits the filter just as opacity 0.5 did without a mask, so the
    // same numbers are expected. Alpha must stay 0.5 in both cases; drawing one half-transparent
    // image over another in the ordinary way would raise it to 0.75.
    mask->setPixels(solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page, 8);
    invert->setOpacity(1);
    SCOPED_TRACE("the masked path keeps it too");
    expectPixelNear(pixel(invert->apply(translucent, mask.get()), 1, 1), {0.25f, 0.25f, 0.25f, 0.5f}, 2.0f / 255);
}

} // namespace
