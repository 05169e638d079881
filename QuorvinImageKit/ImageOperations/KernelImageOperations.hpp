// Image operations that run one kernel of their own each, over the receiver's extent unless
// said otherwise: the canvas's pixel grid, colour multiplication, the zero-crossing map,
// the channel distance of two images, colour dilation and the square brush tip. Recipes
// only; any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

namespace qik {

// Kernel "pixelGrid": the image as the canvas shows it magnified by `scale` (x, y) with its
// image pixels starting at the extent's origin; the view pixels on the first column and row
// of every image pixel are multiplied by `alpha` (1 shows no grid).
[[nodiscard]] ci::Image qik_withPixelGrid(const ci::Image& image, const ci::Vector& scale, double alpha);
// Kernel "colorMultiply": red, green and blue multiplied by the colour's; alpha kept.
[[nodiscard]] ci::Image qik_multiplied(const ci::Image& image, const ci::Color& color);
// Kernel "zeroCrossing": 1 in a colour component where the value is 0 or more and one of the
// eight neighbours is below 0 (a line one pixel wide on the side that is not negative), else
// 0; opaque. Reads one pixel beyond every output pixel; the extent is the receiver's.
[[nodiscard]] ci::Image qik_ZeroCrossing(const ci::Image& image);
// Kernel "channelsEuclidianDistance": √(Δr² + Δg² + Δb²) of the two images' components in
// red, green and blue, opaque, over the receiver's extent; `other` reads as transparent
// black where it has no pixels.
[[nodiscard]] ci::Image qik_channelsEuclidianDistance(const ci::Image& image, const ci::Image& other);
// Kernel "colorDilate": the receiver over the fill image at the same pixel (source over), so
// the fill's colours show where the receiver is not covered; over the receiver's extent,
// each input read at the destination only.
[[nodiscard]] ci::Image qik_colorDilated(const ci::Image& image, const ci::Image& fill);
// Kernel "squareBrush": a square of the colour centred on the origin, over the square of
// side 2·radius1: full coverage where both coordinates lie within radius0, falling linearly
// to none at radius1. Empty for radius1 ≤ 0.
[[nodiscard]] ci::Image qik_squareBrushTip(const ci::Color& color, double radius0, double radius1);

} // namespace qik
