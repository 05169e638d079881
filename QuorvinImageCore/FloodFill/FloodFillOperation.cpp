#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <variant>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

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

// Memory rows and columns of the raster (rows from the top) that an image rectangle covers,
// for a raster over `extent` with `height` rows.
ScanlineBounds boundsIn(const cg::Rect& rect, const cg::Rect& extent, std::int64_t height) {
    const cg::Rect r = rect.integral();
    const auto x = static_cast<std::int64_t>(r.minX() - extent.minX());
    const auto h = static_cast<std::int64_t>(r.height());
    const auto y = height - static_cast<std::int64_t>(r.minY() - extent.minY()) - h;
    return {x, y, static_cast<std::int64_t>(r.width()), h};
}

void clearRows(MemoryImageAccumulator<PixelGray8>& mask, const ScanlineBounds& box) {
    mask.withUnsafeMutableBuffer([&](PixelGray8* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
        const std::int64_t x0 = std::clamp<std::int64_t>(box.x, 0, width);
        const std::int64_t x1 = std::clamp<std::int64_t>(box.x + box.width, 0, width);
        const std::int64_t y0 = std::clamp<std::int64_t>(box.y, 0, height);
        const std::int64_t y1 = std::clamp<std::int64_t>(box.y + box.height, 0, height);
        for (std::int64_t row = y0; row < y1 && x1 > x0; ++row) {
            std::memset(&first[row * stride + x0].grayComponent, 0, static_cast<std::size_t>(x1 - x0));
        }
    });
}

// Bytes of a grey raster from the first element of its box on, rows `stride` apart.
struct GreyRows {
    const std::uint8_t* first;
    std::int64_t stride;
    [[nodiscard]] const std::uint8_t* row(std::int64_t r) const { return first + r * stride; }
};

// A box (columns and rows of `rows`) as an 8-bit grey image at `rect`.
ci::Image bytesImage(const GreyRows& rows, const ScanlineBounds& box, const cg::Rect& rect) {
    std::vector<std::uint8_t> part(static_cast<std::size_t>(box.width * box.height));
    for (std::int64_t row = 0; row < box.height; ++row) {
        const std::uint8_t* from = rows.row(box.y + row) + box.x;
        std::copy(from, from + box.width, part.begin() + row * box.width);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(part)), static_cast<std::size_t>(box.width), box.width,
                                 box.height, PixelGray8::ciFormat, PixelGray8::deviceColorSpace())
        .offset(rect.minX(), rect.minY());
}

// The soft edge and the screen merge are rendered as images over the box, in each tile of
// this size, of the pixels where they may do more than a plain union.
constexpr std::int64_t kRecipeTile = 256;

ScanlineBounds boundsOf(const cg::Rect& rect) {
    const cg::Rect r = rect.integral();
    return {static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
            static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height())};
}

} // namespace

void floodFillRecipeFlags(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::int64_t width,
                          bool graded, std::uint8_t* vertical, std::uint8_t* flags) {
    for (std::int64_t x = 0; x < width; ++x) {
        vertical[x] = static_cast<std::uint8_t>(up[x] & mid[x] & down[x]);
    }
    // Without branches, so that the loops run in vector lanes.
    const std::uint8_t gradedBit = graded ? 1 : 0;
    const auto flag = [&](std::int64_t x, std::uint8_t around) {
        const std::uint8_t v = mid[x];
        const auto differs = static_cast<std::uint8_t>((v != 255) | ((around != 255) & gradedBit));
        return static_cast<std::uint8_t>((v != 0) & differs);
    };
    if (width == 1) {
        flags[0] = flag(0, vertical[0]);
        return;
    }
    flags[0] = flag(0, static_cast<std::uint8_t>(vertical[0] & vertical[1]));
    for (std::int64_t x = 1; x + 1 < width; ++x) {
        flags[x] = flag(x, static_cast<std::uint8_t>(vertical[x - 1] & vertical[x] & vertical[x + 1]));
    }
    flags[width - 1] = flag(width - 1, static_cast<std::uint8_t>(vertical[width - 2] & vertical[width - 1]));
}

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
        clearRows(*maskBuffer, boundsIn(**m_maskDirty, m_paddedExtent, maskBuffer->height()));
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
    *m_marked = m_marked->isNull() ? rectOf(ring) : m_marked->unionWith(rectOf(ring));
    // This fill's levels over the ring box: the marks, or with the holes filled everything the
    // unselected page around the ring does not reach (the search's own marks turned over in place).
    GreyRows hard{nullptr, 0};
    maskBuffer->withUnsafeBuffer([&](const PixelGray8* first, std::int64_t, std::int64_t, std::int64_t stride) {
        hard = {&first[ring.y * stride + ring.x].grayComponent, stride};
    });
    if (holes == FloodFillHoles::fill) {
        if (const auto& outside = lazyMask(m_fillHolesBuffer, m_paddedExtent)) {
            clearRows(*outside, ring);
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
                            std::uint8_t* first = &out[ring.y * outStride + ring.x].grayComponent;
                            tbb::parallel_for(std::int64_t{0}, ring.height, [&](std::int64_t row) {
                                std::uint8_t* r = first + row * outStride;
                                for (std::int64_t x = 0; x < ring.width; ++x) {
                                    r[x] = static_cast<std::uint8_t>(255 - r[x]);
                                }
                            });
                            hard = {first, outStride};
                        });
                });
        }
    }
    const bool graded = antiAlias == FloodFillAntiAlias::on;

    // Where the levels are 0 or 1 and, graded, no neighbour differs, the edge grading leaves
    // them as they are and the screen merge is a union: 0 keeps the mask, 1 sets it. Written
    // straight into the mask's bytes, bands of tile rows in parallel, each noting the box of
    // the other pixels in each of its tiles.
    const std::int64_t tileColumns = (ring.width + kRecipeTile - 1) / kRecipeTile;
    const std::int64_t tileRows = (ring.height + kRecipeTile - 1) / kRecipeTile;
    std::vector<std::optional<ScanlineBounds>> boxes(static_cast<std::size_t>(tileColumns * tileRows));
    accumulator->withUnsafeMutableBuffer([&](PixelGray8* acc, std::int64_t, std::int64_t, std::int64_t stride) {
        tbb::parallel_for(std::int64_t{0}, tileRows, [&](std::int64_t band) {
            std::vector<std::uint8_t> vertical(static_cast<std::size_t>(ring.width)),
                flags(static_cast<std::size_t>(ring.width));
            const std::int64_t rowEnd = std::min(ring.height, (band + 1) * kRecipeTile);
            for (std::int64_t row = band * kRecipeTile; row < rowEnd; ++row) {
                const std::uint8_t* mid = hard.row(row);
                floodFillRecipeFlags(hard.row(std::max<std::int64_t>(row - 1, 0)), mid,
                                     hard.row(std::min(row + 1, ring.height - 1)), ring.width, graded, vertical.data(),
                                     flags.data());
                std::uint8_t* out = &acc[(ring.y + row) * stride + ring.x].grayComponent;
                for (std::int64_t x = 0; x < ring.width; ++x) {
                    out[x] = mid[x] == 255 && flags[x] == 0 ? std::uint8_t{255} : out[x];
                }
                for (std::int64_t t = 0; t < tileColumns; ++t) {
                    const std::int64_t x0 = t * kRecipeTile, x1 = std::min(ring.width, x0 + kRecipeTile);
                    const auto begin = flags.begin() + x0, end = flags.begin() + x1;
                    const auto firstFlag = std::find(begin, end, std::uint8_t{1});
                    if (firstFlag == end) {
                        continue;
                    }
                    const std::int64_t left = firstFlag - flags.begin();
                    const std::int64_t right = x1 - 1 -
                                               (std::find(std::make_reverse_iterator(end),
                                                          std::make_reverse_iterator(firstFlag), std::uint8_t{1}) -
                                                std::make_reverse_iterator(end));
                    auto& box = boxes[static_cast<std::size_t>(band * tileColumns + t)];
                    if (!box) {
                        box = ScanlineBounds{left, row, right - left + 1, 1};
                    } else {
                        const std::int64_t l = std::min(box->x, left), r = std::max(box->x + box->width - 1, right);
                        box = ScanlineBounds{l, box->y, r - l + 1, row - box->y + 1};
                    }
                }
            }
        });
    });
    // Everything else (the soft edge) goes through the grading and the merge as images, over
    // each tile's box of such pixels, where the mask still holds its old levels.
    const ci::Image similarity =
        graded ? detail::floodFillSimilarity(image->image(), used.ciColor()) : ci::Image::black();
    for (const auto& box : boxes) {
        if (!box) {
            continue;
        }
        // The levels one pixel past the box (the Sobel's neighbours), clamped to the ring.
        const std::int64_t x0 = std::max<std::int64_t>(0, box->x - 1), y0 = std::max<std::int64_t>(0, box->y - 1);
        const ScanlineBounds near{x0, y0, std::min(ring.width, box->x + box->width + 1) - x0,
                                  std::min(ring.height, box->y + box->height + 1) - y0};
        const ScanlineBounds nearInRaster{ring.x + near.x, ring.y + near.y, near.width, near.height};
        const ScanlineBounds boxInRaster{ring.x + box->x, ring.y + box->y, box->width, box->height};
        ci::Image mask = bytesImage(hard, near, rectOf(nearInRaster));
        if (graded) {
            mask = antiAliasEdges(mask, similarity, double(tolerance));
        }
        const cg::Rect boxRect = rectOf(boxInRaster);
        const ci::Image merged = mask.applyingFilter(
            "CIScreenBlendMode", {{"inputBackgroundImage", snapshot(*accumulator, boxInRaster, boxRect)}});
        accumulator->setImage(merged, boxRect);
    }
}

cg::Rect FloodFillOperation::markedExtent() const {
    if (m_marked->isNull()) {
        return cg::Rect::null();
    }
    return m_marked->offsetBy(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

std::optional<ci::Image> FloodFillOperation::maskImage() {
    const auto& accumulator = lazyMask(m_maskAccumulator, m_paddedExtent);
    if (!accumulator) {
        return std::nullopt;
    }
    return accumulator->image().offset(-static_cast<double>(m_padding.x), -static_cast<double>(m_padding.y));
}

} // namespace qic
