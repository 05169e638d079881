// The opacity step of compositing: a recipe of the image with its alpha (and so its
// premultiplied colour) scaled by the opacity; colours are kept. The extent is the image's.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qic {

[[nodiscard]] ci::Image applying(const ci::Image& image, double opacity);

} // namespace qic
