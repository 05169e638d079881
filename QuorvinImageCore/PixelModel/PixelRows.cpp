/*
 * Finds the surface raster behind a type-erased pixel buffer and hands it work on rectangles of
 * rows: copying, rendering, replacing, editing, flipping, measuring and encoding. The lookup goes
 * through withSurfaceRaster, which picks the pixel type; a buffer without such a raster makes
 * supportsPixelRows false and the other operations throw parameterError. Operations that may write
 * in place first check that neither the handle nor the raster is shared, and the caller goes on
 * with the handle they return. Area averaging is carried out here in full: source pixels are
 * summed one output row at a time and become a float bitmap image.
 */
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/AreaAveraging.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include <oneapi/tbb/parallel_for.h>

namespace qic {

namespace {

// Calls f with the surface raster behind the handle; false when there is none.
template <typename F>
bool withSurfaceRaster(const AnyPixelBuffer& buffer, F&& f) {
    return forEachPixelType([&]<typename P>(std::type_identity<P>) {
        // The raster reaches f as const and f's own result is dropped, so callers bring results
        // out through captured variables. The bool says only that a raster was found; an exception
        // thrown in f passes through to the caller.
        if (const auto* raster = buffer.as<SurfacePixelBuffer<P>>()) {
            f(*raster);
            return true;
        }
        return false;
    });
}

// `x` and `row` count from the left and top of rows.rect, not in raster coordinates, and are not
// checked here. With 4 bytes per pixel and 40 per row, x 3 in row 2 starts at byte 2 * 40 + 3 * 4
// = 92.
const std::byte* pixelAt(const PixelRows& rows, std::int64_t x, std::int64_t row) {
    return rows.bytes.data() + static_cast<std::size_t>(row) * rows.bytesPerRow +
           static_cast<std::size_t>(x) * rows.bytesPerPixel;
}

} // namespace

bool supportsPixelRows(const AnyPixelBuffer& buffer) {
    // The empty callable leaves just the type lookup, so no pixel is read.
    return withSurfaceRaster(buffer, [](const auto&) {});
}

void copyRows(const AnyPixelBuffer& buffer, const IntegralRect& rect, PixelRows& rows) {
    if (!withSurfaceRaster(buffer, [&](const auto& raster) { raster.rows(rect, rows); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

void renderRows(const AnyPixelBuffer& buffer, const ci::Image& image, const IntegralRect& rect, PixelRows& rows) {
    if (!withSurfaceRaster(buffer, [&](const auto& raster) { raster.renderedRows(image, rect, rows); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

PixelRows copiedRows(const AnyPixelBuffer& buffer, const IntegralRect& rect) {
    PixelRows rows;
    copyRows(buffer, rect, rows);
    return rows;
}

PixelRows renderedRows(const AnyPixelBuffer& buffer, const ci::Image& image, const IntegralRect& rect) {
    PixelRows rows;
    renderRows(buffer, image, rect, rows);
    return rows;
}

PixelRows subRows(const PixelRows& rows, const IntegralRect& rect) {
    const IntegralRect& r = rows.rect;
    // Empty rectangles are turned away first, which also keeps the casts to size_t below from
    // wrapping a negative side into a huge one. Touching the outer edges is allowed, so the whole
    // of rows.rect is a valid request.
    if (rect.size.width < 1 || rect.size.height < 1 || rect.origin.x < r.origin.x || rect.origin.y < r.origin.y ||
        rect.origin.x + rect.size.width > r.origin.x + r.size.width ||
        rect.origin.y + rect.size.height > r.origin.y + r.size.height) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // The result is packed without gaps, whatever the row distance of the source.
    PixelRows out{rect, rows.bytesPerPixel, static_cast<std::size_t>(rect.size.width) * rows.bytesPerPixel, {}};
    out.bytes.resize(out.bytesPerRow * static_cast<std::size_t>(rect.size.height));
    // Coordinates grow upwards but rows are stored top first, so the rows to skip are the distance
    // between the two top edges. If the source covers y 10 to 30 and `rect` covers y 12 to 17,
    // `top` is 30 - 17 = 13.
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
        // Sharing can happen at two levels, through another handle to this buffer or another copy
        // of the raster, and either one would show the new pixels after a write in place. Both
        // must be ruled out before inPlace is chosen.
        const auto write =
            buffer.isSoleHandle() && raster.isSoleCopy() ? Raster::RowWrite::inPlace : Raster::RowWrite::onCopy;
        result.emplace(raster.replacingRows(rows, write));
    });
    // Still empty only when the lookup found no raster; errors raised by the raster itself have
    // already left the function.
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

EditedRows editedRows(const AnyPixelBuffer& buffer, const IntegralRect& rect, const RowEdit& edit,
                      const RowSpans& spans) {
    std::optional<EditedRows> result;
    withSurfaceRaster(buffer, [&]<typename Raster>(const Raster& raster) {
        const auto write =
            buffer.isSoleHandle() && raster.isSoleCopy() ? Raster::RowWrite::inPlace : Raster::RowWrite::onCopy;
        // Stays empty when the edit changed nothing, and that decides below which buffer is handed
        // back.
        std::optional<ChangedPixels> previous;
        Raster edited = raster.editingRows(rect, edit, write, previous, spans);
        // With no old values the original handle is returned and `edited` is dropped. The test on
        // `previous` comes before its move because braced initialisers are evaluated left to
        // right.
        result.emplace(EditedRows{previous ? AnyPixelBuffer(std::move(edited)) : buffer, std::move(previous)});
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

// No write mode is chosen here, since the result is a separate raster and sharing of the source
// does not matter.
AnyPixelBuffer editedCrop(const AnyPixelBuffer& buffer, const IntegralRect& crop, const RowEdit& edit) {
    std::optional<AnyPixelBuffer> result;
    if (!withSurfaceRaster(buffer, [&](const auto& raster) { result.emplace(raster.editedCrop(crop, edit)); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

cg::Rect visibleExtentClearing(const AnyPixelBuffer& buffer, const ClearingMarks& marks) {
    cg::Rect extent;
    if (!withSurfaceRaster(buffer, [&](const auto& raster) { extent = raster.visibleExtentClearing(marks); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return extent;
}

cg::Rect visibleExtentOfRows(const AnyPixelBuffer& buffer, const PixelRows& rows) {
    cg::Rect extent;
    if (!withSurfaceRaster(buffer,
                           [&]<typename Raster>(const Raster&) { extent = Raster::visibleExtentOfRows(rows); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return extent;
}

ReplacedPixels replacingPixels(const AnyPixelBuffer& buffer, const ChangedPixels& pixels) {
    std::optional<ReplacedPixels> result;
    withSurfaceRaster(buffer, [&]<typename Raster>(const Raster& raster) {
        const auto write =
            buffer.isSoleHandle() && raster.isSoleCopy() ? Raster::RowWrite::inPlace : Raster::RowWrite::onCopy;
        ChangedPixels replaced;
        // Fills `replaced` with the values that were overwritten, so it has to run before
        // `replaced` is moved into the result. Passing those values back to replacingPixels with
        // the returned buffer reverses the change.
        Raster put = raster.replacingPixels(pixels, write, replaced);
        result.emplace(ReplacedPixels{AnyPixelBuffer(std::move(put)), std::move(replaced)});
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

std::size_t ChangedPixels::byteCount() const {
    std::size_t n = 0;
    for (const RowBytes& row : rows) {
        // Counts the bytes in use, not the capacity the vectors may have reserved.
        n += row.size();
    }
    return n;
}

namespace {

// `mayReuse` is the caller's consent to lose the old row order; without it even an unshared raster
// is copied, because the caller still holds the handle and expects its pixels unchanged.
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
    // The local takes over the caller's handle, so the sole-handle test in mirrored is made on the
    // handle that was given up.
    const AnyPixelBuffer taken = std::move(buffer);
    return mirrored(taken, true);
}

namespace {

// Integral components are summed exactly in 64 bits (a whole raster of 16-bit values stays far
// below 2^53, so the sum converts to the double the float form would have summed).
template <Pixel Element>
void sumAreaAveragedRow(
    const typename Element::ComponentType* in, const std::vector<std::int64_t>& columns,
    const std::vector<std::int64_t>& steps,
    std::vector<std::conditional_t<std::is_floating_point_v<typename Element::ComponentType>, double, std::uint64_t>>&
        sums) {
    constexpr int n = Element::componentCount;
    const std::size_t w = columns.size() - 1;
    for (std::size_t x = 0; x < w; ++x) {
        auto* sum = sums.data() + x * n;
        for (std::int64_t column = columns[x]; column < columns[x + 1]; column += steps[x]) {
            for (int c = 0; c < n; ++c) {
                sum[c] += in[column * n + c];
            }
        }
    }
}

// The step through a span of `length` pixels that visits at most `maximumSpan` of them evenly
// (every pixel when that is 0), and how many it visits.
std::pair<std::int64_t, std::int64_t> areaAveragedStep(std::int64_t length, std::int64_t maximumSpan) {
    // The lower bound of 1 matters when the span is shorter than `maximumSpan`: the division then
    // gives 0, and a loop advancing by 0 would never end.
    const std::int64_t step = maximumSpan > 0 ? std::max<std::int64_t>(1, length / maximumSpan) : 1;
    // Rounds up because the loops start on the first pixel of the span: steps of 3 through 10
    // pixels land on 0, 3, 6 and 9, and (10 + 2) / 3 is 4.
    return {step, (length + step - 1) / step};
}

} // namespace

// Expects each side of `size` to be between 1 and the view's side, as areaAveraged checks before
// calling. A larger size would leave some spans empty and divide by a count of 0. The view's
// memory must stay readable until this returns.
template <Pixel Element>
ci::Image areaAveragedRows(const detail::RasterView<Element>& view, const IntegralSize& size, bool inParallel,
                           std::int64_t maximumSpan) {
    using C = typename Element::ComponentType;
    using Sum = std::conditional_t<std::is_floating_point_v<C>, double, std::uint64_t>;
    constexpr int n = Element::componentCount;
    // Output components in the bitmap's order: alpha last.
    constexpr auto outputComponent = [](int stored) {
        // With alpha stored first in four components, 0 goes to (0 + 3) % 4 = 3, and 1, 2 and 3
        // move down to 0, 1 and 2.
        return Element::alphaInfo == PixelAlphaInfo::first ? (stored + n - 1) % n : stored;
    };
    // Brings integer components to the range 0 to 1; floating-point values keep their own scale
    // and may lie outside it.
    const double scale = std::is_floating_point_v<C> ? 1.0 : 1.0 / static_cast<double>(std::numeric_limits<C>::max());
    const IntegralSize from{view.width, view.height};
    const auto w = static_cast<std::size_t>(size.width);
    std::vector<float> pixels(w * static_cast<std::size_t>(size.height) * n);
    // Output column x covers the source columns [x·W/w, (x+1)·W/w).
    std::vector<std::int64_t> columns(w + 1);
    for (std::size_t x = 0; x <= w; ++x) {
        // Multiplying before dividing spreads the remainder and makes the last boundary exactly
        // the source width. Ten columns reduced to four give 0, 2, 5, 7, 10, so the spans are 2,
        // 3, 2 and 3 wide with no gap or overlap.
        columns[x] = static_cast<std::int64_t>(x) * from.width / size.width;
    }
    std::vector<std::int64_t> steps(w), visited(w);
    for (std::size_t x = 0; x < w; ++x) {
        // Worked out once, as the column spans are the same for all output rows.
        std::tie(steps[x], visited[x]) = areaAveragedStep(columns[x + 1] - columns[x], maximumSpan);
    }
    const auto* components = reinterpret_cast<const C*>(view.base);
    // Touches shared data only to read it, apart from its own slice of `pixels`, and keeps its
    // sums local. That is why calls for different rows can run at the same time without a lock.
    const auto averageRow = [&](std::int64_t y) {
        const std::int64_t top = y * from.height / size.height;
        const std::int64_t bottom = (y + 1) * from.height / size.height;
        const auto [rowStep, rows] = areaAveragedStep(bottom - top, maximumSpan);
        std::vector<Sum> sums(w * n, Sum{0});
        for (std::int64_t row = top; row < bottom; row += rowStep) {
            // Rows are pixelsPerRow apart, which may be more than the width; the column boundaries
            // end at the width, so padding is never summed.
            sumAreaAveragedRow<Element>(components + row * view.pixelsPerRow * n, columns, steps, sums);
        }
        float* out = pixels.data() + static_cast<std::size_t>(y) * w * n;
        for (std::size_t x = 0; x < w; ++x) {
            // The visited pixels form a grid, so their number is a product. For 8-bit components,
            // 2 rows by 3 columns with a sum of 765 give 765 / 255 / 6 = 0.5.
            const auto count = static_cast<double>(rows * visited[x]);
            for (int c = 0; c < n; ++c) {
                out[x * n + static_cast<std::size_t>(outputComponent(c))] =
                    static_cast<float>(static_cast<double>(sums[x * n + static_cast<std::size_t>(c)]) * scale / count);
            }
        }
    };
    if (inParallel) {
        dispatch::retainParallelWorkers();
        // Returns only after all rows are done, so the locals captured by reference outlive their
        // use on the workers.
        tbb::parallel_for(std::int64_t{0}, size.height, averageRow);
    } else {
        for (std::int64_t y = 0; y < size.height; ++y) {
            averageRow(y);
        }
    }
    const auto bytes = std::as_bytes(std::span<const float>(pixels));
    // The two formats hold one or four components, so an Element with another count would not
    // match its row length here.
    return ci::Image::fromBitmap(bytes, w * n * sizeof(float), size.width, size.height,
                                 n == 1 ? ci::Format::Lf : ci::Format::RGBAf, Element::deviceColorSpace());
}

// The template's body is in this source file, so code elsewhere can link only to the pixel types
// instantiated here; a new type needs its own line.
template ci::Image areaAveragedRows(const detail::RasterView<PixelARGB8>&, const IntegralSize&, bool, std::int64_t);
template ci::Image areaAveragedRows(const detail::RasterView<PixelRGBA16>&, const IntegralSize&, bool, std::int64_t);
template ci::Image areaAveragedRows(const detail::RasterView<PixelRGBA32>&, const IntegralSize&, bool, std::int64_t);
template ci::Image areaAveragedRows(const detail::RasterView<PixelGray8>&, const IntegralSize&, bool, std::int64_t);
template ci::Image areaAveragedRows(const detail::RasterView<PixelGray16>&, const IntegralSize&, bool, std::int64_t);
template ci::Image areaAveragedRows(const detail::RasterView<PixelGray32>&, const IntegralSize&, bool, std::int64_t);

ci::Image areaAveraged(const AnyPixelBuffer& buffer, const IntegralSize& size) {
    std::optional<ci::Image> result;
    withSurfaceRaster(buffer, [&](const auto& raster) {
        const IntegralSize from = raster.size();
        if (size.width < 1 || size.height < 1 || size.width > from.width || size.height > from.height) {
            throw ImageCoreError(ImageCoreErrorCode::parameterError);
        }
        // Taken before view() and held until the averaging returns, because the workers read the
        // surface's memory directly through the view.
        const ci::SurfaceLock lock(*raster.surface(), ci::LockOptions::readOnly);
        // A maximum span of 0 visits all pixels, which makes this the full mean and not a sampled
        // one.
        result = areaAveragedRows(raster.view(), size, true, 0);
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return std::move(*result);
}

// `buffer` is held by reference, so the handle given to this record must still exist when encode
// runs.
void MirroredVerticallyEncoding::encode(fnd::Encoder& encoder) const {
    if (!withSurfaceRaster(buffer, [&](const auto& raster) { raster.encodeMirroredVertically(encoder); })) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

} // namespace qic
