// Endless noise images, the same in every run and on every machine: a 512 × 512 tile of
// random ARGB8 bytes (every channel noise, alpha included) repeated over the whole plane.
// The tile's bytes come from an ARC4 source keyed with 16 zero bytes; each image has its
// own source and distribution over 0 … 255, drawn red, green, blue, alpha per pixel, rows
// from the top of the tile down. Made once, on first use, from any thread.
//
// The draws, so the tile can be reproduced anywhere: a word is four keystream bytes, little
// endian. Uniform: the word modulo 256 (no draw is rejected, since 2^32 is a multiple of
// 256), so the levels are every fourth keystream byte, DE A3 8A 57 … for the zero seed.
// Normal: u = ((w0 >> 6)·2^27 + (w1 >> 5))·2^-53 from two words, u1 = 1 − u, then u2 the
// same from the next two; z = √(−2·ln u1)·cos(2π·u2); the level is 127.5 + 42.5·z rounded
// halves away from zero, drawn again when outside 0 … 255.
#pragma once

#include "Platform/ci/Image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qic {

class RandomNoiseGenerator {
public:
    static constexpr int tileSide = 512;
    // Uniform over 0 … 255.
    [[nodiscard]] static const ci::Image& uniform();
    // Normal, mean 127.5 and deviation 42.5, drawn again outside 0 … 255.
    [[nodiscard]] static const ci::Image& gaussian();
    // The uniform tile's levels as its image reads them: red, green, blue and alpha of the
    // tile's pixel (x, y) (y up from the bottom row, each 0 … tileSide − 1) at y·tileSide + x.
    // For a kernel that reads a few of them at its own indices rather than the image tile by tile.
    [[nodiscard]] static const std::vector<std::array<std::uint8_t, 4>>& uniformLevels();
};

} // namespace qic
