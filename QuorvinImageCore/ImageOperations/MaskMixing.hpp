// Mixing two images through a mask, and softening the edges of a hard selection mask.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qic {

// image·m + other·(1 − m) per pixel, m the mask's level (its red component): the image where
// the mask is white, the other where it is black. The extent is the union of the image's
// and the other's; outside the mask's extent the other shows.
[[nodiscard]] ci::Image mixWithMask(const ci::Image& image, const ci::Image& other, const ci::Image& mask);

// The hard (two-level) selection mask with its edge pixels graded by the similarity image
// (1 for exactly the selected colour, lower further away): on an edge the weight
// clamp(1 − (1 − v)/tolerance, 0, 1), away from edges the hard mask, mixed by the strength of
// the Sobel edge response inside the selection. The extent is the mask's. Throws
// ImageCoreError parameterError unless 0 < tolerance ≤ 1 (NaN included).
[[nodiscard]] ci::Image antiAliasEdges(const ci::Image& mask, const ci::Image& maxDistanceMask, double tolerance);

} // namespace qic
