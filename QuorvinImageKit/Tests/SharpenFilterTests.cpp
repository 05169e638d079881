// The unsharp mask, sharpen edges and high pass filters: their settings (bounds, undo, the
// reports), presets and keyed form, their framework filter classes' inputs and extents, and
// their pixels against a direct computation in double precision.
#include "SharpenNoiseTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/SharpenFilters.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"

#include "Platform/ci/Tests/ReferenceSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;

// The Gaussian of the platform's blur (taps to ⌈3σ⌉, normalised) over an image whose edge
// pixels repeat outward, in double precision; pixels bottom-up, straight colour.
std::vector<std::array<double, 3>> sharpenClampedGaussian(const std::vector<std::array<double, 3>>& in, int w, int h,
                                                          double sigma) {
    // The kernel reaches three sigmas out, rounded up: sigma 1.2 gives 4, so `taps` holds five
    // values and each output pixel sums nine. At sigma 3 the reach is 9, past the sides of a 9 by
    // 7 image, so there the repeated edge pixels carry much of the sum.
    const int k = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> taps(static_cast<std::size_t>(k + 1));
    double sum = 0;
    for (int j = 0; j <= k; ++j) {
        taps[static_cast<std::size_t>(j)] = std::exp(-(j * j) / (2 * sigma * sigma));
        // Only the centre and one side of the symmetric kernel are stored, so each tap but the
        // centre counts twice. Dividing by this sum makes the weights from -k to k add up to 1;
        // without it a flat image would change brightness.
        sum += j == 0 ? taps[0] : 2 * taps[static_cast<std::size_t>(j)];
    }
    const auto at = [&](const std::vector<std::array<double, 3>>& p, int x, int y) {
        // Coordinates outside the image fall back to the nearest edge pixel: in a 9 wide image, x
        // = -2 in row 3 reads index 27, the first pixel of that row.
        return p[static_cast<std::size_t>(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
    };
    std::vector<std::array<double, 3>> across(in.size()), out(in.size());
    // A two-dimensional Gaussian splits into a horizontal and a vertical pass. The second pass
    // must read the finished result of the first, hence the separate buffer: writing in place
    // would feed pixels already blurred back into their neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        const auto& src = pass == 0 ? in : across;
        auto& dst = pass == 0 ? across : out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::array<double, 3> acc{};
                for (int j = -k; j <= k; ++j) {
                    const auto p = pass == 0 ? at(src, x + j, y) : at(src, x, y + j);
                    for (int c = 0; c < 3; ++c) {
                        acc[static_cast<std::size_t>(c)] += taps[static_cast<std::size_t>(std::abs(j))] / sum * p[c];
                    }
                }
                dst[static_cast<std::size_t>(y * w + x)] = acc;
            }
        }
    }
    return out;
}

// Undoes the premultiplication, since the expected values are worked out on straight colour and
// only multiplied by alpha at the end. There is no branch for alpha 0, so callers pass pixels with
// some coverage.
std::vector<std::array<double, 3>> sharpenStraight(const std::vector<Px>& pixels) {
    std::vector<std::array<double, 3>> out;
    for (const Px& p : pixels) {
        out.push_back({p[0] / p[3], p[1] / p[3], p[2] / p[3]});
    }
    return out;
}

// Sets just the inputs that were given, so a test can leave out one at a time. A filter with no
// output is turned into the empty image, which lets callers check the extent in both cases without
// unwrapping an optional.
ci::Image throughUnsharpMask(const ci::Image& input, std::optional<double> radius, std::optional<double> intensity,
                             std::optional<double> threshold, bool withImage = true) {
    auto f = qik::unsharpMaskFilter();
    if (withImage) {
        f->setValue(ci::kInputImageKey, input);
    }
    if (radius) {
        f->setValue(ci::kInputRadiusKey, *radius);
    }
    if (intensity) {
        f->setValue(qik::kInputIntensityKey, *intensity);
    }
    if (threshold) {
        f->setValue(qik::kInputThresholdKey, *threshold);
    }
    return f->outputImage().value_or(ci::Image::empty());
}

// ---- Unsharp mask

TEST(UnsharpMaskFilter, SettersClampIntoTheBoundsAndOnlyTheRadiusAnnouncesItsChangeBeforehand) {
    // Each row gives a starting value, the value set and the value expected afterwards. The start
    // has to differ from the stored result, or the setter would see no change: threshold begins at
    // 0.5 where -0.2 is to become 0, because 0 is already its default.
    const struct {
        const char* key;
        double start;
        double set;
        double stored;
    } cases[] = {
        {"radius", 2.5, 0.05, 0.1},  {"radius", 2.5, 250, 100}, {"amount", 0.5, 0, 0.01}, {"amount", 0.5, 8, 5},
        {"threshold", 0.5, -0.2, 0}, {"threshold", 0, 3, 1},    {"radius", 2.5, 7, 7},    {"threshold", 0, 0.3, 0.3},
    };
    for (const auto& c : cases) {
        const auto filter = qik::UnsharpMaskFilter::make();
        // The start value goes in before the page and the observer are attached, so neither the
        // recorded calls nor the undo stack contain anything from it.
        filter->setSettingValue(c.key, c.start);
        FilterOnPage on(filter);
        filter->setSettingValue(c.key, c.set);
        EXPECT_DOUBLE_EQ(*filter->settingValue(c.key), c.stored) << c.key << " " << c.set;
        const std::vector<std::string> expected = std::string_view(c.key) == "radius"
                                                      ? std::vector<std::string>{"will", "did"}
                                                      : std::vector<std::string>{"did"};
        EXPECT_EQ(on.observer->calls, expected) << c.key;
        // The undo group opened by the change is closed first, so that the question below is asked
        // about a finished step.
        on.settle();
        EXPECT_TRUE(on.undo().canUndo()) << c.key;
        // The same value again, clamped or not: nothing registered, nobody told.
        on.observer->calls.clear();
        on.undo().removeAllActions();
        // The first call passes the raw value, such as 250, and the second the clamped one, 100.
        // Both must count as no change, so the setter has to compare after clamping; comparing 250
        // with the stored 100 would report and register a change that is not there.
        filter->setSettingValue(c.key, c.set);
        filter->setSettingValue(c.key, c.stored);
        on.settle();
        EXPECT_TRUE(on.observer->calls.empty()) << c.key;
        EXPECT_FALSE(on.undo().canUndo()) << c.key;
    }
}

TEST(UnsharpMaskFilter, UndoingARadiusChangeRestoresItAndRedoingItAgainButAPreviewLeavesNoStep) {
    const auto filter = qik::UnsharpMaskFilter::make();
    FilterOnPage on(filter);
    filter->setRadius(10);
    on.settle();
    on.undo().undo();
    EXPECT_DOUBLE_EQ(filter->radius(), 2.5);
    on.undo().redo();
    EXPECT_DOUBLE_EQ(filter->radius(), 10);

    // The redone radius change is still on the stack and would make `canUndo` true by itself. With
    // the stack cleared, the check below speaks for the previewed amount alone.
    on.undo().removeAllActions();
    filter->setPreviewing(true);
    filter->setAmount(3);
    on.settle();
    EXPECT_FALSE(on.undo().canUndo());
    EXPECT_DOUBLE_EQ(filter->amount(), 3);
}

TEST(UnsharpMaskFilter, PresetsHoldTheThreeValuesAndSkipEntriesOfAnotherType) {
    const auto filter = qik::UnsharpMaskFilter::make();
    const Dictionary written = filter->presetProperties(true);
    EXPECT_EQ(*qik::presetNumber(written.find("Radius")), 2.5);
    EXPECT_EQ(*qik::presetNumber(written.find("Amount")), 0.5);
    EXPECT_EQ(*qik::presetNumber(written.find("Threshold")), 0);

    // One preset mixes a number in range, an entry of the wrong type and a number above the bound.
    // This shows that the skipped text neither resets its own setting nor stops the entries beside
    // it: radius becomes 4, amount stays 0.5 and threshold 9 becomes 1.
    Dictionary preset;
    preset.set("Radius", 4.0);
    preset.set("Amount", "strong");
    preset.set("Threshold", 9.0);
    filter->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(filter->radius(), 4);
    EXPECT_DOUBLE_EQ(filter->amount(), 0.5) << "a text is no amount";
    EXPECT_DOUBLE_EQ(filter->threshold(), 1) << "clamped as the setter does";
}

TEST(UnsharpMaskFilter, TheKeyedFormIsTheBasesAloneSoAReadFilterHasTheDefaults) {
    const auto filter = qik::UnsharpMaskFilter::make();
    filter->setRadius(20);
    filter->setAmount(2);
    filter->setThreshold(0.5);
    // Opacity belongs to the base and is written, unlike the three values above. Its survival
    // shows that the read filter really came from this form and is not merely a new one with
    // defaults.
    filter->setOpacity(0.25);
    const Dictionary form = keyedForm(*filter);
    for (const char* key : {"Radius", "radius", "Amount", "Threshold", "Version"}) {
        EXPECT_EQ(form.find(key), nullptr) << key;
    }
    const auto back = std::dynamic_pointer_cast<qik::UnsharpMaskFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->radius(), 2.5);
    EXPECT_DOUBLE_EQ(back->amount(), 0.5);
    EXPECT_DOUBLE_EQ(back->threshold(), 0);
    EXPECT_DOUBLE_EQ(back->opacity(), 0.25) << "the stored base values stay";

    // Copying does not lose what the keyed form leaves out: the copy holds 20, 2 and 0.5, where
    // the filter read back holds 2.5, 0.5 and 0.
    const auto copy = std::dynamic_pointer_cast<qik::UnsharpMaskFilter>(filter->copy());
    EXPECT_DOUBLE_EQ(copy->radius(), 20);
    EXPECT_DOUBLE_EQ(copy->amount(), 2);
    EXPECT_DOUBLE_EQ(copy->threshold(), 0.5);
}

TEST(UnsharpMaskFilter, TheFilterClassNeedsAllFourInputsAndKeepsTheInputsExtent) {
    // The origin lies away from zero, so a result moved to (0, 0) would fail the extent checks as
    // surely as one of the wrong size.
    const ci::Image input = solid({0.2f, 0.4f, 0.6f, 1}, {3, 5, 20, 10});
    EXPECT_TRUE(throughUnsharpMask(input, 2, 1, std::nullopt).extent().isEmpty()) << "no threshold: none";
    EXPECT_TRUE(throughUnsharpMask(input, std::nullopt, 1, 0).extent().isEmpty());
    EXPECT_TRUE(throughUnsharpMask(input, 2, std::nullopt, 0).extent().isEmpty());
    EXPECT_TRUE(throughUnsharpMask(input, 2, 1, 0, false).extent().isEmpty());
    // A blur spreads past the borders of its input, and at radius 100 much further than this 20 by
    // 10 image measures. Equal extents therefore show that the result is cropped back, both by the
    // framework filter class and by `filteredImage`.
    for (const double radius : {0.1, 2.5, 100.0}) {
        EXPECT_EQ(throughUnsharpMask(input, radius, 1, 0).extent(), input.extent()) << radius;
        const auto filter = qik::UnsharpMaskFilter::make();
        filter->setRadius(radius);
        EXPECT_EQ(filter->filteredImage(input).extent(), input.extent()) << radius;
    }
}

TEST(UnsharpMaskFilter, PixelsMatchADirectComputation) {
    constexpr int w = 9, h = 7;
    std::vector<Px> pixels = variedPixels(w, h);
    // A half-covered pixel is sharpened against its opaque neighbourhood and keeps its alpha.
    pixels[3 * w + 4] = {0.1f, 0.3f, 0.45f, 0.5f};
    const ci::Image input = citest::floatImage(w, h, pixels);
    // The blur below runs over straight colours without weighting by alpha. The half-covered
    // pixel, stored as 0.1, 0.3, 0.45 at alpha 0.5, enters it as 0.2, 0.6, 0.9.
    const auto c = sharpenStraight(pixels);
    // Threshold 0 lets every pixel through, as no absolute difference is below it. The case with
    // 0.25 exercises the choice between sharpened and untouched pixels, and radius 3 with amount 5
    // gives the strongest push and the widest reach over the borders.
    const struct { double radius, amount, threshold; } cases[] = {{1.2, 1.5, 0}, {0.6, 0.8, 0.25}, {3, 5, 0}};
    for (const auto& k : cases) {
        const auto blurred = sharpenClampedGaussian(c, w, h, k.radius);
        const auto filter = qik::UnsharpMaskFilter::make();
        filter->setRadius(k.radius);
        filter->setAmount(k.amount);
        filter->setThreshold(k.threshold);
        const auto out = renderRect(filter->filteredImage(input), {0, 0, w, h});
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * w + x);
                // The threshold is compared with the largest of the three channel differences, so
                // a pixel is sharpened in all channels or in none. With differences 0.3, 0.1 and 0
                // at threshold 0.25 and amount 0.8, the channels move by 0.24, 0.08 and 0; a test
                // per channel would leave the second one alone.
                double largest = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    largest = std::max(largest, std::abs(c[i][ch] - blurred[i][ch]));
                }
                const Px got = out.at(x, y);
                const double a = pixels[i][3];
                for (int ch = 0; ch < 3; ++ch) {
                    const double d = c[i][ch] - blurred[i][ch];
                    // The result is not limited to 0 to 1. A straight value of 0.9 over a blur of
                    // 0.5 with amount 5 gives 0.9 + 5 * 0.4 = 2.9, which is stored as 1.45 at
                    // alpha 0.5.
                    const double expected = (c[i][ch] + (largest >= k.threshold ? k.amount * d : 0)) * a;
                    EXPECT_NEAR(got[static_cast<std::size_t>(ch)], expected, 2e-4)
                        << x << "," << y << " channel " << ch << " radius " << k.radius;
                }
                EXPECT_FLOAT_EQ(got[3], pixels[i][3]);
            }
        }
    }
}

// ---- Sharpen edges

TEST(SharpenEdgesFilter, AFlatImageComesOutUnchangedForEveryAmount) {
    // In a flat image each pixel equals its blur, so the difference that the amount scales is
    // zero. The loops include the border pixels, where a blur that took in the clear surroundings
    // instead of repeated edge pixels would show as a change.
    const ci::Image flat = solid({0.3f, 0.5f, 0.7f, 1}, {0, 0, 12, 10});
    for (const double amount : {0.01, 0.5, 5.0}) {
        const auto filter = qik::SharpenEdgesFilter::make();
        filter->setAmount(amount);
        const ci::Image out = filter->filteredImage(flat);
        EXPECT_EQ(out.extent(), flat.extent());
        const auto px = renderRect(out, flat.extent());
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                expectPixelNear(px.at(x, y), {0.3f, 0.5f, 0.7f, 1}, 1e-5f);
            }
        }
    }
}

TEST(SharpenEdgesFilter, AnEdgeIsPushedFromItsBlurOfRadiusPointEightByTheEdgeStrength) {
    // A vertical step from dark to light.
    std::vector<Px> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const float v = x < 5 ? 0.2f : 0.8f;
            pixels.push_back({v, v, v, 1});
        }
    }
    const ci::Image input = citest::floatImage(10, 8, pixels);
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    // Clamping has to come before the blur so that edge pixels repeat outward. Blurring the bare
    // image would mix in transparent surroundings near the borders.
    const ci::Image blurred = input.clampedToExtent().applyingFilter("CIGaussianBlur", {{"inputRadius", 0.8}});
    for (const double amount : {0.5, 5.0}) {
        const auto filter = qik::SharpenEdgesFilter::make();
        filter->setAmount(amount);
        const ci::Image out = filter->filteredImage(input);
        // Columns 4 and 5 are the last dark and the first light one. The blur is above 0.2 on the
        // dark side and below 0.8 on the light side, so the same formula darkens one and brightens
        // the other.
        for (const int x : {4, 5}) {
            const double c = pixels[static_cast<std::size_t>(4 * 10 + x)][0];
            const double e = pixel(*sobel.outputImage(), x, 4)[0];
            const double b = pixel(blurred, x, 4)[0];
            EXPECT_GT(e, 0.1) << "the step is an edge at " << x;
            // The edge strength counts for at most 1, so the push never exceeds the amount times
            // the difference from the blur. All three channels are equal here, which lets the
            // first one stand for the largest.
            EXPECT_NEAR(pixel(out, x, 4)[0], c + amount * std::min(e, 1.0) * (c - b), 1e-4) << x << " " << amount;
        }
    }
}

// Each pixel's bits are those of the formula worked out one pixel at a time over the same
// blur and edges: translucent, clear and opaque pixels, edges past 1, rows of odd length, and
// rows opaque throughout (the lanes take them without dividing by alpha).
TEST(SharpenEdgesFilter, EveryPixelHasTheFormulasBits) {
    constexpr std::int64_t w = 41, h = 23;
    std::vector<Px> pixels = citest::premultipliedNoise(w, h, 31);
    // Every fifth pixel is replaced: those at odd indexes, such as 5, become clear, and those at
    // even ones, such as 10, become opaque with their red tripled, to drive edges past 1.
    for (std::size_t i = 0; i < pixels.size(); i += 5) {
        pixels[i] = i % 2 ? Px{0, 0, 0, 0} : Px{pixels[i][0] * 3, pixels[i][1], 0.9f, 1};
    }
    // Rows 3, 7, 11, 15 and 19 are made opaque. This has to follow the loop above, which would
    // otherwise punch clear pixels into them; the ones it cleared in these rows end up opaque
    // black.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i / w % 4 == 3) {
            pixels[i][3] = 1;
        }
    }
    const ci::Image input = citest::floatImage(w, h, pixels);
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    // The blur is taken from the image after `qik_transparencyRemoved`, while the Sobel filter
    // gets the input itself. Since bits are compared, these steps and their order have to match
    // what the filter does, so a change to its blur chain must be repeated here.
    const ci::Image blurred = qik::qik_transparencyRemoved(input, true)
                                  .clampedToExtent()
                                  .applyingFilter("CIGaussianBlur", {{"inputRadius", qik::kSharpenEdgesBlurRadius}});
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    const cg::Rect area{0, 0, w, h};
    const auto edges = citest::renderFloat(context, *sobel.outputImage(), area);
    const auto blur = citest::renderFloat(context, blurred, area);
    // The formula is worked out in float, because double precision would round differently and
    // break the comparison of bits. The value 2.5 is exact in both types, so passing it to the
    // filter as a double loses nothing.
    const float amount = 2.5f;
    auto f = qik::sharpenEdgesFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(qik::kInputIntensityKey, static_cast<double>(amount));
    const auto got = citest::renderFloat(context, *f->outputImage(), area);
    std::int64_t wrong = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const Px p = pixels[static_cast<std::size_t>(y * w + x)], e = edges.at(x, y), b = blur.at(x, y);
            Px want{0, 0, 0, 0};
            if (p[3] > 0) {
                // The colour is multiplied by the reciprocal of alpha, not divided by alpha, as
                // the two can differ in the last bit. For the same reason the operations below
                // must keep their order and grouping.
                const float k = p[3] == 1 ? 1.0f : 1.0f / p[3];
                const float strength = amount * std::clamp(std::max({e[0], e[1], e[2]}), 0.0f, 1.0f);
                for (std::size_t c = 0; c < 3; ++c) {
                    float v = p[c] * k;
                    v += strength * (v - b[c]);
                    want[c] = v * p[3];
                }
                want[3] = p[3];
            }
            const Px have = got.at(x, y);
            // Comparing memory is stricter than comparing floats: 0 and -0 count as different.
            // Mismatches are counted over all 943 pixels, so a failure prints one figure instead
            // of a message per pixel.
            wrong += std::memcmp(have.data(), want.data(), sizeof want) == 0 ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SharpenEdgesFilter, TheAmountIsClampedAndOnlyAPresetNumberSetsIt) {
    const auto filter = qik::SharpenEdgesFilter::make();
    FilterOnPage on(filter);
    filter->setAmount(0);
    EXPECT_DOUBLE_EQ(filter->amount(), 0.01);
    filter->setAmount(9);
    EXPECT_DOUBLE_EQ(filter->amount(), 5);
    // The calls are checked before any preset is applied, so the list holds just the two changes
    // above: 0.5 to 0.01, then 0.01 to 5.
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"did", "did"})) << "no will-change";
    filter->setPresetProperties(Dictionary{});
    EXPECT_DOUBLE_EQ(filter->amount(), 5) << "a preset without Amount leaves it";
    Dictionary preset;
    preset.set("Amount", 2.0);
    filter->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(filter->amount(), 2);
    const auto back = std::dynamic_pointer_cast<qik::SharpenEdgesFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    // The amount was 2 when the filter was written, but the keyed form does not carry it, so the
    // filter read back starts at its default.
    EXPECT_DOUBLE_EQ(back->amount(), 0.5);
    auto f = qik::sharpenEdgesFilter();
    f->setValue(ci::kInputImageKey, solid(ci::Color::white(), {0, 0, 4, 4}));
    EXPECT_FALSE(f->outputImage()) << "no intensity: none";
}

// ---- High pass

TEST(HighPassFilter, AFlatImageIsMidGreyEverywhereOnThePageForEveryRadius) {
    // On a flat page the colour equals its blur, so 0.5 plus their difference is 0.5 in each
    // channel whatever the page's colour. The radius 250 lies above the parameter's declared
    // maximum of 100 and is used as it stands.
    for (const double radius : {0.1, 10.0, 250.0}) {
        const auto filter = qik::HighPassFilter::make();
        FilterOnPage on(filter, {24, 16});
        filter->setRadius(radius);
        const ci::Image page = solid({0.9f, 0.1f, 0.4f, 1}, {0, 0, 24, 16});
        const ci::Image out = filter->apply(page, nullptr);
        EXPECT_EQ(out.extent(), page.extent()) << radius;
        const auto px = renderRect(out, page.extent());
        for (int y = 0; y < 16; y += 3) {
            for (int x = 0; x < 24; x += 3) {
                expectPixelNear(px.at(x, y), {0.5f, 0.5f, 0.5f, 1}, 1e-5f);
            }
        }
    }
}

TEST(HighPassFilter, TheRadiusIsStoredUnclampedButANegativeOrNonFiniteOneIsIgnored) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The default radius 10 doubles as the sign of a refused value: the checks below expect an
    // undo step and a report exactly when `stored` is not 10. A row that validly stores 10 would
    // not fit this scheme. Zero is accepted, as only negative and non-finite values are refused.
    const struct {
        double set;
        double stored;
        bool viaPreset;
    } cases[] = {
        {250, 250, true}, {0.01, 0.01, false}, {-3, 10, false},  {-3, 10, true},
        {inf, 10, true},  {inf, 10, false},    {nan, 10, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        const auto filter = qik::HighPassFilter::make();
        FilterOnPage on(filter);
        if (c.viaPreset) {
            Dictionary preset;
            preset.set("Radius", c.set);
            filter->setPresetProperties(preset);
        } else {
            filter->setSettingValue("radius", c.set);
        }
        EXPECT_DOUBLE_EQ(filter->radius(), c.stored) << c.set << (c.viaPreset ? " preset" : "");
        on.settle();
        EXPECT_EQ(on.undo().canUndo(), c.stored != 10) << c.set;
        EXPECT_EQ(on.observer->calls.empty(), c.stored == 10) << c.set;
    }
}

TEST(HighPassFilter, AChangeIsAnnouncedBeforeAndAfterAndTheSameRadiusDoesNothing) {
    const auto filter = qik::HighPassFilter::make();
    FilterOnPage on(filter);
    // Setting the default value is no change, so the observer and the undo stack must both still
    // be empty afterwards.
    filter->setRadius(10);
    on.settle();
    EXPECT_TRUE(on.observer->calls.empty());
    EXPECT_FALSE(on.undo().canUndo());
    filter->setRadius(33);
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"will", "did"}));
    on.settle();
    on.undo().undo();
    EXPECT_DOUBLE_EQ(filter->radius(), 10);
    filter->setRadius(250);
    // A copy keeps the radius, even one above the declared maximum, while the filter read back
    // from the keyed form returns to 10.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<qik::HighPassFilter>(filter->copy())->radius(), 250);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<qik::HighPassFilter>(sharpenNoiseRoundTrip(*filter))->radius(), 10);
}

TEST(HighPassFilter, DetailIsTheDifferenceFromTheBlurAroundMidGreyAndAlphaStays) {
    std::vector<Px> pixels(9 * 9, Px{0.4f, 0.4f, 0.4f, 1});
    pixels[4 * 9 + 4] = {0.45f, 0.45f, 0.45f, 0.5f}; // straight 0.9, half covered
    const ci::Image input = citest::floatImage(9, 9, pixels);
    auto f = qik::highPassFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(ci::kInputRadiusKey, 1.0);
    const ci::Image out = *f->outputImage();
    EXPECT_EQ(out.extent(), input.extent());
    const auto c = sharpenStraight(pixels);
    const auto b = sharpenClampedGaussian(c, 9, 9, 1.0);
    // The three points are the odd pixel itself, its left neighbour and a corner. The corner lies
    // four pixels away on each axis, beyond the kernel's reach of 3, so its blur is 0.4 and the
    // result plain 0.5; the neighbour falls to about 0.452, as the bright pixel raises its blur.
    for (const auto& [x, y] : {std::pair{4, 4}, {3, 4}, {0, 0}}) {
        const std::size_t i = static_cast<std::size_t>(y * 9 + x);
        const Px got = pixel(out, x, y);
        // At the centre the kernel's weight is about 0.159, so the blur is 0.4 + 0.5 * 0.159 =
        // 0.480. The straight result is 0.5 + 0.9 - 0.480 = 0.920, stored as 0.460 at alpha 0.5.
        EXPECT_NEAR(got[0], (0.5 + c[i][0] - b[i][0]) * pixels[i][3], 1e-4) << x << "," << y;
        EXPECT_FLOAT_EQ(got[3], pixels[i][3]);
    }
}

} // namespace
