// The brush images of the canvas: the sample of the active brush as the view shows it at a
// zoom, in device pixels about the origin. Below zoom 2 the dab is scaled smoothly; from 2
// on it is scaled nearest, and a brush of an odd size is moved by half a page pixel first and
// back after, so its dab lies on whole page pixels as the page's do.
#pragma once

#include "Platform/ci/Image.hpp"

namespace corvalo {

[[nodiscard]] ci::Image brushSampleImage(const ci::Image& sample, double brushSize, double zoomFactor);
// The sample tinted red at an opacity (1 keeps it as it is).
[[nodiscard]] ci::Image redBrushSample(const ci::Image& sample, double opacity);

} // namespace corvalo
