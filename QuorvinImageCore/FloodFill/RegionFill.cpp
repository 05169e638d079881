#include "QuorvinImageCore/FloodFill/RegionFill.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

namespace qic {

namespace {

// The soft edge and the screen merge are rendered as images over the box, in each tile of
// this size, of the pixels where they may do more than a plain union.
constexpr std::int64_t kRecipeTile = 256;
// A tile's pixels of soft edge are boxed this many rows at a time, so that an edge turning
// in a tile (a page's corner) is not one box over the whole tile.
constexpr std::int64_t kBoxRows = 32;

// Boxes of soft edge joined where their union wastes little, as the thin boxes a page's
// border gives each tile: a render costs far more than a few thousand pixels of it. A union
// that would meet a third box is not made, so that no box's render reads what another's
// writes; pixels a union adds are ones the merge leaves as they are.
constexpr std::int64_t kBoxSlack = 4096;
// Nor longer than this, so that a page's border is several renders the workers share.
constexpr std::int64_t kLongestBox = 1024;

// Bytes of a grey raster from the first element of its box on, rows `stride` apart.
struct GreyRows {
    const std::uint8_t* first;
    std::int64_t stride;
    [[nodiscard]] const std::uint8_t* row(std::int64_t r) const { return first + r * stride; }
};

// A box (columns and rows of `rows`) as an 8-bit grey image at `rect`, so that a fill never
// copies the whole page to read the pixels it changes.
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

// The sample's pixels of a box of memory rows as an image at `rect`.
ci::Image sampleBox(const RegionFillRasters& rasters, const ScanlineBounds& box, const cg::Rect& rect) {
    std::vector<PixelARGB8> part(static_cast<std::size_t>(box.width * box.height));
    for (std::int64_t row = 0; row < box.height; ++row) {
        const PixelARGB8* from = rasters.sample + (box.y + row) * rasters.sampleStride + box.x;
        std::copy(from, from + box.width, part.begin() + row * box.width);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(part)), static_cast<std::size_t>(box.width) * 4, box.width,
                                 box.height, PixelARGB8::ciFormat, PixelARGB8::deviceColorSpace())
        .offset(rect.minX(), rect.minY());
}

// Whether every byte of a part of a row is 255.
bool isFull(const std::uint8_t* bytes, std::int64_t count) {
    std::uint8_t all = 255;
    for (std::int64_t x = 0; x < count; ++x) {
        all = static_cast<std::uint8_t>(all & bytes[x]);
    }
    return all == 255;
}

// One row of the flags of the pixels the grading or the merge may change beyond a plain union:
// levels other than 0 and 1, and, graded, selected pixels with a neighbour that differs (the
// Sobel is 0 where all nine are equal; the box's border repeats outwards, as the Sobel's clamp
// does). `vertical` is scratch of the row's width.
void recipeFlags(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down, std::int64_t width,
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

// The box of both (the box itself when there is none yet).
ScanlineBounds joinedBounds(const std::optional<ScanlineBounds>& a, const ScanlineBounds& b) {
    if (!a) {
        return b;
    }
    const std::int64_t x = std::min(a->x, b.x), y = std::min(a->y, b.y);
    return {x, y, std::max(a->x + a->width, b.x + b.width) - x, std::max(a->y + a->height, b.y + b.height) - y};
}

void joinThinBoxes(std::vector<ScanlineBounds>& boxes) {
    constexpr std::int64_t kLargest = std::int64_t(1) << 20, kMostBoxes = 256;
    if (boxes.size() > static_cast<std::size_t>(kMostBoxes)) {
        return;
    }
    const auto area = [](const ScanlineBounds& b) { return b.width * b.height; };
    // The area of the boxes each one joins: what a union wastes is counted against them.
    std::vector<std::int64_t> content;
    for (const auto& box : boxes) {
        content.push_back(area(box));
    }
    const auto meet = [](const ScanlineBounds& a, const ScanlineBounds& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const ScanlineBounds& a = boxes[i];
                const ScanlineBounds& b = boxes[j];
                const ScanlineBounds u = joinedBounds(a, b);
                if (area(u) > content[i] + content[j] + kBoxSlack || area(u) > kLargest ||
                    std::max(u.width, u.height) > kLongestBox) {
                    continue;
                }
                bool clear = true;
                for (std::size_t k = 0; k < boxes.size() && clear; ++k) {
                    clear = k == i || k == j || !meet(u, boxes[k]);
                }
                if (clear) {
                    boxes[i] = u;
                    content[i] += content[j];
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    content.erase(content.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    --j;
                }
            }
        }
    }
}

// A tile column's boxes one above the other joined where that wastes little (their union stays
// in the column, apart from every other box), then any that may be.
std::vector<ScanlineBounds> edgeBoxesOf(const std::vector<std::optional<ScanlineBounds>>& boxes,
                                        std::int64_t tileColumns, std::int64_t boxRows) {
    std::vector<ScanlineBounds> edgeBoxes;
    for (std::int64_t t = 0; t < tileColumns; ++t) {
        std::optional<ScanlineBounds> open;
        std::int64_t content = 0; // the area of the boxes joined in `open`
        for (std::int64_t r = 0; r < boxRows; ++r) {
            const auto& box = boxes[static_cast<std::size_t>(r * tileColumns + t)];
            if (!box) {
                continue;
            }
            if (open) {
                const ScanlineBounds u = joinedBounds(open, *box);
                if (u.width * u.height <= content + box->width * box->height + kBoxSlack && u.height <= kLongestBox) {
                    open = u;
                    content += box->width * box->height;
                    continue;
                }
                edgeBoxes.push_back(*open);
            }
            open = box;
            content = box->width * box->height;
        }
        if (open) {
            edgeBoxes.push_back(*open);
        }
    }
    joinThinBoxes(edgeBoxes);
    return edgeBoxes;
}

ScanlineBounds boundsOf(const cg::Rect& rect) {
    const cg::Rect r = rect.integral();
    return {static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
            static_cast<std::int64_t>(r.width()), static_cast<std::int64_t>(r.height())};
}

// Calls the caller's didWrite when the writes end, also on a throw.
struct WriteScope {
    const RegionFillOptions& options;
    WriteScope(const RegionFillOptions& o, const ScanlineBounds& box) : options(o) {
        if (options.willWrite) {
            options.willWrite(box);
        }
    }
    ~WriteScope() {
        if (options.didWrite) {
            options.didWrite();
        }
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
};

// Whether the opaque radius about a seed changes no pixel's test within the bounds: no pixel
// there within the radius (as the walk measures it) is joined under its threshold that the
// plain threshold would refuse.
bool radiusChangesNothing(const RegionFillRasters& rasters, const ScanlineBounds& bounds, std::int64_t x0,
                          std::int64_t row0, float radius, const PixelARGB8& colour, float tolerance) {
    using C = PixelARGB8::ComponentType;
    const C threshold = scanlineThreshold<C>(tolerance);
    const C innerThreshold = scanlineThreshold<C>(3 * tolerance);
    const auto reach = static_cast<std::int64_t>(std::ceil(radius)) + 1;
    for (std::int64_t row = std::max(bounds.y, row0 - reach);
         row < std::min(bounds.y + bounds.height, row0 + reach + 1); ++row) {
        const PixelARGB8* pixels = rasters.sample + row * rasters.sampleStride;
        for (std::int64_t x = std::max(bounds.x, x0 - reach); x < std::min(bounds.x + bounds.width, x0 + reach + 1);
             ++x) {
            const auto dy = static_cast<float>(row - row0), dx = static_cast<float>(x - x0);
            if (std::sqrt(dy * dy + dx * dx) <= radius) {
                const C d = pixels[x].distance(colour);
                if (!(d <= threshold) && d <= innerThreshold) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Beyond this radius the test around the seeds costs more than it may save.
constexpr float kLargestReusedRadius = 256;

// Whether a walk from the seed within the bounds would mark exactly the marks the plane holds,
// when they fill their box `marked` (inside the bounds): every marked pixel passes the fill's
// test (`colour`, the tolerance, the opaque radius about the seed) and no unmarked pixel beside
// one does. The marks are one 4-connected region holding the seed, so such a walk takes every
// one of them and could leave them only through a neighbour that passes. The marked pixels
// are tested a block at a time through the sample's ranges (a block whose every level lies
// within the plain threshold passes, and the threshold within the radius is never the lower),
// pixel by pixel only in a block that does not; the neighbours are the box's sides.
bool walkMarksTheBox(const RegionFillRasters& rasters, const ScanlineBounds& bounds, const ScanlineBounds& marked,
                     std::int64_t x0, std::int64_t row0, const PixelARGB8& colour, float tolerance,
                     std::optional<float> radius) {
    using C = PixelARGB8::ComponentType;
    const C threshold = scanlineThreshold<C>(tolerance);
    const C innerThreshold = scanlineThreshold<C>(3 * tolerance);
    // The walk's own test of a pixel, as it measures the distance to the seed.
    const auto passes = [&](std::int64_t x, std::int64_t row) {
        C limit = threshold;
        if (radius) {
            const auto dy = static_cast<float>(row - row0), dx = static_cast<float>(x - x0);
            if (std::sqrt(dy * dy + dx * dx) <= *radius) {
                limit = innerThreshold;
            }
        }
        return rasters.sample[row * rasters.sampleStride + x].distance(colour) <= limit;
    };
    // The sides: the columns beside the box over its rows, the rows beside it over its columns.
    const std::int64_t right = marked.x + marked.width, bottom = marked.y + marked.height;
    for (std::int64_t row = marked.y; row < bottom; ++row) {
        if ((marked.x > bounds.x && passes(marked.x - 1, row)) ||
            (right < bounds.x + bounds.width && passes(right, row))) {
            return false;
        }
    }
    for (std::int64_t x = marked.x; x < right; ++x) {
        if ((marked.y > bounds.y && passes(x, marked.y - 1)) ||
            (bottom < bounds.y + bounds.height && passes(x, bottom))) {
            return false;
        }
    }
    std::array<std::uint8_t, 4> levels{};
    std::memcpy(levels.data(), &colour, 4);
    const std::int64_t firstBlock = marked.x / kSampleRangeColumns, lastBlock = (right - 1) / kSampleRangeColumns;
    std::atomic<bool> differs{false};
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(marked.y, bottom, 32), [&](const auto& rows) {
        for (std::int64_t row = rows.begin(); row < rows.end() && !differs.load(std::memory_order_relaxed); ++row) {
            const std::uint8_t* const ranges = rasters.sampleRanges + row * rasters.rangesStride;
            for (std::int64_t block = firstBlock; block <= lastBlock; ++block) {
                const std::uint8_t* const range = ranges + 8 * block;
                bool within = true;
                for (std::size_t k = 0; k < 4; ++k) {
                    within = within && int(range[4 + k]) - int(levels[k]) <= int(threshold) &&
                             int(levels[k]) - int(range[k]) <= int(threshold);
                }
                if (within) {
                    continue;
                }
                const std::int64_t end = std::min(right, (block + 1) * kSampleRangeColumns);
                for (std::int64_t x = std::max(marked.x, block * kSampleRangeColumns); x < end; ++x) {
                    if (!passes(x, row)) {
                        differs.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        }
    });
    return !differs.load();
}

} // namespace

ScanlineBounds regionRowsOf(const cg::Rect& rect, const cg::Rect& extent, std::int64_t height) {
    const cg::Rect r = rect.integral();
    const auto x = static_cast<std::int64_t>(r.minX() - extent.minX());
    const auto h = static_cast<std::int64_t>(r.height());
    const auto y = height - static_cast<std::int64_t>(r.minY() - extent.minY()) - h;
    return {x, y, static_cast<std::int64_t>(r.width()), h};
}

void clearRegionRows(const RegionFillPlane& plane, std::int64_t width, std::int64_t height, const ScanlineBounds& box) {
    const std::int64_t x0 = std::clamp<std::int64_t>(box.x, 0, width);
    const std::int64_t x1 = std::clamp<std::int64_t>(box.x + box.width, 0, width);
    const std::int64_t y0 = std::clamp<std::int64_t>(box.y, 0, height);
    const std::int64_t y1 = std::clamp<std::int64_t>(box.y + box.height, 0, height);
    if (x1 <= x0) {
        return;
    }
    // A whole page's box is 24 MB on a large page: cleared in bands on every core.
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(y0, std::max(y0, y1), 64), [&](const auto& rows) {
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            std::memset(plane.first + row * plane.stride + x0, 0, static_cast<std::size_t>(x1 - x0));
        }
    });
}

void sampleRowRanges(const PixelARGB8* row, std::int64_t width, std::int64_t left, std::int64_t end,
                     std::uint8_t* ranges) {
    if (end <= left) {
        return;
    }
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(row);
    for (std::int64_t block = left / kSampleRangeColumns; block <= (end - 1) / kSampleRangeColumns; ++block) {
        // Each of the four bytes' least and greatest over the block's pixels, four pixels a
        // vector, then the vector's four pixels folded into one.
        typedef std::uint8_t Bytes __attribute__((vector_size(16)));
        Bytes least = Bytes{} + 255, most = Bytes{};
        std::int64_t x = block * kSampleRangeColumns;
        const std::int64_t blockEnd = std::min(width, x + kSampleRangeColumns);
        for (; x + 4 <= blockEnd; x += 4) {
            Bytes v;
            std::memcpy(&v, bytes + 4 * x, 16);
            least = v < least ? v : least;
            most = v > most ? v : most;
        }
        std::array<std::uint8_t, 4> low{}, high{};
        for (std::size_t k = 0; k < 4; ++k) {
            low[k] = std::min({least[k], least[k + 4], least[k + 8], least[k + 12]});
            high[k] = std::max({most[k], most[k + 4], most[k + 8], most[k + 12]});
        }
        for (; x < blockEnd; ++x) {
            for (std::size_t k = 0; k < 4; ++k) {
                low[k] = std::min(low[k], bytes[4 * x + k]);
                high[k] = std::max(high[k], bytes[4 * x + k]);
            }
        }
        std::memcpy(ranges + 8 * block, low.data(), 4);
        std::memcpy(ranges + 8 * block + 4, high.data(), 4);
    }
}

void sampleRanges(const PixelARGB8* sample, std::int64_t sampleStride, std::int64_t width, const ScanlineBounds& part,
                  std::uint8_t* ranges, std::int64_t rangesStride) {
    if (part.width < 1 || part.height < 1) {
        return;
    }
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(part.y, part.y + part.height, 16), [&](const auto& rows) {
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            sampleRowRanges(sample + row * sampleStride, width, part.x, part.x + part.width,
                            ranges + row * rangesStride);
        }
    });
}

void fillRegion(const RegionFillDab& dab, const cg::Rect& creationExtent, const IntegralPoint& padding,
                const std::function<std::optional<RegionFillRasters>()>& rastersOf, RegionFillState& state,
                const RegionFillOptions& options) {
    state.lastWritten.clear();
    const float tolerance = dab.tolerance;
    // No threshold can be made of it; selecting nothing silently would hide the caller's fault.
    if (std::isnan(tolerance)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // A radius that is not a finite number gives no circle to test against.
    if (dab.opaqueRadius && !std::isfinite(*dab.opaqueRadius)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const auto sx = static_cast<double>(dab.seed.x), sy = static_cast<double>(dab.seed.y);
    if (!(sx >= creationExtent.minX() && sx < creationExtent.maxX() && sy >= creationExtent.minY() &&
          sy < creationExtent.maxY())) {
        return;
    }
    const std::optional<RegionFillRasters> made = rastersOf();
    if (!made) {
        return;
    }
    const RegionFillRasters& rasters = *made;
    // Its ring, bands and edge boxes run in parallel loops.
    dispatch::retainParallelWorkers();
    // Refused before anything is written, as the edge grading would refuse it.
    if (dab.antiAlias == FloodFillAntiAlias::on && !(tolerance > 0 && tolerance <= 1)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::int64_t width = rasters.width, rasterHeight = rasters.height;
    const auto dx = static_cast<double>(padding.x), dy = static_cast<double>(padding.y);
    const cg::Rect extent = creationExtent.offsetBy(dx, dy);
    const cg::Rect padded = extent.insetBy(-dx, -dy);
    // Raster indices: shifted by the creation origin, then by the padding.
    const std::int64_t px = dab.seed.x - static_cast<std::int64_t>(std::floor(creationExtent.minX())) + padding.x;
    const std::int64_t py = dab.seed.y - static_cast<std::int64_t>(std::floor(creationExtent.minY())) + padding.y;
    const auto colour =
        dab.seedColor
            ? std::optional<PixelARGB8>(std::visit([](const auto& p) { return PixelARGB8(p); }, *dab.seedColor))
            : std::nullopt;
    const ScanlineBounds inner = boundsOf(extent.offsetBy(-padded.minX(), -padded.minY()));
    if (options.willFillFrom) {
        options.willFillFrom(px, rasterHeight - 1 - py);
    }
    const auto boundsNow = [&] {
        if (options.rendered == nullptr) {
            return inner;
        }
        const ScanlineBounds& done = *options.rendered;
        const std::int64_t left = std::max(done.x, inner.x), top = std::max(done.y, inner.y);
        return ScanlineBounds{left, top, std::min(done.x + done.width, inner.x + inner.width) - left,
                              std::min(done.y + done.height, inner.y + inner.height) - top};
    };
    const std::int64_t seedRow = rasterHeight - 1 - py;
    // Whether the marks plane holds what this fill's walk would mark.
    // The bounds change only when the rest is rendered, below.
    ScanlineBounds bounds = boundsNow();
    const auto walkReused = [&] {
        const auto& last = state.lastWalk;
        if (!options.reuseWalk || !last || !state.marksDirty || last->tolerance != tolerance ||
            last->opaqueRadius != dab.opaqueRadius) {
            return false;
        }
        if (bounds.x != last->bounds.x || bounds.y != last->bounds.y || bounds.width != last->bounds.width ||
            bounds.height != last->bounds.height || px < bounds.x || px >= bounds.x + bounds.width ||
            seedRow < bounds.y || seedRow >= bounds.y + bounds.height ||
            rasters.marks.first[seedRow * rasters.marks.stride + px] == 0) {
            return false;
        }
        const PixelARGB8 c = colour ? *colour : rasters.sample[seedRow * rasters.sampleStride + px];
        if (std::memcmp(&c, &last->colour, sizeof c) != 0) {
            return false;
        }
        const auto& r = dab.opaqueRadius;
        return !r || (*r <= kLargestReusedRadius &&
                      radiusChangesNothing(rasters, bounds, last->seedColumn, last->seedRow, *r, c, tolerance) &&
                      radiusChangesNothing(rasters, bounds, px, seedRow, *r, c, tolerance));
    };
    // Another colour, tolerance or radius from a seed in marks that fill their box over the same
    // bounds may still walk the very same pixels (a further dab's mean colour a level off over a
    // region that is the page): the sample's ranges over the box and its sides say so, without
    // reading the page's pixels again.
    const auto walkMatches = [&] {
        const auto& last = state.lastWalk;
        if (!options.reuseWalk || !last || !state.marksDirty || rasters.sampleRanges == nullptr ||
            last->joined != last->marked.width * last->marked.height || bounds.x != last->bounds.x ||
            bounds.y != last->bounds.y || bounds.width != last->bounds.width || bounds.height != last->bounds.height ||
            px < bounds.x || px >= bounds.x + bounds.width || seedRow < bounds.y ||
            seedRow >= bounds.y + bounds.height || rasters.marks.first[seedRow * rasters.marks.stride + px] == 0) {
            return false;
        }
        const PixelARGB8 c = colour ? *colour : rasters.sample[seedRow * rasters.sampleStride + px];
        if (!walkMarksTheBox(rasters, bounds, last->marked, px, seedRow, c, tolerance, dab.opaqueRadius)) {
            return false;
        }
        state.lastWalk =
            RegionFillState::Walk{c, tolerance, dab.opaqueRadius, px, seedRow, bounds, last->marked, last->joined};
        return true;
    };
    ScanlineBounds marked{};
    std::int64_t joined = 0;
    PixelARGB8 used{};
    const bool reused = walkReused() || walkMatches();
    if (reused) {
        marked = state.lastWalk->marked;
        joined = state.lastWalk->joined;
        used = state.lastWalk->colour;
    } else {
        state.lastWalk.reset();
        // Only what the last fill marked is cleared, so a fill costs the area it grows.
        if (state.marksDirty) {
            clearRegionRows(rasters.marks, width, rasterHeight, regionRowsOf(*state.marksDirty, padded, rasterHeight));
            state.marksDirty.reset();
        }
    }
    while (!reused) {
        used = scanlineFill(rasters.sample, rasters.sampleStride, rasters.marks.first, rasters.marks.stride, width,
                            rasterHeight, px, py, colour, tolerance, bounds, dab.opaqueRadius, &marked,
                            ScanlineTiling{}, &joined);
        // Off the edges the rendered box has inside the page, the fill is the whole page's.
        const bool reachesEdge =
            options.rendered != nullptr && marked.width > 0 &&
            ((bounds.x > inner.x && marked.x == bounds.x) || (bounds.y > inner.y && marked.y == bounds.y) ||
             (bounds.x + bounds.width < inner.x + inner.width && marked.x + marked.width == bounds.x + bounds.width) ||
             (bounds.y + bounds.height < inner.y + inner.height &&
              marked.y + marked.height == bounds.y + bounds.height));
        if (!reachesEdge) {
            if (marked.width > 0) {
                state.lastWalk =
                    RegionFillState::Walk{used, tolerance, dab.opaqueRadius, px, seedRow, bounds, marked, joined};
            }
            break;
        }
        clearRegionRows(rasters.marks, width, rasterHeight, marked);
        options.renderRest();
        bounds = boundsNow();
    }
    if (marked.width < 1) {
        return; // nothing joined: the union is unchanged
    }
    // Image rectangles of memory rows: the marked box, and it grown by the one-pixel ring that
    // the padding guarantees is unmarked. Outside the ring this fill leaves every pixel at 0.
    const auto rectOf = [&](const ScanlineBounds& b) {
        return cg::Rect(padded.minX() + double(b.x), padded.minY() + double(rasterHeight - b.y - b.height),
                        double(b.width), double(b.height));
    };
    const ScanlineBounds ring{marked.x - 1, marked.y - 1, marked.width + 2, marked.height + 2};
    state.marksDirty = rectOf(marked);
    state.accumulated = state.accumulated.isNull() ? rectOf(ring) : state.accumulated.unionWith(rectOf(ring));
    state.lastWritten.assign(1, rectOf(ring));
    // This fill's levels over the ring box: the marks, or with the holes filled everything the
    // unselected page around the ring does not reach (the search's own marks turned over in place).
    GreyRows hard{rasters.marks.first + ring.y * rasters.marks.stride + ring.x, rasters.marks.stride};
    // A fill that marked its whole box has no hole: its marks are the filled levels already.
    if (dab.holes == FloodFillHoles::fill && joined != marked.width * marked.height && options.outside) {
        if (const RegionFillPlane outside = options.outside(); outside.first != nullptr) {
            clearRegionRows(outside, width, rasterHeight, ring);
            // From a corner of the ring: every unselected pixel it reaches. The ring joins the
            // rest of the unselected page, so what it misses is a hole.
            PixelGray8 zero;
            zero.grayComponent = 0;
            scanlineFill(reinterpret_cast<const PixelGray8*>(rasters.marks.first), rasters.marks.stride, outside.first,
                         outside.stride, width, rasterHeight, ring.x, rasterHeight - 1 - ring.y,
                         std::optional<PixelGray8>(zero), std::numeric_limits<float>::min(), ring, std::nullopt);
            std::uint8_t* const first = outside.first + ring.y * outside.stride + ring.x;
            const std::int64_t outStride = outside.stride, ringWidth = ring.width;
            tbb::parallel_for(std::int64_t{0}, ring.height, [first, outStride, ringWidth](std::int64_t row) {
                // Locals: a byte store may alias the captures, which would reload the width
                // after every byte and keep the loop out of vector lanes.
                std::uint8_t* const r = first + row * outStride;
                const std::int64_t columns = ringWidth;
                for (std::int64_t x = 0; x < columns; ++x) {
                    r[x] = static_cast<std::uint8_t>(255 - r[x]);
                }
            });
            hard = {first, outStride};
        }
    }
    const bool graded = dab.antiAlias == FloodFillAntiAlias::on;
    const WriteScope writing(options, ring);

    // Where the levels are 0 or 1 and, graded, no neighbour differs, the edge grading leaves
    // them as they are and the screen merge is a union: 0 keeps the mask, 1 sets it. Written
    // straight into the mask's bytes, bands of tile rows in parallel, each noting the box of
    // the other pixels in each of its tiles. Tile columns are the raster's blocks of columns,
    // so that what is known full of a block serves every later fill.
    const std::int64_t firstBlock = ring.x / kRecipeTile;
    const std::int64_t tileColumns = (ring.x + ring.width - 1) / kRecipeTile - firstBlock + 1;
    const std::int64_t tileRows = (ring.height + kRecipeTile - 1) / kRecipeTile;
    constexpr std::int64_t boxBands = kRecipeTile / kBoxRows;
    std::vector<std::optional<ScanlineBounds>> boxes(static_cast<std::size_t>(tileColumns * tileRows * boxBands));
    const std::int64_t blocksAcross = (width + kRecipeTile - 1) / kRecipeTile;
    auto& fullBlocks = state.fullBlocks;
    if (options.rememberFullRows && fullBlocks.empty()) {
        fullBlocks.assign(static_cast<std::size_t>(blocksAcross * rasterHeight), 0);
    }
    const RegionFillPlane acc = rasters.accumulator;
    // Each band's box of the pixels its writes raised (ring coordinates): a further fill over a
    // region selected already changes none, and its report to the display is then nothing.
    std::vector<std::optional<ScanlineBounds>> raised(static_cast<std::size_t>(tileRows));
    tbb::parallel_for(std::int64_t{0}, tileRows, [&](std::int64_t band) {
        std::vector<std::uint8_t> vertical(static_cast<std::size_t>(ring.width)),
            flags(static_cast<std::size_t>(ring.width));
        const std::int64_t rowEnd = std::min(ring.height, (band + 1) * kRecipeTile);
        for (std::int64_t row = band * kRecipeTile; row < rowEnd; ++row) {
            const std::uint8_t* up = hard.row(std::max<std::int64_t>(row - 1, 0));
            const std::uint8_t* mid = hard.row(row);
            const std::uint8_t* down = hard.row(std::min(row + 1, ring.height - 1));
            std::uint8_t* const out = acc.first + (ring.y + row) * acc.stride + ring.x;
            std::uint8_t* const known = options.rememberFullRows
                                            ? &fullBlocks[static_cast<std::size_t>((ring.y + row) * blocksAcross)]
                                            : nullptr;
            for (std::int64_t t = 0; t < tileColumns; ++t) {
                const std::int64_t block = firstBlock + t;
                const std::int64_t blockStart = block * kRecipeTile;
                const std::int64_t blockEnd = std::min(width, blockStart + kRecipeTile);
                const std::int64_t x0 = std::max<std::int64_t>(0, blockStart - ring.x);
                const std::int64_t x1 = std::min(ring.width, blockEnd - ring.x);
                // Where the mask is full already, the union and the screen merge both leave it
                // full (the mask never falls): a further fill over a selected page does no work
                // there, and once a block's row is known full it is not read again.
                const bool wholeBlock = x0 + ring.x == blockStart && x1 + ring.x == blockEnd;
                if (known != nullptr && known[block] != 0) {
                    continue;
                }
                if (isFull(out + x0, x1 - x0)) {
                    if (known != nullptr && wholeBlock) {
                        known[block] = 1;
                    }
                    continue;
                }
                // The flags of the tile's part of the row, from its own pixels and their
                // neighbours one past either side.
                const std::int64_t h0 = std::max<std::int64_t>(x0 - 1, 0), h1 = std::min(ring.width, x1 + 1);
                recipeFlags(up + h0, mid + h0, down + h0, h1 - h0, graded, vertical.data() + h0, flags.data() + h0);
                // Locals: a byte store may alias anything, which would reload the bounds and the
                // flags' address at every pixel and keep the loop out of vector lanes.
                const std::uint8_t* flagged = flags.data();
                const std::int64_t end = x1;
                // 255 where the level is 1 and unflagged, else the mask's own (a select written as
                // an or, which the compiler keeps in vector lanes).
                std::uint8_t rose = 0;
                for (std::int64_t x = x0; x < end; ++x) {
                    const auto set = static_cast<std::uint8_t>((mid[x] == 255) & (flagged[x] == 0));
                    const std::uint8_t was = out[x];
                    const auto now = static_cast<std::uint8_t>(was | static_cast<std::uint8_t>(0 - set));
                    rose = static_cast<std::uint8_t>(rose | (was ^ now));
                    out[x] = now;
                }
                if (rose != 0) {
                    raised[static_cast<std::size_t>(band)] =
                        joinedBounds(raised[static_cast<std::size_t>(band)], {x0, row, x1 - x0, 1});
                }
                if (known != nullptr && wholeBlock && isFull(out + x0, x1 - x0)) {
                    known[block] = 1; // flagged pixels here merge over 255 and stay so
                }
                // Most rows of a large region have no flag: the library's byte search.
                const void* firstFlag = std::memchr(flags.data() + x0, 1, static_cast<std::size_t>(x1 - x0));
                if (firstFlag == nullptr) {
                    continue;
                }
                const std::int64_t left = static_cast<const std::uint8_t*>(firstFlag) - flags.data();
                std::int64_t right = x1 - 1;
                while (flags[static_cast<std::size_t>(right)] == 0) {
                    --right;
                }
                auto& box = boxes[static_cast<std::size_t>((row / kBoxRows) * tileColumns + t)];
                box = joinedBounds(box, {left, row, right - left + 1, 1});
            }
        }
    });
    // Everything else (the soft edge) goes through the grading and the merge as images, over
    // each box of such pixels, where the mask still holds its old levels. The boxes lie apart
    // and read only their own levels, so each is made on a worker: its merge rendered as an
    // accumulator's own render would write it, then laid into the rows.
    const std::vector<ScanlineBounds> edgeBoxes =
        edgeBoxesOf(boxes, tileColumns, (ring.height + kBoxRows - 1) / kBoxRows);
    // What this fill changed: the raised pixels and every soft-edge box (merged whatever it held).
    std::vector<cg::Rect> changed;
    const auto inRing = [&](const ScanlineBounds& b) {
        return rectOf({ring.x + b.x, ring.y + b.y, b.width, b.height});
    };
    for (const auto& part : raised) {
        if (part) {
            changed.push_back(inRing(*part));
        }
    }
    for (const ScanlineBounds& box : edgeBoxes) {
        changed.push_back(inRing(box));
    }
    const ci::Context& context = detail::memoryAccumulatorContext();
    tbb::parallel_for(std::size_t{0}, edgeBoxes.size(), [&](std::size_t i) {
        const ScanlineBounds& box = edgeBoxes[i];
        // The levels one pixel past the box (the Sobel's neighbours), clamped to the ring.
        const std::int64_t x0 = std::max<std::int64_t>(0, box.x - 1), y0 = std::max<std::int64_t>(0, box.y - 1);
        const ScanlineBounds near{x0, y0, std::min(ring.width, box.x + box.width + 1) - x0,
                                  std::min(ring.height, box.y + box.height + 1) - y0};
        const ScanlineBounds nearInRaster{ring.x + near.x, ring.y + near.y, near.width, near.height};
        const ScanlineBounds boxInRaster{ring.x + box.x, ring.y + box.y, box.width, box.height};
        ci::Image mask = bytesImage(hard, near, rectOf(nearInRaster));
        if (graded) {
            // The grading reads the closeness only where the levels are: the sample's pixels of
            // that box, not a copy of the whole raster.
            mask = antiAliasEdges(
                mask,
                detail::floodFillSimilarity(sampleBox(rasters, nearInRaster, rectOf(nearInRaster)), used.ciColor()),
                double(tolerance));
        }
        const cg::Rect boxRect = rectOf(boxInRaster);
        const ci::Image merged = mask.applyingFilter(
            "CIScreenBlendMode", {{"inputBackgroundImage", bytesImage({acc.first, acc.stride}, boxInRaster, boxRect)}});
        std::vector<std::uint8_t> levels(static_cast<std::size_t>(box.width * box.height));
        context.render(merged, boxRect,
                       ci::RenderDestination::memory(levels.data(), box.width, box.height,
                                                     static_cast<std::size_t>(box.width), ci::Format::L8));
        for (std::int64_t row = 0; row < box.height; ++row) {
            std::copy_n(levels.begin() + row * box.width, box.width,
                        acc.first + (boxInRaster.y + row) * acc.stride + boxInRaster.x);
        }
    });
    // Narrowed only once every write is done: a write that failed leaves the whole ring reported.
    state.lastWritten = std::move(changed);
}

} // namespace qic
