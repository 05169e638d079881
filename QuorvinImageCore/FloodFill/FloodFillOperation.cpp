#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>
#include <vector>

namespace qic {

namespace {

// The memory rows and columns of the box copied out as an image at `rect` (the same box in
// image coordinates), so a fill never copies the whole page to read the pixels it changed.
ci::Image snapshot(const MemoryImageAccumulator<PixelGray8>& mask, const ScanlineBounds& box, const cg::Rect& rect) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(box.width * box.height));
    mask.withUnsafeBuffer([&](const PixelGray8* first, std::int64_t, std::int64_t, std::int64_t pixelsPerRow) {
        for (std::int64_t row = 0; row < box.height; ++row) {
            const PixelGray8* from = first + (box.y + row) * pixelsPerRow + box.x;
            std::transform(from, from + box.width, bytes.begin() + row * box.width,
                           [](const PixelGray8& p) { return p.grayComponent; });
        }
    });
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(box.width), box.width,
                                 box.height, PixelGray8::ciFormat, PixelGray8::deviceColorSpace())
        .offset(rect.minX(), rect.minY());
}

ScanlineBounds boundsOf(const cg::Rect& rect) {
    const cg::Rect r = rect.integral();
    return {static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
            static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height())};
}

} // namespace

std::optional<FloodFillOperation> FloodFillOperation::make(const cg::Rect& extent, const ci::Image& image) {
    if (extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    return FloodFillOperation(extent, image);
}

FloodFillOperation::FloodFillOperation(const cg::Rect& creationExtent, const ci::Image& image)
    : m_creationExtent(creationExtent) {
    const auto dx = static_cast<double>(m_padding.x), dy = static_cast<double>(m_padding.y);
    m_extent = creationExtent.offsetBy(dx, dy);
    m_paddedExtent = m_extent.insetBy(-dx, -dy);
    m_sourceImage = image.offset(dx, dy).cropped(m_extent);
}

const std::optional<PixelBuffer<PixelARGB8>>& FloodFillOperation::imageBuffer() {
    if (!m_imageBuffer) {
        try {
            m_imageBuffer.emplace(PixelBuffer<PixelARGB8>(m_sourceImage, m_paddedExtent, ""));
        } catch (...) {
            m_imageBuffer.emplace(std::nullopt);
        }
    }
    return *m_imageBuffer;
}

const std::shared_ptr<FloodFillOperation::Mask>&
FloodFillOperation::lazyMask(std::optional<std::shared_ptr<Mask>>& slot, const cg::Rect& extent) {
    if (!slot) {
        slot = Mask::make(extent);
    }
    return *slot;
}

void FloodFillOperation::fill(const IntegralPoint& seed, const std::optional<AnyPixel>& seedColor, float tolerance,
                              std::optional<float> opaqueRadius, FloodFillAntiAlias antiAlias, FloodFillHoles holes) {
    // No threshold can be made of it; selecting nothing silently would hide the caller's fault.
    if (std::isnan(tolerance)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // A radius that is not a finite number gives no circle to test against.
    if (opaqueRadius && !std::isfinite(*opaqueRadius)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const auto sx = static_cast<double>(seed.x), sy = static_cast<double>(seed.y);
    if (!(sx >= m_creationExtent.minX() && sx < m_creationExtent.maxX() && sy >= m_creationExtent.minY() &&
          sy < m_creationExtent.maxY())) {
        return;
    }
    const auto& image = imageBuffer();
    if (!image) {
        return;
    }
    const auto& maskBuffer = lazyMask(m_maskBuffer, m_paddedExtent);
    const auto& accumulator = lazyMask(m_maskAccumulator, m_paddedExtent);
    if (!maskBuffer || !accumulator) {
        return;
    }
    // Refused before anything is written, as the edge grading would refuse it.
    if (antiAlias == FloodFillAntiAlias::on && !(tolerance > 0 && tolerance <= 1)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // Only what the last fill marked is cleared, so a fill costs the area it grows.
    if (!m_maskDirty) {
        m_maskDirty = std::make_shared<std::optional<cg::Rect>>();
    }
    if (*m_maskDirty) {
        maskBuffer->setImage(ci::Image::black(), **m_maskDirty);
        m_maskDirty->reset();
    }

    // Raster indices: shifted by the creation origin, then by the padding.
    const std::int64_t px = seed.x - static_cast<std::int64_t>(std::floor(m_creationExtent.minX())) + m_padding.x;
    const std::int64_t py = seed.y - static_cast<std::int64_t>(std::floor(m_creationExtent.minY())) + m_padding.y;
    const auto colour =
        seedColor ? std::optional<PixelARGB8>(std::visit([](const auto& p) { return PixelARGB8(p); }, *seedColor))
                  : std::nullopt;
    const ScanlineBounds inner = boundsOf(m_extent.offsetBy(-m_paddedExtent.minX(), -m_paddedExtent.minY()));
    ScanlineBounds marked{};
    std::int64_t rasterHeight = 0;
    const PixelARGB8 used = image->withUnsafeBuffer([&](std::span<const PixelARGB8> pixels) {
        return maskBuffer->withUnsafeMutableBuffer(
            [&](PixelGray8* mask, std::int64_t width, std::int64_t height, std::int64_t maskStride) {
                rasterHeight = height;
                return scanlineFill(pixels.data(), image->pixelsPerRow(), &mask->grayComponent, maskStride, width,
                                    height, px, py, colour, tolerance, inner, opaqueRadius, &marked);
            });
    });
    if (marked.width < 1) {
        return; // nothing joined: the union is unchanged
    }
    // Image rectangles of memory rows: the marked box, and it grown by the one-pixel ring that
    // the padding guarantees is unmarked. Outside the ring this fill leaves every pixel at 0.
    const auto rectOf = [&](const ScanlineBounds& b) {
        return cg::Rect(m_paddedExtent.minX() + double(b.x),
                        m_paddedExtent.minY() + double(rasterHeight - b.y - b.height), double(b.width),
                        double(b.height));
    };
    const ScanlineBounds ring{marked.x - 1, marked.y - 1, marked.width + 2, marked.height + 2};
    *m_maskDirty = rectOf(marked);
    const cg::Rect work = rectOf(ring);
    ci::Image mask = snapshot(*maskBuffer, ring, work);

    if (holes == FloodFillHoles::fill) {
        if (const auto& outside = lazyMask(m_fillHolesBuffer, m_paddedExtent)) {
            outside->setImage(ci::Image::black(), work);
            maskBuffer->withUnsafeBuffer(
                [&](const PixelGray8* selection, std::int64_t width, std::int64_t height, std::int64_t stride) {
                    outside->withUnsafeMutableBuffer(
                        [&](PixelGray8* out, std::int64_t, std::int64_t, std::int64_t outStride) {
                            // From a corner of the ring: every unselected pixel it reaches. The ring
                            // joins the rest of the unselected page, so what it misses is a hole.
                            PixelGray8 zero;
                            zero.grayComponent = 0;
                            scanlineFill(selection, stride, &out->grayComponent, outStride, width, height, ring.x,
                                         height - 1 - ring.y, std::optional<PixelGray8>(zero),
                                         std::numeric_limits<float>::min(), ring, std::nullopt);
                        });
                });
            mask = snapshot(*outside, ring, work).applyingFilter("CIColorInvert");
        }
    }
    if (antiAlias == FloodFillAntiAlias::on) {
        mask = antiAliasEdges(mask, detail::floodFillSimilarity(image->image(), used.ciColor()), double(tolerance));
    }

    const ci::Image merged =
        mask.applyingFilter("CIScreenBlendMode", {{"inputBackgroundImage", snapshot(*accumulator, ring, work)}});
    accumulator->setImage(merged, work);
}

std::optional<ci::Image> FloodFillOperation::maskImage() {
    const auto& accumulator = lazyMask(m_maskAccumulator, m_paddedExtent);
    if (!accumulator) {
        return std::nullopt;
    }
    return accumulator->image().offset(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

} // namespace qic
