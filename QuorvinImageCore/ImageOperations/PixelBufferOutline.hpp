// The outlines of a raster's visible pixels (alpha for colour types, the grey level for grey
// ones, at or above one half): one closed path per 8-connected region's outer boundary, then
// one per hole, in pixel coordinates (see traceOutlinePaths). None when the mask cannot be
// rendered; a present result is cached for every copy of the raster.
#pragma once

#include "QuorvinImageCore/Paths/Path.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"

#include <optional>
#include <vector>

namespace qic {

// Instantiated for the six pixel types.
template <Pixel Element>
[[nodiscard]] std::optional<std::vector<Path>> outlinePath(const PixelBuffer<Element>& buffer);

} // namespace qic
