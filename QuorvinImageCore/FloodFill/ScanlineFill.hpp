// The seed fill behind every flood-fill mask: marks in a mask raster every pixel that is
// 4-connected to the seed through pixels within a tolerance of a seed colour, and returns
// the seed colour used. Works on raw rows with an explicit stack of row spans, never by
// recursion; the mask doubles as the record of visited pixels, so pixels marked before the
// call (non-zero) are walls and are never marked again.
//
// Rasters are row-major with the first row at the top; strides count elements. Positions
// handed in are image positions (y from the bottom); bounds count columns and memory rows.
// The colour distance is the pixel's own (largest component difference, alpha included).
// Thresholds: for integer components round(clamp(t, 0, 1) × max), halves away from zero;
// for float components t itself. A tolerance that is not a number selects nothing, and a
// float pixel with a component that is not a number never joins (nor does any pixel join a
// seed colour with one): no distance to it means anything.
//
// A large fill is walked in tiles on the workers (see ScanlineTiling), with the marks of the
// walk on the calling thread alone; it touches only the two rasters it is given.
#pragma once

#include "QuorvinImageCore/PixelModel/Pixel.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/spin_mutex.h>
#include <oneapi/tbb/task_arena.h>

namespace qic {

struct ScanlineSegment {
    std::int64_t left, right;             // columns of `row` from which runs may start
    std::int64_t parentLeft, parentRight; // just outside the producing run
    std::int64_t row;                     // memory row to scan
    std::int64_t direction;               // +1 or −1, from the producing row to `row`
};

// Columns x … x + width − 1 and memory rows y … y + height − 1.
struct ScanlineBounds {
    std::int64_t x, y, width, height;
};

// The run through (x0, row) that `join` takes, within columns bx … bxEnd − 1, as
// [left, right]; false when `join` refuses the pixel itself.
template <typename Join, typename Extend>
[[gnu::always_inline]] inline bool scanlineSeedRun(std::int64_t x0, std::int64_t row, std::int64_t bx,
                                                   std::int64_t bxEnd, Join& join, Extend& extend, std::int64_t& left,
                                                   std::int64_t& right) {
    if (!join(x0, row)) {
        return false;
    }
    std::int64_t x = x0 - 1;
    while (x >= bx && join(x, row)) {
        --x;
    }
    left = x + 1;
    right = extend(x0 + 1, row, bxEnd) - 1;
    return true;
}

// The runs a popped segment finds in its row within columns bx … bxEnd − 1, each handed to
// `run(start, end)` with the segments it leaves to `push`: the next row over the run, and
// the parts that overhang the parent in the parent's row (the parent's own pixels and the
// two that ended it need no second look).
template <typename Run, typename Push>
[[gnu::always_inline]] inline void scanlineEmit(const ScanlineSegment& seg, std::int64_t s, std::int64_t e, Run& run,
                                                Push& push) {
    run(s, e);
    push(ScanlineSegment{s, e, s - 1, e + 1, seg.row + seg.direction, seg.direction});
    if (seg.parentRight < e) {
        push(ScanlineSegment{seg.parentRight + 1, e, s - 1, e + 1, seg.row - seg.direction, -seg.direction});
    }
    if (s < seg.parentLeft) {
        push(ScanlineSegment{s, seg.parentLeft - 1, s - 1, e + 1, seg.row - seg.direction, -seg.direction});
    }
}

template <typename Join, typename Extend, typename Run, typename Push>
[[gnu::always_inline]] inline void scanlineSegmentRuns(const ScanlineSegment& seg, std::int64_t bx, std::int64_t bxEnd,
                                                       Join& join, Extend& extend, Run&& run, Push&& push) {
    const auto emit = [&](std::int64_t s, std::int64_t e) { scanlineEmit(seg, s, e, run, push); };
    bool inRun = false;
    std::int64_t start = 0, x = 0;
    if (join(seg.left, seg.row)) {
        x = seg.left - 1;
        while (x >= bx && join(x, seg.row)) {
            --x;
        }
        start = x + 1;
        inRun = true;
    }
    for (x = seg.left + 1; x < bxEnd; ++x) {
        if (!inRun) {
            if (x > seg.right) {
                break;
            }
            if (join(x, seg.row)) {
                inRun = true;
                start = x;
            }
        } else {
            // The run goes on to the first pixel not taken, which ends it.
            x = extend(x, seg.row, bxEnd);
            if (x < bxEnd) {
                emit(start, x - 1);
                inRun = false;
            }
        }
    }
    if (inRun) {
        emit(start, bxEnd - 1);
    }
}

// The span walk behind both fills: from the seed's run, every run of pixels 4-connected to
// it that `join(x, row)` takes, within the bounds. `join` marks what it takes, so that it
// takes a pixel once at most; `note(left, right, row)` hears of each run as it is found;
// `extend(x, row, end)` joins from x rightwards as `join` would, pixel by pixel, until one is
// not taken or `end`, and returns that column (a fill may take whole blocks of pixels at a
// time there). Works with an explicit stack of row spans, never by recursion. Inlined into
// each fill, so that `join` stays as cheap as in a loop of the fill's own.
template <typename Join, typename Note, typename Extend>
[[gnu::always_inline]] inline void scanlineWalk(std::int64_t x0, std::int64_t row0, const ScanlineBounds& bounds,
                                                Join&& join, Note&& note, Extend&& extend) {
    const std::int64_t bx = bounds.x, bxEnd = bounds.x + bounds.width;
    const std::int64_t by = bounds.y, byEnd = bounds.y + bounds.height;
    std::int64_t left = 0, right = 0;
    if (!scanlineSeedRun(x0, row0, bx, bxEnd, join, extend, left, right)) {
        return;
    }
    note(left, right, row0);

    std::vector<ScanlineSegment> stack;
    stack.reserve(512);
    stack.push_back({left, right, left, right, row0 + 1, +1});
    stack.push_back({left, right, left, right, row0 - 1, -1});
    while (!stack.empty()) {
        const ScanlineSegment seg = stack.back();
        stack.pop_back();
        if (seg.row < by || seg.row >= byEnd) {
            continue;
        }
        scanlineSegmentRuns(
            seg, bx, bxEnd, join, extend, [&](std::int64_t s, std::int64_t e) { note(s, e, seg.row); },
            [&](const ScanlineSegment& next) { stack.push_back(next); });
    }
}

// How a walk is shared among threads: tiles of width × height pixels of the bounds, each
// walked by one thread at a time, when the bounds hold at least `area` pixels; a smaller walk
// runs on the calling thread alone. Tiles are wide, so that a tile's rows stay long streams
// of memory, and a few per row of the page, so that few runs end at a tile's side.
//
// A tile's row tested pixel by pixel `classifyAfter` times (runs too short for blocks: a
// noisy region) is classified once to one bit a pixel, joinable or not, and its runs are then
// found a word at a time rather than by a test and a branch each.
struct ScanlineTiling {
    std::int64_t width = 2048, height = 128;
    std::int64_t area = std::int64_t(1) << 21;
    std::int64_t classifyAfter = 256;
    [[nodiscard]] static constexpr ScanlineTiling serial() {
        return {2048, 128, std::numeric_limits<std::int64_t>::max(), 256};
    }
};

namespace detail {

// A tile's segments still to scan, posted by the walks of its neighbours, and the box of
// the runs its own walks found. `scheduled` says a walk of the tile runs or is queued: it
// takes what is posted before it stops, under the lock.
struct alignas(64) ScanlineTileState {
    tbb::spin_mutex lock;
    std::vector<ScanlineSegment> pending;
    std::atomic<bool> scheduled{false};
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), right = -1;
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = -1;
    std::int64_t joined = 0;
    // The tile's rows: pixel tests so far, and the classified rows' bits (set: joinable and
    // not marked yet, made on the first classification), words a row apart.
    std::vector<std::int64_t> tests;
    std::vector<std::uint8_t> classified;
    std::vector<std::uint64_t> bits;
};

// Bits of one classified row of a tile, columns counted from the tile's first.
struct ScanlineRowBits {
    std::uint64_t* words;
    std::int64_t width;
    [[nodiscard]] bool isSet(std::int64_t i) const { return ((words[i >> 6] >> (i & 63)) & 1) != 0; }
    // The first set bit in i … last, or −1.
    [[nodiscard]] std::int64_t findSet(std::int64_t i, std::int64_t last) const {
        while (i <= last) {
            const std::uint64_t w = words[i >> 6] >> (i & 63);
            if (w != 0) {
                const std::int64_t at = i + __builtin_ctzll(w);
                return at <= last ? at : -1;
            }
            i = (i | 63) + 1;
        }
        return -1;
    }
    // The first clear bit from i on, or the width.
    [[nodiscard]] std::int64_t findClear(std::int64_t i) const {
        while (i < width) {
            const std::uint64_t w = ~words[i >> 6] >> (i & 63);
            if (w != 0) {
                return std::min(width, i + __builtin_ctzll(w));
            }
            i = (i | 63) + 1;
        }
        return width;
    }
    // The last clear bit at or before i, or −1.
    [[nodiscard]] std::int64_t findClearBefore(std::int64_t i) const {
        while (i >= 0) {
            const std::uint64_t w = ~words[i >> 6] << (63 - (i & 63));
            if (w != 0) {
                return i - __builtin_clzll(w);
            }
            i = (i & ~std::int64_t{63}) - 1;
        }
        return -1;
    }
    void clear(std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i <= e;) {
            const std::int64_t stop = std::min(e, i | 63);
            const std::int64_t n = stop - i + 1;
            const std::uint64_t ones = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1) << (i & 63);
            words[i >> 6] &= ~ones;
            i = stop + 1;
        }
    }
};

} // namespace detail

// The walk of scanlineWalk, the bounds cut into tiles walked on the workers. The pixels
// joined are the seed's 4-connected component whatever the order, so `join` marks the same
// pixels as the serial walk does. A run found at a tile's side hands the pixel beyond it to
// that neighbour as a seed (direction 0), a segment in a row beyond the tile goes to the tile
// above or below; each tile keeps its own stack. `join` and `extend` are called from several
// threads at once, never for two pixels of one tile at once, and touch only the pixel's own
// tile. `classify(row, left, end, words)` sets the bits of the pixels left … end − 1 of a
// row that `join` would take now (bit 0 of words[0] the first), `mark(row, s, e)` marks a run
// as `join` would, pixel by pixel. Returns the box of the runs found (width 0 when none) and
// counts their pixels in `joined`.
template <typename Join, typename Extend, typename Classify, typename Mark>
[[nodiscard]] ScanlineBounds scanlineWalkInTiles(std::int64_t x0, std::int64_t row0, const ScanlineBounds& bounds,
                                                 const ScanlineTiling& tiling, Join& join, Extend& extend,
                                                 Classify& classify, Mark& mark, std::int64_t& joined) {
    const std::int64_t tileWidth = std::max<std::int64_t>(1, tiling.width);
    const std::int64_t tileHeight = std::max<std::int64_t>(1, tiling.height);
    const std::int64_t columns = (bounds.width + tileWidth - 1) / tileWidth;
    const std::int64_t rows = (bounds.height + tileHeight - 1) / tileHeight;
    const std::int64_t byEnd = bounds.y + bounds.height;
    std::vector<detail::ScanlineTileState> tiles(static_cast<std::size_t>(columns * rows));
    for (std::int64_t ty = 0; ty < rows; ++ty) {
        const auto tileRows = static_cast<std::size_t>(std::min(tileHeight, bounds.height - ty * tileHeight));
        for (std::int64_t tx = 0; tx < columns; ++tx) {
            detail::ScanlineTileState& tile = tiles[static_cast<std::size_t>(ty * columns + tx)];
            tile.tests.assign(tileRows, 0);
            tile.classified.assign(tileRows, 0);
        }
    }
    const auto tileOf = [&](std::int64_t x, std::int64_t row) {
        return (row - bounds.y) / tileHeight * columns + (x - bounds.x) / tileWidth;
    };
    // Posted segments are sent in batches, at once to a tile that is not walking, so that
    // the walk spreads to it without waiting for this tile's end.
    constexpr std::size_t kBatch = 64;

    const auto walkTile = [&](std::int64_t t, auto& feeder) {
        const std::int64_t tx = t % columns, ty = t / columns;
        const std::int64_t bx = bounds.x + tx * tileWidth, bxEnd = std::min(bounds.x + bounds.width, bx + tileWidth);
        const std::int64_t by = bounds.y + ty * tileHeight, tileEnd = std::min(byEnd, by + tileHeight);
        detail::ScanlineTileState& own = tiles[static_cast<std::size_t>(t)];
        const std::int64_t words = (bxEnd - bx + 63) / 64;
        // The row's bits, classifying it first once it has been tested often enough; none
        // while it has not.
        const auto rowBits = [&](std::int64_t row) -> std::optional<detail::ScanlineRowBits> {
            const auto r = static_cast<std::size_t>(row - by);
            if (own.classified[r] == 0) {
                if (own.tests[r] < tiling.classifyAfter) {
                    return std::nullopt;
                }
                if (own.bits.empty()) {
                    own.bits.assign(static_cast<std::size_t>(words * (tileEnd - by)), 0);
                }
                classify(row, bx, bxEnd, &own.bits[r * static_cast<std::size_t>(words)]);
                own.classified[r] = 1;
            }
            return detail::ScanlineRowBits{&own.bits[r * static_cast<std::size_t>(words)], bxEnd - bx};
        };
        // `join` counted against its row.
        const auto counted = [&](std::int64_t x, std::int64_t row) {
            ++own.tests[static_cast<std::size_t>(row - by)];
            return join(x, row);
        };
        // Left, right, above, below.
        const std::array<std::int64_t, 4> neighbours{t - 1, t + 1, t - columns, t + columns};
        std::array<std::vector<ScanlineSegment>, 4> outgoing;
        const auto flush = [&](std::size_t side) {
            std::vector<ScanlineSegment>& batch = outgoing[side];
            if (batch.empty()) {
                return;
            }
            detail::ScanlineTileState& to = tiles[static_cast<std::size_t>(neighbours[side])];
            bool start = false;
            {
                const tbb::spin_mutex::scoped_lock hold(to.lock);
                to.pending.insert(to.pending.end(), batch.begin(), batch.end());
                if (!to.scheduled.load(std::memory_order_relaxed)) {
                    to.scheduled.store(true, std::memory_order_relaxed);
                    start = true;
                }
            }
            batch.clear();
            if (start) {
                feeder.add(neighbours[side]);
            }
        };
        const auto post = [&](std::size_t side, const ScanlineSegment& seg) {
            outgoing[side].push_back(seg);
            if (outgoing[side].size() >= kBatch ||
                !tiles[static_cast<std::size_t>(neighbours[side])].scheduled.load(std::memory_order_relaxed)) {
                flush(side);
            }
        };
        const auto found = [&](std::int64_t s, std::int64_t e, std::int64_t row) {
            own.left = std::min(own.left, s);
            own.right = std::max(own.right, e);
            own.top = std::min(own.top, row);
            own.bottom = std::max(own.bottom, row);
            own.joined += e - s + 1;
            if (s == bx && bx > bounds.x) {
                post(0, ScanlineSegment{s - 1, s - 1, 0, 0, row, 0});
            }
            if (e == bxEnd - 1 && bxEnd < bounds.x + bounds.width) {
                post(1, ScanlineSegment{e + 1, e + 1, 0, 0, row, 0});
            }
        };
        std::vector<ScanlineSegment> stack;
        const auto push = [&](const ScanlineSegment& next) {
            if (next.row < bounds.y || next.row >= byEnd) {
                return;
            }
            if (next.row < by) {
                post(2, next);
            } else if (next.row >= tileEnd) {
                post(3, next);
            } else {
                stack.push_back(next);
            }
        };
        for (;;) {
            {
                const tbb::spin_mutex::scoped_lock hold(own.lock);
                if (own.pending.empty()) {
                    own.scheduled.store(false, std::memory_order_relaxed);
                    break;
                }
                stack.swap(own.pending);
            }
            while (!stack.empty()) {
                const ScanlineSegment seg = stack.back();
                stack.pop_back();
                const auto noteRun = [&](std::int64_t s, std::int64_t e) { found(s, e, seg.row); };
                std::optional<detail::ScanlineRowBits> bits = rowBits(seg.row);
                if (seg.direction == 0) {
                    std::int64_t left = 0, right = 0;
                    bool taken = false;
                    if (bits) {
                        const std::int64_t i = seg.left - bx;
                        if (bits->isSet(i)) {
                            left = bx + bits->findClearBefore(i) + 1;
                            right = bx + bits->findClear(i) - 1;
                            bits->clear(left - bx, right - bx);
                            mark(seg.row, left, right);
                            taken = true;
                        }
                    } else {
                        taken = scanlineSeedRun(seg.left, seg.row, bx, bxEnd, counted, extend, left, right);
                    }
                    if (taken) {
                        found(left, right, seg.row);
                        push(ScanlineSegment{left, right, left, right, seg.row + 1, +1});
                        push(ScanlineSegment{left, right, left, right, seg.row - 1, -1});
                    }
                } else if (bits) {
                    // The runs of the segment's columns, as the walk pixel by pixel finds them:
                    // one through its first column reaching left, then each that starts in it.
                    std::int64_t i = seg.left - bx;
                    const std::int64_t last = seg.right - bx;
                    const auto take = [&](std::int64_t s, std::int64_t e) {
                        bits->clear(s, e);
                        mark(seg.row, bx + s, bx + e);
                        scanlineEmit(seg, bx + s, bx + e, noteRun, push);
                        return e + 2; // e + 1 ended the run
                    };
                    if (bits->isSet(i)) {
                        i = take(bits->findClearBefore(i) + 1, bits->findClear(i) - 1);
                    } else {
                        ++i;
                    }
                    while (i <= last) {
                        const std::int64_t s = bits->findSet(i, last);
                        if (s < 0) {
                            break;
                        }
                        i = take(s, bits->findClear(s) - 1);
                    }
                } else {
                    scanlineSegmentRuns(seg, bx, bxEnd, counted, extend, noteRun, push);
                }
            }
            for (std::size_t side = 0; side < outgoing.size(); ++side) {
                flush(side);
            }
        }
    };

    const std::int64_t first = tileOf(x0, row0);
    tiles[static_cast<std::size_t>(first)].pending.push_back(ScanlineSegment{x0, x0, 0, 0, row0, 0});
    tiles[static_cast<std::size_t>(first)].scheduled.store(true, std::memory_order_relaxed);
    const std::array<std::int64_t, 1> seedTile{first};
    // Isolated, as the platform's loops are: a thread waiting for the tiles takes no work
    // from around the fill (a caller may hold locks that work would wait for).
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for_each(seedTile.begin(), seedTile.end(),
                               [&](std::int64_t t, tbb::feeder<std::int64_t>& feeder) { walkTile(t, feeder); });
    });

    ScanlineBounds box{x0, row0, 0, 0};
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), right = -1;
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = -1;
    joined = 0;
    for (const auto& tile : tiles) {
        joined += tile.joined;
        left = std::min(left, tile.left);
        right = std::max(right, tile.right);
        top = std::min(top, tile.top);
        bottom = std::max(bottom, tile.bottom);
    }
    if (right >= left) {
        box = ScanlineBounds{left, top, right - left + 1, bottom - top + 1};
    }
    return box;
}

// The walk with runs extended by `join` alone.
template <typename Join, typename Note>
[[gnu::always_inline]] inline void scanlineWalk(std::int64_t x0, std::int64_t row0, const ScanlineBounds& bounds,
                                                Join&& join, Note&& note) {
    scanlineWalk(x0, row0, bounds, join, note, [&](std::int64_t x, std::int64_t row, std::int64_t end) {
        while (x < end && join(x, row)) {
            ++x;
        }
        return x;
    });
}

// Whether a pixel type is four 8-bit components: its runs are taken four pixels at a time.
template <Pixel Element>
inline constexpr bool kScanlineFourBytes = std::is_same_v<typename Element::ComponentType, std::uint8_t> &&
                                           sizeof(Element) == 4;

template <Pixel Element>
[[nodiscard]] bool hasNaNComponent(const Element& pixel) {
    using C = typename Element::ComponentType;
    if constexpr (std::is_floating_point_v<C>) {
        static_assert(sizeof(Element) == sizeof(C) * Element::componentCount);
        std::array<C, Element::componentCount> components;
        std::memcpy(components.data(), &pixel, sizeof(Element));
        return std::any_of(components.begin(), components.end(), [](C v) { return std::isnan(v); });
    } else {
        return false;
    }
}

template <typename C>
[[nodiscard]] C scanlineThreshold(float tolerance) {
    if constexpr (std::is_floating_point_v<C>) {
        return tolerance;
    } else {
        const float level = std::clamp(tolerance, 0.0f, 1.0f) * float(std::numeric_limits<C>::max());
        return static_cast<C>(std::round(level));
    }
}

// The bounded form: reads and writes stay inside the bounds; within the opaque radius of
// the seed (Euclidean, inclusive) the threshold is that of three times the tolerance. When
// `filled` is given it receives the box of the pixels marked (width 0 when none), so a caller
// may limit its later work to it, and `joinedCount` the number of pixels marked. `tiling` says
// when and how the walk is shared among threads; it changes no mark.
template <Pixel Element>
Element scanlineFill(const Element* source, std::int64_t sourceStride, typename Element::ComponentType* mask,
                     std::int64_t maskStride, std::int64_t width, std::int64_t height, std::int64_t seedX,
                     std::int64_t seedY, const std::optional<Element>& seedColor, float tolerance,
                     const ScanlineBounds& bounds, std::optional<float> opaqueRadius, ScanlineBounds* filled = nullptr,
                     const ScanlineTiling& tiling = {}, std::int64_t* joinedCount = nullptr) {
    using C = typename Element::ComponentType;
    const std::int64_t bx = bounds.x, bxEnd = bounds.x + bounds.width;
    const std::int64_t by = bounds.y, byEnd = bounds.y + bounds.height;
    const std::int64_t x0 = seedX, row0 = height - 1 - seedY;
    if (bx < 0 || by < 0 || bounds.width < 1 || bounds.height < 1 || bxEnd > width || byEnd > height || x0 < bx ||
        x0 >= bxEnd || row0 < by || row0 >= byEnd) {
        QTK_FATAL("Seed or bounds outside the raster.");
    }

    std::int64_t markedLeft = x0, markedRight = x0 - 1, markedTop = row0, markedBottom = row0 - 1;
    std::int64_t count = 0;
    const auto noteRun = [&](std::int64_t s, std::int64_t e, std::int64_t row) {
        count += e - s + 1;
        if (markedRight < markedLeft) {
            markedLeft = s;
            markedRight = e;
            markedTop = row;
            markedBottom = row;
            return;
        }
        markedLeft = std::min(markedLeft, s);
        markedRight = std::max(markedRight, e);
        markedTop = std::min(markedTop, row);
        markedBottom = std::max(markedBottom, row);
    };
    const auto reported = [&](const Element& used) {
        if (joinedCount) {
            *joinedCount = count;
        }
        if (filled) {
            *filled = markedRight < markedLeft ? ScanlineBounds{x0, row0, 0, 0}
                                               : ScanlineBounds{markedLeft, markedTop, markedRight - markedLeft + 1,
                                                                markedBottom - markedTop + 1};
        }
        return used;
    };

    const Element c = seedColor ? *seedColor : source[row0 * sourceStride + x0];
    if (std::isnan(tolerance) || hasNaNComponent(c)) {
        return reported(c);
    }
    const C threshold = scanlineThreshold<C>(tolerance);
    const C innerThreshold = scanlineThreshold<C>(3 * tolerance);
    constexpr C joined = std::is_floating_point_v<C> ? C(1) : std::numeric_limits<C>::max();

    // The radius test is chosen once, outside the per-pixel work.
    const auto run = [&](auto withRadius) {
        const auto join = [&](std::int64_t x, std::int64_t row) {
            C& m = mask[row * maskStride + x];
            if (m != 0) {
                return false;
            }
            C limit = threshold;
            if constexpr (decltype(withRadius)::value) {
                const auto dy = static_cast<float>(row - row0), dx = static_cast<float>(x - x0);
                if (std::sqrt(dy * dy + dx * dx) <= *opaqueRadius) {
                    limit = innerThreshold;
                }
            }
            const Element& p = source[row * sourceStride + x];
            if (hasNaNComponent(p) || !(p.distance(c) <= limit)) {
                return false;
            }
            m = joined;
            return true;
        };
        // Four 8-bit components: blocks of four unmarked pixels whose every component is within
        // the threshold of the seed's are taken at once (the test `join` makes of each, whose
        // limit inside the opaque radius is never the lower), the rest pixel by pixel.
        const auto extend = [&](std::int64_t x, std::int64_t row, std::int64_t end) {
            if constexpr (kScanlineFourBytes<Element>) {
                typedef std::uint8_t Bytes __attribute__((vector_size(16)));
                typedef std::uint64_t Halves __attribute__((vector_size(16)));
                std::uint8_t seedBytes[16];
                for (std::size_t i = 0; i < 16; i += 4) {
                    std::memcpy(seedBytes + i, &c, 4);
                }
                Bytes seed;
                std::memcpy(&seed, seedBytes, sizeof seed);
                const Bytes limit = Bytes{} + static_cast<std::uint8_t>(threshold); // C is 8-bit here
                const auto* pixels = reinterpret_cast<const std::uint8_t*>(source + row * sourceStride);
                C* marks = mask + row * maskStride;
                for (; x + 4 <= end; x += 4) {
                    // The rows of a tile are short streams: ask for the pixels a few lines ahead.
                    __builtin_prefetch(pixels + 4 * x + 1024);
                    std::uint32_t marked = 0;
                    std::memcpy(&marked, marks + x, 4);
                    Bytes p;
                    std::memcpy(&p, pixels + 4 * x, 16);
                    const Bytes d = p > seed ? p - seed : seed - p;
                    const auto within = reinterpret_cast<Halves>(d <= limit);
                    if (marked != 0 || (within[0] & within[1]) != ~std::uint64_t{0}) {
                        break;
                    }
                    std::memset(marks + x, joined, 4);
                }
            }
            while (x < end && join(x, row)) {
                ++x;
            }
            return x;
        };
        if (bounds.width * bounds.height < tiling.area) {
            scanlineWalk(x0, row0, bounds, join, noteRun, extend);
            return;
        }
        // The test `join` makes, without its mark.
        const auto classify = [&](std::int64_t row, std::int64_t left, std::int64_t end, std::uint64_t* words) {
            const C* marks = mask + row * maskStride;
            const Element* pixels = source + row * sourceStride;
            for (std::int64_t x = left; x < end; x += 64) {
                const std::int64_t n = std::min<std::int64_t>(64, end - x);
                std::uint64_t word = 0;
                for (std::int64_t k = 0; k < n; ++k) {
                    bool ok = marks[x + k] == 0 && !hasNaNComponent(pixels[x + k]);
                    C limit = threshold;
                    if constexpr (decltype(withRadius)::value) {
                        const auto dy = static_cast<float>(row - row0), dx = static_cast<float>(x + k - x0);
                        if (std::sqrt(dy * dy + dx * dx) <= *opaqueRadius) {
                            limit = innerThreshold;
                        }
                    }
                    ok = ok && pixels[x + k].distance(c) <= limit;
                    word |= static_cast<std::uint64_t>(ok) << k;
                }
                words[(x - left) / 64] = word;
            }
        };
        const auto mark = [&](std::int64_t row, std::int64_t s, std::int64_t e) {
            C* marks = mask + row * maskStride;
            std::fill(marks + s, marks + e + 1, joined);
        };
        std::int64_t walked = 0;
        const ScanlineBounds box = scanlineWalkInTiles(x0, row0, bounds, tiling, join, extend, classify, mark, walked);
        if (box.width > 0) {
            noteRun(box.x, box.x + box.width - 1, box.y);
            noteRun(box.x, box.x + box.width - 1, box.y + box.height - 1);
        }
        count = walked;
    };
    if (opaqueRadius) {
        run(std::true_type{});
    } else {
        run(std::false_type{});
    }
    return reported(c);
}

// The whole-raster form.
template <Pixel Element>
Element scanlineFill(const Element* source, std::int64_t sourceStride, typename Element::ComponentType* mask,
                     std::int64_t maskStride, std::int64_t width, std::int64_t height, std::int64_t seedX,
                     std::int64_t seedY, const std::optional<Element>& seedColor, float tolerance) {
    return scanlineFill(source, sourceStride, mask, maskStride, width, height, seedX, seedY, seedColor, tolerance,
                        ScanlineBounds{0, 0, width, height}, std::nullopt);
}

} // namespace qic
