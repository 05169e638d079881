// The add noise, reduce noise and despeckle filters: their settings, presets and copies,
// the tiled noise's repetition and colour, the reduce-noise chain's fixed values and
// coverage, and what despeckling keeps and blurs.
#include "SharpenNoiseTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/NoiseEffectFilters.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;

// Checks the filters by rendering small fixture images and comparing pixels with hand-worked
// values or with a second image built from separate filters. For noise reduction, reducedNoise
// drives the filter under test and reducedNoiseStepByStep builds the reference, and both are
// rendered over the same rectangle and compared bit for bit. The settings tests work on one filter
// object from top to bottom, so later checks rest on the state that earlier setters and presets
// left. The grey image is shared by the add noise tests.
const ci::Image kNoiseGrey = solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 1100, 1100});

// ---- Add noise

TEST(AddNoiseFilter, NoiseIsTheSameInEveryRenderAndRepeatsEvery512Pixels) {
    const auto filter = qik::AddNoiseFilter::make();
    filter->setAmount(1);
    // The filter is asked twice for an image and each is rendered on its own, so noise drawn
    // afresh for each call or each render would show as a difference.
    const ci::Image once = filter->filteredImage(kNoiseGrey), again = filter->filteredImage(kNoiseGrey);
    EXPECT_EQ(once.extent(), kNoiseGrey.extent());
    const auto a = renderRect(once, {0, 0, 8, 8}), b = renderRect(again, {0, 0, 8, 8});
    EXPECT_EQ(a.data, b.data);
    bool varies = false;
    // The farthest sample is x = 7 + 1024 = 1031, which is why the grey image is 1100 pixels wide:
    // each shifted point still has to lie inside it.
    for (const auto& [x, y] : {std::pair{3, 5}, {0, 0}, {7, 1}}) {
        const Px p = pixel(once, x, y);
        EXPECT_EQ(p, pixel(once, x + 512, y)) << x << "," << y;
        EXPECT_EQ(p, pixel(once, x, y + 512)) << x << "," << y;
        EXPECT_EQ(p, pixel(once, x + 1024, y + 512)) << x << "," << y;
        // One of the three points is enough, since a single sample may by chance have equal red
        // and green or match its neighbour.
        varies = varies || p[0] != p[1] || p != pixel(once, 1, 1);
        EXPECT_EQ(p[3], 1);
    }
    EXPECT_TRUE(varies) << "coloured noise differs between channels and pixels";
}

TEST(AddNoiseFilter, MonochromeNoiseIsGreyAndTheDistributionPicksTheTile) {
    const auto filter = qik::AddNoiseFilter::make();
    filter->setMonochrome(true);
    // The input has equal channels, so a difference between red, green and blue in the result
    // could come only from the noise.
    filter->setAmount(0.8);
    const auto px = renderRect(filter->filteredImage(kNoiseGrey), {0, 0, 16, 16});
    for (std::int64_t y = 0; y < 16; ++y) {
        for (std::int64_t x = 0; x < 16; ++x) {
            const Px p = px.at(x, y);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        }
    }
    // Amount 1 adds n − ½: the noise sample comes back from the result.
    filter->setMonochrome(false);
    filter->setAmount(1);
    for (const auto& [distribution, tile] :
         {std::pair{qik::AddNoiseFilter::Distribution::uniform, &qic::RandomNoiseGenerator::uniform()},
          {qik::AddNoiseFilter::Distribution::gaussian, &qic::RandomNoiseGenerator::gaussian()}}) {
        filter->setDistribution(distribution);
        // On the 0.5 grey a noise sample of 0.7 gives 0.5 + (0.7 − 0.5) = 0.7, so the filtered
        // pixel can be compared directly with the tile at the same coordinates.
        const Px got = pixel(filter->filteredImage(kNoiseGrey), 5, 9);
        const Px noise = pixel(*tile, 5, 9);
        EXPECT_NEAR(got[0], noise[0], 1e-6);
        EXPECT_NEAR(got[2], noise[2], 1e-6);
    }
}

TEST(AddNoiseFilter, SettingsPresetsAndCopies) {
    const auto filter = qik::AddNoiseFilter::make();
    EXPECT_DOUBLE_EQ(filter->amount(), 0.05);
    EXPECT_FALSE(filter->isMonochrome());
    EXPECT_EQ(filter->distribution(), qik::AddNoiseFilter::Distribution::gaussian);
    // The observer has to be in place before the setters run, because the calls it records are
    // counted below.
    FilterOnPage on(filter);
    // The amount is held to 0.001 … 4: 0 is raised to the lower end and 10 is cut to the upper
    // one, with no error for either.
    filter->setAmount(0);
    EXPECT_DOUBLE_EQ(filter->amount(), 0.001);
    filter->setAmount(10);
    EXPECT_DOUBLE_EQ(filter->amount(), 4);
    filter->setMonochrome(true);
    // One "did" for each of the three setter calls since the observer was attached, including the
    // two whose values were limited.
    EXPECT_EQ(on.observer->calls, (std::vector<std::string>{"did", "did", "did"}));

    EXPECT_EQ(*filter->presetProperties(false).find("Distribution")->getIf<std::string>(), "Gaussian");
    // The cases run on one filter and each starts from the distribution the one before left, so
    // their order matters: "Speckled" meets gaussian and ends in gaussian, and "uniform " with its
    // trailing space meets uniform and ends in uniform.
    const struct {
        const char* text;
        qik::AddNoiseFilter::Distribution after;
    } cases[] = {{"Speckled", qik::AddNoiseFilter::Distribution::gaussian},
                 {"Uniform", qik::AddNoiseFilter::Distribution::uniform},
                 {"uniform ", qik::AddNoiseFilter::Distribution::uniform},
                 {"Gaussian", qik::AddNoiseFilter::Distribution::gaussian}};
    for (const auto& c : cases) {
        // The preset holds this one key. The amount 4 and the monochrome flag set earlier survive
        // it, as the checks after the loop show, so an absent key leaves its setting alone.
        Dictionary preset;
        preset.set("Distribution", c.text);
        filter->setPresetProperties(preset);
        EXPECT_EQ(filter->distribution(), c.after) << c.text;
    }
    filter->setDistribution(qik::AddNoiseFilter::Distribution::uniform);
    EXPECT_EQ(*filter->presetProperties(false).find("Distribution")->getIf<std::string>(), "Uniform");
    EXPECT_EQ(*filter->presetProperties(false).find("Monochrome")->getIf<bool>(), true);

    // A copy renders as its original: monochrome and distribution travel with the amount.
    const auto copy = std::dynamic_pointer_cast<qik::AddNoiseFilter>(filter->copy());
    EXPECT_DOUBLE_EQ(copy->amount(), 4);
    EXPECT_TRUE(copy->isMonochrome());
    EXPECT_EQ(copy->distribution(), qik::AddNoiseFilter::Distribution::uniform);
    EXPECT_EQ(pixel(copy->filteredImage(kNoiseGrey), 2, 3), pixel(filter->filteredImage(kNoiseGrey), 2, 3));

    // Unlike the copy, the round trip does not carry these settings: the original has amount 4 and
    // monochrome noise, and the filter that comes back has the defaults.
    const auto back = std::dynamic_pointer_cast<qik::AddNoiseFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->amount(), 0.05);
    EXPECT_FALSE(back->isMonochrome());
}

TEST(AddNoiseFilter, SoftNoiseIsTheGaussianTileEnlargedAndBlurred) {
    auto soft = qik::softNoiseFilter();
    EXPECT_FALSE(soft->outputImage()) << "no scale: none";
    soft->setValue(qik::kInputNoiseScaleKey, 4.0);
    const ci::Image out = *soft->outputImage();
    EXPECT_TRUE(out.extent().isInfinite());
    // For scale 4 the expected blur is 2. Enlarging comes first, so the blur is measured in pixels
    // of the enlarged tile.
    const ci::Image expected =
        qic::RandomNoiseGenerator::gaussian().transformed(cg::AffineTransform::scale(4, 4)).applyingGaussianBlur(2);
    // A tile of 512 pixels covers 2048 once enlarged four times, so x = 2049 samples just past the
    // first repeat and 517 lies well inside it.
    for (const auto& [x, y] : {std::pair{10, 10}, {517, 33}, {2049, 4}}) {
        expectPixelNear(pixel(out, x, y), pixel(expected, x, y), 1e-6f);
    }
    // Enlarged four times: neighbouring pixels of the soft noise differ far less than the tile's.
    EXPECT_LT(std::abs(pixel(out, 40, 40)[1] - pixel(out, 41, 40)[1]), 0.05f);
}

// ---- Reduce noise

TEST(ReduceNoiseFilter, DefaultsBoundsPresetsAndCopies) {
    const auto filter = qik::ReduceNoiseFilter::make();
    EXPECT_DOUBLE_EQ(filter->amount(), 0.6);
    EXPECT_DOUBLE_EQ(filter->threshold(), 0.6);
    EXPECT_DOUBLE_EQ(filter->reduceColorNoise(), 0.45);
    EXPECT_DOUBLE_EQ(filter->sharpen(), 0.25);
    Dictionary preset;
    preset.set("Color Amount", 2.0);
    // A second key, named like the property, competes with "Color Amount". The result has to be
    // 2.0 limited to 1; a reader that took this key would leave 0.1.
    preset.set("reduceColorNoise", 0.1);
    preset.set("Sharpen", -1.0);
    filter->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(filter->reduceColorNoise(), 1);
    EXPECT_DOUBLE_EQ(filter->sharpen(), 0);
    // Writing uses the same key as reading, so a preset written here can be applied again.
    const Dictionary written = filter->presetProperties(false);
    EXPECT_TRUE(written.find("Color Amount"));
    EXPECT_FALSE(written.find("reduceColorNoise"));
    filter->setAmount(0.1);
    filter->setThreshold(0.2);
    const auto copy = std::dynamic_pointer_cast<qik::ReduceNoiseFilter>(filter->copy());
    EXPECT_DOUBLE_EQ(copy->amount(), 0.1);
    EXPECT_DOUBLE_EQ(copy->threshold(), 0.2);
    EXPECT_DOUBLE_EQ(copy->reduceColorNoise(), 1);
    EXPECT_DOUBLE_EQ(copy->sharpen(), 0);
    // The opacity is the one changed setting that survives the round trip; the amount, changed to
    // 0.1, and the colour amount, changed to 1, come back as their defaults.
    filter->setOpacity(0.5);
    const auto back = std::dynamic_pointer_cast<qik::ReduceNoiseFilter>(sharpenNoiseRoundTrip(*filter));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(back->amount(), 0.6);
    EXPECT_DOUBLE_EQ(back->reduceColorNoise(), 0.45);
    EXPECT_DOUBLE_EQ(back->opacity(), 0.5);
}

// Builds the filter's output from plain numbers. With stats it also renders the image once over
// the input's extent, so the counts describe a full render; without it nothing is rendered here. A
// filter that gives no output yields the empty image, so the caller's checks fail instead of an
// empty optional being read.
ci::Image reducedNoise(const ci::Image& input, double amount, double colorAmount, double threshold, double sharpen,
                       ci::RenderStatistics* stats = nullptr) {
    auto f = qik::reduceNoiseFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(qik::kInputIntensityKey, amount);
    f->setValue(qik::kInputColorIntensityKey, colorAmount);
    f->setValue(qik::kInputThresholdKey, threshold);
    f->setValue(qik::kInputSharpenKey, sharpen);
    const ci::Image out = f->outputImage().value_or(ci::Image::empty());
    if (stats) {
        static ci::Context context;
        (void)citest::renderFloat(context, out, input.extent(), stats);
    }
    return out;
}

TEST(ReduceNoiseFilter, TheColourBlurRunsOnlyForAPositiveColourAmount) {
    const ci::Image input = citest::floatImage(12, 12, variedPixels(12, 12));
    ci::RenderStatistics without, with;
    (void)reducedNoise(input, 0.6, 0, 0.6, 0.25, &without);
    (void)reducedNoise(input, 0.6, 0.45, 0.6, 0.25, &with);
    // The two runs differ only in the colour amount, so the extra blurred pixels belong to the
    // colour step. Comparing the counts, not asking for zero, keeps the test independent of other
    // Gaussian blurs in the chain.
    EXPECT_LT(without.pixelsOf("CIGaussianBlur"), with.pixelsOf("CIGaussianBlur"))
        << "the σ 5 colour blur is left out at 0";
}

TEST(ReduceNoiseFilter, TheEdgePreservingBlurGetsOneMinusTheThreshold) {
    // With the amount 1, no sharpening and no colour smoothing, a flat area shows the
    // bilateral blur itself: compare with the blur of threshold 0.4 and of 0.6.
    std::vector<Px> pixels(12 * 12, Px{0.4f, 0.4f, 0.4f, 1});
    // The rows are 12 wide, which is no multiple of 5, so the speckles shift from row to row. The
    // sampled pixel 6, 6 has index 6 × 12 + 6 = 78 and lies on the ground, with speckles near it.
    for (std::size_t i = 0; i < pixels.size(); i += 5) {
        pixels[i] = {0.9f, 0.9f, 0.9f, 1}; // speckles 0.5 above the ground
    }
    const ci::Image input = citest::floatImage(12, 12, pixels);
    const auto bilateral = [&](double threshold) {
        auto f = qik::bilateralBoxBlurFilter();
        // The blur gets the same preparation as in the chain: no transparency, and edge pixels
        // repeated outwards so that it never reads clear pixels beyond the border.
        f->setValue(ci::kInputImageKey, qik::qik_transparencyRemoved(input, false).clampedToExtent());
        f->setValue(ci::kInputRadiusKey, 2.0);
        f->setValue(qik::kInputThresholdKey, threshold);
        return *f->outputImage();
    };
    // Threshold 0.6 reaches the blur as 1 − 0.6 = 0.4, and amount 1 leaves nothing of the
    // unblurred image in the mix.
    const ci::Image out = reducedNoise(input, 1, 0, 0.6, 0);
    const Px got = pixel(out, 6, 6);
    EXPECT_NEAR(got[0], pixel(bilateral(0.4), 6, 6)[0], 0.02);
    EXPECT_GT(std::abs(pixel(bilateral(0.4), 6, 6)[0] - pixel(bilateral(0.6), 6, 6)[0]), 0.001)
        << "the fixture tells the two thresholds apart";
}

TEST(ReduceNoiseFilter, TransparencyStaysAndTheOutputStaysWithinTheInput) {
    std::vector<Px> pixels = variedPixels(10, 10);
    for (int x = 0; x < 10; ++x) {
        // Indices 50 to 59 are the whole of row 5 in an image 10 pixels wide.
        pixels[static_cast<std::size_t>(50 + x)] = {0, 0, 0, 0};
    }
    // Moving the image off the origin tests that the chain keeps its position: the clear row 5 is
    // now y = 5 + 4 = 9, and columns 0 to 9 are x = 3 to 12.
    const ci::Image input = citest::floatImage(10, 10, pixels).offset(3, 4);
    const ci::Image out = reducedNoise(input, 0.6, 0.45, 0.6, 0.25);
    EXPECT_EQ(out.extent(), input.extent());
    for (int x = 3; x < 13; ++x) {
        EXPECT_EQ(pixel(out, x, 9), (Px{0, 0, 0, 0})) << x;
    }
    EXPECT_GT(pixel(out, 5, 5)[3], 0.99f);
}

// The filter as the chain of separate filters computes it: the edges once for the mask and
// again inside the edge sharpening, the mask desaturated and made alpha, the sharpened image
// multiplied by it and laid over the smoothed one.
ci::Image reducedNoiseStepByStep(const ci::Image& input, double amount, double colorAmount, double threshold,
                                 double sharpen) {
    const cg::Rect extent = input.extent();
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    // The mask comes from the untouched input, not from the smoothed image, whose edges the blur
    // has already changed.
    const ci::Image edgeMask = qik::qik_desaturated(*sobel.outputImage());
    // Clamping makes the image endless, so blurs near the border read repeated edge pixels. Every
    // later result is endless too and has to be cropped.
    const ci::Image base = qik::qik_transparencyRemoved(input, false).clampedToExtent();
    auto bilateral = qik::bilateralBoxBlurFilter();
    bilateral->setValue(ci::kInputImageKey, base);
    bilateral->setValue(ci::kInputRadiusKey, qik::kReduceNoiseBlurRadius);
    bilateral->setValue(qik::kInputThresholdKey, 1 - threshold);
    // The amount is the blur's share in the mix: 0 keeps the base as it is and 1 shows the blur
    // alone.
    ci::Image result = qic::blended(*bilateral->outputImage(), base, qic::BlendMode::normal, amount);
    auto sharpening = qik::sharpenEdgesFilter();
    sharpening->setValue(ci::kInputImageKey, input);
    sharpening->setValue(qik::kInputIntensityKey, sharpen);
    // The mask decides pixel by pixel: where it is 0 the smoothed image shows through, and where
    // it is 1 the sharpened input covers it. Sharpening therefore acts on the original detail at
    // edges and leaves flats smoothed.
    result = qic::masked(*sharpening->outputImage(), edgeMask).compositedOver(result);
    if (colorAmount > 0) {
        // The colour blend takes hue and saturation from the blurred image and keeps the
        // luminosity of the unblurred one, so colour blotches fade while detail in brightness
        // stays.
        const ci::Image colour = result.applyingGaussianBlur(qik::kReduceNoiseColorSigma).cropped(extent);
        result = qic::blended(colour, result, qic::BlendMode::color, colorAmount);
    }
    // The base lost its transparency at the start, so the input is needed again here to bring its
    // alpha back; the crop then ends the endless image at the page.
    return qik::qik_premultiplied(result, input).cropped(extent);
}

// 8-bit premultiplied levels of a w × h page in the given order: noise with strokes of edges,
// a translucent band and a clear corner.
ci::Image noisyLevelsPage(std::int64_t w, std::int64_t h, ci::Format format) {
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    // A fixed seed gives the same page on every run, so a difference in bits can be reproduced.
    std::uint32_t seed = 99;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>((y * w + x) * 4);
            // Alpha is 0 in the 4 × 4 corner, 128 in rows 4, 13, 22 and so on, and 255 elsewhere.
            // The corner ends at row 3, so it never meets a translucent row.
            const int a = x < 4 && y < 4 ? 0 : (y % 9 == 4 ? 128 : 255);
            for (std::size_t c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // Blocks of 7 × 5 pixels alternate between 40 and 200 and give the edges. The top
                // five bits of the seed add −16 … 15, so the levels run from 24 to 55 and from 184
                // to 215.
                const int v = ((x / 7 + y / 5) % 2 ? 200 : 40) + static_cast<int>(seed >> 27) - 16;
                // Colour is stored multiplied by alpha: level 200 at alpha 128 becomes 200 × 128 /
                // 255 = 100, rounded down.
                levels[i + c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255) * a / 255);
            }
            levels[i + 3] = static_cast<std::uint8_t>(a);
            // The swap comes after the noise is drawn, so pages of the same size show the same
            // colours in both orders.
            if (format == ci::Format::BGRA8) {
                std::swap(levels[i], levels[i + 2]);
            }
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4, w, h, format);
}

TEST(ReduceNoiseFilter, TheEdgeStepInOnePassGivesTheBitsOfTheFiltersOneAfterAnother) {
    // Floats beyond 0 … 1 and −0 in places, translucent and clear pixels, on a page away from
    // the origin; odd widths, so rows end in a part vector.
    std::vector<Px> floats = variedPixels(37, 29, 0.8f);
    for (std::size_t i = 0; i < floats.size(); i += 11) {
        floats[i] = i % 2 ? Px{1.5f, -0.25f, 0.7f, 1} : Px{-0.0f, 0.2f, 3.0f, 1};
    }
    // This loop has to run second: index 44 is hit by both loops, and the clear pixel must win
    // there.
    for (std::size_t i = 5; i < floats.size(); i += 13) {
        floats[i] = {0, 0, 0, 0};
    }
    const ci::Image floatPage = citest::floatImage(37, 29, floats).offset(3, -4);
    struct Case {
        const char* name;
        ci::Image input;
        double amount, colorAmount, threshold, sharpen;
    };
    // Together the cases take both branches of the colour step and reach both ends of the amount
    // and of the sharpening, where one side of a mix drops out.
    const std::vector<Case> cases{
        {"8-bit RGBA, defaults", noisyLevelsPage(45, 33, ci::Format::RGBA8), 0.6, 0.45, 0.6, 0.25},
        {"8-bit BGRA, full sharpening", noisyLevelsPage(45, 33, ci::Format::BGRA8), 0.3, 0.8, 0.2, 1},
        {"floats, defaults", floatPage, 0.6, 0.45, 0.6, 0.25},
        {"floats, no colour step, no smoothing", floatPage, 0, 0, 0.9, 0.7},
        {"floats, no sharpening", floatPage, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const cg::Rect extent = c.input.extent();
        const auto got = renderRect(reducedNoise(c.input, c.amount, c.colorAmount, c.threshold, c.sharpen), extent);
        const auto want =
            renderRect(reducedNoiseStepByStep(c.input, c.amount, c.colorAmount, c.threshold, c.sharpen), extent);
        // The loop below indexes both buffers by the size of the first, so unequal sizes must end
        // the test here.
        ASSERT_EQ(got.data.size(), want.data.size()) << c.name;
        std::size_t differing = 0, first = 0;
        for (std::size_t i = 0; i < got.data.size(); ++i) {
            // Comparing bytes tells −0 from 0, which == would call equal, and accepts a NaN with
            // the same bits. The counter is reached only for a differing float, so the index is
            // noted for the first one alone.
            if (std::memcmp(&got.data[i], &want.data[i], sizeof(float)) != 0 && differing++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(differing, 0u) << c.name << ": first at float " << first << ", " << got.data[first] << " against "
                                 << want.data[first];
    }
}

TEST(ReduceNoiseFilter, OnAPageOfManyTilesItGivesTheBitsOfTheFiltersOneAfterAnother) {
    // Tiles meet inside the page, so the colour blur's reads cross from one tile into the next
    // and the smoothed image is asked for in rectangles of every shape; with and without the
    // colour step, on one thread and on many; a render beyond the page has tiles that cross its
    // edge, where the blur asks for less than the tile grown by its reach.
    const ci::Image page = noisyLevelsPage(300, 230, ci::Format::RGBA8).offset(-7, 5);
    struct Case {
        const char* name;
        int threads;
        std::int64_t tile;
        double colorAmount;
        double beyondThePage = 0;
    };
    const Case cases[] = {
        {"one thread, small tiles", 1, 64, 0.45},
        {"many threads, small tiles", 8, 64, 0.45},
        {"many threads, full tiles", 8, 256, 0.8},
        {"no colour step", 8, 64, 0},
        {"tiles across the page's edge", 8, 64, 0.45, 21},
        {"one thread, tiles across the page's edge", 1, 64, 0.45, 21},
    };
    for (const Case& c : cases) {
        // A negative inset grows the rectangle: 21 on each side turns 300 × 230 into 342 × 272.
        const cg::Rect extent = page.extent().insetBy(-c.beyondThePage, -c.beyondThePage);
        ci::ContextOptions options;
        options.maximumThreads = c.threads;
        options.tileSize = c.tile;
        // Without cached intermediates each render has to compute its steps itself. Both images
        // are rendered in the same context, so threads and tiles are equal for the two.
        options.cacheIntermediates = false;
        const ci::Context context(options);
        const auto got = citest::renderFloat(context, reducedNoise(page, 0.6, c.colorAmount, 0.6, 0.25), extent);
        const auto want =
            citest::renderFloat(context, reducedNoiseStepByStep(page, 0.6, c.colorAmount, 0.6, 0.25), extent);
        ASSERT_EQ(got.data.size(), want.data.size()) << c.name;
        EXPECT_EQ(std::memcmp(got.data.data(), want.data.data(), got.data.size() * sizeof(float)), 0) << c.name;
    }
}

// ---- Despeckle

TEST(DespeckleFilter, AFlatImageStaysAndAStepTakesLessBlurThanTheFlats) {
    const auto filter = qik::DespeckleFilter::make();
    EXPECT_FALSE(filter->hasOptionsDialog());
    EXPECT_FALSE(filter->settingsNibName());
    const ci::Image flat = solid({0.3f, 0.6f, 0.2f, 1}, {0, 0, 16, 16});
    const auto px = renderRect(filter->filteredImage(flat), {0, 0, 16, 16});
    // The outermost two pixels are left out, so the check covers only pixels well inside the
    // image's bounds.
    for (int y = 2; y < 14; ++y) {
        for (int x = 2; x < 14; ++x) {
            expectPixelNear(px.at(x, y), {0.3f, 0.6f, 0.2f, 1}, 1e-5f);
        }
    }

    // Two flats with speckles, meeting in a sharp step at x = 8.
    std::vector<Px> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            float v = x < 8 ? 0.2f : 0.8f;
            if ((x == 4 || x == 12) && y == 8) {
                v += 0.1f; // a faint speckle inside each flat
            }
            pixels.push_back({v, v, v, 1});
        }
    }
    const ci::Image step = citest::floatImage(16, 16, pixels);
    const ci::Image out = filter->filteredImage(step);
    EXPECT_EQ(out.extent(), step.extent());
    // How much of the blur a pixel takes: its move towards the blurred value.
    const auto blurShare = [&](int x, int y) {
        const double c = pixels[static_cast<std::size_t>(y * 16 + x)][0];
        double sum = 0;
        const int w[3][3] = {{1, 2, 1}, {2, 2, 2}, {1, 2, 1}};
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                sum += w[j + 1][i + 1] * pixels[static_cast<std::size_t>((y + j) * 16 + x + i)][0];
            }
        }
        // The weights add up to 14. At the speckle the blur is (14 × 0.2 + 2 × 0.1) / 14 ≈ 0.214
        // against 0.3; beside the step it is (10 × 0.2 + 4 × 0.8) / 14 ≈ 0.371 against 0.2.
        const double blurred = sum / 14;
        return (pixel(out, x, y)[0] - c) / (blurred - c);
    };
    const double speckle = blurShare(4, 8), edge = blurShare(7, 8);
    EXPECT_GT(speckle, 0.5) << "a faint speckle inside a flat takes most of the blur";
    EXPECT_LT(edge, speckle - 0.3) << "the step takes less of it";
}

TEST(DespeckleFilter, TransparentPixelsStayTransparent) {
    std::vector<Px> pixels = variedPixels(8, 8);
    // A single clear pixel among varied neighbours is the hard case: a blur that also averaged
    // alpha would give it some of theirs, so its alpha is compared with exactly 0.
    pixels[3 * 8 + 3] = {0, 0, 0, 0};
    const auto filter = qik::DespeckleFilter::make();
    const ci::Image out = filter->filteredImage(citest::floatImage(8, 8, pixels));
    EXPECT_EQ(pixel(out, 3, 3)[3], 0);
    EXPECT_EQ(filter->presetProperties(true).find("Weights"), nullptr);
}

} // namespace
