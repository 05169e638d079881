#include "Platform/random/RandomSource.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qic::BlendMode;

std::vector<BlendMode> kernelModes() {
    std::vector<BlendMode> modes;
    for (const BlendMode m : qic::allBlendModes) {
        if (qic::hasBlendKernel(m)) {
            modes.push_back(m);
        }
    }
    return modes;
}

// Premultiplied pixels: alphas 0, partial and 1, colours at the ends and the middle of
// their range, so every branch of every mode (ties at 0.5, Cb + Cs = 1, zero divisors) runs.
std::vector<float> samplePixels() {
    const float alphas[] = {0, 0.25f, 0.5f, 1};
    const float levels[] = {0, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1};
    std::vector<float> pixels;
    for (const float a : alphas) {
        for (const float r : levels) {
            for (const float g : {0.0f, 0.5f, 1.0f}) {
                for (const float b : {0.3f, 1.0f}) {
                    pixels.insert(pixels.end(), {r * a, g * a, b * a, a});
                }
            }
        }
    }
    return pixels;
}

// Rows of every sample over every sample: fg holds sample i where bg holds sample j.
std::pair<std::vector<float>, std::vector<float>> everyPair(const std::vector<float>& samples) {
    const std::size_t n = samples.size() / 4;
    std::vector<float> fg, bg;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            fg.insert(fg.end(), samples.begin() + 4 * i, samples.begin() + 4 * i + 4);
            bg.insert(bg.end(), samples.begin() + 4 * j, samples.begin() + 4 * j + 4);
        }
    }
    return {std::move(fg), std::move(bg)};
}

TEST(BlendKernels, FifteenModesHaveKernels) {
    EXPECT_EQ(kernelModes().size(), 15u);
    EXPECT_FALSE(qic::hasBlendKernel(BlendMode::color));
    EXPECT_FALSE(qic::hasBlendKernel(BlendMode::normal));
    for (const BlendMode m : kernelModes()) {
        EXPECT_TRUE(qic::coreKernelLibrary().contains(*qic::blendKernelName(m)));
    }
    EXPECT_TRUE(qic::coreKernelLibrary().contains(qic::blendModeDissolveKernel));
    EXPECT_EQ(qic::coreKernelLibraryLoadCount(), 1);
}

TEST(BlendKernels, FastPathEqualsTheReferenceForEveryPairOfSamples) {
    const auto [fg, bg] = everyPair(samplePixels());
    for (const BlendMode m : kernelModes()) {
        SCOPED_TRACE(qic::name(m));
        std::vector<float> fast(fg.size()), reference(fg.size());
        qic::blendRow(m, fg, bg, fast);
        qic::blendRowReference(m, fg, bg, reference);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            ASSERT_NEAR(fast[i], reference[i], 2e-6f)
                << "fg (" << fg[i & ~3u] << ", " << fg[(i & ~3u) + 1] << ", " << fg[(i & ~3u) + 2] << ", "
                << fg[(i & ~3u) + 3] << ") bg (" << bg[i & ~3u] << ", " << bg[(i & ~3u) + 1] << ", "
                << bg[(i & ~3u) + 2] << ", " << bg[(i & ~3u) + 3] << ") component " << (i & 3u);
        }
        // In place over the background, as the graph calls it.
        std::vector<float> inPlace = bg;
        qic::blendRow(m, fg, inPlace, inPlace);
        EXPECT_EQ(inPlace, fast);
    }
}

// Every lane width gives the one-pixel loop's bits, also for NaN, infinities, alphas outside
// 0 … 1 and straight colours a hair beyond the range (any NaN matches any NaN: which operand's
// NaN passes on is the processor's choice). An odd pixel count leaves every width a rest.
TEST(BlendKernels, EveryLaneWidthGivesTheBitsOfTheOnePixelLoop) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float odd[] = {nan, inf, -inf, -0.0f, 1e-40f, 1.0000001f, -0.25f, 1.5f, 0.5000001f, 0.0019607f};
    std::vector<float> samples = samplePixels();
    for (const float v : odd) {
        // Two opaque neighbours as well: a vector of opaque pixels takes its own path.
        samples.insert(samples.end(),
                       {v, 0.5f, v, 1, 0.5f, v, 0.25f, 1, 0.25f, v, 0.25f, 0.5f, 0.1f, 0.2f, 0.3f, v, v, v, v, v});
    }
    auto [pairFg, pairBg] = everyPair(samples);
    pairFg.insert(pairFg.end(), {0.1f, 0.2f, 0.3f, 0.5f});
    pairBg.insert(pairBg.end(), {0.4f, 0.3f, 0.2f, 0.6f});
    // A row takes opaque pixels without a division while they last: rows starting opaque in
    // both layers, then in one of them only, before the pairs.
    const auto pixels = [](std::size_t count, float alpha) {
        std::vector<float> p;
        for (std::size_t i = 0; i < count; ++i) {
            const float level = 0.1f * static_cast<float>(i % 9);
            p.insert(p.end(), {level * alpha, (1 - level) * alpha, 0.5f * alpha, alpha});
        }
        return p;
    };
    const auto joined = [](std::vector<float> a, const std::vector<float>& b, const std::vector<float>& c) {
        a.insert(a.end(), b.begin(), b.end());
        a.insert(a.end(), c.begin(), c.end());
        return a;
    };
    const std::vector<std::pair<std::vector<float>, std::vector<float>>> rows{
        {pairFg, pairBg},
        {joined(pixels(9, 1), {}, pairFg), joined(pixels(9, 1), {}, pairBg)},
        {joined(pixels(9, 1), pixels(9, 0.5f), pairFg), joined(pixels(18, 1), {}, pairBg)},
        {joined(pixels(18, 1), {}, pairFg), joined(pixels(9, 1), pixels(9, 0.5f), pairBg)}};
    std::vector<ci::lanes::Width> widths;
    if (ci::lanes::widest() != ci::lanes::Width::reference) {
        widths.push_back(ci::lanes::Width::four);
    }
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& [fg, bg] = rows[r];
        for (const BlendMode m : kernelModes()) {
            SCOPED_TRACE(testing::Message() << qic::name(m) << ", row " << r);
            std::vector<float> one(fg.size());
            qic::blendRow(m, fg, bg, one, ci::lanes::Width::reference);
            for (const ci::lanes::Width w : widths) {
                std::vector<float> out(fg.size());
                qic::blendRow(m, fg, bg, out, w);
                for (std::size_t i = 0; i < out.size(); ++i) {
                    const bool same = (std::isnan(one[i]) && std::isnan(out[i])) ||
                                      std::bit_cast<std::uint32_t>(one[i]) == std::bit_cast<std::uint32_t>(out[i]);
                    ASSERT_TRUE(same) << "width " << static_cast<int>(w) << ", float " << i << ": " << out[i]
                                      << ", one pixel at a time " << one[i];
                }
            }
        }
    }
}

// Luminosity over planes of opaque pixels gives the one-pixel loop's bits of the same pixels
// interleaved, at every width: colours inside the range, clipped below and above (both clip
// divisions), −0 and values a hair outside, counts that leave each width a rest.
TEST(BlendKernels, LuminosityOfOpaquePlanesIsTheRowLoopsBits) {
    const float odd[] = {-0.0f, 1e-40f, 1.0000001f, -0.25f, 1.5f, 0.5000001f, 0.0019607f, 1, 0};
    std::vector<float> values;
    for (int i = 0; i < 64; ++i) {
        values.push_back(static_cast<float>((i * 37) % 256) / 255.0f);
    }
    values.insert(values.end(), std::begin(odd), std::end(odd));
    std::vector<ci::lanes::Width> widths{ci::lanes::Width::reference};
    if (ci::lanes::widest() != ci::lanes::Width::reference) {
        widths.push_back(ci::lanes::Width::four);
    }
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{203}}) {
        std::array<std::vector<float>, 6> planes;
        std::vector<float> fg, bg;
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < 6; ++c) {
                planes[c].push_back(values[(i * (c + 3) + c * 11 + i / 5) % values.size()]);
            }
            fg.insert(fg.end(), {planes[0][i], planes[1][i], planes[2][i], 1});
            bg.insert(bg.end(), {planes[3][i], planes[4][i], planes[5][i], 1});
        }
        std::vector<float> one(fg.size());
        qic::blendRow(BlendMode::luminosity, fg, bg, one, ci::lanes::Width::reference);
        for (const ci::lanes::Width w : widths) {
            SCOPED_TRACE(testing::Message() << count << " pixels, width " << static_cast<int>(w));
            std::vector<float> out(fg.size() + 4, -7.0f);
            qic::luminosityOfOpaquePlanes({planes[0].data(), planes[1].data(), planes[2].data()},
                                          {planes[3].data(), planes[4].data(), planes[5].data()}, count, out, w);
            for (std::size_t i = 0; i < one.size(); ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(one[i]))
                    << "float " << i << ": " << out[i] << ", one pixel at a time " << one[i];
            }
            // Nothing beyond the count is written.
            EXPECT_EQ(out.back(), -7.0f);
        }
    }
}

// Dissolve in lanes: the one-pixel loop's bits at every width, for noise levels on both sides
// of the threshold, alphas 0, partial, 1 and the odd values, opacities 0, partial and 1.
TEST(BlendKernels, DissolveGivesTheBitsOfTheOnePixelLoopAtEveryWidth) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples = samplePixels();
    samples.insert(samples.end(), {nan,    0.5f, inf, 1,      0.25f, -0.0f, 0.25f, 0.5f, 0.1f, 0.2f, 0.3f, nan,
                                   1e-40f, 0,    0,   1e-40f, 0.5f,  0.5f,  0.5f,  1.5f, 0.2f, 0.1f, 0,    -0.1f});
    auto [fg, bg] = everyPair(samples);
    fg.insert(fg.end(), {0.1f, 0.2f, 0.3f, 0.5f});
    bg.insert(bg.end(), {0.4f, 0.3f, 0.2f, 0.6f});
    std::vector<float> noise(fg.size());
    for (std::size_t i = 0; i < noise.size(); i += 4) {
        noise[i] = static_cast<float>((i / 4 * 37) % 256) / 255; // levels as the noise image has them
    }
    for (const float opacity : {0.0f, 0.3f, 0.7f, 1.0f}) {
        std::vector<float> one(fg.size());
        qic::dissolveRow(fg, bg, noise, opacity, one, ci::lanes::Width::reference);
        for (const auto w : {ci::lanes::Width::four, ci::lanes::Width::eight}) {
            std::vector<float> out(fg.size());
            qic::dissolveRow(fg, bg, noise, opacity, out, w);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const bool same = (std::isnan(one[i]) && std::isnan(out[i])) ||
                                  std::bit_cast<std::uint32_t>(one[i]) == std::bit_cast<std::uint32_t>(out[i]);
                ASSERT_TRUE(same) << "opacity " << opacity << ", width " << static_cast<int>(w) << ", float " << i
                                  << ": " << out[i] << ", one pixel at a time " << one[i];
            }
        }
    }
}

// The library hands its kernels to the graph as backdrop-keeping blends: a clear top leaves
// every plain background pixel (no sign bit, 0 ≤ c ≤ a ≤ 1, a 0 or normal) with its bits, at
// every width. Besides the samples: the smallest normal alpha, subnormal colours, c = a.
TEST(BlendKernels, AClearTopKeepsEveryPlainBackgroundPixelsBits) {
    const float smallest = std::numeric_limits<float>::min(), tiny = 1e-40f;
    std::vector<float> bg = samplePixels();
    bg.insert(bg.end(), {smallest, 0, smallest, smallest, tiny, tiny, 0, smallest, tiny, 0.5f, 0.25f, 0.5f, 1,    1,
                         1,        1, 0.7f,     0.7f,     0.7f, 0.7f, 0, 0,        0,    0,    tiny,  tiny, tiny, 1});
    const std::vector<float> clear(bg.size(), 0.0f);
    for (const BlendMode m : kernelModes()) {
        SCOPED_TRACE(qic::name(m));
        for (const auto w : {ci::lanes::Width::reference, ci::lanes::Width::four, ci::lanes::Width::eight}) {
            std::vector<float> out = bg;
            qic::blendRow(m, clear, out, out, w);
            for (std::size_t i = 0; i < out.size(); ++i) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(bg[i]))
                    << "width " << static_cast<int>(w) << ", float " << i << ": " << out[i] << " for " << bg[i];
            }
        }
    }
}

// Opaque top (r, g, b) over opaque background: the mixing function alone.
struct Case {
    BlendMode mode;
    float s[3];
    float b[3];
    float expected[3];
};

const Case kCases[] = {
    {BlendMode::colorBurn, {0.5f, 0, 1}, {0.5f, 1, 0.2f}, {0, 1, 0.2f}},
    {BlendMode::linearBurn, {0.5f, 0.2f, 1}, {0.75f, 0.3f, 0.2f}, {0.25f, 0, 0.2f}},
    {BlendMode::colorDodge, {0.5f, 1, 0}, {0.25f, 0, 0.6f}, {0.5f, 0, 0.6f}},
    {BlendMode::linearDodge, {0.5f, 0.2f, 0.9f}, {0.25f, 0.3f, 0.2f}, {0.75f, 0.5f, 1}},
    {BlendMode::vividLight, {0.25f, 0.75f, 0.5f}, {0.75f, 0.25f, 0.4f}, {0.5f, 0.5f, 0.4f}},
    {BlendMode::linearLight, {0.25f, 0.75f, 1}, {0.75f, 0.25f, 0.8f}, {0.25f, 0.75f, 1}},
    {BlendMode::pinLight, {0.2f, 0.8f, 0.5f}, {0.5f, 0.5f, 0.3f}, {0.4f, 0.6f, 0.3f}},
    {BlendMode::hardMix, {0.5f, 0.4f, 0}, {0.5f, 0.5f, 1}, {1, 0, 1}},
    // At the ends of the source range the source decides, as in the PSD editor's composites:
    // black burns even white, white dodges even black.
    {BlendMode::vividLight, {0, 1, 0}, {1, 0, 0.5f}, {0, 1, 0}},
    // A black backdrop stays black under white; any other one reaching 1 with the top is white.
    {BlendMode::hardMix, {1, 0, 1}, {0, 1, 0.01f}, {0, 1, 1}},
    {BlendMode::subtract, {0.25f, 0.5f, 0}, {0.75f, 0.25f, 0.5f}, {0.5f, 0, 0.5f}},
    {BlendMode::divide, {0.5f, 0, 0.25f}, {0.25f, 0.5f, 0.5f}, {0.5f, 1, 1}},
    {BlendMode::darkerColor, {1, 0, 0}, {0, 0.5f, 0.5f}, {1, 0, 0}},
    {BlendMode::lighterColor, {1, 0, 0}, {0, 0.5f, 0.5f}, {0, 0.5f, 0.5f}},
    // Luminosity of a grey top: the background's colour at the top's luminance, clipped.
    {BlendMode::luminosity, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}},
    // A grey top takes the saturation away.
    {BlendMode::saturation, {0.5f, 0.5f, 0.5f}, {0.9f, 0.1f, 0.1f}, {0.34f, 0.34f, 0.34f}},
    // Hue of a grey background: the background stays grey.
    {BlendMode::hue, {1, 0, 0}, {0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f}},
};

TEST(BlendKernels, MixingFunctionsOfOpaquePixels) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(qic::name(c.mode));
        const float fg[4] = {c.s[0], c.s[1], c.s[2], 1}, bg[4] = {c.b[0], c.b[1], c.b[2], 1};
        float out[4];
        qic::blendRow(c.mode, fg, bg, out);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << i;
        }
        EXPECT_EQ(out[3], 1);
    }
}

// A full or empty channel of a partly covered source (an anti-aliased edge at half opacity)
// still takes vivid light's ends, though dividing its alpha out again leaves it a few ulps
// short: white dodges black to white, black burns white to black, as over full coverage.
TEST(BlendKernels, VividLightEndsHoldUnderPartialAlpha) {
    for (const float coverage : {0.996f, 0.929f, 0.847f, 0.808f, 0.3f}) {
        for (const float opacity : {1.0f, 0.5f, 0.3f}) {
            const float a = coverage * opacity;
            SCOPED_TRACE(testing::Message() << "alpha " << a);
            // White in red and green, black in blue; the backdrop is black in red, white in
            // green and blue.
            const float fg[4] = {1 * a, 1 * a, 0 * a, a}, bg[4] = {0, 1, 1, 1};
            float out[4], reference[4];
            qic::blendRow(BlendMode::vividLight, fg, bg, out);
            qic::blendRowReference(BlendMode::vividLight, fg, bg, reference);
            // Mixed: (1, 1, 0) where the source covers, the backdrop elsewhere.
            const float expected[3] = {a, 1, 1 - a};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(out[i], expected[i], 1e-5f) << i;
                EXPECT_NEAR(reference[i], expected[i], 1e-5f) << i;
            }
        }
    }
    // Short of the ends by more than rounding, the mixing function itself decides.
    const float fg[4] = {0.99f, 0.99f, 0.99f, 1}, bg[4] = {0, 0.5f, 0.9f, 1};
    float out[4];
    qic::blendRow(BlendMode::vividLight, fg, bg, out);
    EXPECT_NEAR(out[0], 0, 1e-6f);
    EXPECT_NEAR(out[1], 1, 1e-6f);
}

TEST(BlendKernels, HueKeepsTheBackgroundLuminance) {
    const float fg[4] = {0.1f, 0.8f, 0.3f, 1}, bg[4] = {0.6f, 0.3f, 0.2f, 1};
    for (const BlendMode m : {BlendMode::hue, BlendMode::saturation}) {
        float out[4];
        qic::blendRow(m, fg, bg, out);
        EXPECT_NEAR(0.3f * out[0] + 0.59f * out[1] + 0.11f * out[2], 0.3f * 0.6f + 0.59f * 0.3f + 0.11f * 0.2f, 1e-6f);
    }
}

TEST(BlendKernels, ATransparentSideIsIgnoredEvenWhereItHoldsInfinity) {
    const float inf = INFINITY;
    const float fg[4] = {0.5f, 0.5f, 0.5f, 1}, bg[4] = {inf, inf, inf, 0};
    for (const BlendMode m : kernelModes()) {
        float out[4];
        qic::blendRow(m, fg, bg, out);
        EXPECT_EQ(out[0], 0.5f) << qic::name(m);
        EXPECT_EQ(out[3], 1.0f) << qic::name(m);
        qic::blendRow(m, bg, fg, out);
        EXPECT_EQ(out[0], 0.5f) << qic::name(m);
    }
}

TEST(BlendKernels, KernelsAreMadeOncePerProcessAcrossThreads) {
    std::vector<std::shared_ptr<const ci::BlendKernel>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = qic::coreBlendKernel(qic::blendModeVividLightKernel); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& k : seen) {
        EXPECT_EQ(k, seen[0]);
    }
    EXPECT_EQ(qic::coreKernelLibraryLoadCount(), 1);
}

TEST(BlendKernelsDeathTest, AMissingKernelIsFatal) {
    EXPECT_DEATH((void)qic::coreBlendKernel("blendModeNoSuchMode"), "blendModeNoSuchMode");
    EXPECT_DEATH((void)qic::coreBlendKernel(qic::blendModeDissolveKernel), "not a blend kernel");
}

std::vector<float> blendKernelRender(const ci::Image& image, const cg::Rect& rect) {
    static const ci::Context context;
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    context.render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    return pixels;
}

TEST(RandomNoiseGenerator, NoiseIsEndlessAndRepeatsEvery512Pixels) {
    for (const ci::Image* noise : {&qic::RandomNoiseGenerator::uniform(), &qic::RandomNoiseGenerator::gaussian()}) {
        EXPECT_TRUE(noise->extent().isInfinite());
        const auto a = blendKernelRender(*noise, {-7, 3, 16, 4});
        EXPECT_EQ(a, blendKernelRender(*noise, {-7 + 512, 3 - 1024, 16, 4}));
        EXPECT_NE(a, blendKernelRender(*noise, {-6, 3, 16, 4}));
    }
    EXPECT_EQ(&qic::RandomNoiseGenerator::uniform(), &qic::RandomNoiseGenerator::uniform());
    EXPECT_NE(qic::RandomNoiseGenerator::uniform(), qic::RandomNoiseGenerator::gaussian());
}

// The noise is the same on every machine: the ARC4 keystream of the 16 zero seed bytes (an
// all-zero key schedules the same state whatever its length, so this is also the published
// stream of the 8-byte zero key), the uniform draws (the low byte of each little-endian
// word, as 2^32 is a multiple of 256) and the normal draws (Box–Muller over two 53-bit
// uniforms per draw, mean 127.5, deviation 42.5, rounded) of the first pixels of the tile's
// top row, which lies at y = 511.
TEST(RandomNoiseGenerator, FirstPixelsFollowTheWrittenStream) {
    const std::array<std::uint8_t, 32> keystream = {0xDE, 0x18, 0x89, 0x41, 0xA3, 0x37, 0x5D, 0x3A, 0x8A, 0x06, 0x1E,
                                                    0x67, 0x57, 0x6E, 0x92, 0x6D, 0xC7, 0x1A, 0x7F, 0xA3, 0xF0, 0xCC,
                                                    0xEB, 0x97, 0x45, 0x2B, 0x4D, 0x32, 0x27, 0x96, 0x5F, 0x9E};
    gk::ARC4RandomSource source(std::array<std::uint8_t, 16>{});
    for (const std::uint8_t expected : keystream) {
        EXPECT_EQ(source.nextByte(), expected);
    }

    using RGBA = std::array<int, 4>;
    const std::array<RGBA, 4> uniform = {RGBA{222, 163, 138, 87}, RGBA{199, 240, 69, 39}, RGBA{168, 109, 65, 48},
                                         RGBA{139, 187, 75, 160}};
    const std::array<RGBA, 4> gaussian = {RGBA{101, 148, 130, 154}, RGBA{90, 120, 120, 117}, RGBA{204, 128, 133, 242},
                                          RGBA{76, 147, 104, 128}};
    static const ci::Context context;
    const std::pair<const ci::Image*, const std::array<RGBA, 4>*> cases[] = {
        {&qic::RandomNoiseGenerator::uniform(), &uniform}, {&qic::RandomNoiseGenerator::gaussian(), &gaussian}};
    for (const auto& [noise, expected] : cases) {
        std::array<std::uint8_t, 16> pixels{};
        context.render(*noise, {0, 511, 4, 1},
                       ci::RenderDestination::memory(pixels.data(), 4, 1, 16, ci::Format::RGBA8));
        for (std::size_t x = 0; x < 4; ++x) {
            for (std::size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(pixels[x * 4 + c], (*expected)[x][c]) << "pixel " << x << " channel " << c;
            }
        }
    }
}

TEST(RandomNoiseGenerator, UniformLevelsSpreadOverTheRange) {
    const auto tile = blendKernelRender(qic::RandomNoiseGenerator::uniform(), {0, 0, 512, 512});
    double sum = 0;
    for (std::size_t i = 3; i < tile.size(); i += 4) {
        sum += tile[i];
    }
    EXPECT_NEAR(sum / (512.0 * 512.0), 0.5, 0.01);
}

} // namespace
