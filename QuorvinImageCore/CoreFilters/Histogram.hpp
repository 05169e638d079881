// The 8-bit histogram of an image region: counts of pixels per level 0 … 255 of red, green,
// blue and alpha. A value type; every array has exactly 256 entries (the initialiser stops
// the program otherwise).
//
// areaHistogram renders the region, unpremultiplied, into 8-bit pixels and counts them.
// Pixels whose alpha is 0 (uncovered ones included) count in alpha level 0 only: their
// colour is meaningless, so they are left out of red, green and blue wherever their levels
// lie. Throws ImageCoreError parameterError for an empty or infinite rectangle, memoryError
// when the pixels cannot be had; a failed render is thrown on.
//
// Histogram::demo() is the histogram of an opaque sample picture of 220,480 pixels that
// views show until a real one is set; made once on first use, then replaceable (its users
// are on the main thread).
#pragma once

#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <vector>

namespace qic {

struct Histogram {
    std::vector<std::uint64_t> red;
    std::vector<std::uint64_t> green;
    std::vector<std::uint64_t> blue;
    std::vector<std::uint64_t> alpha;

    static constexpr std::size_t levelCount = 256;

    Histogram(std::vector<std::uint64_t> red, std::vector<std::uint64_t> green, std::vector<std::uint64_t> blue,
              std::vector<std::uint64_t> alpha);

    [[nodiscard]] static Histogram& demo();

    friend bool operator==(const Histogram&, const Histogram&) = default;
};

[[nodiscard]] Histogram areaHistogram(const ci::Image& image, const cg::Rect& extent);

} // namespace qic
