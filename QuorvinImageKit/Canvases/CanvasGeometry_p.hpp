// Rectangle and image helpers shared by the canvases: border-aware growing and cropping
// of extents (so content on the page border does not fade when blurred or resampled),
// giving an image an exact extent, and masking by a grey image.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

namespace qik::detail {

// `rect` grown by one pixel on every side that does not lie on the page border.
[[nodiscard]] cg::Rect adjustedForConditionallyClamping(const cg::Rect& rect, const cg::Rect& page);
// For each side: `original`'s edge where it lies on the page border, else `grown`'s.
[[nodiscard]] cg::Rect conditionallyCroppedBack(const cg::Rect& grown, const cg::Rect& page, const cg::Rect& original);
// The image laid over clear and cropped to `rect`: exactly that extent, transparent where it grows.
[[nodiscard]] ci::Image bySettingExtent(const ci::Image& image, const cg::Rect& rect);
// Kept where the grey mask is white, transparent where it is black; the mask's level is
// its red component.
[[nodiscard]] ci::Image maskedByRedMask(const ci::Image& image, const ci::Image& mask);
// Mirrors an image about the horizontal centre line of its extent.
[[nodiscard]] ci::Image flippedVertically(const ci::Image& image);

} // namespace qik::detail

namespace qik::detail {
// Mirrors an image about the horizontal centre line of `within` and gives it exactly
// that extent (the page thumbnail's flip).
[[nodiscard]] ci::Image flippedVerticallyWithin(const ci::Image& image, const cg::Rect& within);
} // namespace qik::detail

namespace qik::detail {
// Maps every colour value v to 1 - (1 - v) * density, alpha kept: a mask's density.
[[nodiscard]] ci::Image fadedTowardWhite(const ci::Image& image, double density);
} // namespace qik::detail
