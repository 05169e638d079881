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
// Runs on the calling thread and touches only the two rasters it is given.
#pragma once

#include "QuorvinImageCore/PixelModel/Pixel.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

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
    if (!join(x0, row0)) {
        return;
    }
    std::int64_t x = x0 - 1;
    while (x >= bx && join(x, row0)) {
        --x;
    }
    const std::int64_t left = x + 1;
    x = extend(x0 + 1, row0, bxEnd);
    const std::int64_t right = x - 1;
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
        const auto emit = [&](std::int64_t s, std::int64_t e) {
            note(s, e, seg.row);
            stack.push_back({s, e, s - 1, e + 1, seg.row + seg.direction, seg.direction});
            // Only the parts that overhang the parent are looked at again in its row.
            if (seg.parentRight < e) {
                stack.push_back({seg.parentRight + 1, e, s - 1, e + 1, seg.row - seg.direction, -seg.direction});
            }
            if (s < seg.parentLeft) {
                stack.push_back({s, seg.parentLeft - 1, s - 1, e + 1, seg.row - seg.direction, -seg.direction});
            }
        };
        bool inRun = false;
        std::int64_t start = 0;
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
// may limit its later work to it.
template <Pixel Element>
Element scanlineFill(const Element* source, std::int64_t sourceStride, typename Element::ComponentType* mask,
                     std::int64_t maskStride, std::int64_t width, std::int64_t height, std::int64_t seedX,
                     std::int64_t seedY, const std::optional<Element>& seedColor, float tolerance,
                     const ScanlineBounds& bounds, std::optional<float> opaqueRadius,
                     ScanlineBounds* filled = nullptr) {
    using C = typename Element::ComponentType;
    const std::int64_t bx = bounds.x, bxEnd = bounds.x + bounds.width;
    const std::int64_t by = bounds.y, byEnd = bounds.y + bounds.height;
    const std::int64_t x0 = seedX, row0 = height - 1 - seedY;
    if (bx < 0 || by < 0 || bounds.width < 1 || bounds.height < 1 || bxEnd > width || byEnd > height || x0 < bx ||
        x0 >= bxEnd || row0 < by || row0 >= byEnd) {
        QTK_FATAL("Seed or bounds outside the raster.");
    }

    std::int64_t markedLeft = x0, markedRight = x0 - 1, markedTop = row0, markedBottom = row0 - 1;
    const auto noteRun = [&](std::int64_t s, std::int64_t e, std::int64_t row) {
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
        scanlineWalk(x0, row0, bounds, join, noteRun, extend);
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
