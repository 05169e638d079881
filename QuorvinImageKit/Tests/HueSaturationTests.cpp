/*
 * Holds the Hue & Saturation filter to its rules: the bounds arithmetic of colour ranges, the
 * arguments of the HSL kernels, the rendered pixels, undo, and the two stored forms, a keyed
 * dictionary and the binary "hue2" block. Rendering is compared first with colours worked out by
 * hand, then over a probe image with the rule computed in doubles by hueref. Edits on the
 * fixture's filter stay in force through a test until they are set back, so cases that need a
 * clean state make their own filter. Errors are compared as plain integer codes, 0 meaning none.
 */
#include "AdjustmentTestSupport.hpp"
#include "ErrorCodeTestSupport.hpp"
#include "HueSaturationReference.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::HueColor;
using qik::HueSaturationFilter;
using Range = HueSaturationFilter::FuzzyColorRange;
using Adjustment = HueSaturationFilter::HueAdjustment;
using Colorization = HueSaturationFilter::HueColorization;
using Bytes = std::vector<std::uint8_t>;

constexpr int kUnknown = 701;
constexpr int kHueNewerVersion = 107;

struct HueDecoded {
    std::shared_ptr<HueSaturationFilter> filter;
    static HueDecoded decode(const fnd::Decoder& decoder) { return {HueSaturationFilter::decode(decoder)}; }
};

// Returns the error code and the filter. The filter is assigned only after the decode has come
// back, so on an error the pointer stays null: look at the code before using the second member.
std::pair<int, std::shared_ptr<HueSaturationFilter>> hueDecodeForm(Dictionary form) {
    std::shared_ptr<HueSaturationFilter> out;
    const int code = failure([&] { out = fnd::PropertyListDecoder{}.decodeValue<HueDecoded>(Value(form)).filter; });
    return {code, out};
}

class HueSaturationTest : public qiktest::AdjustmentLayerFixture<HueSaturationFilter> {
protected:
    // A "hue2" block: the header fields, then six records of seven fields.
    static Bytes block(std::vector<std::int64_t> header, const std::vector<std::array<std::int64_t, 7>>& records) {
        // The header takes 16 bytes: version (2), colorizing flag (1), a zero byte, then six
        // 16-bit values for the colorization's and the master's hue, saturation and lightness. A
        // record takes 14, so six of them end at byte 100. The header vector needs at least its
        // first two entries, which are read without a check.
        qio::PSDWriter w;
        w.appendInt16(header[0]);
        w.appendUInt8(header[1]);
        w.appendUInt8(0);
        for (std::size_t i = 2; i < header.size(); ++i) {
            w.appendInt16(header[i]);
        }
        for (const auto& r : records) {
            for (const auto v : r) {
                w.appendInt16(v);
            }
        }
        return w.takeData();
    }
    // The order is red, yellow, green and on around the circle, centred 60° apart. Neighbours
    // share a fade: red falls off over 15…45 while yellow rises over the same 15…45, so their
    // linear weights add up to 1 there.
    static std::vector<std::array<std::int64_t, 7>> defaultRecords() {
        return {{315, 345, 15, 45, 0, 0, 0},   {15, 45, 75, 105, 0, 0, 0},    {75, 105, 135, 165, 0, 0, 0},
                {135, 165, 195, 225, 0, 0, 0}, {195, 225, 255, 285, 0, 0, 0}, {255, 285, 315, 345, 0, 0, 0}};
    }
};

// The bounds are outer, inner, inner, outer. Unwrapping adds 360 from the first step down onward,
// so 315, 345, 15, 45 becomes 315, 345, 375, 405; a second step down makes the range invalid, as
// do a missing bound and NaN. Negative bounds that already rise are left as they are.
TEST(FuzzyColorRangeTest, ValidityAndUnwrapping) {
    struct Case {
        std::vector<double> bounds;
        bool valid;
        Range unwrapped;
    };
    const std::vector<Case> cases{
        {{315, 345, 15, 45}, true, {315, 345, 375, 405}},
        {{255, 285, 315, 345}, true, {255, 285, 315, 345}},
        {{-45, -15, 15, 45}, true, {-45, -15, 15, 45}},
        {{350, 10, 5, 20}, false, {}}, // passes 0° twice
        {{10, 5, 3, 2}, false, {}},
        {{0, 10, 20}, false, {}},
        {{0, 10, 20, std::nan("")}, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Range::isValid(c.bounds), c.valid) << c.bounds[0] << " " << c.bounds[1];
        if (c.valid) {
            const Range r = Range::fromBounds(c.bounds);
            EXPECT_EQ(r.bounds()[0], c.bounds[0]); // stored unchanged
            EXPECT_EQ(r.unwrapped(), c.unwrapped);
        } else {
            EXPECT_EQ(failure([&] { (void)Range::fromBounds(c.bounds); }), kUnknown);
        }
    }
    EXPECT_EQ((Range{-45, -15, 375, 45}.normalized()), (Range{315, 345, 15, 45}));
}

// The kernels take hue in sixths of a turn. The colorizing hue is wrapped into one turn, so −30°
// gives 330 / 60 = 5.5, while the shift keeps its sign and gives −0.5.
TEST(HSLKernelArgumentsTest, SectorsFactorsAndLightness) {
    EXPECT_DOUBLE_EQ(qik::hslColorizeArguments(-30, 0.5, 0).hue, 5.5);
    EXPECT_DOUBLE_EQ(qik::hslColorizeArguments(720, 0.5, 0).hue, 0);
    EXPECT_DOUBLE_EQ(qik::shiftHSLArguments(-30, 0, 0).hue, -0.5);
    // The factor for a positive saturation s is 1 / (1 − s), so 0.5 gives 2; at s = 1 that would
    // divide by zero, and a large finite factor takes its place. Negative values scale down as 1 +
    // s.
    EXPECT_DOUBLE_EQ(qik::shiftHSLArguments(0, 1, 0).saturation, 65535);
    EXPECT_DOUBLE_EQ(qik::shiftHSLArguments(0, 0.5, 0).saturation, 2);
    EXPECT_DOUBLE_EQ(qik::shiftHSLArguments(0, -0.25, 0).saturation, 0.75);
    // Lightness is a linear map, offset + scale · c. Lighter by 0.25 is c + (1 − c) · 0.25 = 0.25
    // + 0.75c, which keeps white at 1; darker is 0.75c, which keeps black at 0.
    const auto lighter = qik::shiftHSLArguments(0, 0, 0.25), darker = qik::shiftHSLArguments(0, 0, -0.25);
    EXPECT_DOUBLE_EQ(lighter.offset, 0.25);
    EXPECT_DOUBLE_EQ(lighter.scale, 0.75);
    EXPECT_DOUBLE_EQ(darker.offset, 0);
    EXPECT_DOUBLE_EQ(darker.scale, 0.75);
}

TEST_F(HueSaturationTest, RenderingOfRangesMasterAndColorize) {
    const ci::Image input = solid({0.2, 0.4, 0.6, 1}, {0, 0, 4, 4});
    EXPECT_TRUE(filter->filteredImage(input) == input);

    // Master: a third of a turn takes red to green; full desaturation gives the lightness.
    filter->setHueAdjustment({std::nullopt, 120, 0, 0});
    expectPixelNear(through(*filter, {1, 0, 0, 1}), {0, 1, 0, 1}, 1e-4f);
    filter->setHueAdjustment({std::nullopt, 0, -1, 0});
    expectPixelNear(through(*filter, {1, 0, 0, 1}), {0.5f, 0.5f, 0.5f, 1}, 1e-4f);
    filter->setHueAdjustment({});

    // Hue 30° lies halfway in the fades of both red and yellow: half of red's darkening and
    // half of yellow's lightening cancel.
    filter->setColorAdjustment(HueColor::red, {std::nullopt, 0, 0, -1});
    filter->setColorAdjustment(HueColor::yellow, {std::nullopt, 0, 0, 1});
    // Halfway the weight is 0.5 for a linear ramp and for a smoothstepped one alike, so this
    // checks the cancelling and not the shape of the fade. That the fade is linear shows in the
    // probe test further down.
    expectPixelNear(through(*filter, {1, 0.5, 0, 1}), {1, 0.5f, 0, 1}, 1e-4f);
    // Grey has no hue: the ranges leave it alone; blue lies outside both.
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}), {0.5f, 0.5f, 0.5f, 1}, 1e-4f);
    expectPixelNear(through(*filter, {0, 0, 1, 1}), {0, 0, 1, 1}, 1e-4f);

    // Colorize replaces hue and saturation and keeps the lightness.
    filter->setColorizing(true);
    filter->setColorization({240, 1, 0});
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}), {0, 0, 1, 1}, 1e-4f);
    filter->setColorization({240, 1, 0.5});
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}), {0.5f, 0.5f, 1, 1}, 1e-4f);
}

// Edits held in colour ranges: a pixel is turned once, by each range's edit weighted by how
// far inside the range its hue lies. Each case was off before: a fuzzy edge mixed the input
// with its fully turned colour, overlapping ranges kept only the later edit, and a partly
// transparent pixel got a weaker edit.
TEST_F(HueSaturationTest, RangeEditsAreWeightedShifts) {
    // Inputs are straight colours, expected pixels premultiplied: half transparent red goes in as
    // 1, 0, 0, 0.5 and green comes out as 0, 0.5, 0, 0.5. An adjustment without a range takes the
    // default range of its colour.
    struct Case {
        const char* name;
        std::vector<std::pair<HueColor, Adjustment>> colors;
        ci::Color input;
        Px expected;
    };
    // Worked through: at 10° both ranges weigh 1, so 10 + 30 + 30 = 70°, which is 5/6, 1, 0. Two
    // saturations of −0.75 add up to a factor of 1 − 0.75 − 0.75 = −0.5, kept at 0, so the result
    // is grey at lightness 0.5. Darkening 1, 0.5, 0.5 by half goes toward its smallest channel: 1
    // − 0.5 · 0.5 = 0.75.
    const std::vector<Case> cases{
        // Cyan (180°) halfway down the fade 160…200 of a custom range: a 60° turn to blue.
        {"custom range, fuzzy edge",
         {{HueColor::green, {Range{100, 120, 160, 200}, 120, 0, 0}}},
         {0, 1, 1, 1},
         {0, 0, 1, 1}},
        {"custom range, inside",
         {{HueColor::green, {Range{100, 120, 160, 200}, 120, 0, 0}}},
         {0, 1, 0.5, 1}, // 150°
         {0.5f, 0, 1, 1}},
        // A range wrapping past 0°: 345° halfway in the fade 340…350 turns by 60° to 45°.
        {"wrapping range, below 0°",
         {{HueColor::red, {Range{340, 350, 10, 20}, 120, 0, 0}}},
         {1, 0, 0.25, 1},
         {1, 0.75, 0, 1}},
        {"wrapping range, above 0°",
         {{HueColor::red, {Range{340, 350, 10, 20}, 120, 0, 0}}},
         {1, 0.25, 0, 1}, // 15°: halfway out again, 60° to 75°
         {0.75f, 1, 0, 1}},
        // 10° lies fully inside red and inside this yellow range: both turns add up to 70°.
        {"overlapping ranges add",
         {{HueColor::red, {std::nullopt, 30, 0, 0}}, {HueColor::yellow, {Range{0, 10, 40, 60}, 30, 0, 0}}},
         {1, 1.0f / 6, 0, 1},
         {5.0f / 6, 1, 0, 1}},
        {"overlapping desaturations stop at grey",
         {{HueColor::red, {std::nullopt, 0, -0.75, 0}}, {HueColor::yellow, {Range{0, 10, 40, 60}, 0, -0.75, 0}}},
         {1, 1.0f / 6, 0, 1},
         {0.5f, 0.5f, 0.5f, 1}},
        // A range's lightness moves the channels toward the colour's own largest or smallest one,
        // not toward white or black.
        {"a range lighter", {{HueColor::red, {std::nullopt, 0, 0, 1}}}, {0.5, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {"a range darker", {{HueColor::red, {std::nullopt, 0, 0, -0.5}}}, {1, 0.5, 0.5, 1}, {0.75f, 0.5f, 0.5f, 1}},
        // Half transparent red, fully inside: the same turn as an opaque one.
        {"alpha does not weaken the edit",
         {{HueColor::red, {std::nullopt, 120, 0, 0}}},
         {1, 0, 0, 0.5},
         {0, 0.5f, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        auto f = HueSaturationFilter::make();
        for (const auto& [color, adjustment] : c.colors) {
            f->setColorAdjustment(color, adjustment);
        }
        SCOPED_TRACE(c.name);
        expectPixelNear(through(*f, c.input), c.expected, 1e-4f);
        // The same edits as a file's "hue2" block hands them in.
        auto read = HueSaturationFilter::make();
        read->readHueSaturationData(f->hueSaturationData());
        expectPixelNear(through(*read, c.input), c.expected, 1e-4f);
    }
}

// Colours around the hue circle at several saturations and lightnesses, opaque, then partly
// transparent, clear and extended ones.
ci::Image hueProbeImage() {
    constexpr std::int64_t side = 64;
    std::vector<Px> pixels;
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            const float t = static_cast<float>(y * side + x);
            pixels.push_back(
                {std::fmod(t * 0.618034f, 1.0f), std::fmod(t * 0.414214f, 1.0f), std::fmod(t * 0.732051f, 1.0f), 1});
        }
    }
    for (std::int64_t x = 0; x < side; ++x) {
        const float a = static_cast<float>(x) / (side - 1), t = static_cast<float>(x);
        pixels.push_back({std::fmod(t * 0.37f, 1.0f) * a, std::fmod(t * 0.59f, 1.0f) * a, 0.3f * a, a});
    }
    // These two replace the end of the last row. The first lies outside 0…1, to show where
    // clamping happens; the second is a grey, which has no hue and so must get no range's edit.
    pixels[pixels.size() - 1] = {-0.2f, 1.3f, 0.4f, 1};
    pixels[pixels.size() - 2] = {0.7f, 0.7f, 0.7f, 1};
    return citest::floatImage(side, side + 1, pixels);
}

// The one-pass rendering is, pixel by pixel, the rule worked out in doubles: the hue turned
// once, the ranges' lightness toward the colour's own channels, the master's toward white or
// black, then the saturation factors; each pixel of the probe with the weights its hue gives.
TEST_F(HueSaturationTest, OnePassIsTheRuleOfTheWeightedEditsAndTheMaster) {
    struct Case {
        const char* name;
        Adjustment master;
        std::vector<std::pair<HueColor, Adjustment>> colors;
    };
    const std::vector<Case> cases{
        {"master", {std::nullopt, 40, 0.2, -0.1}, {}},
        {"master lighter at full saturation", {std::nullopt, -20, 1, 0.4}, {}},
        {"one range", {}, {{HueColor::red, {std::nullopt, 30, -0.3, 0.1}}}},
        {"overlapping ranges and master",
         {std::nullopt, -75, -0.4, 0.3},
         {{HueColor::red, {std::nullopt, 0, 0, -1}},
          {HueColor::yellow, {std::nullopt, 0, 0.5, 1}},
          {HueColor::blue, {Range{180, 200, 290, 350}, 170, 1, -0.5}}}},
        {"every range",
         {},
         {{HueColor::red, {std::nullopt, 10, 0.1, 0}},
          {HueColor::yellow, {std::nullopt, -20, 0, 0.1}},
          {HueColor::green, {std::nullopt, 30, -1, 0}},
          {HueColor::cyan, {std::nullopt, 0, 0.9, 0}},
          {HueColor::blue, {std::nullopt, 180, 0, -0.2}},
          {HueColor::magenta, {Range{250, 300, 20, 40}, -180, 0.3, 0.3}}}},
    };
    const ci::Image input = hueProbeImage();
    static const ci::Context context;
    const auto probe = citest::renderFloat(context, input, input.extent());
    for (const Case& c : cases) {
        auto f = HueSaturationFilter::make();
        f->setHueAdjustment(c.master);
        for (const auto& [color, adjustment] : c.colors) {
            f->setColorAdjustment(color, adjustment);
        }
        const auto fast = citest::renderFloat(context, f->filteredImage(input), input.extent());
        float worst = 0;
        for (std::size_t p = 0; p + 3 < probe.data.size(); p += 4) {
            const float a = probe.data[p + 3];
            // The straight colour, clamped as the kernels take it.
            hueref::Rgb straight{0, 0, 0};
            for (std::size_t k = 0; k < 3 && a > 0; ++k) {
                straight[k] = std::clamp(probe.data[p + k] / a, 0.0f, 1.0f);
            }
            const hueref::Hsl hsl = hueref::hslOf(straight);
            std::vector<hueref::WeighedEdit> edits;
            for (const auto& [color, adjustment] : c.colors) {
                // The range is taken from the filter and not from the case: where the case gives
                // none, the setter has filled in the colour's default, and the optional is read
                // without a check. Clear pixels and greys have no hue, so their weight is 0.
                const double m =
                    a > 0 && hsl.chroma > 0 ? hueref::rampWeight(hsl.h, *f->colorAdjustment(color).range) : 0;
                // Pushed in the order of the case, red toward magenta. edited() keeps the factor
                // at 0 or more after each entry, so with strong desaturation the order can change
                // the result.
                edits.push_back({m, adjustment.hueRotationAngle, adjustment.saturation, adjustment.lightness});
            }
            // A pixel that no edit reaches must come out untouched, not even clamped. The extended
            // pixel −0.2, 1.3, 0.4 clamps to 0, 1, 0.4 with hue 144°; in the case with only red
            // its weight is 0 and the master is neutral, so −0.2 and 1.3 are expected back.
            const bool weighs = std::any_of(edits.begin(), edits.end(), [](const auto& e) { return e.weight > 0; });
            std::array<double, 4> expected{probe.data[p], probe.data[p + 1], probe.data[p + 2], a};
            if (weighs || !c.master.isNeutral()) {
                const hueref::Rgb out = hueref::edited(
                    straight, {c.master.hueRotationAngle, c.master.saturation, c.master.lightness}, edits);
                expected = {out[0] * a, out[1] * a, out[2] * a, a};
            }
            for (std::size_t k = 0; k < 4; ++k) {
                worst = std::max(worst, static_cast<float>(std::abs(fast.data[p + k] - expected[k])));
            }
        }
        EXPECT_LE(worst, 2e-4f) << c.name;
    }
}

TEST_F(HueSaturationTest, SettersKeepTheRangeRulesAndUndo) {
    auto* um = page->undoManager();
    filter->setHueAdjustment({Range{1, 2, 3, 4}, 10, 0, 0});
    EXPECT_FALSE(filter->hueAdjustment().range);
    EXPECT_EQ(filter->hueAdjustment().hueRotationAngle, 10);
    filter->setColorAdjustment(HueColor::red, {std::nullopt, 5, 0.5, 0});
    EXPECT_EQ(filter->colorAdjustment(HueColor::red).range, (Range{315, 345, 15, 45}));
    // Equal values, and values holding NaN, change nothing.
    filter->setColorAdjustment(HueColor::red, filter->colorAdjustment(HueColor::red));
    filter->setHueAdjustment({std::nullopt, std::nan(""), 0, 0});
    filter->setColorization({std::nan(""), 0.5, 0});
    // The undo manager closes its group at the end of a run loop cycle, so both accepted edits
    // form one group, and the ignored ones above add none.
    um->runLoopCycle();
    EXPECT_EQ(um->undoCount(), 1u);
    EXPECT_EQ(filter->hueAdjustment().hueRotationAngle, 10);
    um->undo();
    EXPECT_TRUE(filter->hueAdjustment().isNeutral());
    EXPECT_EQ(filter->colorAdjustment(HueColor::red), Adjustment::defaultFor(HueColor::red));

    // The single group has been undone, so canUndo() starts from false here. A change made while
    // previewing takes effect at once but registers nothing to undo.
    filter->setPreviewing(true);
    filter->setColorizing(true);
    EXPECT_TRUE(filter->isColorizing());
    filter->setPreviewing(false);
    um->runLoopCycle();
    EXPECT_FALSE(um->canUndo());

    filter->setColorization({100, 0.5, 0.1});
    filter->reset();
    EXPECT_FALSE(filter->isColorizing());
    EXPECT_EQ(filter->colorization(), Colorization{});
    const auto copy = std::dynamic_pointer_cast<HueSaturationFilter>(filter->copy());
    EXPECT_EQ(copy->colorization(), filter->colorization());
}

TEST_F(HueSaturationTest, KeyedForm) {
    // A fresh filter writes only its type and version; settings still at their defaults are left
    // out. With colorizing on, the colorization appears with 57 and 0.25, and its lightness of 0
    // is omitted.
    EXPECT_EQ(fnd::PropertyListEncoder{}.encodeValue(*filter),
              Value(Dictionary{{"Type", "Hue & Saturation"}, {"Version", 1}}));
    filter->setColorizing(true);
    EXPECT_EQ(*fnd::PropertyListEncoder{}.encodeValue(*filter).getIf<Dictionary>()->find("Colorization"),
              Value(Dictionary{{"Hue", 57.0}, {"Saturation", 0.25}}));
    filter->setColorizing(false);
    // The keyed form keeps the bounds as they were set, negative ones included; the hue2 block
    // below writes the same range as 315, 345, 15, 45.
    filter->setColorAdjustment(HueColor::green, {Range{-45, -15, 15, 45}, 20, -0.5, 0.25});
    filter->setHueAdjustment({std::nullopt, -30, 0, 0});
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*filter);
    const auto read = fnd::PropertyListDecoder{}.decodeValue<HueDecoded>(form).filter;
    EXPECT_EQ(read->colorAdjustment(HueColor::green), filter->colorAdjustment(HueColor::green));
    EXPECT_EQ(read->colorAdjustment(HueColor::green).range, (Range{-45, -15, 15, 45}));
    EXPECT_EQ(read->hueAdjustment(), filter->hueAdjustment());

    const auto red = hueDecodeForm({{"Type", "Hue & Saturation"}, {"Red", Dictionary{{"Hue", 20.0}}}});
    ASSERT_EQ(red.first, 0);
    EXPECT_EQ(red.second->colorAdjustment(HueColor::red), (Adjustment{Range{315, 345, 15, 45}, 20, 0, 0}));
    EXPECT_EQ(hueDecodeForm({{"Type", "Hue & Saturation"}, {"Version", 2}}).first, kHueNewerVersion);
    EXPECT_EQ(hueDecodeForm({{"Type", "Hue & Saturation"}}).first, 0);
    // Bounds stepping down twice, 350 to 10 and 10 to 5, are refused with the code fromBounds()
    // gives. Saturations out of range are errors too, in contrast to the hue2 reader, which clamps
    // them.
    EXPECT_EQ(
        hueDecodeForm({{"Type", "Hue & Saturation"}, {"Blue", Dictionary{{"Range", Array{350.0, 10.0, 5.0, 20.0}}}}})
            .first,
        kUnknown);
    EXPECT_NE(hueDecodeForm({{"Type", "Hue & Saturation"}, {"All Colors", Dictionary{{"Saturation", 1.5}}}}).first, 0);
    EXPECT_NE(hueDecodeForm({{"Type", "Hue & Saturation"}, {"Colorization", Dictionary{{"Saturation", -0.1}}}}).first,
              0);
    // Colorizing without its colorization is a missing key.
    EXPECT_NE(hueDecodeForm({{"Type", "Hue & Saturation"}, {"Is Colorizing", true}}).first, 0);
}

TEST_F(HueSaturationTest, Hue2BlockWriting) {
    const Bytes fresh = filter->hueSaturationData();
    ASSERT_EQ(fresh.size(), 100u);
    EXPECT_EQ(fresh, block({2, 0, 57, 25, 0, 0, 0, 0}, defaultRecords()));

    // In doubles 0.29 · 100 and 0.57 · 100 fall just short of 29 and 57, so plain truncation would
    // lose a percent from values read out of a file. Yet −0.555 must become −55, so a real
    // fraction is still cut and not rounded to −56.
    filter->setHueAdjustment({std::nullopt, 400, -0.555, 0.29});
    filter->setColorAdjustment(HueColor::red, {Range{-45, -15, 15, 45}, 0, 0.57, -0.58});
    const Bytes edited = filter->hueSaturationData();
    qio::PSDScanner s(edited);
    // Version, flag, zero byte and the three colorization values make 10 bytes; the master's hue
    // comes next.
    s.skip(10);
    // The hue wrapped as the reader wraps it, fractions whole percent as read from files.
    EXPECT_EQ(s.scanInt16(), 40);
    EXPECT_EQ(s.scanInt16(), -55);
    EXPECT_EQ(s.scanInt16(), 29);
    for (const std::int64_t expected : {315, 345, 15, 45, 0, 57, -58}) {
        EXPECT_EQ(s.scanInt16(), expected);
    }
    filter->setColorization({std::numeric_limits<double>::infinity(), 0.5, 0});
    EXPECT_EQ(failure([&] { (void)filter->taggedPSDData(); }), psd(qio::PSDErrorCode::writeParameterError));
}

TEST_F(HueSaturationTest, Hue2BlockReading) {
    auto records = defaultRecords();
    records[1] = {15, 45, 75, 105, 30, 50, -20};
    // Out-of-range numbers in a file are brought into range and not refused. The colorization's
    // hue wraps to 0…360 (−30 to 330), the master's to a signed angle (270 to −90); −20 percent
    // becomes 0 for the colorization, and ±150 becomes ±1.
    filter->readHueSaturationData(block({2, 0, -30, -20, 150, 270, 150, -150}, records));
    EXPECT_FALSE(filter->isColorizing());
    EXPECT_EQ(filter->colorization(), (Colorization{330, 0, 1}));
    EXPECT_EQ(filter->hueAdjustment(), (Adjustment{std::nullopt, -90, 1, -1}));
    EXPECT_EQ(filter->colorAdjustment(HueColor::yellow), (Adjustment{Range{15, 45, 75, 105}, 30, 0.5, -0.2}));

    // Colorizing: the records are read too; a cut or invalid set of records is no error.
    auto reread = HueSaturationFilter::make();
    records[2] = {-45, -15, 15, 45, 10, 0, 0};
    reread->readHueSaturationData(block({2, 1, 100, 50, 0, 0, 0, 0}, records));
    EXPECT_TRUE(reread->isColorizing());
    EXPECT_EQ(reread->colorAdjustment(HueColor::green), (Adjustment{Range{315, 345, 15, 45}, 10, 0, 0}));
    auto cut = HueSaturationFilter::make();
    Bytes shortBlock = block({2, 1, 100, 50, 0, 0, 0, 0}, records);
    shortBlock.resize(40);
    EXPECT_EQ(failure([&] { cut->readHueSaturationData(shortBlock); }), 0);
    EXPECT_EQ(cut->colorization().hue, 100);
    EXPECT_EQ(cut->colorAdjustment(HueColor::red), Adjustment::defaultFor(HueColor::red));

    // Not colorizing: a bad record throws and keeps the records before it.
    auto bad = HueSaturationFilter::make();
    records = defaultRecords();
    // Red is read and kept before yellow's falling bounds throw, so a caller that catches the
    // error has a partly changed filter.
    records[0] = {315, 345, 15, 45, 5, 0, 0};
    records[1] = {10, 5, 3, 2, 0, 0, 0};
    EXPECT_EQ(failure([&] { bad->readHueSaturationData(block({2, 0, 57, 25, 0, 0, 0, 0}, records)); }), kUnknown);
    EXPECT_EQ(bad->colorAdjustment(HueColor::red).hueRotationAngle, 5);
    Bytes cutPlain = block({2, 0, 57, 25, 0, 0, 0, 0}, records);
    // 16 bytes of header and 4 of the first record: without colorizing, running out of data is an
    // error, and it comes before the bad second record is reached.
    cutPlain.resize(20);
    EXPECT_EQ(failure([&] { HueSaturationFilter::make()->readHueSaturationData(cutPlain); }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));

    // The version is checked before the flag is stored: the 1 that follows it must not switch
    // colorizing on.
    auto untouched = HueSaturationFilter::make();
    EXPECT_EQ(failure([&] {
                  untouched->readHueSaturationData(block({3, 1, 0, 0, 0, 0, 0, 0}, {}));
              }),
              psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    EXPECT_FALSE(untouched->isColorizing());
    EXPECT_EQ(failure([&] { untouched->readTaggedPSDData({}); }), 0);

    // Whole percents survive a round trip through the block.
    for (std::int64_t p = -100; p <= 100; ++p) {
        // Each value goes in as the master's saturation, the header's seventh entry, and is
        // written at byte 12, after the master's hue. Dividing by 100 and multiplying back must
        // give the same integer, for negative values too.
        auto f = HueSaturationFilter::make();
        f->readHueSaturationData(block({2, 0, 57, 25, 0, 0, p, 0}, defaultRecords()));
        const Bytes written = f->hueSaturationData();
        qio::PSDScanner again(written);
        again.skip(12);
        ASSERT_EQ(again.scanInt16(), p);
    }
}

} // namespace
