// QIKTileFilter: one image repeated over the whole plane, without seams: the output at a point
// shows the input at the point of its extent E that the point falls on when E is repeated with
// period (w, h) (its width and height truncated to whole pixels) from its own origin. Any
// output rectangle reads only E grown by one pixel. Input "inputImage"; no output without it,
// the empty image for an input whose extent is empty or not finite (nothing to repeat).
//
// Kernel "tile" of the framework's library, registered on first use; recipes only, any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>

namespace qik {

[[nodiscard]] std::shared_ptr<ci::Filter> tileFilter();
// The filter's output for the image.
[[nodiscard]] ci::Image qik_tiled(const ci::Image& image);
// What the kernel asks of input `index` for a destination rectangle: the tile's extent grown
// by one pixel for the image, whatever the destination; the destination for any other input.
[[nodiscard]] cg::Rect tileRegionOfInterest(const cg::Rect& tileExtent, int index, const cg::Rect& destination);

} // namespace qik
