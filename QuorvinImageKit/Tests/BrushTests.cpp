// The brush value: its clamps, equality and preset comparison, the pencil settings, its
// keyed form (what is refused and what is kept as written) and the per-dab dynamics.
#include "QuorvinImageKit/Brushes/Brush.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace qik {
namespace {

using fnd::plist::Dictionary;
using fnd::plist::Value;

// The encoder returns a general property-list value, and the dictionary inside it is copied out
// before that temporary goes away. getIf gives a pointer that is dereferenced unchecked, so this
// works only while a brush encodes to a dictionary at its top level.
Dictionary brushForm(const Brush& brush) { return *fnd::PropertyListEncoder().encodeValue(brush).getIf<Dictionary>(); }

// Decoding reports a bad form by throwing, so the refusal tests below call this inside
// EXPECT_THROW or a try block instead of looking at the result.
Brush brushFromForm(const Dictionary& form) { return fnd::PropertyListDecoder().decodeValue<Brush>(Value(form)); }

// Holds just the identifier, the title and a tip with its type and identifier. All the other keys
// are absent, so whatever a decoded brush has beyond these comes from the defaults.
Dictionary minimalForm() {
    Dictionary form;
    form.set("Identifier", Value(std::string("Custom.1")));
    form.set("Title", Value(std::string("Custom")));
    Dictionary tip;
    tip.set("Type", Value(std::string("Computed")));
    tip.set("Identifier", Value(std::string("Computed.Round")));
    form.set("Brush Tip", Value(tip));
    return form;
}

// The reference points into the form itself, so a set or erase through it edits the form in place.
// The key must exist and hold a dictionary, since neither pointer is checked before it is
// dereferenced.
Dictionary& nested(Dictionary& form, std::string_view key) { return *form.find(key)->getIf<Dictionary>(); }

// Each case assigns through a setter and returns what the getter then reports, so the clamping has
// to have happened by the time of the read. A fresh brush per case keeps one assignment from
// influencing the next.
TEST(BrushValues, SettersClampWhatTheyAreGiven) {
    const struct {
        const char* what;
        std::function<double(Brush&)> assign;
        double expected;
    } cases[] = {
        {"size 0.4",
         [](Brush& b) {
             b.setSizeValue(0.4);
             return b.size().value;
         },
         1},
        {"size 40000",
         [](Brush& b) {
             // Sizes are held between 1 and 32767, so 0.4 above comes back as 1 and 40000 here as
             // 32767.
             b.setSizeValue(40000);
             return b.size().value;
         },
         32767},
        {"size 12.9",
         [](Brush& b) {
             // The fraction is dropped, not rounded: 12.9 becomes 12, where rounding would give
             // 13.
             b.setSizeValue(12.9);
             return b.size().value;
         },
         12},
        {"angle 400",
         [](Brush& b) {
             // Angles are clamped to 0 to 359 and not wrapped. 400 gives 359 and not 40, and -5 in
             // the next case gives 0 and not 355.
             b.setTipAngle({400, false, 0});
             return b.tipAngle().value;
         },
         359},
        {"angle -5",
         [](Brush& b) {
             b.setTipAngle({-5, false, 0});
             return b.tipAngle().value;
         },
         0},
        {"angle 45.7",
         [](Brush& b) {
             // As with the size, an angle loses its fraction: 45.7 is stored as 45.
             b.setTipAngle({45.7, false, 0});
             return b.tipAngle().value;
         },
         45},
        {"spacing 0",
         [](Brush& b) {
             // Spacing is kept between 0.01 and 10. The lower bound is above zero, so a spacing
             // set this way can't be nothing at all.
             b.setTappingDistance({0});
             return b.tappingDistance().value;
         },
         0.01},
        {"spacing 12",
         [](Brush& b) {
             b.setTappingDistance({12});
             return b.tappingDistance().value;
         },
         10},
        {"scatter -1",
         [](Brush& b) {
             b.setScatter({-1, 0, PencilEffectDirection::up, false});
             return b.scatter().value;
         },
         0},
        {"pressure factor 1.5",
         [](Brush& b) {
             // Pressure and jitter factors are limited to 0 to 1 separately from the value beside
             // them; the 0.5 here is already in range and only the 1.5 is cut to 1.
             b.setHardness({0.5, 1.5, PencilEffectDirection::up, 0});
             return b.hardness().pressureFactor;
         },
         1},
        {"jitter factor -0.2",
         [](Brush& b) {
             b.setOpacity({0.5, 0, PencilEffectDirection::up, -0.2});
             return b.opacity().jitterFactor;
         },
         0},
        {"hue jitter 1.5",
         [](Brush& b) {
             b.setHueDynamics({0, PencilEffectDirection::up, 1.5});
             return b.hueDynamics().jitterFactor;
         },
         1},
        {"colour alpha 0.5",
         [](Brush& b) {
             // A brush colour is made opaque on assignment: the alpha of 0.5 is replaced by 1.
             b.setColor({1, 0, 0, 0.5});
             return static_cast<double>(b.color().alpha());
         },
         1},
        {"red hue",
         [](Brush& b) {
             // Hue, saturation and brightness are derived from the assigned colour, so the next
             // cases set only a colour and read these three back.
             b.setColor({1, 0, 0, 1});
             return b.hue();
         },
         0},
        {"red saturation",
         [](Brush& b) {
             b.setColor({1, 0, 0, 1});
             return b.saturation();
         },
         1},
        {"red brightness",
         [](Brush& b) {
             b.setColor({1, 0, 0, 1});
             return b.brightness();
         },
         1},
        {"grey saturation",
         [](Brush& b) {
             // A grey has equal channels, which gives saturation 0 and leaves the channel value
             // 0.5 as the brightness. 0.5 is exact in float as well as double, so the strict
             // comparison below holds.
             b.setColor({0.5, 0.5, 0.5, 1});
             return b.saturation();
         },
         0},
        {"grey brightness",
         [](Brush& b) {
             b.setColor({0.5, 0.5, 0.5, 1});
             return b.brightness();
         },
         0.5},
    };
    for (const auto& c : cases) {
        Brush brush;
        EXPECT_DOUBLE_EQ(c.assign(brush), c.expected) << c.what;
    }
}

// Pressure and jitter belong to the dab being painted and anti-aliasing is a setting of the tip,
// so none of them counts. A different tip, size, spacing or alignment does. The values in the
// unequal cases must differ from a default brush's, or the change would change nothing.
TEST(BrushValues, EqualityIgnoresStateAndTipSettingsButNotTheTip) {
    const Brush base;
    const struct {
        const char* what;
        std::function<void(Brush&)> change;
        bool equal;
    } cases[] = {
        {"pressure", [](Brush& b) { b.setPressure(0.2); }, true},
        {"jitter",
         [](Brush& b) {
             b.setJitter({0.3, 0.2, 0.1, 0.4});
         },
         true},
        {"anti-aliasing",
         [](Brush& b) {
             // The tip is taken into a local, changed there and set back, so the brush gets a tip
             // of the same kind that differs in nothing but its anti-aliasing.
             AnyBrushTip t = b.brushTip();
             t.mutableTip().setAntiAliased(false);
             b.setBrushTip(t);
         },
         true},
        {"tip", [](Brush& b) { b.setBrushTip(AnyBrushTip(SquareBrushTip())); }, false},
        {"size", [](Brush& b) { b.setSizeValue(31); }, false},
        {"spacing", [](Brush& b) { b.setTappingDistance({0.3}); }, false},
        {"aligned", [](Brush& b) { b.setAlignToPixels(true); }, false},
    };
    for (const auto& c : cases) {
        // Every case starts again from the untouched base, so the comparison sees one change at a
        // time.
        Brush changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.what;
    }
}

TEST(BrushValues, PresetMatchIgnoresSizeAndColourUnlessTakenFromThePreset) {
    const Brush preset;
    Brush edited = preset;
    edited.setSizeValue(80);
    edited.setColor({0, 1, 0, 1});
    // Size and colour both differ from the preset here and the brush still matches, because
    // neither is marked as taken from the preset.
    EXPECT_TRUE(edited.matchesPreset(preset));
    // With the flag set, the size difference of 80 against the preset's own size starts to count
    // and the match is lost.
    edited.setSettingSizeFromPreset(true);
    EXPECT_FALSE(edited.matchesPreset(preset));
    // The flag is cleared before the hardness changes. Left on, the size alone would already break
    // the match and the last check would say nothing about hardness.
    edited.setSettingSizeFromPreset(false);
    edited.setHardness({0.2, 0, PencilEffectDirection::down, 0});
    EXPECT_FALSE(edited.matchesPreset(preset));
}

TEST(BrushValues, PencilSettingsMakeAHardAlignedAliasedCopy) {
    Brush brush;
    // Pressure and jitter factors are both non-zero here so that the checks below can tell which
    // of them the pencil settings clear and which they keep.
    brush.setSize({30, 0.7, PencilEffectDirection::up, 0.4});
    brush.setHardness({0.5, 0.5, PencilEffectDirection::up, 0.5});
    const Brush pencil = brush.withPencilSettingsApplied();
    // Hardness loses everything adjustable: value 1, no pressure, no jitter. The pressure
    // direction stays as it was.
    EXPECT_EQ(pencil.hardness(), (BrushProperty{1, 0, PencilEffectDirection::up, 0}));
    EXPECT_TRUE(pencil.alignToPixels());
    EXPECT_FALSE(pencil.brushTip()->isAntiAliased());
    // The size is treated differently from the hardness: the pressure factor 0.7 goes to 0, while
    // the value 30 and the jitter factor 0.4 survive.
    EXPECT_EQ(pencil.size(), (BrushProperty{30, 0, PencilEffectDirection::up, 0.4}));
    // The receiver is unchanged.
    EXPECT_TRUE(brush.brushTip()->isAntiAliased());
    EXPECT_FALSE(brush.alignToPixels());
    EXPECT_EQ(brush.hardness().value, 0.5);
}

TEST(BrushKeyedForm, RoundTripsAndWritesEveryKeyInOrder) {
    const Brush original;
    const Dictionary form = brushForm(original);
    const std::array<const char*, 18> keys = {"Identifier",
                                              "Title",
                                              "Brush Tip",
                                              "Size",
                                              "Is Setting Size",
                                              "Hardness",
                                              "Opacity",
                                              "Ink Flow",
                                              "Spacing",
                                              "Scatter",
                                              "Angle",
                                              "Roundness",
                                              "Align To Pixels",
                                              "Color",
                                              "Is Setting Color",
                                              "Hue Dynamics",
                                              "Saturation Dynamics",
                                              "Brightness Dynamics"};
    // A fatal assertion, because the loop below indexes the form's entries by the position of each
    // expected key and would read past the end of a shorter form.
    ASSERT_EQ(form.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Compares by position, so two keys that swap places fail even though a lookup by name
        // would still find both.
        EXPECT_EQ(form.entries()[i].first, keys[i]);
    }
    const Brush back = brushFromForm(form);
    EXPECT_TRUE(back == original);
    // Derived from the stored black, not the defaults 0, 1, 1.
    EXPECT_EQ(back.hue(), 0);
    EXPECT_EQ(back.saturation(), 0);
    EXPECT_EQ(back.brightness(), 0);
}

TEST(BrushKeyedForm, MissingOptionalKeysKeepDefaultsAndValuesAreKeptAsWritten) {
    Brush defaults;
    defaults.setIdentifier("Custom.1");
    defaults.setName("Custom");
    // The defaults differ from a plain brush in identifier and name alone, the two texts the
    // minimal form carries, so equality here covers the settings that form leaves out.
    EXPECT_TRUE(brushFromForm(minimalForm()) == defaults);

    // A complete, valid form is the starting point, so the two edited numbers are the only unusual
    // thing in it.
    Dictionary form = brushForm(Brush());
    // Both numbers lie outside what the setters allow: 0.5 would be raised to 1 and a spacing of
    // 40 cut to 10. Decoding keeps them as written, so a decoded brush may hold values no setter
    // would produce.
    nested(form, "Size").set("Value", Value(0.5));
    nested(form, "Spacing").set("Value", Value(40.0));
    const Brush brush = brushFromForm(form);
    EXPECT_EQ(brush.size().value, 0.5);
    EXPECT_EQ(brush.tappingDistance().value, 40.0);
}

// Keeping values as written has limits. A size must be above zero, so 0.5 passes in the test
// before while 0, -3 and NaN are refused, and NaN or infinity is refused for other parameters too.
// A dictionary that is present must be complete, although the whole dictionary may be left out.
TEST(BrushKeyedForm, RefusesWhatCannotBePainted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::function<void(Dictionary&)> damage;
    } cases[] = {
        {"no tip", [](Dictionary& f) { f.erase("Brush Tip"); }},
        {"no title", [](Dictionary& f) { f.erase("Title"); }},
        {"nested key missing", [](Dictionary& f) { nested(f, "Opacity").erase("Jitter Factor"); }},
        {"direction up",
         [](Dictionary& f) { nested(f, "Hardness").set("Pressure Direction", Value(std::string("up"))); }},
        {"NaN hardness", [nan](Dictionary& f) { nested(f, "Hardness").set("Value", Value(nan)); }},
        {"infinite spacing", [](Dictionary& f) { nested(f, "Spacing").set("Value", Value(HUGE_VAL)); }},
        {"size 0", [](Dictionary& f) { nested(f, "Size").set("Value", Value(0.0)); }},
        {"size -3", [](Dictionary& f) { nested(f, "Size").set("Value", Value(-3.0)); }},
        {"NaN size", [nan](Dictionary& f) { nested(f, "Size").set("Value", Value(nan)); }},
        {"type", [](Dictionary& f) { nested(f, "Brush Tip").set("Type", Value(std::string("Vector"))); }},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy of a form that would otherwise decode, so the refusal can
        // have no other cause.
        Dictionary form = brushForm(Brush());
        c.damage(form);
        // The exception type matters: a malformed form raises the decoder's error, whereas an
        // unknown computed tip, tested next, raises the image kit's own.
        EXPECT_THROW((void)brushFromForm(form), fnd::DecodingError) << c.what;
    }
}

// A well-formed tip with an unfamiliar identifier is kept apart from a damaged form and reported
// with code 100. The lower-case spelling is among the cases because identifiers are matched with
// regard to case.
TEST(BrushKeyedForm, UnknownComputedTipIsANewerVersion) {
    for (const char* identifier : {"computed.round", "Computed.Spiral"}) {
        Dictionary form = brushForm(Brush());
        nested(form, "Brush Tip").set("Identifier", Value(std::string(identifier)));
        try {
            (void)brushFromForm(form);
            // Reached only when decoding did not throw. The failure is not fatal, so the second
            // identifier is still tried.
            ADD_FAILURE() << identifier;
        } catch (const ImageKitError& e) {
            EXPECT_EQ(e.code(), 100) << identifier;
        }
    }
}

// ---- dynamics

Brush sized(double size) {
    Brush b;
    // Goes through the setter, so the size given is subject to its limits: whole pixels from 1 to
    // 32767.
    b.setSizeValue(size);
    return b;
}

// Each case builds its own brush and returns one worked-out number. The cases named for a mouse
// leave the pressure unset, which is not the same as setting some pressure.
TEST(BrushDynamics, PressureAndJitterChangeEachParameter) {
    const struct {
        const char* what;
        std::function<double()> value;
        double expected;
    } cases[] = {
        {"mouse keeps the size",
         [] {
             Brush b = sized(30);
             b.setSize({30, 1, PencilEffectDirection::up, 0});
             return b.sizeFactor();
         },
         1},
        {"mouse keeps the hardness",
         [] {
             Brush b;
             // With a pressure factor of 1 downwards, any real pressure would lower this. Without
             // one the 0.95 stands.
             b.setHardness({0.95, 1, PencilEffectDirection::down, 0});
             return b.effectiveHardness();
         },
         0.95},
        {"scatter down at a mouse",
         [] {
             Brush b = sized(30);
             // Scatter behaves unlike size and hardness when no pressure was set: its downward
             // factor still applies. The expected 15 is 1 × (1 - 0.5) × 30 px.
             b.setScatter({1, 0.5, PencilEffectDirection::down, false});
             return b.scatterDistance();
         },
         15},
        {"pressure 0.5 halves the size",
         [] {
             Brush b;
             b.setSize({30, 1, PencilEffectDirection::up, 0});
             b.setPressure(0.5);
             return b.dabDiameter();
         },
         15},
        {"pressure 0 leaves one pixel",
         [] {
             Brush b;
             b.setSize({30, 1, PencilEffectDirection::up, 0});
             // Pressure 0 with a full factor would bring the 30 px down to nothing; the diameter
             // is held at one pixel so that a dab remains.
             b.setPressure(0);
             return b.dabDiameter();
         },
         1},
        {"aligned 0.51 rounds up",
         [] {
             Brush b;
             b.setSize({30, 1, PencilEffectDirection::up, 0});
             b.setAlignToPixels(true);
             // 30 × 0.51 is 15.3. An aligned brush needs a whole diameter and takes the next one
             // up, 16, where rounding to nearest would give 15.
             b.setPressure(0.51);
             return b.dabDiameter();
         },
         16},
        {"hardness down at 0.2",
         [] {
             Brush b;
             b.setHardness({0.95, 1, PencilEffectDirection::down, 0});
             // Downward means that more pressure gives less hardness: 0.95 × (1 - 0.2) = 0.76.
             b.setPressure(0.2);
             return b.effectiveHardness();
         },
         0.76},
        {"angle jitter 0.25",
         [] {
             Brush b;
             b.setTipAngle({0, false, 1});
             // The jitter does not map to the angle in a straight line. From -180 to 180 a
             // straight line would put 0.25 at -90, but -22.5 is expected. This case and the next,
             // where 1 gives 180, both fit 180 × (2j - 1)³: here -0.5 cubed is -0.125, times 180.
             b.setJitter({.tipAngle = 0.25});
             return b.effectiveTipAngle();
         },
         -22.5},
        {"angle jitter 1",
         [] {
             Brush b;
             b.setTipAngle({0, false, 1});
             b.setJitter({.tipAngle = 1});
             return b.effectiveTipAngle();
         },
         180},
        {"roundness 0",
         [] {
             Brush b = sized(30);
             // A roundness of 0 would flatten the dab to nothing. The floor is one pixel of the
             // diameter, hence 1/30 for a 30 px brush.
             b.setRoundness({0, 0, PencilEffectDirection::down, 0});
             return b.effectiveRoundness();
         },
         1.0 / 30},
    };
    for (const auto& c : cases) {
        // The tolerance covers no more than the rounding of products such as 0.95 × 0.8; the
        // results are otherwise meant to be exact.
        EXPECT_NEAR(c.value(), c.expected, 1e-12) << c.what;
    }
}

TEST(BrushDynamics, DabColourFollowsHueSaturationAndBrightness) {
    const struct {
        const char* what;
        std::function<double()> value;
        double expected;
    } cases[] = {
        {"hue jitter wraps",
         [] {
             Brush b;
             b.setColor(qic::PixelRGBA32::fromHSV(350, 1, 1, 1));
             b.setHueDynamics({0, PencilEffectDirection::up, 1});
             // A jitter of 0.5 turns the hue by 179.5 degrees, half of 359. 350 + 179.5 = 529.5
             // passes the full circle and comes back as 169.5.
             b.setJitter({.hue = 0.5});
             return static_cast<double>(*qic::PixelRGBA32(static_cast<float>(b.dabColor().red),
                                                          static_cast<float>(b.dabColor().green),
                                                          static_cast<float>(b.dabColor().blue), 1)
                                             .hue());
         },
         169.5},
        {"saturation with pressure",
         [] {
             Brush b;
             b.setColor({1, 0, 0, 1});
             b.setSaturationDynamics({1, PencilEffectDirection::up, 0});
             // With a full upward factor the saturation follows the pressure directly: 1 × 0.3 =
             // 0.3.
             b.setPressure(0.3);
             return static_cast<double>(qic::PixelRGBA32(static_cast<float>(b.dabColor().red),
                                                         static_cast<float>(b.dabColor().green),
                                                         static_cast<float>(b.dabColor().blue), 1)
                                            .saturation());
         },
         0.3},
        {"brightness pressure then jitter",
         [] {
             Brush b;
             b.setColor({1, 0, 0, 1});
             b.setBrightnessDynamics({0.5, PencilEffectDirection::up, 1});
             // Pressure first: 1 - 0.5 × (1 - 0.4) = 0.7. The jitter then takes half of that,
             // leaving 0.35. For a pure red the red channel equals the brightness, so it can be
             // read directly.
             b.setPressure(0.4);
             b.setJitter({.brightness = 0.5});
             return b.dabColor().red;
         },
         0.35},
    };
    for (const auto& c : cases) {
        // Looser than the tolerance for the other parameters because these colours pass through
        // single-precision channels and a conversion to hue, saturation and brightness and back.
        EXPECT_NEAR(c.value(), c.expected, 1e-4) << c.what;
    }
    // Without colour dynamics the dab colour is the brush colour exactly, its alpha too.
    Brush plain;
    plain.setColor({0.2, 0.4, 0.6, 1});
    // Compared exactly, against float literals because the brush colour holds floats. A needless
    // conversion to hue and back could disturb the last bits and fail here.
    EXPECT_EQ(plain.dabColor(), (ci::Color{0.2f, 0.4f, 0.6f, 1}));
}

TEST(BrushDynamics, DabsArePlacedTurnedAndShifted) {
    const struct {
        const char* what;
        std::function<ci::Image()> dab;
        cg::Rect extent;
    } cases[] = {
        // 16 px even: no half-pixel shift; 15 px odd: shifted.
        {"aligned 16",
         [] {
             Brush b = sized(16);
             b.setAlignToPixels(true);
             return b.tapImage({0, 0}, {0, 0});
         },
         {-8, -8, 16, 16}},
        {"odd 15",
         [] {
             Brush b = sized(15);
             // A 15 px dab centred on 0 would run from -7.5 to 7.5. The half-pixel shift puts its
             // edges on whole pixels, -7 to 8.
             b.setAlignToPixels(true);
             return b.tapImage({0, 0}, {0, 0});
         },
         {-7, -7, 16, 16}},
        {"aligned position",
         [] {
             Brush b = sized(16);
             b.setAlignToPixels(true);
             // Alignment takes the floor of each coordinate, also below zero: (10.7, -3.2) becomes
             // (10, -4), and half of 16 px less gives the corner (2, -12).
             return b.tapImage({10.7, -3.2}, {10.7, -3.2});
         },
         {2, -12, 16, 16}},
        // A wide, flat dab turned by 90° when it follows a stroke to the right.
        {"follow direction",
         [] {
             Brush b = sized(20);
             b.setRoundness({0.5, 0, PencilEffectDirection::down, 0});
             b.setTipAngle({0, true, 0});
             // The stroke runs from (0, 0) to (10, 0). The 20 × 10 dab is turned upright and
             // becomes 10 × 20 around (10, 0), so its corner is at (5, -10).
             return b.tapImage({10, 0}, {0, 0});
         },
         {5, -10, 10, 20}},
        {"first dab unturned",
         [] {
             Brush b = sized(20);
             b.setRoundness({0.5, 0, PencilEffectDirection::down, 0});
             b.setTipAngle({0, true, 0});
             // Position and previous position coincide, so there is no stroke direction to follow
             // and the dab keeps its 20 × 10 shape.
             return b.tapImage({0, 0}, {0, 0});
         },
         {-10, -5, 20, 10}},
    };
    for (const auto& c : cases) {
        const cg::Rect e = c.dab().extent();
        // An image's extent may reach about a pixel beyond the shape on each side, so edges get
        // one pixel of slack and lengths, which have two edges, get two.
        EXPECT_NEAR(e.minX(), c.extent.minX(), 1.01) << c.what;
        EXPECT_NEAR(e.minY(), c.extent.minY(), 1.01) << c.what;
        EXPECT_NEAR(e.width(), c.extent.width(), 2.01) << c.what;
        EXPECT_NEAR(e.height(), c.extent.height(), 2.01) << c.what;
    }
}

// Renders the rectangle into four floats a pixel and keeps the alpha, row after row. The rectangle
// should have whole-number sides, because width and height are truncated to integers; callers pass
// an integral one.
std::vector<float> dabAlpha(const ci::Image& image, const cg::Rect& rect) {
    const auto w = static_cast<std::int64_t>(rect.width());
    const auto h = static_cast<std::int64_t>(rect.height());
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    // The row length is given in bytes: four channels of four bytes make 16 for each pixel.
    ci::Context().render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    std::vector<float> alpha;
    // Alpha is the last of the four channels, so the walk begins at index 3 and steps by 4.
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        alpha.push_back(pixels[i]);
    }
    return alpha;
}

// A soft round dab is placed directly, no longer rendered and resampled: squeezed, turned by
// its angle and the stroke, shifted half a pixel when odd, thinned by the flow and moved as the
// rendered tip was, within the placed tip's tolerance of that tip and with the same ink.
TEST(BrushDynamics, RoundDabIsPlacedAsTheRenderedTipWas) {
    const struct {
        const char* what;
        double size;
        double hardness;
        double roundness;
        double angle;
        bool follow;
        double flow;
        cg::Point at;
        cg::Point previous;
    } cases[] = {
        {"squeezed, turned, following, thin", 41, 0.5, 0.5, 30, true, 0.5, {12.3, 4.6}, {0, 0}},
        {"hard, even", 20, 1, 1, 0, false, 1, {10.7, -3.2}, {10.7, -3.2}},
        {"soft, odd, flat", 15, 0, 0.3, 100, false, 1, {-5.5, 2.25}, {-5.5, 2.25}},
    };
    for (const auto& c : cases) {
        Brush b = sized(c.size);
        b.setHardness({c.hardness, 0, PencilEffectDirection::down, 0});
        b.setRoundness({c.roundness, 0, PencilEffectDirection::down, 0});
        b.setTipAngle({c.angle, c.follow, 0});
        b.setInkFlow({c.flow, 0, PencilEffectDirection::down, 0});
        const ci::Image dab = b.tapImage(c.at, c.previous);
        // The reference is the tip rendered at full flow. The flow is multiplied in later, where
        // the pixels are compared, while the dab under test already includes its own.
        ci::Image rendered = RoundBrushTip().image(b.dabColor(), c.size, c.hardness);
        if (c.roundness < 1) {
            // The squeeze has to come before any rotation, so that it flattens the tip along its
            // own vertical axis and not along the canvas's.
            rendered = rendered.transformed(cg::AffineTransform::scale(1, c.roundness));
        }
        rendered = rendered.transformed(cg::AffineTransform::rotation(c.angle * std::numbers::pi / 180));
        if (static_cast<int>(c.size) % 2 != 0) {
            // The shift for odd sizes (41 and 15 here) comes before the turn that follows the
            // stroke, so that turn rotates the shift as well. Swapping the two would move the
            // reference dab.
            rendered = rendered.transformed(cg::AffineTransform::translation(0.5, 0.5));
        }
        if (c.follow) {
            const double direction = std::atan2(c.at.y - c.previous.y, c.at.x - c.previous.x);
            // The quarter turn is added to the stroke's direction, so a stroke straight to the
            // right turns the dab by 90 degrees. In the first case the direction is about 20.5
            // degrees and the turn about 110.5.
            rendered = rendered.transformed(cg::AffineTransform::rotation(direction + std::numbers::pi / 2));
        }
        rendered = rendered.transformed(cg::AffineTransform::translation(c.at.x, c.at.y));
        // One placement bounds the dab at least as tightly as the rendered tip's transforms in turn.
        EXPECT_TRUE(rendered.extent().insetBy(-1e-9, -1e-9).contains(dab.extent())) << c.what;
        // Rounded out to whole pixels and widened by one more, so that both images lie inside the
        // same rectangle and their alpha arrays match index for index.
        const cg::Rect area = rendered.extent().integral().insetBy(-1, -1);
        const auto placed = dabAlpha(dab, area);
        const auto before = dabAlpha(rendered, area);
        double inkPlaced = 0;
        double inkBefore = 0;
        double worst = 0;
        // Where the ink lies: its centroid, the rows rendered from the top.
        cg::Point centrePlaced{};
        cg::Point centreBefore{};
        const auto w = static_cast<std::size_t>(area.width());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // The index gives column i % w and row i / w; the half addresses the pixel's centre.
            // As the first row is the top one, y counts down from the upper edge.
            const double x = area.minX() + static_cast<double>(i % w) + 0.5;
            const double y = area.maxY() - static_cast<double>(i / w) - 0.5;
            centrePlaced.x += x * placed[i];
            centrePlaced.y += y * placed[i];
            centreBefore.x += x * before[i] * c.flow;
            centreBefore.y += y * before[i] * c.flow;
            inkPlaced += placed[i];
            inkBefore += before[i] * c.flow;
            worst = std::max(worst, static_cast<double>(std::abs(placed[i] - before[i] * static_cast<float>(c.flow))));
        }
        // The bound is relative: total ink may differ by 1.1 percent of the reference, whatever
        // the dab's size.
        EXPECT_NEAR(inkPlaced, inkBefore, inkBefore * 0.011) << c.what;
        // Dividing the weighted sums by the ink gives each centroid, which must agree to a
        // fiftieth of a pixel. A wrong shift or order of turns would show here even if the total
        // ink were right.
        EXPECT_NEAR(centrePlaced.x / inkPlaced, centreBefore.x / inkBefore, 0.02) << c.what;
        EXPECT_NEAR(centrePlaced.y / inkPlaced, centreBefore.y / inkBefore, 0.02) << c.what;
        // Single pixels may differ more for a hard tip, whose whole fall from full to none lies in
        // the edge pixels, so a slight difference in coverage there weighs heavily.
        EXPECT_LE(worst, c.hardness < 1 ? 0.17 : 0.45) << c.what;
    }
}

// A round dab that is only moved takes its tip's numbers and extent by a shorter way than a
// turned or squeezed one; they are the general placement's to the bit, wherever it lands, with
// either sign of zero and at positions whose sums round, and far out where the short way
// declines.
TEST(BrushDynamics, AMovedRoundDabHasTheGeneralPlacementsNumbers) {
    // At 2^60 neighbouring doubles are 256 apart, so adding a half-pixel shift or a small radius
    // no longer changes the position.
    const double big = 0x1p60;
    const std::vector<cg::Point> positions = {{0, 0},
                                              {-0.0, -0.0},
                                              {-0.0, 7},
                                              {10.5, 3.25},
                                              {-7.3, 1234.567},
                                              {0.1, 0.2},
                                              {4095.9999, -2048.0001},
                                              {1e6 + 0.3, -1e6 - 0.7},
                                              {3e15 + 0.5, 1},
                                              {big, 0},
                                              {1e300, -1e300}};
    const struct {
        // The sizes cover even and odd diameters, a single hard pixel, a large and nearly hard tip
        // and a fully soft aligned one.
        double size, hardness;
        bool aligned;
    } brushes[] = {{10, 0.5, false}, {11, 0.5, false}, {1, 1, false}, {2500, 0.999, false}, {37, 0, true}};
    for (const auto& c : brushes) {
        Brush b = sized(c.size);
        b.setHardness({c.hardness, 0, PencilEffectDirection::down, 0});
        b.setAlignToPixels(c.aligned);
        for (const cg::Point at : positions) {
            SCOPED_TRACE(testing::Message() << c.size << " px at " << at.x << ", " << at.y);
            const auto dab = b.placedRoundTap(at, at);
            ASSERT_TRUE(dab.has_value());
            // The general placement: the odd tip's half-pixel shift, then the move to the dab's
            // (aligned) centre.
            cg::AffineTransform shape = cg::AffineTransform::identity();
            if (static_cast<std::int64_t>(b.dabDiameter()) % 2 != 0) {
                shape = shape.concatenating(cg::AffineTransform::translation(0.5, 0.5));
            }
            // Floor, not truncation, so an aligned dab at -7.3 is centred on -8.
            const cg::Point centre = c.aligned ? cg::Point{std::floor(at.x), std::floor(at.y)} : at;
            // The steps through the identity look redundant but belong to the expected result.
            // Adding zeros can turn -0.0 into 0.0 and the order of sums decides their rounding, so
            // a shortened expression might no longer give the same bits.
            const cg::AffineTransform placed = shape.concatenating(
                cg::AffineTransform::identity().concatenating(cg::AffineTransform::translation(centre.x, centre.y)));
            // The fall-off reaches f to either side of the radius. For 10 px at hardness 0.5 the
            // radius is 5 and f is 2.5, so the tip fades from 2.5 to 7.5; at hardness 1, f is 0
            // and both ends meet.
            const double radius = b.dabDiameter() / 2, f = radius * (1 - b.effectiveHardness());
            const detail::PlacedRoundTip tip = detail::placedRoundTip(radius - f, radius + f, placed);
            const cg::Rect extent = detail::placedRoundTipExtent(radius + f, placed);
            // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
            EXPECT_EQ(std::memcmp(&dab->tip, &tip, sizeof tip), 0)
                << "inverse " << dab->tip.a << " " << dab->tip.b << " " << dab->tip.c << " " << dab->tip.d << " "
                << dab->tip.tx << " " << dab->tip.ty << " against " << tip.a << " " << tip.b << " " << tip.c << " "
                << tip.d << " " << tip.tx << " " << tip.ty;
            EXPECT_EQ(std::memcmp(&dab->extent, &extent, sizeof extent), 0)
                << cg::toString(dab->extent) << " against " << cg::toString(extent);
        }
    }
}

// The round dab's numbers bit for bit, or both none.
::testing::AssertionResult sameRoundDab(const std::optional<PlacedRoundDab>& a,
                                        const std::optional<PlacedRoundDab>& b) {
    if (a.has_value() != b.has_value()) {
        return ::testing::AssertionFailure() << (a ? "a dab against none" : "none against a dab");
    }
    // Since both sides agree on having a value, an empty a means that b is empty too, and two
    // missing dabs count as the same.
    if (!a) {
        return ::testing::AssertionSuccess();
    }
    // Compared member by member, so bytes that might lie between the members play no part in the
    // result.
    if (std::memcmp(&a->color, &b->color, sizeof a->color) != 0 || std::memcmp(&a->tip, &b->tip, sizeof a->tip) != 0 ||
        std::memcmp(&a->extent, &b->extent, sizeof a->extent) != 0 ||
        std::memcmp(&a->inkFlow, &b->inkFlow, sizeof a->inkFlow) != 0) {
        return ::testing::AssertionFailure()
               << "extent " << cg::toString(a->extent) << " against " << cg::toString(b->extent) << ", outer "
               << a->tip.outer << " against " << b->tip.outer << ", red " << a->color.red << " against " << b->color.red
               << ", flow " << a->inkFlow << " against " << b->inkFlow;
    }
    return ::testing::AssertionSuccess();
}

// A brush places its round dabs from what it worked out for the dab before while nothing they
// are made of changed. After each change a brush that placed dabs before places what a brush
// changed the same way before its first dab places; and each change does change the dab, so a
// change the brush missed would show.
TEST(BrushDynamics, ARoundDabFollowsEveryChangeOfWhatItIsMadeOf) {
    Brush base;
    // Factors between 0 and 1 on size, hardness and flow make the dab depend on pressure and
    // jitter, so changes to those two have something to alter.
    base.setSize({20, 0.5, PencilEffectDirection::up, 0.5});
    base.setHardness({0.6, 0.5, PencilEffectDirection::down, 0.5});
    base.setInkFlow({0.8, 0.5, PencilEffectDirection::up, 0});
    base.setColor(qic::PixelRGBA32(0.8f, 0.2f, 0.1f, 1));
    base.setPressure(0.45);
    Brush::Jitter jitter;
    jitter.size = 0.25;
    base.setJitter(jitter);
    // This brush has already placed a dab when it is assigned in the last case. The assigned brush
    // must then place by the new 7 px size and not by numbers left from its own earlier dabs.
    Brush other = base;
    other.setSizeValue(7);
    (void)other.placedRoundTap({3, 4}, {3, 4});
    const struct {
        const char* what;
        std::function<void(Brush&)> change;
    } changes[] = {
        {"pressure", [](Brush& b) { b.setPressure(0.9); }},
        {"jitter",
         [](Brush& b) {
             Brush::Jitter j = b.jitter();
             j.size = 0.75;
             j.hardness = 0.5;
             b.setJitter(j);
         }},
        {"drawn jitter",
         [](Brush& b) {
             // Each change runs twice, once on the used brush and once on the fresh one. Seeding
             // inside the change gives both the same draws; without it they would differ by
             // chance.
             seedBrushRandom(11);
             b.randomizeJitter();
         }},
        {"jitter reset", [](Brush& b) { b.resetJitter(); }},
        {"size",
         [](Brush& b) {
             b.setSize({26, 0.5, PencilEffectDirection::down, 0.5});
         }},
        {"size value", [](Brush& b) { b.setSizeValue(31); }},
        {"hardness",
         [](Brush& b) {
             b.setHardness({0.2, 0.5, PencilEffectDirection::down, 0.5});
         }},
        {"ink flow",
         [](Brush& b) {
             b.setInkFlow({0.3, 0.5, PencilEffectDirection::up, 0});
         }},
        {"roundness",
         [](Brush& b) {
             b.setRoundness({0.5, 0, PencilEffectDirection::down, 0});
         }},
        {"tip angle",
         [](Brush& b) {
             b.setTipAngle({30, false, 0});
         }},
        {"colour", [](Brush& b) { b.setColor(qic::PixelRGBA32(0.1f, 0.7f, 0.3f, 1)); }},
        {"hue dynamics",
         [](Brush& b) {
             b.setHueDynamics({0.5, PencilEffectDirection::up, 0});
         }},
        {"saturation dynamics",
         [](Brush& b) {
             b.setSaturationDynamics({0.5, PencilEffectDirection::up, 0});
         }},
        {"brightness dynamics",
         [](Brush& b) {
             b.setBrightnessDynamics({0.5, PencilEffectDirection::up, 0});
         }},
        {"aligned to pixels", [](Brush& b) { b.setAlignToPixels(true); }},
        {"another tip", [](Brush& b) { b.setBrushTip(AnyBrushTip(SquareBrushTip())); }},
        {"pencil settings", [](Brush& b) { b.applyPencilSettings(); }},
        {"another brush assigned", [&other](Brush& b) { b = other; }},
    };
    // The position has fractions in both coordinates so that aligning to pixels visibly moves the
    // dab, from (100.25, 50.5) to (100, 50).
    const cg::Point at{100.25, 50.5}, previous{98.25, 50.5};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        Brush placed = base;
        const auto before = placed.placedRoundTap(at, previous);
        ASSERT_TRUE(before.has_value());
        // The second placement with nothing changed must repeat the first to the bit, whether it
        // was worked out again or taken from before.
        ASSERT_TRUE(sameRoundDab(placed.placedRoundTap(at, previous), before));
        c.change(placed);
        // Copied from the base, which itself never places a dab, so this brush has nothing worked
        // out that could be out of date.
        Brush fresh = base;
        c.change(fresh);
        // Not asserted to have a value, because a change such as another tip may leave no round
        // dab at all. Both brushes must then agree on that.
        const auto after = fresh.placedRoundTap(at, previous);
        EXPECT_TRUE(sameRoundDab(placed.placedRoundTap(at, previous), after));
        EXPECT_FALSE(sameRoundDab(after, before)) << "the change changes nothing the dab is made of";
    }
}

TEST(BrushDynamics, SeededJitterRepeats) {
    Brush brush;
    brush.setSize({30, 0, PencilEffectDirection::up, 1});
    brush.setScatter({2, 0, PencilEffectDirection::up, true});
    // Seeds afresh on every call but keeps using the same brush, so a repeat also shows that a
    // draw does not depend on the jitter the brush held before.
    auto draws = [&] {
        seedBrushRandom(42);
        std::array<double, 6> values{};
        // Each draw fills two neighbouring places, the size jitter at even indices and the
        // orthogonal scatter at odd ones. The range checks below rely on that layout.
        for (std::size_t i = 0; i < values.size(); i += 2) {
            brush.randomizeJitter();
            values[i] = brush.jitter().size;
            values[i + 1] = brush.jitter().scatterOrthogonal;
        }
        return values;
    };
    const auto first = draws();
    // Exact equality of the doubles is intended: the same seed has to give the same sequence, not
    // merely a similar one.
    EXPECT_EQ(first, draws());
    for (std::size_t i = 0; i < first.size(); i += 2) {
        EXPECT_GE(first[i], 0);
        EXPECT_LE(first[i], 1);
        // The scatter offset may go to either side of the stroke and so runs from -1 to 1, while
        // the size jitter runs from 0 to 1.
        EXPECT_GE(first[i + 1], -1);
        EXPECT_LE(first[i + 1], 1);
    }
}

} // namespace
} // namespace qik
