/*
 * Checks the selective colour, colour balance and vibrance filters from their setters to rendered
 * pixels and saved settings. Small helpers render a flat colour through a filter, turn a property
 * list into an error code and a filter, and hold a filter in an adjustment layer on a page so that
 * undo steps can be counted. The tests compare colours with values worked out by hand or
 * recomputed from the rule, then take settings through keyed forms, presets and the bytes of PSD
 * blocks. The last test adds a hue and saturation filter and sends all four through a keyed form
 * and a whole PSD file.
 */
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::ColorBalanceFilter;
using qik::SelectiveColorFilter;
using qik::SelectiveColorRange;
using qik::VibranceFilter;
using Correction = SelectiveColorFilter::CorrectionData;
using Balance = ColorBalanceFilter::ColorBalanceChannelData;
using Tonal = ColorBalanceFilter::TonalRange;
using Bytes = std::vector<std::uint8_t>;

// Expected when a form says version 2, while the filters here write version 1.
constexpr int kNewerVersion = 107;
// Expected for a balance that is well formed but beyond its range, such as 0.5 for the shadows,
// whose limit is 100 / 255 ≈ 0.39.
constexpr int kUnsupportedFilter = 106;

// The decoder returns the decoded type by value, while the filters are held by shared pointer.
// This wrapper is the value, and its decode passes the work on to F.
template <typename F>
struct Decoded {
    std::shared_ptr<F> filter;
    static Decoded decode(const fnd::Decoder& decoder) { return {F::decode(decoder)}; }
};

// The code is 0 when decoding succeeds. On failure the pointer stays null, so callers have to
// check the code before using the filter.
template <typename F>
std::pair<int, std::shared_ptr<F>> decodeForm(Dictionary form) {
    std::shared_ptr<F> out;
    const int code = failure([&] { out = fnd::PropertyListDecoder{}.decodeValue<Decoded<F>>(Value(form)).filter; });
    return {code, out};
}

Px through(const qik::Filter& f, ci::Color color) { return pixel(f.filteredImage(solid(color, {0, 0, 4, 4})), 1, 1); }

// A filter in an adjustment layer of a page, with a clean undo stack.
template <typename F>
struct OnPage {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<F> filter = F::make();
    // Adding the layer is itself an undoable change. Ending the run loop cycle closes its undo
    // group, and only then is the stack emptied, so a test's first count holds nothing but its own
    // changes.
    OnPage() {
        page->rootLayer()->addLayer(qik::AdjustmentLayer::make(filter));
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Changes made since the last call fall into one cycle and so become one step: two setters
    // followed by undo() give a count of 1, and a single undo takes both back.
    fnd::UndoManager& undo() {
        page->undoManager()->runLoopCycle();
        return *page->undoManager();
    }
};

// Two header words and then the values, 16 bits each: with the usual 40 values that is 4 + 80 = 84
// bytes.
Bytes selc(std::int64_t version, std::int64_t method, const std::vector<std::int64_t>& values) {
    qio::PSDWriter w;
    w.appendInt16(version);
    w.appendInt16(method);
    for (const auto v : values) {
        w.appendInt16(v);
    }
    return w.takeData();
}

// ---- Selective Color

TEST(SelectiveColorTest, KernelCorrectsInksByRange) {
    auto filter = SelectiveColorFilter::make();
    const ci::Image input = solid({0.3, 0.5, 0.7, 1}, {0, 0, 4, 4});
    // No shortcut: zero corrections still pass through the kernel, unchanged.
    EXPECT_FALSE(filter->filteredImage(input) == input);
    expectPixelNear(pixel(filter->filteredImage(input), 1, 1), {0.3f, 0.5f, 0.7f, 1}, 1e-5f);

    // Pure red has no cyan ink: relative changes nothing, absolute adds it all.
    filter->setCorrection(SelectiveColorRange::red, {1, 0, 0, 0});
    expectPixelNear(through(*filter, {1, 0, 0, 1}), {1, 0, 0, 1}, 1e-5f);
    filter->setRelative(false);
    expectPixelNear(through(*filter, {1, 0, 0, 1}), {0, 0, 0, 1}, 1e-5f);
    // Relative: a dark red (weight 0.8, cyan ink 0.2) loses 0.8 × 0.2 of its cyan.
    filter->setRelative(true);
    filter->setCorrection(SelectiveColorRange::red, {-1, 0, 0, 0});
    // The ink goes from 0.2 to 0.2 − 0.16 = 0.04, which is red 0.96; green and blue are full ink
    // already and have no correction.
    expectPixelNear(through(*filter, {0.8, 0, 0, 1}), {0.96f, 0, 0, 1}, 1e-5f);
    // Neutrals: mid grey with black +0.5 absolute goes to black; blues are not neutrals.
    filter->setCorrection(SelectiveColorRange::red, {});
    filter->setRelative(false);
    filter->setCorrection(SelectiveColorRange::neutral, {0, 0, 0, 0.5});
    // The neutral weight of mid grey is 1 − |0.5 + 0.5 − 1| = 1, so the whole 0.5 of black is
    // added to each ink of 0.5 and gives full ink.
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}), {0, 0, 0, 1}, 1e-5f);
    // Each correction reaches its own range: whites and blacks are not swapped on the way.
    filter->setCorrection(SelectiveColorRange::neutral, {});
    filter->setCorrection(SelectiveColorRange::white, {0, 0, 1, 0});
    expectPixelNear(through(*filter, {1, 1, 1, 1}), {1, 1, 0, 1}, 1e-5f);
    expectPixelNear(through(*filter, {0, 0, 0, 1}), {0, 0, 0, 1}, 1e-5f);
}

// Every range weighed as the kernel's rule says, over colours of every order of the
// channels, relative and absolute: each range's own correction reaches its own colours.
TEST(SelectiveColorTest, KernelFollowsTheRangeWeights) {
    constexpr std::int64_t side = 32;
    std::vector<Px> pixels;
    for (std::int64_t i = 0; i < side * side; ++i) {
        const auto t = static_cast<float>(i);
        // The fractional parts of multiples of three unrelated factors spread the colours over the
        // cube without a random generator; pixel 1 is about (0.618, 0.414, 0.732).
        pixels.push_back(
            {std::fmod(t * 0.618034f, 1.0f), std::fmod(t * 0.414214f, 1.0f), std::fmod(t * 0.732051f, 1.0f), 1});
    }
    // White, black and mid grey are put in by hand because there one of the whites, blacks and
    // neutrals has weight 1 and the other two have 0.
    pixels[0] = {1, 1, 1, 1}, pixels[1] = {0, 0, 0, 1}, pixels[2] = {0.5f, 0.5f, 0.5f, 1};
    const ci::Image input = citest::floatImage(side, side, pixels);
    // Ranges in the kernel's order: reds, yellows, greens, cyans, blues, magentas, blacks,
    // neutrals, whites; corrections apart from each other.
    const std::array<SelectiveColorRange, 9> ranges{
        SelectiveColorRange::red,   SelectiveColorRange::yellow,  SelectiveColorRange::green,
        SelectiveColorRange::cyan,  SelectiveColorRange::blue,    SelectiveColorRange::magenta,
        SelectiveColorRange::black, SelectiveColorRange::neutral, SelectiveColorRange::white};
    std::array<std::array<double, 4>, 9> corrections{};
    for (std::size_t r = 0; r < 9; ++r) {
        const double v = static_cast<double>(r);
        // No two ranges get the same four numbers, so a correction that reached the wrong range
        // would change the result. Range 0 gets (−0.4, 0.3, 0, −0.1) and range 8 gets (0.4, −0.26,
        // 0.4, 0.06).
        corrections[r] = {0.1 * v - 0.4, 0.3 - 0.07 * v, 0.05 * v, 0.02 * v - 0.1};
    }
    static const ci::Context context;
    for (const bool relative : {true, false}) {
        auto filter = SelectiveColorFilter::make();
        filter->setRelative(relative);
        for (std::size_t r = 0; r < 9; ++r) {
            const auto& k = corrections[r];
            filter->setCorrection(ranges[r], {k[0], k[1], k[2], k[3]});
        }
        const auto out = citest::renderFloat(context, filter->filteredImage(input), input.extent());
        float worst = 0;
        for (std::int64_t y = 0; y < side; ++y) {
            for (std::int64_t x = 0; x < side; ++x) {
                const Px c = pixels[static_cast<std::size_t>(y * side + x)];
                const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
                const double mid = static_cast<double>(c[0]) + c[1] + c[2] - mx - mn;
                std::array<double, 9> weight{};
                // Which channel wins a tie makes no difference: two equal largest channels make mx
                // − mid zero, and two equal smallest make mid − mn zero, so the weight added is 0.
                const int largest = c[0] == mx ? 0 : (c[1] == mx ? 1 : 2);
                const int smallest = c[2] == mn ? 2 : (c[0] == mn ? 0 : 1);
                weight[static_cast<std::size_t>(2 * largest)] += mx - mid; // reds, greens, blues
                // The smallest channel picks the range opposite it: red gives cyans (3), green
                // magentas (5), blue yellows (1). The colour (0.8, 0.5, 0.2) thus weighs 0.3 as a
                // red and 0.3 as a yellow.
                weight[static_cast<std::size_t>(std::array{3, 5, 1}[static_cast<std::size_t>(smallest)])] += mid - mn;
                weight[8] = std::max(0.0, 2 * mn - 1);
                weight[6] = std::max(0.0, 1 - 2 * mx);
                // Whites and blacks must be worked out first, since neutrals get what they leave.
                // Grey 0.6 has whites 2 × 0.6 − 1 = 0.2 and neutrals 1 − 0.2 − 0.2 = 0.6.
                weight[7] = std::max(0.0, 1 - std::abs(mx + mn - 1) - weight[8] - weight[6]);
                const Px got = out.at(x, y);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const double ink = 1 - c[ch];
                    double change = 0;
                    for (std::size_t r = 0; r < 9; ++r) {
                        // A range's black correction is added to each of the three inks along with
                        // that ink's own.
                        change += weight[r] * (corrections[r][ch] + corrections[r][3]);
                    }
                    // The change is applied to ink, not light, and clamped there before turning
                    // back; relative mode scales it by the ink present, so a channel with no ink
                    // stays as it is.
                    const double expected = 1 - std::clamp(ink + change * (relative ? ink : 1.0), 0.0, 1.0);
                    worst = std::max(worst, static_cast<float>(std::abs(got[ch] - expected)));
                }
            }
        }
        EXPECT_LE(worst, 1e-5f) << (relative ? "relative" : "absolute");
    }
}

TEST(SelectiveColorTest, SettersPresetsAndKeyedForm) {
    OnPage<SelectiveColorFilter> s;
    s.filter->setCorrection(SelectiveColorRange::red, {0.5, 0, 0, 0});
    s.filter->setCorrection(SelectiveColorRange::red, {0.5, 0, 0, 0});
    s.filter->setCorrection(SelectiveColorRange::blue, {std::nan(""), 0, 0, 0});
    EXPECT_EQ(s.undo().undoCount(), 1u);
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*s.filter);
    // Zero inks and untouched ranges are left out of the form. Blue is missing too, so the NaN
    // given to it was not stored.
    EXPECT_EQ(
        form,
        Value(Dictionary{
            {"Type", "Selective Color"}, {"Version", 1}, {"Red", Dictionary{{"Cyan", 0.5}}}, {"Is Relative", true}}));
    s.undo().undo();
    EXPECT_TRUE(s.filter->correction(SelectiveColorRange::red).isZero());

    // Neither a version nor the other inks are given: the form is still accepted, and the missing
    // inks read as 0.
    const auto read = decodeForm<SelectiveColorFilter>(
        {{"Type", "Selective Color"}, {"Red", Dictionary{{"Magenta", -0.25}}}, {"Is Relative", false}});
    ASSERT_EQ(read.first, 0);
    EXPECT_EQ(read.second->correction(SelectiveColorRange::red), (Correction{0, -0.25, 0, 0}));
    EXPECT_FALSE(read.second->isRelative());
    EXPECT_EQ(decodeForm<SelectiveColorFilter>({{"Type", "Selective Color"}, {"Version", 2}}).first, kNewerVersion);
    // A keyed form with a value out of range is refused, whereas a preset below has its values
    // clamped.
    EXPECT_NE(decodeForm<SelectiveColorFilter>({{"Type", "Selective Color"}, {"Red", Dictionary{{"Cyan", 1.5}}}}).first,
              0);

    // Presets: a range's entry is taken whole and kept within −1...1.
    s.filter->setCorrection(SelectiveColorRange::red, {0.1, 0.2, 0.3, 0.4});
    s.filter->setCorrection(SelectiveColorRange::blue, {0.1, 0.1, 0.1, 0.1});
    Dictionary preset;
    preset.set("Red", Dictionary{{"Cyan", 0.2}});
    preset.set("Green", Dictionary{{"Yellow", 5.0}, {"Black", std::int64_t{-3}}});
    preset.set("Blue", "not a dictionary");
    s.filter->setPresetProperties(preset);
    // The preset names just cyan for red, so the earlier magenta, yellow and black fall back to 0
    // and are not kept.
    EXPECT_EQ(s.filter->correction(SelectiveColorRange::red), (Correction{0.2, 0, 0, 0}));
    EXPECT_EQ(s.filter->correction(SelectiveColorRange::green), (Correction{0, 0, 1, -1}));
    // An entry of the wrong type leaves the range as it was.
    EXPECT_EQ(s.filter->correction(SelectiveColorRange::blue), (Correction{0.1, 0.1, 0.1, 0.1}));
    EXPECT_TRUE(s.filter->isRelative());
    const Dictionary all = s.filter->presetProperties(true);
    // Asked for everything, the preset form writes ranges and inks that are zero, which the keyed
    // form leaves out.
    EXPECT_EQ(*all.find("Black"), Value(Dictionary{{"Cyan", 0.0}, {"Magenta", 0.0}, {"Yellow", 0.0}, {"Black", 0.0}}));
}

TEST(SelectiveColorTest, SelcBlock) {
    auto filter = SelectiveColorFilter::make();
    // The block holds ten records of four inks although there are nine ranges; the first record is
    // written as zeros.
    EXPECT_EQ(filter->selectiveColorData(), selc(1, 0, std::vector<std::int64_t>(40, 0)));

    std::vector<std::int64_t> values(40, 0);
    // Record r starts at index 4r, so the reds, record 1, are at 4 to 7 and the blacks, record 9,
    // at 36 to 39. The values are whole percents, and those past 100 either way are clamped on
    // reading.
    values[4] = 150;  // reds' cyan
    values[5] = -120; // reds' magenta
    values[6] = 29;
    values[7] = -57;
    values[36] = 99; // record 0 is ignored; record 9, blacks: cyan
    values[0] = 77;
    // Method 2 is read as absolute and written back as 1, so the bytes compared below differ from
    // these in the method as well as in the clamped values.
    filter->readSelectiveColorData(selc(1, 2, values));
    EXPECT_FALSE(filter->isRelative());
    EXPECT_EQ(filter->correction(SelectiveColorRange::red), (Correction{1, -1, 0.29, -0.57}));
    EXPECT_EQ(filter->correction(SelectiveColorRange::black), (Correction{0.99, 0, 0, 0}));
    const Bytes written = filter->selectiveColorData();
    ASSERT_EQ(written.size(), 84u);
    values[0] = 0;
    values[4] = 100;
    values[5] = -100;
    EXPECT_EQ(written, selc(1, 1, values));

    auto same = SelectiveColorFilter::make();
    EXPECT_EQ(failure([&] { same->readSelectiveColorData(selc(2, 1, values)); }),
              psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    // The version is checked before anything is stored: the refused block said absolute, yet the
    // filter is still relative.
    EXPECT_TRUE(same->isRelative());
    Bytes cut = selc(1, 1, values);
    // 20 bytes hold the 4 of the header and records 0 and 1. The error comes at the third record,
    // and the method and the reds read before it stay in the filter.
    cut.resize(20);
    EXPECT_EQ(failure([&] { same->readSelectiveColorData(cut); }), psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    EXPECT_FALSE(same->isRelative());
    EXPECT_EQ(same->correction(SelectiveColorRange::red), (Correction{1, -1, 0.29, -0.57}));
    // An empty block is accepted without an error.
    EXPECT_EQ(failure([&] { same->readTaggedPSDData({}); }), 0);
}

// ---- Color Balance

TEST(ColorBalanceTest, TermsAndRendering) {
    auto filter = ColorBalanceFilter::make();
    const ColorBalanceFilter::Terms identity = filter->terms();
    EXPECT_EQ(identity.lift, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(identity.power, (std::array<double, 3>{1, 1, 1}));
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.2f, 0.4f, 0.6f, 1}, 1e-5f);

    // More red in the shadows is made by darkening the other two channels: green and blue lose 50
    // / 255 and are stretched by 255 / 205 so that white stays white. For 0.5 that is (127.5 − 50)
    // / 205 ≈ 0.378, while red keeps its value.
    filter->setBalance(Tonal::shadows, {50.0 / 255, 0, 0});
    ColorBalanceFilter::Terms t = filter->terms();
    EXPECT_EQ(t.lift[0], 0);
    EXPECT_DOUBLE_EQ(t.lift[1], 50.0 / 255);
    EXPECT_DOUBLE_EQ(t.scale[2], 255.0 / 205);
    EXPECT_EQ(t.scale[0], 1);
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}), {0.5f, 77.5f / 205, 77.5f / 205, 1}, 1e-5f);

    filter->setBalance(Tonal::shadows, {});
    filter->setBalance(Tonal::highlights, {-50.0 / 255, 0, 0});
    t = filter->terms();
    // A negative highlight shift lowers green's top to 1 − 50 / 255 and leaves red's own at 1.
    EXPECT_DOUBLE_EQ(t.top[1], 205.0 / 255);
    EXPECT_EQ(t.top[0], 1);

    filter->setBalance(Tonal::highlights, {});
    filter->setBalance(Tonal::midtones, {0.2, 0, 0});
    t = filter->terms();
    // The exponents move by half the shift in opposite directions: red gets 2^−0.1 ≈ 0.933 and
    // turns 0.5 into about 0.524, green gets 2^0.1 ≈ 1.072 and gives about 0.476.
    EXPECT_NEAR(t.power[0], std::pow(2, -0.1), 1e-15);
    EXPECT_NEAR(t.power[1], std::pow(2, 0.1), 1e-15);
    expectPixelNear(through(*filter, {0.5, 0.5, 0.5, 1}),
                    {std::pow(0.5f, std::pow(2.0f, -0.1f)), std::pow(0.5f, std::pow(2.0f, 0.1f)),
                     std::pow(0.5f, std::pow(2.0f, 0.1f)), 1},
                    1e-5f);
    // Values lifted below 0 keep their sign rather than turning into NaN.
    filter->setBalance(Tonal::shadows, {100.0 / 255, 0, 0});
    const Px dark = through(*filter, {0.1, 0.1, 0.1, 1});
    EXPECT_FALSE(std::isnan(dark[1]));
    EXPECT_LT(dark[1], 0);

    // Keeping luminosity: the balanced colour at the input's luminosity (grey stays grey).
    filter->setBalance(Tonal::shadows, {});
    filter->setPreservingLuminosity(true);
    const Px grey = through(*filter, {0.5, 0.5, 0.5, 1});
    // The weights 0.3, 0.59 and 0.11 add up to 1, so the grey input has luminosity 0.5 and the
    // output must come back to it. The midtone shift still applies, which is why red stays above
    // green.
    EXPECT_NEAR(0.3f * grey[0] + 0.59f * grey[1] + 0.11f * grey[2], 0.5f, 2e-3f);
    EXPECT_GT(grey[0], grey[1]);
}

TEST(ColorBalanceTest, SettersClampKeyedFormAndPresets) {
    OnPage<ColorBalanceFilter> s;
    auto& f = *s.filter;
    f.setBalance(Tonal::shadows, {150.0 / 255, 0, 0});
    // Shadows stop at 100 / 255 and midtones at 1, so the limit depends on the tonal range.
    EXPECT_DOUBLE_EQ(f.balance(Tonal::shadows).red, 100.0 / 255);
    f.setBalance(Tonal::midtones, {1.5, 0, 0});
    EXPECT_EQ(f.balance(Tonal::midtones).red, 1);
    EXPECT_EQ(s.undo().undoCount(), 1u);
    // Clamped to what is stored already: no undo step that would undo nothing.
    f.setBalance(Tonal::midtones, {7, 0, 0});
    EXPECT_EQ(s.undo().undoCount(), 1u);
    s.undo().undo();
    EXPECT_TRUE(f.balance(Tonal::shadows).isZero());

    // The undo has brought both balances back to zero, and zero balances are left out of the form.
    EXPECT_EQ(fnd::PropertyListEncoder{}.encodeValue(f),
              Value(Dictionary{{"Type", "Color Balance"}, {"Version", 1}, {"Is Preserving Luminosity", false}}));
    const auto record = [](double red) { return Dictionary{{"Red", red}, {"Green", 0.0}, {"Blue", 0.0}}; };
    const auto midtones = decodeForm<ColorBalanceFilter>({{"Type", "Color Balance"}, {"Midtone Balance", record(0.5)}});
    ASSERT_EQ(midtones.first, 0);
    EXPECT_EQ(midtones.second->balance(Tonal::midtones).red, 0.5);
    EXPECT_EQ(decodeForm<ColorBalanceFilter>({{"Type", "Color Balance"}, {"Shadow Balance", record(0.5)}}).first,
              kUnsupportedFilter);
    EXPECT_EQ(decodeForm<ColorBalanceFilter>({{"Type", "Color Balance"}, {"Version", 2}}).first, kNewerVersion);
    // A balance record needs all three channels: without blue it is refused and not filled up with
    // 0.
    EXPECT_NE(decodeForm<ColorBalanceFilter>(
                  {{"Type", "Color Balance"}, {"Highlight Balance", Dictionary{{"Red", 0.1}, {"Green", 0.1}}}})
                  .first,
              0);

    Dictionary preset;
    preset.set("Shadows Red", 0.5);
    preset.set("Midtones Green", "text");
    preset.set("Highlights Blue", std::int64_t{-1});
    preset.set("Is Preserving Luminosity", true);
    f.setBalance(Tonal::midtones, {0, 0.25, 0});
    // Preset values are clamped like those of the setters, and whole numbers are accepted: 0.5 and
    // −1 end at ±100 / 255. Text in place of a number leaves the midtones' 0.25 alone.
    f.setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(f.balance(Tonal::shadows).red, 100.0 / 255);
    EXPECT_EQ(f.balance(Tonal::midtones).green, 0.25);
    EXPECT_DOUBLE_EQ(f.balance(Tonal::highlights).blue, -100.0 / 255);
    EXPECT_TRUE(f.isPreservingLuminosity());
}

TEST(ColorBalanceTest, BlncBlockKeepsMidtonesAt255) {
    auto f = ColorBalanceFilter::make();
    f->setBalance(Tonal::midtones, {1, 0, 0});
    f->setBalance(Tonal::shadows, {-100.0 / 255, 0, 0});
    f->setPreservingLuminosity(true);
    const Bytes bytes = f->colorBalanceData();
    // Nine 16-bit steps, three channels for each of shadows, midtones and highlights, and one byte
    // for the luminosity flag.
    ASSERT_EQ(bytes.size(), 19u);
    qio::PSDScanner s(bytes);
    EXPECT_EQ(s.scanInt16(), -100);
    // Passes the shadows' green and blue to reach the midtones' red; the later skip of 10 passes
    // two midtone and three highlight values and lands on the flag.
    s.skip(4);
    EXPECT_EQ(s.scanInt16(), 255);
    s.skip(10);
    EXPECT_EQ(s.scanUInt8(), 1);

    auto read = ColorBalanceFilter::make();
    read->readColorBalanceData(bytes);
    EXPECT_EQ(read->balance(Tonal::midtones).red, 1);
    EXPECT_DOUBLE_EQ(read->balance(Tonal::shadows).red, -100.0 / 255);
    EXPECT_TRUE(read->isPreservingLuminosity());
    // The block's whole steps come back as written.
    EXPECT_EQ(read->colorBalanceData(), bytes);
    // 18 bytes contain every balance but not the flag, and the block is still refused as cut
    // short.
    EXPECT_EQ(failure([&] { read->readColorBalanceData(Bytes(bytes.begin(), bytes.begin() + 18)); }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    EXPECT_EQ(failure([&] { read->readTaggedPSDData({}); }), 0);
}

// ---- Vibrance

TEST(VibranceTest, SettersRenderingKeyedFormAndBlock) {
    OnPage<VibranceFilter> s;
    auto& f = *s.filter;
    f.setVibrance(1.7);
    EXPECT_EQ(f.vibrance(), 1);
    f.setVibrance(1);
    f.setVibrance(std::nan(""));
    // 1.7 was stored as 1, so setting 1 changes nothing, and NaN is ignored; one undo therefore
    // leads straight back to 0.
    EXPECT_EQ(s.undo().undoCount(), 1u);
    s.undo().undo();
    EXPECT_EQ(f.vibrance(), 0);
    EXPECT_EQ(f.settingValue("vibrance"), 0);
    f.setSettingValue("saturation", 0.5);
    EXPECT_EQ(f.saturation(), 0.5);

    // Saturation −1 leaves the luma; vibrance leaves grey as it is and lifts weak colours.
    f.setSaturation(-1);
    const Px grey = through(f, {1, 0, 0, 1});
    // Pure red leaves its luma weight, 0.2125, in all three channels.
    expectPixelNear(grey, {0.2125f, 0.2125f, 0.2125f, 1}, 1e-5f);
    f.setSaturation(0);
    f.setVibrance(1);
    expectPixelNear(through(f, {0.5, 0.5, 0.5, 1}), {0.5f, 0.5f, 0.5f, 1}, 1e-5f);
    const Px weak = through(f, {0.55, 0.5, 0.5, 1});
    // The channels were 0.05 apart, so full vibrance has to come close to doubling the difference.
    EXPECT_GT(weak[0] - weak[1], 0.09f);

    EXPECT_EQ(decodeForm<VibranceFilter>({{"Type", "Vibrance"}, {"Vibrance", 1.5}}).first != 0, true);
    EXPECT_EQ(decodeForm<VibranceFilter>({{"Type", "Vibrance"}, {"Version", 2}}).first, kNewerVersion);
    const auto read = decodeForm<VibranceFilter>({{"Type", "Vibrance"}, {"Saturation", -0.25}});
    ASSERT_EQ(read.first, 0);
    EXPECT_EQ(read.second->saturation(), -0.25);

    qio::PSDDescriptor d;
    // The block stores whole percents: 150 is clamped to 1 on reading, and −33 becomes −0.33.
    d.set(qio::PSDUnifiedStringValue::string("vibrance"), std::int32_t{150});
    d.set(qio::PSDUnifiedStringValue::fourCharCode("Strt"), std::int32_t{-33});
    auto fromBlock = VibranceFilter::make();
    fromBlock->readVibranceData(d.data());
    EXPECT_EQ(fromBlock->vibrance(), 1);
    EXPECT_EQ(fromBlock->saturation(), -0.33);
    fromBlock->setVibrance(-0.555);
    const Bytes written = fromBlock->vibranceData();
    qio::PSDScanner scanner(written);
    qio::PSDDescriptor back;
    back.read(scanner, false);
    // −0.555 is −55.5 percent, and the half percent is lost in the block. The filter itself keeps
    // −0.555, as the preset check at the end shows.
    EXPECT_EQ(*back.get<std::int32_t>(qio::PSDUnifiedStringValue::string("vibrance")), -55);
    EXPECT_EQ(*back.get<std::int32_t>(qio::PSDUnifiedStringValue::fourCharCode("Strt")), -33);

    Dictionary preset;
    preset.set("Vibrance", "text");
    preset.set("Saturation", 0.75);
    fromBlock->setPresetProperties(preset);
    EXPECT_EQ(fromBlock->vibrance(), -0.555);
    EXPECT_EQ(fromBlock->saturation(), 0.75);
}

// ---- documents

TEST(ColorAdjustmentLayersTest, TravelThroughKeyedFormsAndPSDFiles) {
    auto page = qik::Page::make();
    page->setSize({8, 8});
    pixelLayer(page, {0.8, 0.3, 0.2, 1}, {0, 0, 8, 8});
    auto hue = qik::HueSaturationFilter::make();
    hue->setColorAdjustment(qik::HueColor::red, {std::nullopt, 20, -0.3, 0.1});
    auto selective = SelectiveColorFilter::make();
    selective->setCorrection(SelectiveColorRange::red, {0.2, -0.1, 0, 0.05});
    auto balance = ColorBalanceFilter::make();
    // Whole steps of 1 / 255, like the whole percents given to the selective colour and vibrance
    // filters, fit their blocks exactly, so the values read back can be compared without a
    // tolerance.
    balance->setBalance(Tonal::midtones, {20.0 / 255, 0, -10.0 / 255});
    auto vibrance = VibranceFilter::make();
    vibrance->setVibrance(0.4);
    for (const std::shared_ptr<qik::Filter>& f :
         std::vector<std::shared_ptr<qik::Filter>>{hue, selective, balance, vibrance}) {
        const auto layer = qik::AdjustmentLayer::make(f);
        page->rootLayer()->addLayer(layer);
        // The document's keyed form makes the same kind with the same settings.
        const Value form = fnd::PropertyListEncoder{}.encodeValue(*layer);
        const auto back = fnd::PropertyListDecoder{}.decodeValue<Decoded<qik::AdjustmentLayer>>(form).filter;
        ASSERT_TRUE(back);
        // Comparing encoded forms covers the settings of whichever filter this is without a cast
        // to its type.
        EXPECT_EQ(fnd::PropertyListEncoder{}.encodeValue(*back->adjustmentFilter()),
                  fnd::PropertyListEncoder{}.encodeValue(*f));
    }

    const auto pages = qik::readPSDPages(qik::psdData({page}, false));
    ASSERT_EQ(pages.size(), 1u);
    int found = 0;
    const auto& root = *pages[0]->rootLayer();
    for (std::int64_t i = 0; i < root.layerCount(); ++i) {
        const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(i));
        // The page also holds the pixel layer, which is not an adjustment and is passed over.
        if (!adjustment) {
            continue;
        }
        const auto filter = adjustment->adjustmentFilter();
        if (auto h = std::dynamic_pointer_cast<qik::HueSaturationFilter>(filter)) {
            EXPECT_EQ(h->colorAdjustment(qik::HueColor::red), hue->colorAdjustment(qik::HueColor::red));
            ++found;
        } else if (auto s = std::dynamic_pointer_cast<SelectiveColorFilter>(filter)) {
            EXPECT_EQ(s->correction(SelectiveColorRange::red), (Correction{0.2, -0.1, 0, 0.05}));
            ++found;
        } else if (auto b = std::dynamic_pointer_cast<ColorBalanceFilter>(filter)) {
            EXPECT_EQ(b->balance(Tonal::midtones), (Balance{20.0 / 255, 0, -10.0 / 255}));
            ++found;
        } else if (auto v = std::dynamic_pointer_cast<VibranceFilter>(filter)) {
            EXPECT_EQ(v->vibrance(), 0.4);
            ++found;
        }
    }
    // The checks in the loop run just for layers that came back, so without this count a filter
    // lost in the file would go unnoticed.
    EXPECT_EQ(found, 4);
    // One 8-bit level of difference is allowed between the composite of the page read back and
    // that of the page in memory.
    expectPixelNear(pixel(composite(*pages[0]), 4, 4), pixel(composite(*page), 4, 4), 1.0f / 255);
}

} // namespace
