// PixelRows: the pixels of one rectangle of a surface raster, raw in the raster's own pixel
// format, and the operations that let a write cost what it changes rather than what the
// raster holds: render a rectangle of an image in the raster's format, compare it with the
// raster's own pixels, and put rows back into the raster.
//
// `rect` is in raster coordinates (bottom-left origin); the rows run top first,
// `bytesPerRow` apart, each pixel `bytesPerPixel` long. Rows are plain values, safe to keep
// in an undo action: they hold no reference to the raster.
//
// A raster that no other copy shares is written in place (its surface's write lock held and
// the old bytes of the rectangle kept for every render set up before, which pinned the
// surface, so a render in flight sees the pixels it started with; the surface's seed moves
// on); a shared raster is copied first, so every other holder keeps its pixels. Main thread
// use, like the canvases that call it; errors are ImageCoreError values.
#pragma once

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/UnclearedAllocator.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qic {

// Rows are written whole before they are read: a large block of them (a bucket click's 72 MB
// of undo rows) takes its fresh pages on the threads that copy into it, not cleared first on
// the caller's.
using RowBytes = std::vector<std::byte, UnclearedAllocator<std::byte>>;

struct PixelRows {
    IntegralRect rect;
    std::size_t bytesPerPixel = 0;
    std::size_t bytesPerRow = 0;
    RowBytes bytes;
};

// The old (or new) values of the pixels an edit changed, and only those: per row of `rect` (the
// changed pixels' bounds, raster coordinates; rows from its top) the row's runs of changed
// pixels, each kept as it is or, where it repeats one value, as that value once. A fill's undo
// keeps what it covered, not the box of the page it spans. Rows hold a run as a header
// (RunHeader) and then its pixels, or one pixel when it repeats one value.
struct ChangedPixels {
    struct RunHeader {
        static constexpr std::uint32_t repeatedBit = 0x80000000U;
        std::uint32_t x;     // raster column of the run's first pixel
        std::uint32_t count; // pixels, with repeatedBit set for one value repeated
        [[nodiscard]] std::uint32_t pixels() const { return count & ~repeatedBit; }
        [[nodiscard]] bool repeated() const { return (count & repeatedBit) != 0; }
    };
    IntegralRect rect;
    std::size_t bytesPerPixel = 0;
    std::vector<RowBytes> rows;
    // The bytes kept, headers included.
    [[nodiscard]] std::size_t byteCount() const;
};

// Whether the raster is one these operations work on (a surface raster).
[[nodiscard]] bool supportsPixelRows(const AnyPixelBuffer& buffer);
// The raster's pixels in `rect`; parameterError for a rectangle outside the raster or a
// raster without rows.
[[nodiscard]] PixelRows copiedRows(const AnyPixelBuffer& buffer, const IntegralRect& rect);
// `rect` of the image rendered in the raster's pixel format, as the raster's constructor
// would render it.
[[nodiscard]] PixelRows renderedRows(const AnyPixelBuffer& buffer, const ci::Image& image, const IntegralRect& rect);
// The same into `rows`, whose bytes are reused: a pass over a large raster by bands takes one
// band's memory once, not afresh for every band (each block the allocator gave back between
// bands would be faulted in and zeroed again).
void copyRows(const AnyPixelBuffer& buffer, const IntegralRect& rect, PixelRows& rows);
void renderRows(const AnyPixelBuffer& buffer, const ci::Image& image, const IntegralRect& rect, PixelRows& rows);
// The rows of a rectangle inside `rows.rect`.
[[nodiscard]] PixelRows subRows(const PixelRows& rows, const IntegralRect& rect);
// The raster with `rows` in place of its pixels there: this raster written in place when no
// other copy shares it, else a copy. The caller replaces its handle with the result (the
// handle it passed may show the new pixels). The visible extent follows without a scan of
// the whole raster wherever the rows alone decide it.
[[nodiscard]] AnyPixelBuffer replacingRows(const AnyPixelBuffer& buffer, const PixelRows& rows);
// Changes the raster's pixels in `rect` row by row where they stand, for a write that touches
// few of the rectangle's pixels: `edit` gets each row's index from the top of the rectangle
// and its `rect.size.width` pixels in the raster's format, and changes what it means to. It
// runs on the workers, in any order and more than once on a row, so it must read nothing but
// the row and change the same pixels the same way each time. The result is the raster so
// changed (written in place as replacingRows writes, else a copy) and the old values of the
// pixels that changed, for undo; the raster itself and none when nothing changed. Each row is
// compared with its old pixels as it is edited, and only the changed pixels are kept: no copy
// of the rectangle is made. parameterError for a rectangle outside the raster or a raster
// without rows.
using RowEdit = std::function<void(std::int64_t row, std::byte* pixels)>;
// Columns [from, to) of a row of the rectangle (0 its first).
struct ColumnSpan {
    std::int64_t from, to;
};
// The columns of row `row` that an edit may change, appended to `spans` (empty when called) in
// increasing order and apart; the edit changes no pixel outside them.
using RowSpans = std::function<void(std::int64_t row, std::vector<ColumnSpan>& spans)>;
struct EditedRows {
    AnyPixelBuffer buffer;
    std::optional<ChangedPixels> previous;
};
// With `spans`, only a row's spans are kept and compared, and a row without any is not edited:
// a fill's box holds stretches it leaves alone, which are then neither read nor written. Spans
// out of order or outside the row stand for the whole row.
[[nodiscard]] EditedRows editedRows(const AnyPixelBuffer& buffer, const IntegralRect& rect, const RowEdit& edit,
                                    const RowSpans& spans = {});
// An edit that trims the raster as well (an erase of a side): a new raster of `crop` (raster
// coordinates, inside the raster) holding its pixels, each row passed through `edit` as it is
// copied (its index from the top of `crop` and its `crop.size.width` pixels; once a row, on the
// workers). The raster itself is not changed and nothing of it is kept: the caller keeps it
// whole for undo, and the edit and the trim cost one pass into the trimmed raster, not an edit
// in place, a scan and a copy. The result's visible extent is found in the same pass.
// parameterError for a rectangle outside the raster or a raster without rows.
[[nodiscard]] AnyPixelBuffer editedCrop(const AnyPixelBuffer& buffer, const IntegralRect& crop, const RowEdit& edit);
// Marks over `rect` (raster coordinates; rows from its top, `bytesPerRow` apart, each mark
// `bytesPerMark` bytes, 1 or 2, aligned to their size), non-zero where a pixel is made clear.
struct ClearingMarks {
    const std::byte* rows;
    std::size_t bytesPerRow;
    std::size_t bytesPerMark;
    IntegralRect rect;
};
// The visible extent the raster would have with its marked pixels made clear, as visibleExtent()
// reports it, read without writing; parameterError for marks outside the raster, marks of
// another size or a raster without rows.
[[nodiscard]] cg::Rect visibleExtentClearing(const AnyPixelBuffer& buffer, const ClearingMarks& marks);
// The box of the visible pixels of `rows` (raster coordinates), rows of the raster's format;
// null when none is. parameterError for rows of another pixel size or a raster without rows.
[[nodiscard]] cg::Rect visibleExtentOfRows(const AnyPixelBuffer& buffer, const PixelRows& rows);
// The raster with `pixels` put back where they were kept (written in place as replacingRows
// writes, else a copy), and the values they replace, kept the same way: the undo of an edit,
// and its redo. parameterError for pixels of another format or outside the raster, or a raster
// without rows.
struct ReplacedPixels {
    AnyPixelBuffer buffer;
    ChangedPixels replaced;
};
[[nodiscard]] ReplacedPixels replacingPixels(const AnyPixelBuffer& buffer, const ChangedPixels& pixels);
// The raster upside down (its rows in reverse order), by moving rows: the result of flipping
// the raster's image and rendering it. The first form copies; the second takes the caller's
// handle and turns the raster over in place when nothing else shares it.
[[nodiscard]] AnyPixelBuffer mirroredVertically(const AnyPixelBuffer& buffer);
[[nodiscard]] AnyPixelBuffer mirroredVertically(AnyPixelBuffer&& buffer);
// A surface raster reduced to `size` (each side 1 ... the raster's; parameterError otherwise or
// for a raster without rows): each output pixel the mean of the whole raster pixels it covers,
// in float. Rows in the raster's order, values as its image() reads them (premultiplied, its
// device space), as one bitmap image of extent (0, 0, size). Reads the raster once, in bands of
// rows in parallel: a thumbnail of a large picture without rendering it at full size.
[[nodiscard]] ci::Image areaAveraged(const AnyPixelBuffer& buffer, const IntegralSize& size);
// The persisted record of a surface raster upside down, as its mirrored copy would encode
// itself, read from its rows in reverse order without the copy (a save goes through every
// layer). parameterError for a raster without rows.
struct MirroredVerticallyEncoding {
    const AnyPixelBuffer& buffer;

    void encode(fnd::Encoder& encoder) const;
};

} // namespace qic
