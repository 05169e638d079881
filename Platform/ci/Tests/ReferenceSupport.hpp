// Fixtures and references of the resampling tests: noise pixels, bilinear means worked out in
// double, counted mismatches, and small tiles against one.
#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace citest {

// A w × h fixture of varied premultiplied pixels, bottom-up.
inline std::vector<Px> premultipliedNoise(std::int64_t w, std::int64_t h, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    for (Px& p : pixels) {
        const float a = unit(random);
        p = {unit(random) * a, unit(random) * a, unit(random) * a, a};
    }
    return pixels;
}

// A w × h fixture of pixels whose four components each run through [0, 1) in 2^-24 steps,
// drawn from a linear congruential sequence: the same pixels on every platform.
inline std::vector<Px> uniformNoise(std::int64_t w, std::int64_t h, std::uint32_t seed) {
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    for (Px& p : pixels) {
        for (float& c : p) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<float>(seed >> 8) / float(1 << 24);
        }
    }
    return pixels;
}

// The image over the area in 16-pixel tiles against one tile, neither keeping intermediates:
// the pixels must agree to the bit. Returns how many input bitmap pixels the tiles read.
inline std::int64_t tilesAgreeWithOneTile(const ci::Image& image, const cg::Rect& area) {
    ci::ContextOptions whole, tiled;
    whole.cacheIntermediates = tiled.cacheIntermediates = false;
    whole.tileSize = 4096;
    tiled.tileSize = 16;
    ci::RenderStatistics stats;
    const auto expected = renderFloat(ci::Context(whole), image, area);
    const auto got = renderFloat(ci::Context(tiled), image, area, &stats);
    EXPECT_EQ(got.data, expected.data);
    return stats.pixelsOf("bitmap");
}

// Bottom-up pixels read in double, transparent beyond them: what the resampling blurs are
// worked out from directly.
struct DoublePixels {
    const std::vector<Px>& pixels;
    std::int64_t width, height;

    [[nodiscard]] double at(std::int64_t x, std::int64_t y, std::size_t c) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0 : pixels[static_cast<std::size_t>(y * width + x)][c];
    }

    // The mean of n bilinear samples, sample i at pointOf(i) = {fx, fy}, where pixel (x, y)
    // weighs fully at (x, y): summed in double in sample order, then divided by n.
    template <class PointOf>
    [[nodiscard]] std::array<double, 4> meanOfBilinearSamples(std::int64_t n, PointOf&& pointOf) const {
        std::array<double, 4> sum{0, 0, 0, 0};
        for (std::int64_t i = 0; i < n; ++i) {
            const auto [fx, fy] = pointOf(i);
            const double x0 = std::floor(fx), y0 = std::floor(fy), ax = fx - x0, ay = fy - y0;
            const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
            for (std::size_t ch = 0; ch < 4; ++ch) {
                sum[ch] += (1 - ax) * (1 - ay) * at(ix, iy, ch) + ax * (1 - ay) * at(ix + 1, iy, ch) +
                           (1 - ax) * ay * at(ix, iy + 1, ch) + ax * ay * at(ix + 1, iy + 1, ch);
            }
        }
        for (double& s : sum) {
            s /= static_cast<double>(n);
        }
        return sum;
    }
};

// How many components of got's pixels lie farther than the tolerance from expected(x, y) (four
// doubles); the first three are reported with their place.
template <class Expected>
int mismatches(const Pixels& got, double tolerance, Expected&& expected) {
    int count = 0;
    for (std::int64_t y = got.y0; y < got.y0 + got.height; ++y) {
        for (std::int64_t x = got.x0; x < got.x0 + got.width; ++x) {
            const std::array<double, 4> want = expected(x, y);
            const Px p = got.at(x, y);
            for (std::size_t ch = 0; ch < 4; ++ch) {
                if (std::abs(p[ch] - want[ch]) > tolerance && ++count <= 3) {
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << p[ch] << " for " << want[ch];
                }
            }
        }
    }
    return count;
}

} // namespace citest
