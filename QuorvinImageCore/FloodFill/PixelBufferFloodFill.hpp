// The seed-fill mask of a raster: a mask image (white inside) of the pixels connected to the
// seed whose colour lies within the tolerance of the seed colour (the seed pixel's own colour
// when none is given, or when the given one is of another pixel type for a byte-backed
// raster); opaque black everywhere for a seed outside the raster. A surface raster converts a
// colour of another pixel type and reads under the surface's read lock. See FloodFillMask_p.hpp
// for the edge grading and the failure rules.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include <cstdint>
#include <optional>

namespace qic {

// Instantiated for the six pixel types.
template <Pixel Element>
[[nodiscard]] ci::Image floodFillMaskImage(const PixelBuffer<Element>& buffer, std::int64_t seedX, std::int64_t seedY,
                                           const std::optional<AnyPixel>& seedColor, float tolerance,
                                           FloodFillAntiAlias antiAlias);
template <Pixel Element>
[[nodiscard]] ci::Image floodFillMaskImage(const SurfacePixelBuffer<Element>& buffer, std::int64_t seedX,
                                           std::int64_t seedY, const std::optional<AnyPixel>& seedColor,
                                           float tolerance, FloodFillAntiAlias antiAlias);

// As floodFillMaskImage, with the bounding box of the filled pixels (raster coordinates, rows
// from the bottom; null when none), outside which the mask is 0: a caller may limit its work
// to it. Instantiated for the three RGB pixel types.
template <Pixel Element>
[[nodiscard]] FloodFillArea floodFillMaskArea(const PixelBuffer<Element>& buffer, std::int64_t seedX,
                                              std::int64_t seedY, float tolerance, FloodFillAntiAlias antiAlias);
template <Pixel Element>
[[nodiscard]] FloodFillArea floodFillMaskArea(const SurfacePixelBuffer<Element>& buffer, std::int64_t seedX,
                                              std::int64_t seedY, float tolerance, FloodFillAntiAlias antiAlias);

// The anti-aliased mask of a seed fill made elsewhere, as floodFillMaskImage grades it: `mask`
// the hard mask (1 filled, 0 not), `image` what was filled (the raster's image, or an image
// rendering to the same levels), `seed` the seed pixel's colour as it stands (premultiplied).
[[nodiscard]] ci::Image floodFillGradedMask(const ci::Image& mask, const ci::Image& image, const ci::Color& seed,
                                            float tolerance);

} // namespace qic
