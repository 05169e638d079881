// The core framework's vocabulary of image recipes. Each operation returns a new recipe
// and renders nothing; the image it is given is never changed. All are pure and may be
// called from any thread. Masks are grey images, 1 (white) for selected or covered.
//
// The border-aware extents live in BorderAwareExtents.hpp, the opacity step in Opacity.hpp, the mask mix and edge
// anti-aliasing in MaskMixing.hpp, the custom gamma curve in CustomGamma.hpp.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

namespace qic {

// The image kept where the mask is white and removed where it is black (scaled between):
// the mask's level as alpha, multiplied in. The extent is the overlap of the two.
[[nodiscard]] ci::Image masked(const ci::Image& image, const ci::Image& mask);
// Source atop: the image drawn over the background, only where the background has pixels;
// the extent is the background's.
[[nodiscard]] ci::Image compositedAtop(const ci::Image& image, const ci::Image& background);
// Every component of the two multiplied; the extent is the overlap.
[[nodiscard]] ci::Image multiplied(const ci::Image& image, const ci::Image& other);
// image·opacity + background·(1 − opacity), the opacity in single precision; the extent is
// the union.
[[nodiscard]] ci::Image mixed(const ci::Image& image, const ci::Image& background, double opacity);
// Each colour component c becomes 1 − c, alpha kept.
[[nodiscard]] ci::Image inverted(const ci::Image& image);
// Every component clamped to 0 … 1.
[[nodiscard]] ci::Image saturated(const ci::Image& image);
// A box blur of the radius; the extent grows by the radius.
[[nodiscard]] ci::Image applyingBoxBlur(const ci::Image& image, double radius);
// Transformed with nearest-neighbour sampling, so scaled pixels stay hard-edged.
[[nodiscard]] ci::Image pixelTransformed(const ci::Image& image, const cg::AffineTransform& transform);
// Translated so that the extent starts at (0, 0); a fractional origin resamples.
[[nodiscard]] ci::Image movedToOrigin(const ci::Image& image);
// An opaque grey coverage mask: the image's alpha inside its extent, black everywhere else
// (an infinite extent).
[[nodiscard]] ci::Image maskFromTransparency(const ci::Image& image);
// The image with exactly the rectangle as extent: transparent where it does not reach, cut
// where it goes beyond. The image itself when its extent already is the rectangle.
[[nodiscard]] ci::Image bySettingExtent(const ci::Image& image, const cg::Rect& rect);
// A one-unit frame in the colour along the inside edge of the rectangle, transparent inside;
// a rectangle 2 units wide or high or less is filled whole.
[[nodiscard]] ci::Image frame(const cg::Rect& rect, const ci::Color& color);
// The image with the rectangle cut out (transparent there), unchanged elsewhere.
[[nodiscard]] ci::Image stampingOut(const ci::Image& image, const cg::Rect& rect);

// Kept where the grey mask is white, transparent where it is black; the mask's level is
// its red component.
[[nodiscard]] ci::Image maskedByRedMask(const ci::Image& image, const ci::Image& mask);
// Mirrors an image about the horizontal centre line of its extent.
[[nodiscard]] ci::Image flippedVertically(const ci::Image& image);
// Mirrors an image about the horizontal centre line of `within` and gives it exactly
// that extent (a thumbnail's flip).
[[nodiscard]] ci::Image flippedVerticallyWithin(const ci::Image& image, const cg::Rect& within);
// Maps every colour value v to 1 - (1 - v) * density, alpha kept: a mask's density.
[[nodiscard]] ci::Image fadedTowardWhite(const ci::Image& image, double density);

} // namespace qic
