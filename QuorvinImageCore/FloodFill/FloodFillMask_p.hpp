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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace qic::detail {

template <Pixel Element>
using FloodFillMaskPixel = std::conditional_t<Element::bitDepth == 8, PixelGray8,
                                              std::conditional_t<Element::bitDepth == 16, PixelGray16, PixelGray32>>;

// The bounding box (image coordinates, rows from the bottom) of the non-zero elements of a
// mask whose rows run from the top; null when there are none. Rows are tested eight bytes at
// a time: most of a page is outside a fill.
template <typename C>
[[nodiscard]] cg::Rect filledMaskBounds(const C* mask, std::int64_t stride, std::int64_t width, std::int64_t height) {
    std::int64_t minX = width, maxX = -1, minRow = height, maxRow = -1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(C);
    for (std::int64_t row = 0; row < height; ++row) {
        const C* r = mask + row * stride;
        const auto* bytes = reinterpret_cast<const unsigned char*>(r);
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            any |= word;
        }
        for (; i < rowBytes; ++i) {
            any |= bytes[i];
        }
        if (any == 0) {
            continue;
        }
        minRow = std::min(minRow, row);
        maxRow = row;
        std::int64_t first = 0;
        while (r[first] == C{0}) {
            ++first;
        }
        std::int64_t last = width - 1;
        while (r[last] == C{0}) {
            --last;
        }
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
    }
    if (maxRow < 0) {
        return cg::Rect::null();
    }
    return {static_cast<double>(minX), static_cast<double>(height - 1 - maxRow), static_cast<double>(maxX - minX + 1),
            static_cast<double>(maxRow - minRow + 1)};
}

// The hard mask with its edge graded by the closeness of the raster's colours to the seed's
// (premultiplied); the hard mask where that cannot be done.
[[nodiscard]] inline ci::Image gradedFillMask(const ci::Image& mask, const ci::Image& rasterImage,
                                              const ci::Color& seed, float tolerance) {
    try {
        return antiAliasEdges(mask, floodFillSimilarity(rasterImage, seed), double(tolerance));
    } catch (const ImageCoreError&) {
        return mask;
    }
}

// With `filledBounds`, also the bounding box of the filled pixels (null when none): outside
// it the mask is 0, graded or not.
template <Pixel Element>
[[nodiscard]] ci::Image floodFillMask(const RasterView<Element>& view, const ci::Image& rasterImage, std::int64_t seedX,
                                      std::int64_t seedY, const std::optional<Element>& seedColor, float tolerance,
                                      FloodFillAntiAlias antiAlias, cg::Rect* filledBounds = nullptr) {
    using MaskPixel = FloodFillMaskPixel<Element>;
    using C = typename Element::ComponentType;
    static_assert(sizeof(MaskPixel) == sizeof(C));
    const ci::Image black = ci::Image::black();
    if (filledBounds) {
        *filledBounds = cg::Rect::null();
    }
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
                const Element seedUsed =
                    scanlineFill(view.base, view.pixelsPerRow, reinterpret_cast<C*>(elements), pixelsPerRow, view.width,
                                 view.height, seedX, seedY, seedColor, tolerance);
                if (filledBounds) {
                    *filledBounds =
                        filledMaskBounds(reinterpret_cast<const C*>(elements), pixelsPerRow, view.width, view.height);
                }
                return seedUsed;
            });
        mask = accumulator->image().compositedOver(black);
    }
    if (antiAlias == FloodFillAntiAlias::off) {
        return mask;
    }
    return gradedFillMask(mask, rasterImage, used.ciColor(), tolerance);
}

} // namespace qic::detail
