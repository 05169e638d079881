// RegionFill: one seed fill of a grey region grown over a sample, merged (screen, a union for
// 0/1 levels) into an accumulated 8-bit mask that only grows: the body that FloodFillOperation
// and the quick selection's kept-raster region both run, over rasters the caller owns.
//
// The fill runs the bounded scanline fill from its seed, may fill the holes of its result and
// grade its edges by the closeness to the colour it used, and works on the box of its marks
// grown by one pixel: only that box is searched for holes and merged, and only the last fill's
// box of marks is cleared. Where the merge is a plain union (levels 0 and 1 away from a soft
// edge) it is written into the mask's bytes directly, bands of rows on the workers; the soft
// edge and its merge are rendered as images over small boxes of edge pixels, each on a
// worker, so the bytes are those of the image merge over the whole raster.
//
// Every raster covers the padded extent (the caller's extent grown by the padding, whose ring
// stays transparent in the sample and 0 in the marks), rows from the top. Positions are image
// coordinates (y up) of the creation extent. The calling thread waits for every worker.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qic {

enum class FloodFillHoles { keep, fill };

// An 8-bit plane's bytes, rows `stride` bytes apart from the top.
struct RegionFillPlane {
    std::uint8_t* first = nullptr;
    std::int64_t stride = 0;
};

// Columns of the sample a range (sampleRanges) covers.
inline constexpr std::int64_t kSampleRangeColumns = 64;

// The caller's rasters over the padded extent, `width` × `height` pixels each.
struct RegionFillRasters {
    const PixelARGB8* sample = nullptr;
    std::int64_t sampleStride = 0; // pixels
    RegionFillPlane marks;         // the fill's own marks: 0 outside the last fill's box
    RegionFillPlane accumulator;   // the merged mask
    std::int64_t width = 0, height = 0;
    // Optional: the sample's ranges (sampleRanges) over its memory as it is now, rows
    // `rangesStride` bytes apart; with RegionFillOptions::reuseWalk a further fill over marks that
    // fill their box tests them instead of the box's pixels.
    const std::uint8_t* sampleRanges = nullptr;
    std::int64_t rangesStride = 0;
};

// What a caller keeps from fill to fill (image coordinates of the padded extent).
struct RegionFillState {
    // Where the marks plane still holds the last fill's marks.
    std::optional<cg::Rect> marksDirty;
    // The union of the fills' boxes grown by one pixel: outside it the mask is 0.
    cg::Rect accumulated = cg::Rect::null();
    // The boxes of what the last fill changed in the mask, within its ring box: those of the
    // pixels it raised and its soft edge's (none when it changed nothing); outside them that
    // fill left the mask as it was. Kept apart, not joined: a region's soft edge round a page's
    // border is thin boxes whose one box is the page.
    std::vector<cg::Rect> lastWritten;
    // The last fill's walk while the marks plane still holds its marks (memory rows and
    // columns), for RegionFillOptions::reuseWalk; none once the sample may have changed.
    struct Walk {
        PixelARGB8 colour;
        float tolerance = 0;
        std::optional<float> opaqueRadius;
        std::int64_t seedColumn = 0, seedRow = 0;
        ScanlineBounds bounds{}, marked{};
        std::int64_t joined = 0;
    };
    std::optional<Walk> lastWalk;
    // With RegionFillOptions::rememberFullRows, one byte a memory row and block of 256 columns:
    // 1 where that part of the row of the mask is known to be all 255. Empty: not known yet.
    std::vector<std::uint8_t> fullBlocks;
};

struct RegionFillOptions {
    // The mask never falls, so a part of a row once seen all 255 is skipped by every later fill
    // (the caller clears the record when it clears the mask).
    bool rememberFullRows = false;
    // A fill of the last one's colour, tolerance and opaque radius over the same sample bounds,
    // seeded in its marks, marks the very same pixels where the radius changes no pixel's test
    // around either seed: the last walk's marks are taken again instead of walking the page
    // (the caller drops RegionFillState::lastWalk whenever the sample's pixels change).
    bool reuseWalk = false;
    // The sample's rendered box (memory rows and columns), when it holds only part of the
    // image; then the fill runs over that box and, should its marks touch one of the box's
    // edges inside the page, `renderRest` renders the rest (so that the box covers the page)
    // and the fill runs again. Null: the sample is whole.
    const ScanlineBounds* rendered = nullptr;
    std::function<void()> renderRest;
    // Called with the seed's raster column and memory row before the fill, for a caller that
    // renders the sample as the fills reach it.
    std::function<void(std::int64_t, std::int64_t)> willFillFrom;
    // The hole search's plane, asked for when a fill has holes to fill; a null plane keeps them.
    std::function<RegionFillPlane()> outside;
    // Around the writes into the accumulator: the box (memory rows and columns) they stay in,
    // before the first; and after the last, also on a throw.
    std::function<void(const ScanlineBounds&)> willWrite;
    std::function<void()> didWrite;
};

// The parts of one fill as the tools give them.
struct RegionFillDab {
    IntegralPoint seed;
    std::optional<AnyPixel> seedColor;
    float tolerance = 0;
    std::optional<float> opaqueRadius;
    FloodFillAntiAlias antiAlias = FloodFillAntiAlias::off;
    FloodFillHoles holes = FloodFillHoles::keep;
};

// One fill merged into the mask. A seed outside the creation extent, or rasters that cannot be
// had (`rasters` gives none), change nothing. Throws ImageCoreError parameterError for a
// tolerance that is not a number or an opaque radius that is not finite, and with
// anti-aliasing for a tolerance outside 0 < t ≤ 1; render errors pass on. A throw before the
// merge leaves the mask as it was. `padding` is the ring's width in pixels.
void fillRegion(const RegionFillDab& dab, const cg::Rect& creationExtent, const IntegralPoint& padding,
                const std::function<std::optional<RegionFillRasters>()>& rasters, RegionFillState& state,
                const RegionFillOptions& options = {});

// The caller's raster in `slot`, made over `extent` (Raster::make) on first use; a failure
// (null) is kept, so a raster that cannot be had is not tried again at every fill.
template <typename Raster>
const std::shared_ptr<Raster>& lazyRegionRaster(std::optional<std::shared_ptr<Raster>>& slot, const cg::Rect& extent) {
    if (!slot) {
        slot = Raster::make(extent);
    }
    return *slot;
}

// The bytes of an 8-bit grey raster, one that lends its rows (withUnsafeMutableBuffer), as the
// fill takes them.
template <typename Raster>
RegionFillPlane regionPlaneOf(Raster& raster) {
    return raster.withUnsafeMutableBuffer([](PixelGray8* first, std::int64_t, std::int64_t, std::int64_t stride) {
        return RegionFillPlane{&first->grayComponent, stride};
    });
}

// Memory rows and columns of a raster over `extent` with `height` rows (rows from the top)
// that an image rectangle covers.
[[nodiscard]] ScanlineBounds regionRowsOf(const cg::Rect& rect, const cg::Rect& extent, std::int64_t height);
// For each memory row of `part` and each block of kSampleRangeColumns columns it touches (block
// b the columns from b × kSampleRangeColumns, up to `width`), the least then the greatest of each
// of the pixel's four bytes in memory order over the block's pixels as they are now: 8 bytes a
// block, from `ranges` + row × rangesStride + 8 × b. Bands of rows on the workers.
void sampleRanges(const PixelARGB8* sample, std::int64_t sampleStride, std::int64_t width, const ScanlineBounds& part,
                  std::uint8_t* ranges, std::int64_t rangesStride);
// The same of one memory row (`row` its first pixel, `ranges` its first range) over the blocks
// that columns left … end − 1 touch, on the calling thread.
void sampleRowRanges(const PixelARGB8* row, std::int64_t width, std::int64_t left, std::int64_t end,
                     std::uint8_t* ranges);
// Zeroes the box (clamped to the plane), bands of rows on the workers.
void clearRegionRows(const RegionFillPlane& plane, std::int64_t width, std::int64_t height, const ScanlineBounds& box);

} // namespace qic
