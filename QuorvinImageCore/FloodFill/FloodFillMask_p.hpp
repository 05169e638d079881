// The contiguous-selection mask of both rasters: white on the pixels 4-connected to the
// seed within the tolerance of the seed colour (see scanlineFill), opaque black everywhere
// else (an infinite extent). The mask has the raster's bit depth. With anti-aliasing the
// edge pixels are graded by their closeness to the seed colour; where that cannot be done
// (a tolerance outside 0 < t ≤ 1) the hard mask stands. Every failure gives a usable mask:
// a seed outside the raster or no accumulator the black image without anti-aliasing; a
// raster without pixels the black image (then graded against opaque black when asked).
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace qic::detail {

template <Pixel Element>
using FloodFillMaskPixel = std::conditional_t<Element::bitDepth == 8, PixelGray8,
                                              std::conditional_t<Element::bitDepth == 16, PixelGray16, PixelGray32>>;

template <Pixel Element>
[[nodiscard]] ci::Image floodFillMask(const RasterView<Element>& view, const ci::Image& rasterImage, std::int64_t seedX,
                                      std::int64_t seedY, const std::optional<Element>& seedColor, float tolerance,
                                      FloodFillAntiAlias antiAlias) {
    using MaskPixel = FloodFillMaskPixel<Element>;
    using C = typename Element::ComponentType;
    static_assert(sizeof(MaskPixel) == sizeof(C));
    const ci::Image black = ci::Image::black();
    if (seedX < 0 || seedY < 0 || seedX >= view.width || seedY >= view.height) {
        return black;
    }
    const auto accumulator = MemoryImageAccumulator<MaskPixel>::make(
        {0, 0, static_cast<double>(view.width), static_cast<double>(view.height)});
    if (!accumulator) {
        return black;
    }
    if (accumulator->width() != view.width || accumulator->height() != view.height) {
        QTK_FATAL("Flood-fill mask and raster differ in size.");
    }

    Element used = Element(PixelARGB8::blackColor());
    ci::Image mask = black;
    if (view.base != nullptr) {
        used = accumulator->withUnsafeMutableBuffer(
            [&](MaskPixel* elements, std::int64_t, std::int64_t, std::int64_t pixelsPerRow) {
                return scanlineFill(view.base, view.pixelsPerRow, reinterpret_cast<C*>(elements), pixelsPerRow,
                                    view.width, view.height, seedX, seedY, seedColor, tolerance);
            });
        mask = accumulator->image().compositedOver(black);
    }
    if (antiAlias == FloodFillAntiAlias::off) {
        return mask;
    }
    try {
        return antiAliasEdges(mask, floodFillSimilarity(rasterImage, used.ciColor()), double(tolerance));
    } catch (const ImageCoreError&) {
        return mask;
    }
}

} // namespace qic::detail
