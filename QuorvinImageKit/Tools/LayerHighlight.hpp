// The outline the move and info tools draw around a layer's opaque area: a yellow band
// `lineWidth` wide just outside the area, edged outside by a black band out to twice that
// width; nothing over the area itself. The image is taken as a mask (its transparency for
// an image, itself for a mask) and cut at half coverage. A data image has no outline (the
// empty image). Builds a recipe only; any thread.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

namespace qik {

class ImageKitView;
class ImageLayer;

[[nodiscard]] ci::Image layerHighlightImage(const qic::Image& image, double lineWidth);

// Draws the outline of the layer's own pixels (its output without effects, so a shadow or
// glow is not outlined), one point wide, into a view's overlay context. Only the part of the
// layer's extent grown by 2 points that lies in the visible rectangle is rendered. Main thread.
void drawLayerHighlight(ImageKitView& view, cg::BitmapContext& context, const ImageLayer& layer);

} // namespace qik
