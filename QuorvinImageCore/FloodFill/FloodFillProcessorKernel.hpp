// The contiguous-selection mask straight from an image recipe (the magic wand's and the
// paint bucket's path): the colour test runs as image filters, rendered tile by tile only
// where a span fill from the location reaches, so a click costs about what it fills; the
// filled pixels become a bitmap over their bounding box. The fill runs when the mask is made
// (the anti-aliasing stays lazy); any thread.
//
// The mask is opaque grey over the integral extent: 1 on the 4-connected area around the
// location whose colours lie within the tolerance of the colour there, 0 elsewhere, and
// nothing outside the extent.
//
// The processor kernel is the older whole-extent form of the same search: it seed-fills the
// one input surface in place and copies it out, a cache per result image keeping repeated
// renders of one mask from filling again.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace qic {

// The location is an image position (y from the bottom) inside the extent. Throws
// ImageCoreError parameterError for a tolerance outside 0 … 1 (NaN included), an empty or
// infinite extent or a location outside it, internalInconsistency for a location outside
// the image's own extent; errors of sampling and of anti-aliasing pass on.
[[nodiscard]] ci::Image floodFillMask(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location,
                                      double tolerance, FloodFillAntiAlias antiAliased);

// The mask and the bounding box of its filled pixels (image coordinates, inside the extent):
// outside the box the mask is 0, anti-aliased or not, so a caller may limit its work to it.
struct FloodFillArea {
    ci::Image mask;
    cg::Rect bounds;
};
// As floodFillMask, with the same errors.
[[nodiscard]] FloodFillArea floodFillArea(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location,
                                          double tolerance, FloodFillAntiAlias antiAliased);

// The hard fill as it is made, before any image: 8-bit levels over the bounding box of the
// filled pixels (an L8 surface held by nothing else, rows from the top; 255 filled, 0 not),
// the box in image coordinates, and the closeness to the seed colour that anti-aliasing
// grades edges by. A caller that keeps the levels as a raster of its own (a selection mask
// at 8 bits) needs no render of the mask. The errors of floodFillMask, and unknownError when
// the surface cannot be had.
//
// Where the image's pixels are 8-bit levels as they lie (a lone 8-bit layer, see
// ci::readLevels) the colour test reads them straight, with the bits of the rendered test;
// `rendered` always renders it through the image graph tile by tile (the reference route).
struct FloodFillLevels {
    std::shared_ptr<ci::Surface> levels;
    cg::Rect bounds;
    ci::Image similarity;
};
enum class FloodFillRoute { fastest, rendered };
[[nodiscard]] FloodFillLevels floodFillLevels(const ci::Image& image, const cg::Rect& extent,
                                              const IntegralPoint& location, double tolerance,
                                              FloodFillRoute route = FloodFillRoute::fastest);
// The mask of the levels, as floodFillArea gives it for the same extent and tolerance (a copy
// of the levels: the surface stays the caller's).
[[nodiscard]] FloodFillArea floodFillArea(const FloodFillLevels& levels, const cg::Rect& extent, double tolerance,
                                          FloodFillAntiAlias antiAliased);

// The colour test of a fill that is not contiguous, made where the image's pixels are 8- or
// 16-bit levels as they lie (ci::readLevels), with the bits of the rendered test: into
// `plane` (rows from the top of the integral extent, `bytesPerRow` apart) 255 where
// selectionMask(image, the straight colour of `seed`, tolerance, EdgeAntiAliasing::off)
// renders white and 0 where black, on the workers, and the box of the 255s in image
// coordinates (a null rectangle when there are none). `seed` is the colour as qic::color
// samples it. None, the plane's bytes unspecified, when the levels do not stand for the
// image over the extent: then the mask is to be rendered. parameterError for an empty or
// infinite extent or rows shorter than it.
[[nodiscard]] std::optional<cg::Rect> matchingLevels(const ci::Image& image, const cg::Rect& extent,
                                                     const PixelRGBA32& seed, double tolerance, std::uint8_t* plane,
                                                     std::size_t bytesPerRow);

// The box (image coordinates) of the non-zero levels of an 8-bit plane over the integral
// `extent` (rows from the top, `bytesPerRow` apart), found on the workers; none when every
// level is 0.
[[nodiscard]] std::optional<cg::Rect> nonZeroLevelsBounds(const std::uint8_t* plane, std::size_t bytesPerRow,
                                                          const cg::Rect& extent);

// Arguments: "extent" (cg::Rect), "location" (IntegralPoint: column, and row from the top of
// the extent), "cache" (shared_ptr<ImageProcessingKernelCache<bool>>). Input and output BGRA8;
// the fill writes opaque red.
[[nodiscard]] const std::shared_ptr<const ci::ProcessorKernel>& floodFillProcessorKernel();

} // namespace qic
