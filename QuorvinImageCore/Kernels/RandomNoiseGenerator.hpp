// Endless noise images, the same in every run and on every machine: a 512 × 512 tile of
// random ARGB8 bytes (every channel noise, alpha included) repeated over the whole plane.
// The tile's bytes come from an ARC4 source keyed with 16 zero bytes; each image has its
// own source and distribution over 0 … 255, drawn red, green, blue, alpha per pixel, rows
// from the top of the tile down. Made once, on first use, from any thread.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qic {

class RandomNoiseGenerator {
public:
    static constexpr int tileSide = 512;
    // Uniform over 0 … 255.
    [[nodiscard]] static const ci::Image& uniform();
    // Normal, mean 127.5 and deviation 42.5, drawn again outside 0 … 255.
    [[nodiscard]] static const ci::Image& gaussian();
};

} // namespace qic
