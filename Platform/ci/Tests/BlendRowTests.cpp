#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/ci/Tests/LaneWidths.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <ranges>
#include <span>
#include <string>
#include <vector>

namespace {

using ci::lanes::Width;

// A row of premultiplied pixels: ordinary ones (straight colour in 0 … 1 under an alpha in
// 0 … 1) mixed with the edges: alpha 0 and 1, colour at 0 and 1 exactly, a hair outside the
// range, NaN, ±∞, −0 and subnormals. An odd count, so that every width has a rest.
std::vector<float> row(std::uint32_t seed, std::size_t pixels = 1031, bool ordinaryOnly = false) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = {0.0f,   1.0f,       0.5f, 0.25f, 0.2500001f, -0.0f, 1e-40f,
                           -0.25f, 1.0000001f, 1.5f, nan,   inf,        -inf};
    const float alphas[] = {0.0f, 1.0f, 1.0f, 0.5f, 0.7f, 1e-40f, 0.9999999f, nan, 1.25f, -0.1f, inf};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> out(4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        float* p = &out[4 * i];
        const auto pick = [&](const auto& table) { return table[random() % std::size(table)]; };
        switch (ordinaryOnly ? 2 : random() % 4) {
        case 0: // straight edges under an edge alpha
            p[3] = pick(alphas);
            for (int c = 0; c < 3; ++c) {
                p[c] = pick(edges) * p[3];
            }
            break;
        case 1: // anything at all
            for (int c = 0; c < 4; ++c) {
                p[c] = pick(edges);
            }
            break;
        default: // ordinary, the common case
            p[3] = unit(random);
            for (int c = 0; c < 3; ++c) {
                p[c] = unit(random) * p[3];
            }
        }
    }
    return out;
}

// Bit for bit, except that any NaN matches any NaN (a NaN's sign and payload follow from
// which operand the processor passes on, which no result here promises).
void expectSameBits(const std::vector<float>& expected, const std::vector<float>& actual, const std::string& what) {
    ASSERT_EQ(expected.size(), actual.size());
    int faults = 0;
    for (std::size_t i = 0; i < expected.size() && faults < 5; ++i) {
        const bool same = (std::isnan(expected[i]) && std::isnan(actual[i])) ||
                          std::bit_cast<std::uint32_t>(expected[i]) == std::bit_cast<std::uint32_t>(actual[i]);
        if (!same) {
            ++faults;
            ADD_FAILURE() << what << ": float " << i << " (pixel " << i / 4 << ") is " << actual[i] << ", reference "
                          << expected[i];
        }
    }
}

// Pixels of four floats each.
std::vector<citest::Px> pixelsOf(const std::vector<float>& v) {
    std::vector<citest::Px> px(v.size() / 4);
    for (std::size_t i = 0; i < px.size(); ++i) {
        px[i] = {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]};
    }
    return px;
}

// Tiles of 16 pixels, so that images a few dozen pixels wide cover some tiles wholly, some
// partly and some not at all.
ci::Context tiledContext(int threads) {
    ci::ContextOptions options;
    options.maximumThreads = threads;
    options.tileSize = 16;
    options.cacheIntermediates = false;
    return ci::Context(options);
}

// A plain pixel as the header defines it, written out.
bool plainByDefinition(const float* p) {
    for (int c = 0; c < 4; ++c) {
        if (std::signbit(p[c])) {
            return false;
        }
    }
    const float a = p[3];
    return a <= 1 && (a == 0 || std::isnormal(a)) && p[0] <= a && p[1] <= a && p[2] <= a;
}

std::string widthName(Width w) { return w == Width::four ? "four lanes" : "eight lanes"; }

// The same colours at alpha 1 (in the first `pixels` only, if given): opaque layers take their
// own path while a row's vectors are wholly opaque, and a vector is wholly opaque only where
// neighbouring pixels all are.
std::vector<float> atAlphaOne(std::vector<float> pixels, std::size_t first = SIZE_MAX) {
    for (std::size_t i = 3; i < pixels.size() && i / 4 < first; i += 4) {
        pixels[i] = 1;
    }
    return pixels;
}

bool everyPixelPlain(const std::vector<float>& p) {
    for (std::size_t i = 0; i + 4 <= p.size(); i += 4) {
        if (!plainByDefinition(&p[i])) {
            return false;
        }
    }
    return true;
}

TEST(BlendRows, EverySeparableModeGivesTheReferencesBitsAtEveryWidth) {
    // Each layer mixed, and opaque alone or both; and ordinary pixels alone, which blend to
    // plain rows, but for a row whose last pixel (the rest after the vectors) is not plain.
    std::vector<float> strayAtEnd = row(2, 1031, true);
    strayAtEnd.back() = 1.25f;
    const std::vector<std::pair<std::vector<float>, std::vector<float>>> pairs{
        {row(1), row(2)},
        {atAlphaOne(row(1)), row(2)},
        {row(1), atAlphaOne(row(2))},
        {atAlphaOne(row(1)), atAlphaOne(row(2))},
        // Opaque for a stretch: both, then the background alone, or the foreground alone.
        {atAlphaOne(row(1), 300), atAlphaOne(row(2), 700)},
        {atAlphaOne(row(1), 700), atAlphaOne(row(2), 300)},
        {row(1, 1031, true), row(2, 1031, true)},
        {atAlphaOne(row(1, 1031, true)), row(2, 1031, true)},
        {row(1, 1031, true), strayAtEnd}};
    int plainRows = 0;
    for (const auto& [fg, bg] : pairs) {
        for (const auto mode : ci::detail::kSeparableBlends) {
            std::vector<float> expected(fg.size());
            ci::detail::separableBlendRow(mode, fg, bg, expected, Width::reference);
            for (const Width w : citest::laneWidthsBesideTheReference()) {
                const std::string what = "mode " + std::to_string(static_cast<int>(mode)) + ", " + widthName(w);
                std::vector<float> out(fg.size());
                ci::detail::separableBlendRow(mode, fg, bg, out, w);
                expectSameBits(expected, out, what);
                // In place over the background, as the blend node runs it.
                std::vector<float> inPlace = bg;
                ci::detail::separableBlendRow(mode, fg, inPlace, inPlace, w);
                expectSameBits(expected, inPlace, what + ", in place");
            }
            // Telling whether the result is plain: the same bits, and the definition's answer.
            for (const Width w : {Width::reference, Width::four, Width::eight}) {
                std::vector<float> inPlace = bg;
                const bool plain = ci::detail::separableBlendRowIsPlain(mode, fg, inPlace, inPlace, w);
                expectSameBits(expected, inPlace, "telling plain");
                EXPECT_EQ(plain, everyPixelPlain(expected)) << "mode " << static_cast<int>(mode);
                plainRows += plain ? 1 : 0;
            }
        }
    }
    EXPECT_GT(plainRows, 0);
}

TEST(BlendRows, SourceOverGivesTheReferencesBitsAndHidesInfinityUnderOpaque) {
    // Mixed rows, and ordinary ones, plain but for the last pixel of one; telling whether the
    // result is plain gives the same bits and the definition's answer.
    std::vector<float> strayAtEnd = row(4, 1031, true);
    strayAtEnd.back() = 1.25f;
    for (const auto& [fg, bg] : std::vector<std::pair<std::vector<float>, std::vector<float>>>{
             {row(3), row(4)}, {row(3, 1031, true), row(4, 1031, true)}, {row(3, 1031, true), strayAtEnd}}) {
        std::vector<float> expected(fg.size());
        ci::detail::sourceOverRow(fg, bg, expected, Width::reference);
        for (const Width w : citest::laneWidthsBesideTheReference()) {
            std::vector<float> out(fg.size());
            ci::detail::sourceOverRow(fg, bg, out, w);
            expectSameBits(expected, out, "source over, " + widthName(w));
        }
        for (const Width w : {Width::reference, Width::four, Width::eight}) {
            std::vector<float> inPlace = bg;
            const bool plain = ci::detail::sourceOverRowIsPlain(fg, inPlace, inPlace, w);
            expectSameBits(expected, inPlace, "source over telling plain");
            EXPECT_EQ(plain, everyPixelPlain(expected));
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> opaque{0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1};
    const std::vector<float> below{inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf};
    std::vector<float> out(opaque.size());
    ci::detail::sourceOverRow(opaque, below, out, ci::lanes::widest());
    EXPECT_EQ(out, opaque);
}

// Mixed rows (zeros, infinities and NaN among them) in place over either row too, and a clear
// backdrop's zero winning against an infinite source.
TEST(BlendRows, SourceAtopGivesTheReferencesBitsAndAClearBackdropHidesInfinity) {
    const std::vector<float> fg = row(7), bg = row(8);
    std::vector<float> expected(fg.size());
    ci::detail::sourceAtopRow(fg, bg, expected, Width::reference);
    for (const Width w : citest::laneWidthsBesideTheReference()) {
        std::vector<float> out(fg.size());
        ci::detail::sourceAtopRow(fg, bg, out, w);
        expectSameBits(expected, out, "source atop, " + widthName(w));
        std::vector<float> overBackground = bg;
        ci::detail::sourceAtopRow(fg, overBackground, overBackground, w);
        expectSameBits(expected, overBackground, "source atop in place of the background, " + widthName(w));
        std::vector<float> overForeground = fg;
        ci::detail::sourceAtopRow(overForeground, bg, overForeground, w);
        expectSameBits(expected, overForeground, "source atop in place of the foreground, " + widthName(w));
    }
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> infinite{inf, inf, inf, 1, inf, inf, inf, 1, inf, inf, inf, 1};
    const std::vector<float> clear(infinite.size(), 0.0f);
    for (const Width w : {Width::reference, ci::lanes::widest()}) {
        std::vector<float> out(infinite.size());
        ci::detail::sourceAtopRow(infinite, clear, out, w);
        expectSameBits(clear, out, w == Width::reference ? "clear backdrop" : "clear backdrop, " + widthName(w));
    }
}

// Dividing by alpha and multiplying by it, as the image's unpremultiplied() and premultiplied()
// do per pixel (written out here): every width gives those bits, on edge values and on rows that
// start opaque (opaque vectors are left as they are), alpha untouched.
TEST(BlendRows, UnpremultiplyAndPremultiplyGiveThePerPixelFormulasBitsAtEveryWidth) {
    for (const bool divide : {true, false}) {
        for (const std::vector<float>& pixels : {row(21), atAlphaOne(row(22), 300), atAlphaOne(row(23))}) {
            std::vector<float> expected = pixels;
            for (std::size_t i = 0; i + 4 <= expected.size(); i += 4) {
                const float a = expected[i + 3];
                for (std::size_t c = 0; c < 3; ++c) {
                    float& v = expected[i + c];
                    v = divide ? (a == 1 ? v : (a > 0 ? v / a : 0)) : (a == 1 ? v : (a == 0 ? 0 : v * a));
                }
            }
            std::vector<Width> widths = citest::laneWidthsBesideTheReference();
            widths.push_back(Width::reference);
            for (const Width w : widths) {
                std::vector<float> out = pixels;
                (divide ? ci::detail::unpremultiplyRow : ci::detail::premultiplyRow)(out, w);
                expectSameBits(expected, out,
                               std::string(divide ? "unpremultiply" : "premultiply") + ", " +
                                   (w == Width::reference ? "one pixel at a time" : widthName(w)));
            }
        }
    }
}

// A zero factor of the source wins against an infinity or NaN below it (a mask's clear pixels
// hide whatever they mask), in place over either row too.
TEST(BlendRows, MultiplyCompositingGivesTheReferencesBitsAndZeroWins) {
    const std::vector<float> fg = row(5), bg = row(6);
    std::vector<float> expected(fg.size());
    ci::detail::multiplyCompositingRow(fg, bg, expected, Width::reference);
    for (const Width w : citest::laneWidthsBesideTheReference()) {
        std::vector<float> out(fg.size());
        ci::detail::multiplyCompositingRow(fg, bg, out, w);
        expectSameBits(expected, out, "multiply compositing, " + widthName(w));
        std::vector<float> inPlace = bg;
        ci::detail::multiplyCompositingRow(fg, inPlace, inPlace, w);
        expectSameBits(expected, inPlace, "multiply compositing in place, " + widthName(w));
    }
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> zeros{0, -0.0f, 0, 0, 0, 0, -0.0f, 0, 0.5f};
    const std::vector<float> below{inf, -inf, nan, 1, nan, inf, inf, 2, 4};
    for (const Width w : {Width::reference, ci::lanes::widest()}) {
        std::vector<float> out(zeros.size());
        ci::detail::multiplyCompositingRow(zeros, below, out, w);
        expectSameBits({0, 0, 0, 0, 0, 0, 0, 0, 2}, out,
                       w == Width::reference ? "zero factors" : "zero factors, " + widthName(w));
    }
}

TEST(BlendRows, ColorClampGivesTheReferencesBitsForEveryRange) {
    const std::vector<ci::detail::ColorClampRange> ranges{
        {{0, 0, 0, 0}, {1, 1, 1, 1}},
        {{0.25f, 0, 0.1f, 0}, {0.75f, 1, 0.9f, 0.8f}},
        {{0, 0, 0, 0.5f}, {1, 1, 1, 1}},      // alpha 0 out of range: clear pixels change
        {{-0.5f, 0, -1, 0}, {1, 1.5f, 1, 2}}, // wider than [0, 1]: plain pixels kept, others clamped
    };
    const std::vector<float> pixels = row(5);
    const auto allPlain = [](const std::vector<float>& p) {
        return std::ranges::all_of(std::views::iota(std::size_t(0), p.size() / 4),
                                   [&](std::size_t i) { return plainByDefinition(&p[4 * i]); });
    };
    for (const auto& range : ranges) {
        std::vector<float> expected = pixels;
        ci::detail::colorClampRow(range, expected, Width::reference);
        for (const Width w : citest::laneWidthsBesideTheReference()) {
            std::vector<float> out = pixels;
            ci::detail::colorClampRow(range, out, w);
            expectSameBits(expected, out, "clamp, " + widthName(w));
            out = pixels;
            EXPECT_EQ(ci::detail::colorClampRowIsPlain(range, out, w), allPlain(expected));
            expectSameBits(expected, out, "clamp telling plain, " + widthName(w));
        }
    }
    // Clamping while telling whether all is plain afterwards: the same bits, and the answer of
    // the definition, for a non-plain pixel in a whole vector and in a row's rest, under each
    // range that keeps plain pixels.
    for (const auto& range : {ranges[0], ranges[3]}) {
        ASSERT_TRUE(ci::detail::keepsPlainPixels(range));
        std::vector<float> clamped = pixels;
        ci::detail::colorClampRow(range, clamped, Width::reference);
        std::vector<float> plainOnes;
        for (std::size_t i = 0; i < clamped.size(); i += 4) {
            if (plainByDefinition(&clamped[i])) {
                plainOnes.insert(plainOnes.end(), &pixels[i], &pixels[i] + 4);
            }
        }
        plainOnes.resize(4 * 401);
        const float stray[4] = {0.25f, -0.0f, 0.5f, 1};
        for (const std::size_t at : std::vector<std::size_t>{std::size_t(1000), plainOnes.size(), 40}) {
            std::vector<float> input = plainOnes;
            if (at < input.size()) {
                std::copy_n(stray, 4, input.begin() + static_cast<std::ptrdiff_t>(at));
            }
            std::vector<float> reference = input;
            ci::detail::colorClampRow(range, reference, Width::reference);
            EXPECT_EQ(allPlain(reference), at >= input.size());
            for (const Width w : {Width::reference, Width::four, Width::eight}) {
                std::vector<float> out = input;
                EXPECT_EQ(ci::detail::colorClampRowIsPlain(range, out, w), allPlain(reference)) << "stray at " << at;
                expectSameBits(reference, out, "clamp telling plain");
            }
        }
    }
    // The reference itself: NaN becomes the minimum, an in-range pixel keeps its bits.
    std::vector<float> p{std::nanf(""), 0.5f, 2.0f, 1.0f, 0.3f, 0.2f, 0.1f, 0.5f};
    ci::detail::colorClampRow(ranges[0], p, ci::lanes::widest());
    EXPECT_EQ(p, (std::vector<float>{0, 0.5f, 1, 1, 0.3f, 0.2f, 0.1f, 0.5f}));
}

TEST(BlendRows, ColorMatrixGivesTheReferencesBits) {
    const std::vector<std::array<float, 20>> matrices{
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0},                               // opacity
        {0.3f, 0.59f, 0.11f, 0, 0.3f, 0.59f, 0.11f, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 1, 0, 0, 0, 0}, // grey
        {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 1, 1, 1, 0},                               // invert
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},                                  // alpha bias
        // Gains alone: a zero gain against ∞, a negative one, and a bias of −0 after a −0 term.
        {0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.7f, 0.25f, 0, -0.0f, 0},
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.0f, -0.0f, -0.0f, -0.0f},
    };
    for (const auto& pixels : {row(6), atAlphaOne(row(6)), atAlphaOne(row(6), 500)}) {
        for (const auto& m : matrices) {
            std::vector<float> expected = pixels;
            ci::detail::colorMatrixRow(m, expected, Width::reference);
            for (const Width w : citest::laneWidthsBesideTheReference()) {
                std::vector<float> out = pixels;
                ci::detail::colorMatrixRow(m, out, w);
                expectSameBits(expected, out, "matrix, " + widthName(w));
            }
        }
    }
}

TEST(BlendRows, PlainPixelsAreKeptUnderAClearForegroundByEveryBlendAndTheClamp) {
    const std::vector<float> pixels = row(7);
    const std::vector<float> clear(4, 0.0f);
    const ci::detail::ColorClampRange unit{{0, 0, 0, 0}, {1, 1, 1, 1}};
    int plainCount = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::span<const float> p(&pixels[i], 4);
        const bool plain = plainByDefinition(p.data());
        plainCount += plain;
        for (const Width w : {Width::reference, Width::four, Width::eight}) {
            ASSERT_EQ(ci::detail::plainPixels(p, w), plain ? 1u : 0u) << "pixel " << i / 4;
        }
        ASSERT_EQ(ci::detail::unplainPixels(p), plain ? 0u : 1u);
        if (!plain) {
            continue;
        }
        const std::vector<float> kept(p.begin(), p.end());
        for (const auto mode : ci::detail::kSeparableBlends) {
            std::vector<float> out = kept;
            ci::detail::separableBlendRow(mode, clear, out, out, Width::reference);
            expectSameBits(kept, out, "mode " + std::to_string(static_cast<int>(mode)) + " under clear");
        }
        std::vector<float> out = kept;
        ci::detail::sourceOverRow(clear, out, out, Width::reference);
        expectSameBits(kept, out, "source over under clear");
        ci::detail::colorClampRow(unit, out, Width::reference);
        expectSameBits(kept, out, "clamp");
    }
    EXPECT_GT(plainCount, 100); // the row has both kinds
    EXPECT_LT(plainCount, static_cast<int>(pixels.size() / 4) - 100);
    // Runs: every width counts the same plain start from every place in the row.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::span<const float> rest(pixels.begin() + static_cast<std::ptrdiff_t>(i), pixels.end());
        const std::size_t expected = ci::detail::plainPixels(rest, Width::reference);
        for (const Width w : citest::laneWidthsBesideTheReference()) {
            ASSERT_EQ(ci::detail::plainPixels(rest, w), expected) << widthName(w) << " from pixel " << i / 4;
        }
    }
    EXPECT_TRUE(ci::detail::keepsPlainPixels({{-1, 0, 0, 0}, {1, 2, 1, 1}}));
    EXPECT_FALSE(ci::detail::keepsPlainPixels({{0, 0, 0, 0.5f}, {1, 1, 1, 1}}));
    EXPECT_FALSE(ci::detail::keepsPlainPixels({{0, 0, 0, 0}, {1, 0.9f, 1, 1}}));
}

// A layer: its pixels (bottom-up, w × h) at an offset, and how it is blended over the stack;
// without pixels (w = 0), a filter of the stack itself.
struct StackLayer {
    std::int64_t dx, dy, w, h;
    std::string filter;
    ci::Parameters extra;
    std::function<void(std::span<const float>, std::span<float>)> reference; // fg, bg in place
    std::optional<ci::detail::ColorClampRange> clamp;
};

void applyMix(std::span<const float> fg, std::span<float> bg, float amount) {
    const auto term = [](float m, float v) { return m == 0 ? 0.0f : m * v; };
    for (std::size_t i = 0; i < bg.size(); ++i) {
        bg[i] = term(amount, fg[i]) + term(1 - amount, bg[i]);
    }
}

TEST(BlendRows, ClampedStackOfPartlyCoveringLayersGivesTheReferencesBits) {
    using ci::detail::SeparableBlend;
    const auto separable = [](SeparableBlend mode) {
        return [mode](std::span<const float> fg, std::span<float> bg) {
            ci::detail::separableBlendRow(mode, fg, bg, bg, Width::reference);
        };
    };
    const ci::detail::ColorClampRange unit{{0, 0, 0, 0}, {1, 1, 1, 1}}, narrow{{0.25f, 0, 0, 0}, {0.75f, 1, 1, 1}};
    // Over a 61 × 45 background: layers inside it, across its edge, beside one another; the
    // stack mixes blends that keep a plain backdrop with one that does not (mix), and a clamp
    // whose range leaves plain pixels alone with one whose range does not.
    const std::vector<StackLayer> layers{
        {5, 3, 30, 20, "CIMultiplyBlendMode", {}, separable(SeparableBlend::multiply), unit},
        {20, 10, 37, 30, "CISoftLightBlendMode", {}, separable(SeparableBlend::softLight), unit},
        {40, 30, 30, 25, "CIDifferenceBlendMode", {}, separable(SeparableBlend::difference), unit},
        {0,
         0,
         17,
         45,
         "CISourceOverCompositing",
         {},
         [](std::span<const float> fg, std::span<float> bg) {
             ci::detail::sourceOverRow(fg, bg, bg, Width::reference);
         },
         unit},
        {10,
         5,
         12,
         12,
         "CIMix",
         {{std::string(ci::kInputAmountKey), 0.3}},
         [](std::span<const float> fg, std::span<float> bg) { applyMix(fg, bg, 0.3f); },
         unit},
        {33, 0, 9, 40, "CIScreenBlendMode", {}, separable(SeparableBlend::screen), narrow},
        {3, 18, 50, 9, "CIExclusionBlendMode", {}, separable(SeparableBlend::exclusion), unit},
        // Brighter than plain, between two clamped blends over the same buffer.
        {0,
         0,
         0,
         0,
         "CIColorMatrix",
         {{std::string(ci::kInputRVectorKey), ci::Vector{1.5, 0, 0, 0}},
          {std::string(ci::kInputGVectorKey), ci::Vector{0, 1.5, 0, 0}},
          {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 1.5, 0}}},
         [](std::span<const float>, std::span<float> bg) {
             ci::detail::colorMatrixRow({1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0}, bg,
                                        Width::reference);
         },
         std::nullopt},
        {8, 9, 40, 30, "CIDarkenBlendMode", {}, separable(SeparableBlend::darken), unit},
        {12, 2, 6, 6, "CIOverlayBlendMode", {}, separable(SeparableBlend::overlay), std::nullopt},
        {20, 20, 30, 30, "CILightenBlendMode", {}, separable(SeparableBlend::lighten), unit},
    };
    const std::int64_t bw = 61, bh = 45, width = 70, height = 55; // the union of them all
    // Edge pixels everywhere, and ordinary ones only, which stay plain from layer to layer.
    for (const bool ordinaryOnly : {false, true}) {
        SCOPED_TRACE(ordinaryOnly ? "ordinary pixels" : "edge pixels");
        const std::vector<float> background = row(20, static_cast<std::size_t>(bw * bh), ordinaryOnly);
        ci::Image image = citest::floatImage(bw, bh, pixelsOf(background));
        // The references over whole rows of the union, bottom-up; clear where nothing is.
        std::vector<float> expected(static_cast<std::size_t>(width * height * 4), 0.0f);
        for (std::int64_t y = 0; y < bh; ++y) {
            std::copy_n(&background[static_cast<std::size_t>(y * bw * 4)], bw * 4,
                        &expected[static_cast<std::size_t>(y * width * 4)]);
        }
        std::uint32_t seed = 21;
        for (const StackLayer& layer : layers) {
            const std::vector<float> own = row(seed++, static_cast<std::size_t>(layer.w * layer.h), ordinaryOnly);
            const ci::Image placed =
                layer.w == 0 ? ci::Image::empty()
                             : citest::floatImage(layer.w, layer.h, pixelsOf(own))
                                   .transformed(cg::AffineTransform::translation(static_cast<double>(layer.dx),
                                                                                 static_cast<double>(layer.dy)));
            ci::Parameters parameters = layer.extra;
            if (layer.w > 0) {
                parameters[std::string(ci::kInputImageKey)] = placed;
                parameters[std::string(ci::kInputBackgroundImageKey)] = image;
            } else {
                parameters[std::string(ci::kInputImageKey)] = image;
            }
            auto filter = ci::Filter::named(layer.filter);
            for (auto& [k, v] : parameters) {
                filter->setValue(k, v);
            }
            image = *filter->outputImage();
            std::vector<float> fg(static_cast<std::size_t>(width * 4));
            for (std::int64_t y = 0; y < height; ++y) {
                std::ranges::fill(fg, 0.0f);
                if (y >= layer.dy && y < layer.dy + layer.h) {
                    std::copy_n(&own[static_cast<std::size_t>((y - layer.dy) * layer.w * 4)], layer.w * 4,
                                &fg[static_cast<std::size_t>(layer.dx * 4)]);
                }
                const std::span<float> out(&expected[static_cast<std::size_t>(y * width * 4)],
                                           static_cast<std::size_t>(width * 4));
                layer.reference(fg, out);
                if (layer.clamp) {
                    ci::detail::colorClampRow(*layer.clamp, out, Width::reference);
                }
            }
            if (layer.clamp) {
                image = image.applyingFilter(
                    "CIColorClamp",
                    {{std::string(ci::kInputMinComponentsKey),
                      ci::Vector{layer.clamp->min[0], layer.clamp->min[1], layer.clamp->min[2], layer.clamp->min[3]}},
                     {std::string(ci::kInputMaxComponentsKey),
                      ci::Vector{layer.clamp->max[0], layer.clamp->max[1], layer.clamp->max[2], layer.clamp->max[3]}}});
            }
        }
        for (const int threads : {1, 4}) {
            const ci::Context context = tiledContext(threads);
            ci::RenderStatistics stats;
            const citest::Pixels out = citest::renderFloat(context, image, {0, 0, 70, 55}, &stats);
            expectSameBits(expected, out.data, std::to_string(threads) + " threads");
            // The blends are counted as they were as nodes of their own, clamped or not.
            EXPECT_EQ(stats.pixelsOf("CIMultiplyBlendMode"), bw * bh);
            EXPECT_EQ(stats.pixelsOf("CIOverlayBlendMode"), width * height);
            EXPECT_EQ(stats.pixelsOf("CIColorClamp"), (bw * bh) * 2 + (width * height) * 7);
        }
    }
}

} // namespace

namespace {

// Source over clear renders only the foreground, in place: it must give the bits of the blend
// over a background of zeros that is not known to be clear, for a foreground with every edge
// value, partly covering the render, and for a clamped blend below that leaves its buffers
// plain (whose pixels are then kept as they are).
TEST(BlendRows, SourceOverClearGivesTheBitsOfTheBlendOverZeros) {
    const std::int64_t w = 40, h = 30, width = 50, height = 40;
    const ci::Image zeros = citest::floatImage(width, height, std::vector<citest::Px>(width * height));
    const ci::Parameters unit{{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                              {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}};
    for (const bool ordinaryOnly : {false, true}) {
        const ci::Image fg = citest::floatImage(w, h, pixelsOf(row(41, w * h, ordinaryOnly)))
                                 .transformed(cg::AffineTransform::translation(5, 4));
        const ci::Image bg = citest::floatImage(w, h, pixelsOf(row(42, w * h, ordinaryOnly)))
                                 .transformed(cg::AffineTransform::translation(9, 7));
        const std::pair<const char*, ci::Image> cases[] = {
            {"a foreground", fg},
            {"a clamped blend", fg.compositedOver(bg).applyingFilter("CIColorClamp", unit)},
        };
        for (const auto& [name, image] : cases) {
            const std::string what = std::string(name) + (ordinaryOnly ? ", ordinary pixels" : ", edge pixels");
            const ci::Image onClear = image.compositedOver(ci::Image::clear());
            EXPECT_TRUE(onClear.extent().isInfinite()) << what;
            for (const int threads : {1, 4}) {
                const ci::Context context = tiledContext(threads);
                const cg::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
                expectSameBits(citest::renderFloat(context, image.compositedOver(zeros), all).data,
                               citest::renderFloat(context, onClear, all).data,
                               what + ", " + std::to_string(threads) + " threads");
            }
        }
    }
}

} // namespace

namespace {

// Over a background of one colour, or one without pixels, a blend renders its foreground in
// place, writes the colour around it and blends each row over a row of the colour (source over
// in the buffer itself, the others from a copy of the row): every blend, clamped or not, must
// give the bits it gives over the same pixels kept as an image, for foregrounds of every edge
// value that cover the render and the background in part (a shift, a turn, and a clamped blend
// of their own that leaves its buffer plain).
TEST(BlendRows, BlendsOverOneColourGiveTheBitsOfTheBlendOverItsPixels) {
    const std::int64_t w = 40, h = 30, width = 50, height = 40;
    const cg::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const ci::Parameters unit{{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                              {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}};
    // Each background, and the rectangle whose pixels the same background kept as an image holds.
    const ci::Image tint = ci::Image::constant({0.2, 0.4, 0.6, 0.5});
    const struct {
        const char* name;
        ci::Image uniform;
        cg::Rect held;
    } backgrounds[] = {
        {"nothing", ci::Image::empty(), all},
        {"a tint over part of the render", tint.cropped({3, 2, 30, 25}), {3, 2, 30, 25}},
        {"opaque white everywhere", ci::Image::white(), all},
    };
    const std::pair<const char*, ci::Parameters> blends[] = {
        {"CISourceOverCompositing", {}},
        {"CIMultiplyBlendMode", {}},
        {"CISoftLightBlendMode", {}},
        {"CIDifferenceBlendMode", {}},
        {"CIMix", {{std::string(ci::kInputAmountKey), 0.3}}}, // keeps no backdrop
    };
    const ci::Context whole = tiledContext(1);
    for (const bool ordinaryOnly : {false, true}) {
        const ci::Image own = citest::floatImage(w, h, pixelsOf(row(51, w * h, ordinaryOnly)));
        const ci::Image other = citest::floatImage(w, h, pixelsOf(row(52, w * h, ordinaryOnly)))
                                    .transformed(cg::AffineTransform::translation(9, 7));
        const ci::Image shifted = own.transformed(cg::AffineTransform::translation(5, 4));
        const std::pair<const char*, ci::Image> foregrounds[] = {
            {"a shifted foreground", shifted},
            {"a turned foreground", own.transformed(cg::AffineTransform::rotation(0.3).translatedBy(20, -3))},
            {"a clamped blend", shifted.compositedOver(other).applyingFilter("CIColorClamp", unit)},
        };
        for (const auto& background : backgrounds) {
            const citest::Pixels pixels = citest::renderFloat(whole, background.uniform, background.held);
            const ci::Image held =
                citest::floatImage(pixels.width, pixels.height, pixelsOf(pixels.data))
                    .transformed(cg::AffineTransform::translation(background.held.minX(), background.held.minY()));
            for (const auto& [filter, extra] : blends) {
                for (const auto& [name, fg] : foregrounds) {
                    const auto over = [&](const ci::Image& image) {
                        ci::Parameters parameters = extra;
                        parameters[std::string(ci::kInputBackgroundImageKey)] = image;
                        return fg.applyingFilter(filter, parameters);
                    };
                    for (const bool clamped : {false, true}) {
                        const auto finish = [&](const ci::Image& image) {
                            return clamped ? image.applyingFilter("CIColorClamp", unit) : image;
                        };
                        const std::string what = std::string(filter) + " of " + name + " over " + background.name +
                                                 (clamped ? ", clamped" : "") +
                                                 (ordinaryOnly ? ", ordinary pixels" : ", edge pixels");
                        const ci::Image overUniform = finish(over(background.uniform));
                        if (background.uniform.extent().isEmpty()) {
                            EXPECT_EQ(overUniform.extent(), fg.extent()) << what;
                        }
                        for (const int threads : {1, 4}) {
                            const ci::Context context = tiledContext(threads);
                            expectSameBits(citest::renderFloat(context, finish(over(held)), all).data,
                                           citest::renderFloat(context, overUniform, all).data,
                                           what + ", " + std::to_string(threads) + " threads");
                        }
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// A foreground of 8-bit levels is blended a row at a time from its levels, made floats just
// before each row's blend: every blend, clamped or not, must give the bits it gives over the
// same levels as floats (level / 255, correctly rounded), from a bitmap in either byte order
// and a surface, whole or in part, over a background of every edge value and over a stack of
// blends, in tiles the layers cover wholly, partly and not at all.
TEST(BlendRows, ALayerOfLevelsBlendsAsTheSameLevelsAsFloats) {
    const std::int64_t w = 37, h = 29, width = 50, height = 40;
    const cg::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
    std::mt19937 random(61);
    // Any bytes at all, colours above their alpha included, with runs of opaque pixels.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<std::uint8_t>(random());
        if (i % 4 == 3 && (i / 4) % 50 < 20) {
            levels[i] = 255;
        }
    }
    // The floats of the same pixels, top-down as the levels, from component order `order`.
    const auto floatsOf = [&](ci::Format order) {
        const std::array<int, 4> from = order == ci::Format::BGRA8 ? std::array{2, 1, 0, 3} : std::array{0, 1, 2, 3};
        std::vector<float> f(levels.size());
        for (std::size_t i = 0; i < levels.size(); i += 4) {
            for (std::size_t c = 0; c < 4; ++c) {
                f[i + c] = static_cast<float>(levels[i + static_cast<std::size_t>(from[c])]) / 255.0f;
            }
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(f)), static_cast<std::size_t>(w) * 16, w, h,
                                     ci::Format::RGBAf);
    };
    const auto surface = ci::Surface::make(w, h, ci::Format::RGBA8);
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        for (std::int64_t y = 0; y < h; ++y) {
            std::copy_n(&levels[static_cast<std::size_t>(y * w * 4)], w * 4,
                        static_cast<std::uint8_t*>(surface->baseAddress()) +
                            static_cast<std::size_t>(y) * surface->bytesPerRow());
        }
    }
    const auto bitmap = [&](ci::Format order) {
        return ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4, w, h, order);
    };
    const auto placed = [](const ci::Image& image) {
        return image.transformed(cg::AffineTransform::translation(6, 5));
    };
    const auto part = [](const ci::Image& image) { return image.cropped({4, 3, 25, 20}); };
    const struct {
        const char* name;
        ci::Image levels, floats;
    } foregrounds[] = {
        {"an RGBA bitmap, shifted", placed(bitmap(ci::Format::RGBA8)), placed(floatsOf(ci::Format::RGBA8))},
        {"a BGRA bitmap", bitmap(ci::Format::BGRA8), floatsOf(ci::Format::BGRA8)},
        {"a surface, cropped", part(ci::Image::fromSurface(surface)), part(floatsOf(ci::Format::RGBA8))},
    };
    const ci::Parameters unit{{std::string(ci::kInputMinComponentsKey), ci::Vector{0, 0, 0, 0}},
                              {std::string(ci::kInputMaxComponentsKey), ci::Vector{1, 1, 1, 1}}};
    const char* blends[] = {"CIDarkenBlendMode",      "CIMultiplyBlendMode",   "CILightenBlendMode",
                            "CIScreenBlendMode",      "CIOverlayBlendMode",    "CISoftLightBlendMode",
                            "CIHardLightBlendMode",   "CIDifferenceBlendMode", "CIExclusionBlendMode",
                            "CISourceOverCompositing"};
    const ci::Image edges =
        citest::floatImage(44, 33, pixelsOf(row(62, 44 * 33))).transformed(cg::AffineTransform::translation(3, 2));
    const ci::Image under = citest::floatImage(40, 30, pixelsOf(row(63, 40 * 30, true)));
    const std::pair<const char*, ci::Image> backgrounds[] = {
        {"edge pixels", edges},
        {"a stack of blends", citest::floatImage(30, 35, pixelsOf(row(64, 30 * 35, true)))
                                  .applyingFilter("CIMultiplyBlendMode", {{"inputBackgroundImage", under}})
                                  .applyingFilter("CIColorClamp", unit)},
    };
    for (const auto& fg : foregrounds) {
        for (const auto& [background, bg] : backgrounds) {
            for (const char* filter : blends) {
                for (const bool clamped : {false, true}) {
                    const auto over = [&](const ci::Image& top) {
                        const ci::Image blended = top.applyingFilter(filter, {{"inputBackgroundImage", bg}});
                        return clamped ? blended.applyingFilter("CIColorClamp", unit) : blended;
                    };
                    for (const int threads : {1, 4}) {
                        const ci::Context context = tiledContext(threads);
                        expectSameBits(citest::renderFloat(context, over(fg.floats), all).data,
                                       citest::renderFloat(context, over(fg.levels), all).data,
                                       std::string(filter) + " of " + fg.name + " over " + background +
                                           (clamped ? ", clamped, " : ", ") + std::to_string(threads) + " threads");
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// A part of a join: its pixels (bottom-up, seeded) at a place in the plane.
struct JoinPart {
    std::int64_t x, y, w, h;
    std::uint32_t seed;
};

// Source over of parts and of joins of parts: beyond the background's pixels the foreground goes
// straight into the buffer, and a join that leaves its buffer plain spares the joins above it a
// look at its pixels. Each must give the bits of source over of whole planes with +0 wherever a
// part has no pixels, for parts of every edge value and of ordinary ones, in tiles that cover
// parts wholly, partly or not at all, at 1 and 4 threads: squares apart joined two by two (as an
// accumulator joins its squares) and in a chain, parts that overlap in part, and a part alone
// over nothing.
TEST(BlendRows, SourceOverJoinsOfPartsGiveTheBitsOfTheBlendOfWholePlanes) {
    const std::int64_t width = 56, height = 40;
    const cg::Rect all{0, 0, static_cast<double>(width), static_cast<double>(height)};
    std::vector<JoinPart> squares;
    for (std::int64_t y = 4; y + 12 <= height; y += 12) {
        for (std::int64_t x = 3; x + 12 <= width; x += 12) {
            if ((x + y) % 5 != 0) { // a few places stay empty
                squares.push_back({x, y, 12, 12, static_cast<std::uint32_t>(100 + squares.size())});
            }
        }
    }
    const std::vector<JoinPart> overlapping{{2, 3, 30, 20, 61}, {14, 11, 34, 22, 62}, {8, 1, 10, 36, 63}};
    for (const bool ordinaryOnly : {false, true}) {
        // A part as an image, and as a plane of the whole render.
        const auto imageOf = [&](const JoinPart& p) {
            return citest::floatImage(p.w, p.h,
                                      pixelsOf(row(p.seed, static_cast<std::size_t>(p.w * p.h), ordinaryOnly)))
                .transformed(cg::AffineTransform::translation(static_cast<double>(p.x), static_cast<double>(p.y)));
        };
        const auto planeOf = [&](const JoinPart& p) {
            const std::vector<float> pixels = row(p.seed, static_cast<std::size_t>(p.w * p.h), ordinaryOnly);
            std::vector<float> plane(static_cast<std::size_t>(4 * width * height), 0.0f);
            for (std::int64_t y = 0; y < p.h; ++y) {
                std::copy_n(&pixels[static_cast<std::size_t>(4 * y * p.w)], 4 * p.w,
                            &plane[static_cast<std::size_t>(4 * ((p.y + y) * width + p.x))]);
            }
            return plane;
        };
        const std::vector<float> zeros(static_cast<std::size_t>(4 * width * height), 0.0f);
        const auto over = [](const std::vector<float>& fg, const std::vector<float>& bg) {
            std::vector<float> out(fg.size());
            ci::detail::sourceOverRow(fg, bg, out, Width::reference);
            return out;
        };
        struct Joined {
            ci::Image image;
            std::vector<float> plane;
        };
        // Each part over nothing, then joined two by two, or each over the chain of the rest.
        const std::function<Joined(std::span<const JoinPart>)> pairwise = [&](std::span<const JoinPart> parts) {
            if (parts.size() == 1) {
                return Joined{imageOf(parts[0]).compositedOver(ci::Image::empty()), over(planeOf(parts[0]), zeros)};
            }
            const std::size_t half = parts.size() / 2;
            const Joined top = pairwise(parts.first(half)), below = pairwise(parts.subspan(half));
            return Joined{top.image.compositedOver(below.image), over(top.plane, below.plane)};
        };
        const auto chain = [&](std::span<const JoinPart> parts) {
            Joined joined{imageOf(parts.back()), planeOf(parts.back())};
            for (std::size_t i = parts.size() - 1; i-- > 0;) {
                joined = {imageOf(parts[i]).compositedOver(joined.image), over(planeOf(parts[i]), joined.plane)};
            }
            return joined;
        };
        const std::pair<const char*, Joined> cases[] = {
            {"squares apart, joined two by two", pairwise(squares)},
            {"squares apart, in a chain", chain(squares)},
            {"parts overlapping in part, joined two by two", pairwise(overlapping)},
            {"parts overlapping in part, in a chain", chain(overlapping)},
            {"a part over nothing", pairwise(std::span(overlapping).first(1))},
        };
        for (const auto& [name, joined] : cases) {
            for (const int threads : {1, 4}) {
                const std::string what = std::string(name) +
                                         (ordinaryOnly ? ", ordinary pixels, " : ", edge pixels, ") +
                                         std::to_string(threads) + " threads";
                expectSameBits(joined.plane, citest::renderFloat(tiledContext(threads), joined.image, all).data, what);
            }
        }
    }
}

} // namespace
