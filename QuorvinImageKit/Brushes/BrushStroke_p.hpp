// The stroke writer's source over of one dab across a row's working floats at a chosen lane
// width, for tests that hold the widest to the one-pixel form's bits; the writer runs the
// widest this processor has.
#pragma once

#include "Platform/ci/Lanes.hpp"

#include <array>
#include <cstdint>

namespace qik::detail {

// Sca + Dca·(1 − Sa) of `colour` (premultiplied) times covered[k] over the pixels
// under[4k … 4k + 4), k < n; `fromOddPixel` says the first lies at an odd pixel of its row,
// from which the eight lanes take their pairs. Other widths go one pixel at a time.
void dabOverPixelsAt(ci::lanes::Width width, float* under, bool fromOddPixel, const float* covered, std::int64_t n,
                     const std::array<float, 4>& colour);

} // namespace qik::detail
