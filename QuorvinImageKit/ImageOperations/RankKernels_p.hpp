// The bodies of the minimum and maximum kernels, shared by QIKMinimumFilter and
// QIKMaximumFilter: a window of half-width ⌊r⌋ along rows or columns, or the disc of radius r
// (offsets with dx² + dy² ≤ r²), for each of the four components. Samples beyond the input
// are transparent (0), as the sampler reads them.
//
// The one-dimensional windows take three comparisons a value whatever the radius (blocks of
// the window's length with running minima from both ends, so any window is one block's tail
// and the next one's head); the disc is the union of such row windows, one per distinct
// half-width, folded over its rows. The scratch of a tile is its own size whatever the radius.
//
// Each kernel has an 8-bit form, the same steps over levels instead of floats: a minimum or
// maximum of levels / 255 is the level of the minimum or maximum over 255, so both give the
// same bits, and a render of 8-bit pixels into 8-bit memory never widens them.
#pragma once

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/ci/Lanes.hpp"

namespace qik::rank_detail {

// 32 levels in one vector: two SSE2 registers, or one in the AVX2 entry points. Vectors are
// never passed (no call's convention depends on the target).
typedef std::uint8_t Levels32 __attribute__((vector_size(32)));

// apply: the rank of two values; start: the value every sample beats.
struct MinimumOp {
    template <typename T>
    static T apply(T a, T b) {
        return std::min(a, b);
    }
    template <typename T>
    static T start() {
        return std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                    : std::numeric_limits<T>::max();
    }
    // o[0 … 31] = rank(a[…], b[…]).
    [[gnu::always_inline]] static void lanes(std::uint8_t* o, const std::uint8_t* a, const std::uint8_t* b) {
        Levels32 va, vb;
        std::memcpy(&va, a, sizeof va);
        std::memcpy(&vb, b, sizeof vb);
        const Levels32 r = vb < va ? vb : va;
        std::memcpy(o, &r, sizeof r);
    }
};
struct MaximumOp {
    template <typename T>
    static T apply(T a, T b) {
        return std::max(a, b);
    }
    template <typename T>
    static T start() {
        return std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity()
                                                    : std::numeric_limits<T>::lowest();
    }
    [[gnu::always_inline]] static void lanes(std::uint8_t* o, const std::uint8_t* a, const std::uint8_t* b) {
        Levels32 va, vb;
        std::memcpy(&va, a, sizeof va);
        std::memcpy(&vb, b, sizeof vb);
        const Levels32 r = va < vb ? vb : va;
        std::memcpy(o, &r, sizeof r);
    }
};

// The largest whole offset within the radius.
inline std::int64_t wholeRadius(double radius) {
    return radius > 0 ? static_cast<std::int64_t>(std::floor(radius)) : 0;
}

// o[c] = rank(a[c], b[c]); o may be a.
template <typename Op>
[[gnu::always_inline]] inline void combineLines(float* o, const float* a, const float* b, std::int64_t len) {
    for (std::int64_t c = 0; c < len; ++c) {
        o[c] = Op::apply(a[c], b[c]);
    }
}

// Levels 32 at a time (each vector read before its store, so o may be a or lie before b).
template <typename Op>
[[gnu::always_inline]] inline void combineLines(std::uint8_t* o, const std::uint8_t* a, const std::uint8_t* b,
                                                std::int64_t len) {
    std::int64_t c = 0;
    for (; c + 32 <= len; c += 32) {
        Op::lanes(o + c, a + c, b + c);
    }
    for (; c < len; ++c) {
        o[c] = Op::apply(a[c], b[c]);
    }
}

template <typename Op, typename T>
inline void combineInto(T* out, const T* in, std::int64_t len) {
    combineLines<Op>(out, out, in, len);
}

template <typename Op, typename T>
inline void combineWithClear(T* out, std::int64_t len) {
    for (std::int64_t c = 0; c < len; ++c) {
        out[c] = Op::apply(out[c], T{});
    }
}

// Lines 0 … n − 1 of `len` floats (line(j)); output i (0 … count − 1) gets the rank over the
// lines first + i − R … first + i + R, with a clear line for each one beyond 0 … n − 1.
// kLength: the line length when it is known when compiling (a group of pixels), else 0.
// T: float, or 8-bit levels.
template <typename Op, std::int64_t kLength, typename T, typename Line, typename Out>
void rankLines(std::int64_t n, std::int64_t lineLength, const Line& line, std::int64_t R, std::int64_t first,
               std::int64_t count, const Out& out, std::vector<T>& heads, std::vector<T>& tails) {
    const std::int64_t len = kLength > 0 ? kLength : lineLength;
    const std::int64_t k = 2 * R + 1;
    const std::int64_t iLo = std::max<std::int64_t>(0, -R - first);
    const std::int64_t iHi = std::min<std::int64_t>(count - 1, n - 1 + R - first);
    for (std::int64_t i = 0; i < count; ++i) {
        if (i < iLo || i > iHi) {
            std::fill(out(i), out(i) + len, T{});
        }
    }
    if (iLo > iHi) {
        return;
    }
    const std::int64_t saLo = std::max<std::int64_t>(first + iLo - R, 0);
    const std::int64_t saHi = std::max<std::int64_t>(first + iHi - R, 0);
    const std::int64_t ebLo = std::min<std::int64_t>(first + iLo + R, n - 1);
    const std::int64_t ebHi = std::min<std::int64_t>(first + iHi + R, n - 1);
    const auto lenU = static_cast<std::size_t>(len);
    tails.resize(static_cast<std::size_t>(saHi - saLo + 1) * lenU);
    heads.resize(static_cast<std::size_t>(ebHi - ebLo + 1) * lenU);
    // Tails: the rank from a line to the end of its block (or of the lines). Block phases
    // are counted, not divided, in the loops.
    {
        T* t = tails.data() + static_cast<std::size_t>(saHi - saLo) * lenU;
        const std::int64_t end = std::min<std::int64_t>((saHi / k) * k + k - 1, n - 1);
        std::copy(line(end), line(end) + len, t);
        for (std::int64_t j = end - 1; j >= saHi; --j) {
            combineInto<Op>(t, line(j), len);
        }
        std::int64_t nextPhase = saHi % k;
        for (std::int64_t j = saHi - 1; j >= saLo; --j) {
            T* tj = tails.data() + static_cast<std::size_t>(j - saLo) * lenU;
            const T* v = line(j);
            if (nextPhase == 0) {
                std::copy(v, v + len, tj);
                nextPhase = k - 1;
            } else {
                combineLines<Op>(tj, tj + lenU, v, len);
                --nextPhase;
            }
        }
    }
    // Heads: the rank from the start of a line's block to it.
    {
        T* h = heads.data();
        const std::int64_t start = (ebLo / k) * k;
        std::copy(line(start), line(start) + len, h);
        for (std::int64_t j = start + 1; j <= ebLo; ++j) {
            combineInto<Op>(h, line(j), len);
        }
        std::int64_t phase = ebLo % k;
        for (std::int64_t j = ebLo + 1; j <= ebHi; ++j) {
            T* hj = heads.data() + static_cast<std::size_t>(j - ebLo) * lenU;
            const T* v = line(j);
            phase = phase + 1 == k ? 0 : phase + 1;
            if (phase == 0) {
                std::copy(v, v + len, hj);
            } else {
                combineLines<Op>(hj, hj - lenU, v, len);
            }
        }
    }
    // A window that starts before line 0 lies in block 0 and is a head; one that starts at a
    // block's first line is a head too; any other is a tail and the next block's head, or a
    // tail alone where it ends at the last line inside one block.
    const std::int64_t lastBlockStart = ((n - 1) / k) * k;
    // Windows inside the lines: one block's tail and the next one's head, or one whole block.
    const std::int64_t innerLo = std::max(iLo, R - first), innerHi = std::min(iHi, n - 1 - R - first);
    if (innerLo <= innerHi) {
        std::int64_t phase = (first + innerLo - R) % k;
        for (std::int64_t i = innerLo; i <= innerHi; ++i) {
            const std::int64_t a = first + i - R;
            const T* head = heads.data() + static_cast<std::size_t>(a + 2 * R - ebLo) * lenU;
            T* o = out(i);
            if (phase == 0) {
                std::copy(head, head + len, o);
            } else {
                const T* tail = tails.data() + static_cast<std::size_t>(a - saLo) * lenU;
                combineLines<Op>(o, tail, head, len);
            }
            phase = phase + 1 == k ? 0 : phase + 1;
        }
    }
    // Windows that leave the lines on one side or both, which read clear lines there.
    for (std::int64_t i = iLo; i <= iHi; ++i) {
        if (i == innerLo && innerLo <= innerHi) {
            i = innerHi;
            continue;
        }
        const std::int64_t a = first + i - R, b = first + i + R;
        const std::int64_t eb = std::min<std::int64_t>(b, n - 1);
        const T* head = heads.data() + static_cast<std::size_t>(eb - ebLo) * lenU;
        T* o = out(i);
        if (a < 0) {
            std::copy(head, head + len, o);
        } else {
            const std::int64_t phase = a % k;
            const T* tail = tails.data() + static_cast<std::size_t>(a - saLo) * lenU;
            const bool oneBlock = b <= n - 1 ? phase == 0 : a >= lastBlockStart;
            if (!oneBlock) {
                combineLines<Op>(o, tail, head, len);
            } else if (phase == 0) {
                std::copy(head, head + len, o);
            } else {
                std::copy(tail, tail + len, o);
            }
        }
        if (a < 0 || b > n - 1) {
            combineWithClear<Op>(o, len);
        }
    }
}

template <typename T>
struct RankScratch {
    std::vector<T> heads, tails, band, across, ranked;
};

template <typename T>
inline RankScratch<T>& rankScratch() {
    thread_local RankScratch<T> scratch;
    return scratch;
}

// The float and 8-bit tiles and samplers seen alike: T their component type.
inline const float* samplerRow(const ci::Sampler& s, std::int64_t x, std::int64_t y) { return s.row(x, y).data(); }
inline const std::uint8_t* samplerRow(const ci::ByteSampler& s, std::int64_t x, std::int64_t y) { return s.row(x, y); }
inline const ci::Sampler& tileSampler(const ci::GeneralKernelTile& tile) { return tile.samplers[0]; }
inline const ci::ByteSampler& tileSampler(const ci::GeneralKernelByteTile& tile) { return tile.sampler; }

// One row of the sampler ranked along x with half-width R into out (tile.width pixels).
template <typename Op, typename Sampler, typename T>
void rankRow(const Sampler& s, std::int64_t y, std::int64_t x0, std::int64_t width, std::int64_t R, T* out,
             RankScratch<T>& scratch) {
    if (y < s.y || y >= s.y + s.height || s.width <= 0) {
        std::fill(out, out + 4 * width, T{});
        return;
    }
    const T* row = samplerRow(s, s.x, y);
    rankLines<Op, 4>(
        s.width, 4, [row](std::int64_t j) { return row + 4 * j; }, R, x0 - s.x, width,
        [out](std::int64_t i) { return out + 4 * i; }, scratch.heads, scratch.tails);
}

// Rows first … last of the sampler ranked along x into out(y) (width pixels from x0). Rows
// go in groups whose pixels of one column are laid side by side, so that each step of the
// ranking works on a group's column at once instead of on one pixel.
constexpr std::int64_t kRankRowGroup = 8;

// Levels of one row ranked along x by doubling: each step ranks the row with itself a span
// on (in place, from the left, so each read is still of the step before), so that after j
// steps a position holds the rank over the 2^j pixels from it; a window of k pixels is then
// the rank of the two windows of the largest 2^j ≤ k at its two ends, which overlap (no
// matter for a minimum or maximum). log₂ k steps a row, each in lanes; for the windows of
// the radii people use, where the row with its reach on both sides stays small.
constexpr std::int64_t kRankDoublingReach = 256;

template <typename Op>
void rankLevelRow(const ci::ByteSampler& s, std::int64_t y, std::int64_t x0, std::int64_t width, std::int64_t R,
                  std::uint8_t* out, std::vector<std::uint8_t>& row) {
    if (y < s.y || y >= s.y + s.height || s.width <= 0) {
        std::fill(out, out + 4 * width, std::uint8_t{0});
        return;
    }
    // Pixels x0 − R … x0 + width − 1 + R, clear beyond the sampler.
    const std::int64_t n = width + 2 * R, from = x0 - R;
    const std::int64_t k = 2 * R + 1;
    row.resize(static_cast<std::size_t>(4 * n));
    std::uint8_t* b = row.data();
    const std::int64_t lo = std::clamp(s.x - from, std::int64_t{0}, n);
    const std::int64_t hi = std::clamp(s.x + s.width - from, lo, n);
    std::int64_t span = 1;
    if (lo == 0 && hi == n && k > 1) {
        // The sampler holds the whole reach: the first step reads it where it lies.
        const std::uint8_t* source = s.row(from, y);
        combineLines<Op>(b, source, source + 4, 4 * (n - 1));
        span = 2;
    } else {
        std::fill(b, b + 4 * lo, std::uint8_t{0});
        if (hi > lo) {
            std::copy(s.row(from + lo, y), s.row(from + lo, y) + 4 * (hi - lo), b + 4 * lo);
        }
        std::fill(b + 4 * hi, b + 4 * n, std::uint8_t{0});
    }
    for (; 2 * span <= k; span *= 2) {
        combineLines<Op>(b, b, b + 4 * span, 4 * (n - span));
    }
    combineLines<Op>(out, b, b + 4 * (k - span), 4 * width);
}

template <typename Op, typename Sampler, typename T, typename Out>
void rankRows(const Sampler& s, std::int64_t first, std::int64_t last, std::int64_t x0, std::int64_t width,
              std::int64_t R, const Out& out, RankScratch<T>& scratch) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (R <= kRankDoublingReach) {
            for (std::int64_t y = first; y <= last; ++y) {
                rankLevelRow<Op>(s, y, x0, width, R, out(y), scratch.across);
            }
            return;
        }
    }
    constexpr std::int64_t G = kRankRowGroup;
    constexpr std::int64_t lineLength = 4 * G;
    std::int64_t y = first;
    while (y <= last) {
        const bool grouped = y + G - 1 <= last && y >= s.y && y + G - 1 < s.y + s.height && s.width > 0;
        if (!grouped) {
            rankRow<Op>(s, y, x0, width, R, out(y), scratch);
            ++y;
            continue;
        }
        const auto n = static_cast<std::size_t>(s.width);
        scratch.across.resize(n * lineLength);
        scratch.ranked.resize(static_cast<std::size_t>(width) * lineLength);
        for (std::int64_t g = 0; g < G; ++g) {
            const T* row = samplerRow(s, s.x, y + g);
            T* to = scratch.across.data() + 4 * g;
            for (std::size_t j = 0; j < n; ++j) {
                std::copy(row + 4 * j, row + 4 * j + 4, to + j * lineLength);
            }
        }
        const T* across = scratch.across.data();
        T* ranked = scratch.ranked.data();
        rankLines<Op, lineLength>(
            s.width, lineLength, [across](std::int64_t j) { return across + j * lineLength; }, R, x0 - s.x, width,
            [ranked](std::int64_t i) { return ranked + i * lineLength; }, scratch.heads, scratch.tails);
        for (std::int64_t g = 0; g < G; ++g) {
            T* row = out(y + g);
            const T* from = ranked + 4 * g;
            for (std::int64_t i = 0; i < width; ++i) {
                std::copy(from + i * lineLength, from + i * lineLength + 4, row + 4 * i);
            }
        }
        y += G;
    }
}

// Tile: ci::GeneralKernelTile (floats) or ci::GeneralKernelByteTile (levels).
template <typename Op, typename Tile>
void horizontalRankTile(const Tile& tile) {
    using T = std::remove_pointer_t<decltype(tile.pixel(0, 0))>;
    const std::int64_t R = wholeRadius(tile.values.number(0));
    rankRows<Op>(
        tileSampler(tile), tile.y, tile.y + tile.height - 1, tile.x, tile.width, R,
        [&tile](std::int64_t y) { return tile.pixel(tile.x, y); }, rankScratch<T>());
}

template <typename Op, typename Tile>
void verticalRankTile(const Tile& tile) {
    using T = std::remove_pointer_t<decltype(tile.pixel(0, 0))>;
    const auto& s = tileSampler(tile);
    const std::int64_t R = wholeRadius(tile.values.number(0));
    const std::int64_t cx0 = std::max(tile.x, s.x), cx1 = std::min(tile.x + tile.width, s.x + s.width);
    // Columns the sampler does not reach rank over clear samples only.
    if (cx1 <= cx0) {
        for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
            std::fill(tile.pixel(tile.x, y), tile.pixel(tile.x + tile.width, y), T{});
        }
        return;
    }
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        std::fill(tile.pixel(tile.x, y), tile.pixel(cx0, y), T{});
        std::fill(tile.pixel(cx1, y), tile.pixel(tile.x + tile.width, y), T{});
    }
    if (s.height <= 0) {
        for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
            std::fill(tile.pixel(cx0, y), tile.pixel(cx1, y), T{});
        }
        return;
    }
    RankScratch<T>& scratch = rankScratch<T>();
    // Strips of columns, so that a strip's running ranks stay in the processor's caches
    // (levels take a quarter of the room of floats).
    constexpr std::int64_t kStrip = std::is_same_v<T, float> ? 32 : 128;
    for (std::int64_t c0 = cx0; c0 < cx1; c0 += kStrip) {
        const std::int64_t c1 = std::min(c0 + kStrip, cx1);
        rankLines<Op, 0>(
            s.height, 4 * (c1 - c0), [&s, c0](std::int64_t j) { return samplerRow(s, c0, s.y + j); }, R, tile.y - s.y,
            tile.height, [&tile, c0](std::int64_t i) { return tile.pixel(c0, tile.y + i); }, scratch.heads,
            scratch.tails);
    }
}

// The disc's half-width on the row dy away: the largest w with w² + dy² ≤ r².
inline std::int64_t discHalfWidth(double radius, std::int64_t dy) {
    const double d = static_cast<double>(dy);
    const double rest = radius * radius - d * d;
    if (rest < 0) {
        return -1;
    }
    auto w = static_cast<std::int64_t>(std::floor(std::sqrt(rest)));
    while (static_cast<double>(w + 1) * static_cast<double>(w + 1) + d * d <= radius * radius) {
        ++w;
    }
    while (w > 0 && static_cast<double>(w) * static_cast<double>(w) + d * d > radius * radius) {
        --w;
    }
    return w;
}

template <typename Op, typename Tile>
void circularRankTile(const Tile& tile) {
    using T = std::remove_pointer_t<decltype(tile.pixel(0, 0))>;
    const auto& s = tileSampler(tile);
    const double radius = std::max(0.0, tile.values.number(0));
    const std::int64_t R = wholeRadius(radius);
    const std::int64_t W = tile.width, H = tile.height;
    const auto rowLength = static_cast<std::size_t>(4 * W);
    const T start = Op::template start<T>();
    for (std::int64_t y = tile.y; y < tile.y + H; ++y) {
        std::fill(tile.pixel(tile.x, y), tile.pixel(tile.x, y) + 4 * W, start);
    }
    RankScratch<T>& scratch = rankScratch<T>();
    // Rows the tile reads at all: beyond them every offset reads clear samples.
    const std::int64_t rowLo = std::max(tile.y - R, s.y), rowHi = std::min(tile.y + H - 1 + R, s.y + s.height - 1);
    // Only the offsets that reach a row read matter (the others read clear samples, counted
    // below). Offsets of one half-width share one ranking of their rows: the runs ±d1 … ±d2
    // of a half-width are ranked together where their rows overlap or nearly do.
    const std::int64_t dyFirst = std::max(-R, rowLo - (tile.y + H - 1)), dyLast = std::min(R, rowHi - tile.y);
    struct Run {
        std::int64_t w, lo, hi;
    };
    std::vector<Run> runs;
    for (std::int64_t dy = dyFirst; dy <= dyLast; ++dy) {
        const std::int64_t w = discHalfWidth(radius, dy);
        if (!runs.empty() && runs.back().w == w && runs.back().hi == dy - 1) {
            runs.back().hi = dy;
        } else {
            runs.push_back({w, dy, dy});
        }
    }
    std::vector<bool> done(runs.size(), false);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (done[r]) {
            continue;
        }
        // This run and the later ones of its half-width whose rows lie within a tile's height.
        std::vector<std::size_t> group{r};
        std::int64_t lo = runs[r].lo, hi = runs[r].hi;
        for (std::size_t t = r + 1; t < runs.size(); ++t) {
            if (!done[t] && runs[t].w == runs[r].w && runs[t].lo - hi <= H) {
                group.push_back(t);
                hi = std::max(hi, runs[t].hi);
            }
        }
        const std::int64_t first = std::max(tile.y + lo, rowLo), last = std::min(tile.y + H - 1 + hi, rowHi);
        if (first <= last) {
            scratch.band.resize(static_cast<std::size_t>(last - first + 1) * rowLength);
            T* band = scratch.band.data();
            rankRows<Op>(
                s, first, last, tile.x, W, runs[r].w,
                [band, first, rowLength](std::int64_t ry) {
                    return band + static_cast<std::size_t>(ry - first) * rowLength;
                },
                scratch);
            for (const std::size_t g : group) {
                for (std::int64_t y = tile.y; y < tile.y + H; ++y) {
                    T* o = tile.pixel(tile.x, y);
                    const std::int64_t from = std::max(y + runs[g].lo, first), to = std::min(y + runs[g].hi, last);
                    for (std::int64_t ry = from; ry <= to; ++ry) {
                        combineInto<Op>(o, scratch.band.data() + static_cast<std::size_t>(ry - first) * rowLength,
                                        4 * W);
                    }
                }
            }
        }
        for (const std::size_t g : group) {
            done[g] = true;
        }
    }
    for (std::int64_t y = tile.y; y < tile.y + H; ++y) {
        T* o = tile.pixel(tile.x, y);
        // Rows of the disc beyond the sampler read clear samples (the row ranking counted
        // those beside it).
        if (y - R < s.y || y + R > s.y + s.height - 1) {
            combineWithClear<Op>(o, 4 * W);
        }
    }
}

} // namespace qik::rank_detail

namespace qik::rank_detail {

struct RankKernelNames {
    std::string_view horizontal, vertical, circular;
};

// The 8-bit form of a kernel: with AVX2 (asked once, as the lanes of Platform/ci are) the
// same steps compiled for it, whole, so that its vectors never cross a call.
using LevelTileFunction = void (*)(const ci::GeneralKernelByteTile&);

#if defined(__x86_64__)
template <LevelTileFunction F>
[[gnu::target("avx2"), gnu::flatten]] void wideLevelTile(const ci::GeneralKernelByteTile& tile) {
    F(tile);
}
#endif

template <LevelTileFunction F>
void levelTile(const ci::GeneralKernelByteTile& tile) {
#if defined(__x86_64__)
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        wideLevelTile<F>(tile);
        return;
    }
#endif
    F(tile);
}

// The three kernels of a rank filter, each with its 8-bit form.
template <typename Op>
std::vector<KernelDefinition> rankKernels(const RankKernelNames& names) {
    return {{std::string(names.horizontal), horizontalRankTile<Op, ci::GeneralKernelTile>,
             levelTile<horizontalRankTile<Op, ci::GeneralKernelByteTile>>},
            {std::string(names.vertical), verticalRankTile<Op, ci::GeneralKernelTile>,
             levelTile<verticalRankTile<Op, ci::GeneralKernelByteTile>>},
            {std::string(names.circular), circularRankTile<Op, ci::GeneralKernelTile>,
             levelTile<circularRankTile<Op, ci::GeneralKernelByteTile>>}};
}

// A rectangle grown by d on every side; the null, empty and infinite ones stay as they are.
inline cg::Rect grownRect(const cg::Rect& r, double d) {
    if (r.isEmpty() || r.isInfinite() || d == 0) {
        return r;
    }
    return {r.minX() - d, r.minY() - d, r.width() + 2 * d, r.height() + 2 * d};
}

// The output of the minimum or maximum filter from its three inputs, all required.
inline std::optional<ci::Image> rankOutput(const ci::Filter& f, const KernelUnit& unit, const RankKernelNames& names) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* radiusValue = f.value(ci::kInputRadiusKey);
    const auto* circularValue = f.value(kInputCircularKey);
    // An unset or unreadable number reads as NaN, which no check lets through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double r = radiusValue ? ci::anyNumber(*radiusValue).value_or(nan) : nan;
    const double circular = circularValue ? ci::anyNumber(*circularValue).value_or(nan) : nan;
    if (!input || std::isnan(circular) || !rankRadiusIsUsable(r)) {
        return std::nullopt;
    }
    const cg::Rect domain = grownRect(input->extent(), std::ceil(r));
    const cg::Rect inputExtent = input->extent();
    const auto roi = [r, inputExtent](RankPass pass) -> ci::RoiCallback {
        return [r, inputExtent, pass](int, const cg::Rect& destination) {
            return rankRegionOf(r, pass, destination, inputExtent);
        };
    };
    if (circular != 0) {
        return unit.generalKernel(names.circular)->apply(domain, roi(RankPass::disc), {*input, r});
    }
    const ci::Image across =
        unit.generalKernel(names.horizontal)->apply(domain, roi(RankPass::horizontal), {*input, r});
    return unit.generalKernel(names.vertical)->apply(domain, roi(RankPass::vertical), {across, r});
}

} // namespace qik::rank_detail
