// The random source of the brush engine: jitter, scatter and the tips that vary per dab
// draw from one process-wide generator, seeded from the system unless a caller (a test, a
// benchmark, the fuzz target) fixes the seed, after which the draws repeat exactly.
// Main thread, like the strokes that draw.
#pragma once

#include <cstdint>

namespace qik {

void seedBrushRandom(std::uint64_t seed);
// Uniform over the closed range 0 … 1: an integer of 0 … 2^53, times 2^-53.
[[nodiscard]] double brushRandomUnit();
// Uniform over 0 … 256 (256 excluded): the tips' noise offsets and crystal centres.
[[nodiscard]] double brushRandomOffset();
// Gaussian in 0 … 1, mean ½, deviation 1/6: an integer of a normal distribution over
// 0 … 2147483647 kept within it, divided by 2147483647.
[[nodiscard]] double brushRandomGaussian();

} // namespace qik
