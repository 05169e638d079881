/*
 * Grows a mask by repeated seed fills, making each raster when first needed and keeping it for
 * later calls. Construction only works out the shifted extents; fill() hands the rasters and the
 * kept state to fillRegion. Results are held in padded coordinates, so maskImage() and
 * markedExtent() shift them back before returning.
 */
#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"

#include <memory>
#include <optional>
#include <span>

namespace qic {

std::optional<FloodFillOperation> FloodFillOperation::make(const cg::Rect& extent, const ci::Image& image) {
    if (extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    return FloodFillOperation(extent, image);
}

FloodFillOperation::FloodFillOperation(const cg::Rect& creationExtent, const ci::Image& image)
    : m_creationExtent(creationExtent) {
    const auto dx = static_cast<double>(m_padding.x), dy = static_cast<double>(m_padding.y);
    // With padding 1, a creation extent at (10, 20) of 100 × 50 gives m_extent at (11, 21) of the
    // same size and m_paddedExtent at (10, 20) of 102 × 52. Cropping the image to m_extent leaves
    // the ring between them transparent.
    m_extent = creationExtent.offsetBy(dx, dy);
    m_paddedExtent = m_extent.insetBy(-dx, -dy);
    m_sourceImage = image.offset(dx, dy).cropped(m_extent);
}

const std::optional<PixelBuffer<PixelARGB8>>& FloodFillOperation::imageBuffer() {
    if (!m_imageBuffer) {
        try {
            m_imageBuffer.emplace(PixelBuffer<PixelARGB8>(m_sourceImage, m_paddedExtent, ""));
        } catch (...) {
            // Records the failed attempt, so later fills find an empty inner value and do not
            // render again.
            m_imageBuffer.emplace(std::nullopt);
        }
    }
    return *m_imageBuffer;
}

void FloodFillOperation::fill(const IntegralPoint& seed, const std::optional<AnyPixel>& seedColor, float tolerance,
                              std::optional<float> opaqueRadius, FloodFillAntiAlias antiAlias, FloodFillHoles holes) {
    if (!m_state) {
        m_state = std::make_shared<RegionFillState>();
    }
    // Declared outside the lambda that sets it because didWrite uses it too; didWrite may run only
    // after rasters has succeeded.
    std::shared_ptr<Mask> accumulator;
    const auto rasters = [&]() -> std::optional<RegionFillRasters> {
        const auto& image = imageBuffer();
        if (!image) {
            return std::nullopt;
        }
        const auto& marks = lazyRegionRaster(m_maskBuffer, m_paddedExtent);
        accumulator = lazyRegionRaster(m_maskAccumulator, m_paddedExtent);
        if (!marks || !accumulator) {
            return std::nullopt;
        }
        const PixelARGB8* sample = image->withUnsafeBuffer([](std::span<const PixelARGB8> p) { return p.data(); });
        return RegionFillRasters{
            sample,         image->pixelsPerRow(), regionPlaneOf(*marks), regionPlaneOf(*accumulator),
            marks->width(), marks->height()};
    };
    RegionFillOptions options;
    // Made only if asked for; a failure gives an empty plane here, not a failed fill.
    options.outside = [&] {
        const auto& outside = lazyRegionRaster(m_fillHolesBuffer, m_paddedExtent);
        return outside ? regionPlaneOf(*outside) : RegionFillPlane{};
    };
    // The accumulator's image is a copy of its bytes made when read: dropped once they change.
    options.didWrite = [&] { accumulator->flushDrawing(); };
    fillRegion({seed, seedColor, tolerance, opaqueRadius, antiAlias, holes}, m_creationExtent, m_padding, rasters,
               *m_state, options);
}

cg::Rect FloodFillOperation::markedExtent() const {
    // No state means no fill has been started yet.
    if (!m_state || m_state->accumulated.isNull()) {
        return cg::Rect::null();
    }
    return m_state->accumulated.offsetBy(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

std::optional<ci::Image> FloodFillOperation::maskImage() {
    // Reading the mask before any fill makes the accumulator here, and the first fill then draws
    // into that same one.
    const auto& accumulator = lazyRegionRaster(m_maskAccumulator, m_paddedExtent);
    if (!accumulator) {
        return std::nullopt;
    }
    return accumulator->image().offset(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

} // namespace qic
