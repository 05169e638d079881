// The edge-preserving box blur's tile body, reachable at each width so that tests hold the
// lanes forms to the plain reference.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <cstdint>

namespace qik {

// Beyond this half-side the tile takes the reference whatever the width asked.
inline constexpr std::int64_t kBilateralLanesMaximumRadius = 64;

// One output tile: rows bottom-up, `stride` floats apart, row y at output + (y − this->y) ·
// stride; k the half-side of the square.
struct BilateralBoxBlurTile {
    const ci::Sampler& sampler;
    std::int64_t k;
    float threshold;
    float* output;
    std::int64_t stride;
    std::int64_t x, y, width, height;
    [[nodiscard]] float* pixel(std::int64_t px, std::int64_t py) const {
        return output + (py - y) * stride + 4 * (px - x);
    }
};

// Each pixel of the tile the mean of the pixels of the sampler within the square of half-side
// k around it whose every component lies within the threshold of its own; 0 where the centre
// lies outside the sampler. Every width gives the reference's bits.
void bilateralBoxBlurRows(ci::lanes::Width width, const BilateralBoxBlurTile& tile);

// The same in sixteen lanes where the processor has AVX-512 and the radius is within the lanes
// forms' maximum, with the reference's bits; false, with nothing written, elsewhere.
[[nodiscard]] bool bilateralBoxBlurSixteen(const BilateralBoxBlurTile& tile);

} // namespace qik
