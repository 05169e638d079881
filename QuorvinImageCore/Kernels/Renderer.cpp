/*
 * Paints the plasma in place, with the red channel as the working height field. The requested size
 * becomes a grid side, an accumulator of that square supplies the memory, and the painted pixels
 * are wrapped as a buffer. Later steps read levels back from the pixels, so the pixel type's
 * precision enters the result.
 */
#include "QuorvinImageCore/Kernels/Renderer.hpp"

#include "Platform/random/RandomSource.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qic {

namespace {

// The grid side for the larger requested side s: 0 below 1, else the smallest 2^k + 1 with
// k ≥ 1 that reaches s. Sides past any raster's reach give 0 as well.
std::int64_t gridSide(double s) {
    // Written as a negation so that NaN also gives 0.
    if (!(s >= 1)) {
        return 0;
    }
    // The candidates are 3, 5, 9 and so on: 1 gives 3, 513 stays 513, and 514 gives 1025.
    for (std::int64_t power = 2; power <= (std::int64_t(1) << 31); power *= 2) {
        if (double(power + 1) >= s) {
            return power + 1;
        }
    }
    return 0;
}

// The plasma over an n × n grid of pixels stored row after row with `rowLength` elements.
template <RGBAPixel P>
void paintClouds(P* pixels, std::int64_t n, std::int64_t rowLength, gk::RandomSource& random) {
    const auto at = [&](std::int64_t x, std::int64_t y) -> P& { return pixels[y * rowLength + x]; };
    // Every level is kept within 0 … 1, the float pixel's too.
    const auto set = [&](std::int64_t x, std::int64_t y, float level) {
        at(x, y).setRed(std::clamp(level, 0.0f, 1.0f));
    };
    // A draw from 0 … 2^24 inclusive; the top value is exactly one half.
    const auto uniform = [&] {
        const std::uint32_t v = random.nextInt((1u << 24) + 1);
        return v == (1u << 24) ? 0.5f : float(v) * 0x1p-24f - 0.5f;
    };
    const std::int64_t m = n - 1;
    for (const auto& [x, y] : {std::pair{0L, 0L}, {m, 0L}, {0L, m}, {m, m}}) {
        set(x, y, 0.5f);
    }

    float amplitude = 0.75f;
    // m is a power of two, so step halves exactly down to 2 and the passes together reach every
    // grid point. The noise spans ±amplitude / 2: the first centre lies within 0.5 ± 0.375, and
    // the next pass has amplitude 0.495.
    for (std::int64_t step = m; step >= 2; step /= 2) {
        const std::int64_t half = step / 2;
        // All centres of a pass come before its edge points, because an edge point also reads the
        // centre of the neighbouring cell.
        for (std::int64_t x = 0; x < m; x += step) {
            for (std::int64_t y = 0; y < m; y += step) {
                const float mean =
                    (at(x, y).red() + at(x + step, y).red() + at(x, y + step).red() + at(x + step, y + step).red()) / 4;
                set(x + half, y + half, mean + amplitude * uniform());
            }
        }
        // The grid wraps with period m; a point whose neighbours wrapped gets no noise.
        const auto edge = [&](std::int64_t px, std::int64_t py) {
            // With m = 4 and half = 2, the point (0, 2) reads column −2 as column 2, and (4, 2)
            // reads column 6 as column 2. Both average the same levels, and leaving out the noise
            // keeps opposite borders equal, so the picture repeats without a seam.
            bool wrapped = false;
            const auto wrap = [&](std::int64_t c) {
                if (c < 0) {
                    wrapped = true;
                    return c + m;
                }
                if (c > m) {
                    wrapped = true;
                    return c - m;
                }
                return c;
            };
            const float sum = at(px, wrap(py + half)).red() + at(px, wrap(py - half)).red() +
                              at(wrap(px - half), py).red() + at(wrap(px + half), py).red();
            set(px, py, wrapped ? sum / 4 : sum / 4 + amplitude * uniform());
        };
        for (std::int64_t x = 0; x < m; x += step) {
            for (std::int64_t y = 0; y < m; y += step) {
                // These calls read only corners and centres, never another edge point. An edge
                // shared by two cells is set by both, and the later draw stands.
                edge(x, y + half);
                edge(x + step, y + half);
                edge(x + half, y + step);
                edge(x + half, y);
            }
        }
        amplitude *= 0.66f;
    }
    // Whole rows are filled, including any elements past the grid's width, so the last row must be
    // rowLength long too.
    for (std::int64_t i = 0; i < n * rowLength; ++i) {
        P& p = pixels[i];
        p.setGreen(p.red());
        p.setBlue(p.red());
        p.setAlpha(1.0f);
    }
}

} // namespace

template <RGBAPixel P>
std::optional<PixelBuffer<P>> Renderer::clouds(const cg::Size& size, [[maybe_unused]] int bitDepth) {
    // Checked first because std::max can hide a NaN and gridSide would turn infinity into a plain
    // "none".
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        QTK_FATAL("Renderer.clouds: the size is not finite");
    }
    // Truncation keeps 513.7 on the 513 grid instead of moving it up to 1025.
    const double s = std::trunc(std::max(size.width, size.height));
    const std::int64_t n = gridSide(s);
    if (n == 0) {
        return std::nullopt;
    }
    const cg::Rect extent(0, 0, double(n), double(n));
    const auto accumulator = MemoryImageAccumulator<P>::make(extent);
    if (!accumulator) {
        return std::nullopt;
    }
    gk::ARC4RandomSource random;
    accumulator->withUnsafeMutableBuffer([&](P* pixels, std::int64_t, std::int64_t height, std::int64_t rowLength) {
        paintClouds(pixels, height, rowLength, random);
    });
    try {
        return PixelBuffer<P>(accumulator->image(), extent, std::string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The template's body is visible only here, so a further pixel type needs a line here and its
// extern counterpart in the header.
template std::optional<PixelBuffer<PixelARGB8>> Renderer::clouds<PixelARGB8>(const cg::Size&, int);
template std::optional<PixelBuffer<PixelRGBA16>> Renderer::clouds<PixelRGBA16>(const cg::Size&, int);
template std::optional<PixelBuffer<PixelRGBA32>> Renderer::clouds<PixelRGBA32>(const cg::Size&, int);

} // namespace qic
