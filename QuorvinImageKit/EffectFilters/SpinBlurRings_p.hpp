// The spin blur's far pixels. A pixel's arc takes a sample per pixel of its length, at most
// kSpinSamplesMax; past that length the samples lie several pixels apart and every pixel at
// the same distance takes them at the same turns about its own angle. There the sum is read
// from rings: each ring (whole distances from the centre) is sampled bilinearly at turns a
// whole fraction of the samples' spacing apart, the sums of kSpinSamplesMax of those spaced
// as the samples are run along the ring, and a pixel takes its sum between the two rings and
// the two turns about it. A few bilinear reads a pixel instead of kSpinSamplesMax, within a
// small tolerance of the samples themselves (the test states it).
//
// A ring's points and sums depend on the ring and their turn alone, never on the tile: the
// sums restart from a direct sum every kSpinSumRestart steps, so tiles agree with one render.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace qik::spin_detail {

inline constexpr std::int64_t kSpinSamplesMax = 128;
// Nearer the centre a tile's pixels spread over too wide an angle for rings to pay; past the
// longest arc a ring's stretch would grow without bound (memory and time).
inline constexpr double kSpinRingsFrom = 256;
inline constexpr double kSpinRingsLongestArc = 32000;

// The samples along the arc of a pixel at distance rho (angle theta, radians).
[[nodiscard]] inline std::int64_t spinSampleCount(double rho, double theta) {
    const double arc = std::ceil(rho * theta) + 1;
    return arc < static_cast<double>(kSpinSamplesMax) ? static_cast<std::int64_t>(arc) : kSpinSamplesMax;
}

[[nodiscard]] inline bool spinTakesRings(double rho, double theta) {
    return rho >= kSpinRingsFrom && rho * theta <= kSpinRingsLongestArc &&
           spinSampleCount(rho, theta) == kSpinSamplesMax;
}

// The pixels a tile reads, floats or 8-bit levels where they lie (levels / 255.0f, the floats
// a load gives), transparent outside the rectangle.
struct SpinSource {
    const float* floats = nullptr; // pixel (x, y) at floats[0 … 3]
    std::int64_t floatStride = 0;
    const std::uint8_t* levels = nullptr; // pixel (x, y) at levels[0 … 3]
    std::int64_t levelStride = 0;
    std::array<std::size_t, 4> order{0, 1, 2, 3}; // the byte of each component
    std::int64_t x = 0, y = 0, width = 0, height = 0;

    explicit SpinSource(const ci::GeneralKernelTile& t);
    // Pixels x0 … x1 − 1 of rows y0 … y1 − 1 (clipped to the rectangle) as RGBA floats in
    // memory of the caller, and a sampler over them.
    [[nodiscard]] ci::Sampler copied(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                     std::vector<float>& memory) const;
};

enum class SpinSums { rings, samplesOnly };

// The spin blur of the input (angle in degrees, 0 … 360), the far pixels from rings or every
// pixel from its samples (the reference the rings are held to).
[[nodiscard]] ci::Image spinBlurred(const ci::Image& input, double degrees, cg::Point centre, SpinSums sums);

// A pixel of a tile that takes its sum from rings: its place and its offset from the centre.
struct SpinFarPixel {
    std::int64_t x, y;
    double vx, vy, rho;
};

// Writes those pixels of the tile.
void writeRingPixels(const ci::GeneralKernelTile& t, const SpinSource& source, double theta, double cx, double cy,
                     std::span<const SpinFarPixel> pixels);

} // namespace qik::spin_detail
