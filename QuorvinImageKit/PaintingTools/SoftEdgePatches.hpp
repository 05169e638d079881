// The anti-aliased edge of a fill written from its hard marks: the fill tools clear or fill
// the marked pixels of a box byte by byte, and only the pixels the grading can touch are
// rendered through the image write's own recipe. Those are the marked pixels with an unmarked
// one among their eight neighbours (the edge's 3 × 3 gradient is 0 elsewhere); they are found
// tile by tile, in bands of rows on the workers, and rendered over the box of each tile's such
// pixels. Main thread calls; the renders run on the workers.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qik {

// A fill's marks (non-zero where filled) over `bounds` (page coordinates), rows from the top,
// `bytesPerRow` apart; Mark is the marks' element (8 or 16 bits).
template <typename Mark>
struct FillMarks {
    const Mark* rows;
    std::size_t bytesPerRow;
    cg::Rect bounds;
    [[nodiscard]] const Mark* row(std::int64_t r) const {
        return reinterpret_cast<const Mark*>(reinterpret_cast<const std::byte*>(rows) +
                                             static_cast<std::size_t>(r) * bytesPerRow);
    }
};

inline constexpr std::int64_t kMarkBlock = 16;

// Whether no mark of the block is set: its bytes or-ed as words, with no branch.
template <typename Mark>
[[nodiscard]] bool noMarkInBlock(const Mark* marks) {
    std::uint64_t words[kMarkBlock * sizeof(Mark) / sizeof(std::uint64_t)];
    std::memcpy(words, marks, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) {
        any |= word;
    }
    return any == 0;
}

// Pixels [from, to) of row `pixels` (Word: a pixel's bytes) take `value` where `marks` are set.
// Every pixel is stored, set or as it was, and the arguments are the function's own, so that
// the loop runs in vector lanes (a loop over captured references is reloaded pixel by pixel).
template <typename Word, typename Mark>
void setMarkedRun(std::byte* pixels, const Mark* marks, std::int64_t from, std::int64_t to, Word value) {
    for (std::int64_t x = from; x < to; ++x) {
        std::byte* at = pixels + static_cast<std::size_t>(x) * sizeof(Word);
        Word v;
        std::memcpy(&v, at, sizeof v);
        v = marks[x] != 0 ? value : v;
        std::memcpy(at, &v, sizeof v);
    }
}

// Calls f(from, to) for each stretch of whole blocks of marks with one set, with no branch a
// mark: a ragged fill's marks would make one at every pixel. The part of a block at the row's
// end joins the stretch before it, or stands alone where it holds a mark.
template <typename Mark, typename F>
void forEachMarkedStretch(const Mark* marks, std::int64_t width, F&& f) {
    for (std::int64_t x = 0; x < width;) {
        while (x + kMarkBlock <= width && noMarkInBlock(marks + x)) {
            x += kMarkBlock;
        }
        const std::int64_t start = x;
        while (x + kMarkBlock <= width && !noMarkInBlock(marks + x)) {
            x += kMarkBlock;
        }
        if (x + kMarkBlock > width) {
            if (x > start || std::any_of(marks + x, marks + width, [](Mark m) { return m != 0; })) {
                f(start, width);
            }
            return;
        }
        f(start, x);
    }
}

// Row `pixels` of `width` pixels takes `value` where `marks` are set. Blocks of marks with
// none set are passed over, their pixels neither read nor written (a fill's box holds
// stretches it does not touch).
template <typename Word, typename Mark>
void setMarkedPixels(std::byte* pixels, const Mark* marks, std::int64_t width, Word value) {
    forEachMarkedStretch(marks, width,
                         [&](std::int64_t from, std::int64_t to) { setMarkedRun(pixels, marks, from, to, value); });
}

// What lies beyond the page's border, for a pixel of the border: the mask the grading reads
// repeats its edge outwards (the neighbour there counts as marked), or is clear there.
enum class BeyondThePage { repeated, clear };

// A piece of the edge as the recipe renders it: its rows over `pixels.rect` (raster
// coordinates), `left` and `top` within the box.
struct SoftEdgePatch {
    std::int64_t left, top;
    qic::PixelRows pixels;
};
inline constexpr std::int64_t kSoftEdgeTile = 256;
using SoftEdgePatches = std::vector<std::vector<SoftEdgePatch>>; // by bands of kSoftEdgeTile rows of the box

// The edge's pieces of `result` (the write's image in the raster's coordinates), rendered in
// the raster's format; `box` is the marks' bounds in the raster's coordinates.
template <typename Mark>
[[nodiscard]] SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer& buffer, const ci::Image& result,
                                              const FillMarks<Mark>& marks, const cg::Rect& pageRect,
                                              const qic::IntegralRect& box, BeyondThePage beyond);

// Row `row` of the box (from its top), `pixels` its raster pixels from the box's column `left`,
// `width` of them, takes what lies there of the pieces on that row.
void pasteSoftEdge(const SoftEdgePatches& edge, std::int64_t row, std::byte* pixels, std::size_t pixelBytes,
                   std::int64_t left = 0, std::int64_t width = std::numeric_limits<std::int64_t>::max() / 2);

// The columns that setMarkedPixels and pasteSoftEdge may change in row `row` of the box, whose
// marks are `marks` (`width` of them), for the row edit's spans: the blocks of marks with one
// set and the pieces lying on the row, joined where they meet or nearly do.
template <typename Mark>
void filledSpans(const Mark* marks, std::int64_t width, const SoftEdgePatches& edge, std::int64_t row,
                 std::vector<qic::ColumnSpan>& spans);

} // namespace qik
