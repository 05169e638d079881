// The distances and stroke masks of the graph's Image value (see
// ImageOperations/IntentOperations.hpp for the rules of intent): recipes only, any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

namespace qic {

// The Euclidean distance in pixels from every pixel of the output extent to the edge of the
// image's shape (its mask thresholded at one half), up to the search radius (+infinity
// beyond), in red, green and blue; intent data. An infinite extent throws ImageCoreError
// parameterError; an empty one gives zero data everywhere. Fatal for a data image.
[[nodiscard]] Image distance(const Image& image, const cg::Rect& outputExtent, double maxSearchRadius);
// The stroke mask of a distance map: 1 up to radius − 1, falling linearly to 0 at the radius,
// 0 beyond (a one-pixel anti-aliased edge); over the map's extent; intent mask. The map's
// intent is not looked at.
[[nodiscard]] Image strokeMaskFromDistance(const Image& distanceMap, double radius);
// The stroke mask of the image's shape at the radius, searched to radius + 1 so that the
// whole falling edge is inside the searched range. Errors as for distance().
[[nodiscard]] Image strokeMask(const Image& image, double radius, const cg::Rect& outputExtent);

} // namespace qic
