// The outline of a brush tip that follows the pointer over the canvas: a black line along
// the edge of the tip's shape with a white halo either side, so that it shows on any image.
// Recipes only: nothing is rendered until the canvas draws them. Main thread.
#pragma once

#include "Platform/ci/Image.hpp"

#include <optional>

namespace qik {

// The outline of `shape` (a dab: its coverage as alpha, the edge where coverage crosses one
// half), with lines and halo widened for a display of `backingScaleFactor` device pixels per
// point. None for a shape narrower and lower than 8 pixels, whose outline would hide it.
[[nodiscard]] std::optional<ci::Image> brushOutline(const ci::Image& shape, double backingScaleFactor);

// The tip of a brush of `brushSize` as the canvas shows it at `zoomFactor`, centred on the
// origin, y up: above a zoom of 2 its pixels stay sharp squares on whole device pixels.
[[nodiscard]] ci::Image zoomedBrushSample(const ci::Image& sample, double brushSize, double zoomFactor);

} // namespace qik
