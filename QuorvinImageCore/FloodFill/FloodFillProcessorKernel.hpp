// The contiguous-selection mask straight from an image recipe (the magic wand's and the
// paint bucket's path): the colour test runs as image filters, the search for the connected
// area inside a processor kernel that seed-fills the one input surface in place (the whole
// extent, since the area can reach any pixel) and copies it out. A cache per result image
// keeps repeated renders of one mask from filling again.
//
// The mask is opaque grey over the integral extent: 1 on the 4-connected area around the
// location whose colours lie within the tolerance of the colour there, 0 elsewhere, and
// nothing outside the extent. Lazy; any thread, but renders of one mask must not overlap.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <memory>

namespace qic {

// The location is an image position (y from the bottom) inside the extent. Throws
// ImageCoreError parameterError for a tolerance outside 0 … 1 (NaN included), an empty or
// infinite extent or a location outside it, internalInconsistency for a location outside
// the image's own extent; errors of sampling and of anti-aliasing pass on.
[[nodiscard]] ci::Image floodFillMask(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location,
                                      double tolerance, FloodFillAntiAlias antiAliased);

// Arguments: "extent" (cg::Rect), "location" (IntegralPoint: column, and row from the top of
// the extent), "cache" (shared_ptr<ImageProcessingKernelCache<bool>>). Input and output BGRA8;
// the fill writes opaque red.
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& floodFillProcessorKernel();

} // namespace qic
