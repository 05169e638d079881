// The per-pixel closeness the flood fills grade their soft edges by: 1 − the colour
// distance (qic::maxDistanceMask) to a colour given as raw premultiplied components, the
// same measure as the fill's own pixel distance, so the soft edge agrees with the hard
// selection. 1 where a pixel equals the colour.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

namespace qic::detail {

[[nodiscard]] ci::Image floodFillSimilarity(const ci::Image& image, const ci::Color& premultiplied);

} // namespace qic::detail
