#include "QuorvinImageCore/PixelModel/PixelRows.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace qic {

namespace {

// Calls f with the surface raster behind the handle; false when there is none.
template <typename F>
bool withSurfaceRaster(const AnyPixelBuffer& buffer, F&& f) {
    return forEachPixelType([&]<typename P>(std::type_identity<P>) {
        if (const auto* raster = buffer.as<SurfacePixelBuffer<P>>()) {
            f(*raster);
            return true;
        }
        return false;
    });
}

const std::byte* pixelAt(const PixelRows& rows, std::int64_t x, std::int64_t row) {
    return rows.bytes.data() + static_cast<std::size_t>(row) * rows.bytesPerRow +
           static_cast<std::size_t>(x) * rows.bytesPerPixel;
}

} // namespace

bool supportsPixelRows(const AnyPixelBuffer& buffer) {
    return withSurfaceRaster(buffer, [](const auto&) {});
}

PixelRows copiedRows(const AnyPixelBuffer& buffer, const IntegralRect& rect) {
    std::optional<PixelRows> result;
    withSurfaceRaster(buffer, [&](const auto& raster) { result = raster.rows(rect); });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

PixelRows renderedRows(const AnyPixelBuffer& buffer, const ci::Image& image, const IntegralRect& rect) {
    std::optional<PixelRows> result;
    withSurfaceRaster(buffer, [&](const auto& raster) { result = raster.renderedRows(image, rect); });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

std::optional<IntegralRect> differingRect(const PixelRows& a, const PixelRows& b) {
    if (!(a.rect == b.rect) || a.bytesPerPixel != b.bytesPerPixel || a.bytesPerPixel == 0) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::int64_t width = a.rect.size.width;
    const std::int64_t height = a.rect.size.height;
    const std::size_t pixel = a.bytesPerPixel;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixel;
    std::int64_t minX = width, maxX = -1, firstRow = -1, lastRow = -1;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::byte* p = pixelAt(a, 0, row);
        const std::byte* q = pixelAt(b, 0, row);
        if (std::memcmp(p, q, rowBytes) == 0) {
            continue;
        }
        const auto differs = [&](std::int64_t x) {
            return std::memcmp(p + static_cast<std::size_t>(x) * pixel, q + static_cast<std::size_t>(x) * pixel,
                               pixel) != 0;
        };
        // Only the columns outside the box found so far need a look.
        for (std::int64_t x = 0; x < minX; ++x) {
            if (differs(x)) {
                minX = x;
                break;
            }
        }
        for (std::int64_t x = width - 1; x > maxX; --x) {
            if (differs(x)) {
                maxX = x;
                break;
            }
        }
        if (firstRow < 0) {
            firstRow = row;
        }
        lastRow = row;
    }
    if (firstRow < 0) {
        return std::nullopt;
    }
    // Rows run from the top; raster coordinates from the bottom.
    return IntegralRect(a.rect.origin.x + minX, a.rect.origin.y + (height - 1 - lastRow), maxX - minX + 1,
                        lastRow - firstRow + 1);
}

PixelRows subRows(const PixelRows& rows, const IntegralRect& rect) {
    const IntegralRect& r = rows.rect;
    if (rect.size.width < 1 || rect.size.height < 1 || rect.origin.x < r.origin.x || rect.origin.y < r.origin.y ||
        rect.origin.x + rect.size.width > r.origin.x + r.size.width ||
        rect.origin.y + rect.size.height > r.origin.y + r.size.height) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    PixelRows out{rect, rows.bytesPerPixel, static_cast<std::size_t>(rect.size.width) * rows.bytesPerPixel, {}};
    out.bytes.resize(out.bytesPerRow * static_cast<std::size_t>(rect.size.height));
    const std::int64_t top = (r.origin.y + r.size.height) - (rect.origin.y + rect.size.height);
    for (std::int64_t y = 0; y < rect.size.height; ++y) {
        std::memcpy(out.bytes.data() + static_cast<std::size_t>(y) * out.bytesPerRow,
                    pixelAt(rows, rect.origin.x - r.origin.x, top + y), out.bytesPerRow);
    }
    return out;
}

AnyPixelBuffer replacingRows(const AnyPixelBuffer& buffer, const PixelRows& rows) {
    std::optional<AnyPixelBuffer> result;
    withSurfaceRaster(buffer, [&]<typename Raster>(const Raster& raster) {
        const auto write =
            buffer.isSoleHandle() && raster.isSoleCopy() ? Raster::RowWrite::inPlace : Raster::RowWrite::onCopy;
        result.emplace(raster.replacingRows(rows, write));
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

namespace {

AnyPixelBuffer mirrored(const AnyPixelBuffer& buffer, bool mayReuse) {
    std::optional<AnyPixelBuffer> result;
    withSurfaceRaster(buffer, [&]<typename Raster>(const Raster& raster) {
        const auto write = mayReuse && buffer.isSoleHandle() && raster.isSoleCopy() ? Raster::RowWrite::inPlace
                                                                                    : Raster::RowWrite::onCopy;
        result.emplace(raster.mirroredVertically(write));
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

} // namespace

AnyPixelBuffer mirroredVertically(const AnyPixelBuffer& buffer) { return mirrored(buffer, false); }

AnyPixelBuffer mirroredVertically(AnyPixelBuffer&& buffer) {
    const AnyPixelBuffer taken = std::move(buffer);
    return mirrored(taken, true);
}

} // namespace qic
