// The rectangular-to-polar warp's tile body, reachable at each width so that tests hold the
// lanes form to the plain per-pixel reference.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

namespace qik {

// The tile's values are the kernel's: the square's centre (a 2-vector), the square (x, y,
// side, side), the radius and the page's stretch in y (its width over its height). The input
// is the tile's levels where it has them, else its first sampler. Eight lanes run four pixels
// at a time where AVX2 is there; any other width, or a tile or sampler too far from the
// origin for exact lanes, takes the reference. Every width gives the reference's bits.
void polarCoordinatesRows(ci::lanes::Width width, const ci::GeneralKernelTile& t);

} // namespace qik
