#include "Platform/ci/BlendRows_p.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using ci::lanes::Width;

// The widths this processor runs besides the reference.
std::vector<Width> fastWidths() {
    std::vector<Width> widths;
    if (ci::lanes::widest() != Width::reference) {
        widths.push_back(Width::four);
    }
    if (ci::lanes::widest() == Width::eight) {
        widths.push_back(Width::eight);
    }
    return widths;
}

// A row of premultiplied pixels: ordinary ones (straight colour in 0 … 1 under an alpha in
// 0 … 1) mixed with the edges: alpha 0 and 1, colour at 0 and 1 exactly, a hair outside the
// range, NaN, ±∞, −0 and subnormals. An odd count, so that every width has a rest.
std::vector<float> row(std::uint32_t seed, std::size_t pixels = 1031) {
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
        switch (random() % 4) {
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

std::string widthName(Width w) { return w == Width::four ? "four lanes" : "eight lanes"; }

TEST(BlendRows, EverySeparableModeGivesTheReferencesBitsAtEveryWidth) {
    const std::vector<float> fg = row(1), bg = row(2);
    for (const auto mode : ci::detail::kSeparableBlends) {
        std::vector<float> expected(fg.size());
        ci::detail::separableBlendRow(mode, fg, bg, expected, Width::reference);
        for (const Width w : fastWidths()) {
            const std::string what = "mode " + std::to_string(static_cast<int>(mode)) + ", " + widthName(w);
            std::vector<float> out(fg.size());
            ci::detail::separableBlendRow(mode, fg, bg, out, w);
            expectSameBits(expected, out, what);
            // In place over the background, as the blend node runs it.
            std::vector<float> inPlace = bg;
            ci::detail::separableBlendRow(mode, fg, inPlace, inPlace, w);
            expectSameBits(expected, inPlace, what + ", in place");
        }
    }
}

TEST(BlendRows, SourceOverGivesTheReferencesBitsAndHidesInfinityUnderOpaque) {
    const std::vector<float> fg = row(3), bg = row(4);
    std::vector<float> expected(fg.size());
    ci::detail::sourceOverRow(fg, bg, expected, Width::reference);
    for (const Width w : fastWidths()) {
        std::vector<float> out(fg.size());
        ci::detail::sourceOverRow(fg, bg, out, w);
        expectSameBits(expected, out, "source over, " + widthName(w));
    }
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> opaque{0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1};
    const std::vector<float> below{inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf, inf};
    std::vector<float> out(opaque.size());
    ci::detail::sourceOverRow(opaque, below, out, ci::lanes::widest());
    EXPECT_EQ(out, opaque);
}

TEST(BlendRows, ColorClampGivesTheReferencesBitsForEveryRange) {
    const std::vector<ci::detail::ColorClampRange> ranges{
        {{0, 0, 0, 0}, {1, 1, 1, 1}},
        {{0.25f, 0, 0.1f, 0}, {0.75f, 1, 0.9f, 0.8f}},
        {{0, 0, 0, 0.5f}, {1, 1, 1, 1}}, // alpha 0 out of range: clear pixels change
    };
    const std::vector<float> pixels = row(5);
    for (const auto& range : ranges) {
        std::vector<float> expected = pixels;
        ci::detail::colorClampRow(range, expected, Width::reference);
        for (const Width w : fastWidths()) {
            std::vector<float> out = pixels;
            ci::detail::colorClampRow(range, out, w);
            expectSameBits(expected, out, "clamp, " + widthName(w));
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
    };
    const std::vector<float> pixels = row(6);
    for (const auto& m : matrices) {
        std::vector<float> expected = pixels;
        ci::detail::colorMatrixRow(m, expected, Width::reference);
        for (const Width w : fastWidths()) {
            std::vector<float> out = pixels;
            ci::detail::colorMatrixRow(m, out, w);
            expectSameBits(expected, out, "matrix, " + widthName(w));
        }
    }
}

} // namespace
