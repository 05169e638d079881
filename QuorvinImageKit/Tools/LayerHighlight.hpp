// The outline the move and info tools draw around a layer's opaque area: a yellow band
// `lineWidth` wide just outside the area, edged outside by a black band out to twice that
// width; nothing over the area itself. The image is taken as a mask (its transparency for
// an image, itself for a mask) and cut at half coverage. A data image has no outline (the
// empty image). Builds a recipe only; any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

namespace qik {

[[nodiscard]] ci::Image layerHighlightImage(const qic::Image& image, double lineWidth);

} // namespace qik
