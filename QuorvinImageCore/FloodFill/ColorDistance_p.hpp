// The per-pixel colour distance the flood fills grade their soft edges by: the largest
// absolute difference of the four premultiplied working components to a colour given as
// raw components, as an opaque grey over the image's extent. The same measure as the fill's
// own pixel distance, so the soft edge agrees with the hard selection.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

namespace qic::detail {

[[nodiscard]] ci::Image floodFillColorDistance(const ci::Image& image, const ci::Color& components);
// 1 − distance: 1 where a pixel equals the colour.
[[nodiscard]] ci::Image floodFillSimilarity(const ci::Image& image, const ci::Color& components);

} // namespace qic::detail
