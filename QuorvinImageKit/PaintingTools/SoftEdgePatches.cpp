#include "QuorvinImageKit/PaintingTools/SoftEdgePatches.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <oneapi/tbb/parallel_for.h>

namespace qik {

template <typename Mark>
SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer& buffer, const ci::Image& result,
                                const FillMarks<Mark>& marks, const cg::Rect& pageRect, const qic::IntegralRect& box,
                                BeyondThePage beyond) {
    const std::int64_t w = box.size.width, h = box.size.height;
    // Beyond the box a neighbour is unmarked, unless the box meets the page's border there and
    // the mask repeats outwards.
    const bool repeats = beyond == BeyondThePage::repeated;
    const bool openLeft = repeats && marks.bounds.minX() == pageRect.minX();
    const bool openRight = repeats && marks.bounds.maxX() == pageRect.maxX();
    const bool openTop = repeats && marks.bounds.maxY() == pageRect.maxY();
    const bool openBottom = repeats && marks.bounds.minY() == pageRect.minY();
    // Per row of the box (top first), over columns [from, to): 1 where the pixel and both its
    // row neighbours are marked. The loops take one pointer each and no branch, so that they
    // run in vector lanes: the box of a global fill is most of the page.
    const auto across = [&](std::int64_t row, std::int64_t from, std::int64_t to, std::uint8_t* o) {
        if (row < 0 || row >= h) {
            std::fill(o + from, o + to, (row < 0 ? openTop : openBottom) ? 1 : 0);
            return;
        }
        const Mark* m = marks.row(row);
        // Local bounds: the byte stores could alias the captured ones.
        const std::int64_t begin = std::max<std::int64_t>(from, 1), end = std::min(to, w - 1);
        for (std::int64_t x = begin; x < end; ++x) {
            o[x] = static_cast<std::uint8_t>((m[x - 1] != 0) & (m[x] != 0) & (m[x + 1] != 0));
        }
        if (from == 0) {
            o[0] = m[0] != 0 && openLeft && (w > 1 ? m[1] != 0 : openRight) ? 1 : 0;
        }
        if (to == w && w > 1) {
            o[w - 1] = m[w - 1] != 0 && m[w - 2] != 0 && openRight ? 1 : 0;
        }
    };
    const std::int64_t tilesAcross = (w + kSoftEdgeTile - 1) / kSoftEdgeTile;
    const std::int64_t bands = (h + kSoftEdgeTile - 1) / kSoftEdgeTile;
    SoftEdgePatches patches(static_cast<std::size_t>(bands));
    dispatch::retainParallelWorkers();
    // A render that throws cancels the loop; the parallel loop rethrows it here.
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        struct Tile {
            // The box of the tile's edge pixels (columns and rows of the box).
            std::int64_t left, right, top, bottom;
            // Rows [madeFrom, made] of `across` are made over the tile (the last three kept).
            std::int64_t madeFrom = 0, made = -1;
            // How many rows before this one equal the row after them over the tile and the
            // columns either side; whether the last row had an edge pixel.
            std::int64_t sameRows = 0;
            bool lastHadEdge = false;
        };
        std::vector<Tile> tiles(static_cast<std::size_t>(tilesAcross), Tile{w, -1, h, -1});
        // Rows of `across` by row modulo 3, a tile's part made only when its row is needed.
        std::vector<std::uint8_t> rows[3];
        for (auto& r : rows) {
            r.resize(static_cast<std::size_t>(w));
        }
        const auto acrossRow = [&](std::int64_t row) {
            return rows[static_cast<std::size_t>((row % 3 + 3) % 3)].data();
        };
        std::vector<std::uint8_t> edge(static_cast<std::size_t>(w));
        const std::int64_t first = band * kSoftEdgeTile, last = std::min(h, first + kSoftEdgeTile);
        for (std::int64_t row = first; row < last; ++row) {
            const Mark* m = marks.row(row);
            std::uint8_t* out = edge.data();
            for (std::int64_t tile = 0; tile < tilesAcross; ++tile) {
                Tile& t = tiles[static_cast<std::size_t>(tile)];
                const std::int64_t from = tile * kSoftEdgeTile, to = std::min(w, from + kSoftEdgeTile);
                const std::int64_t lo = std::max<std::int64_t>(from - 1, 0), hi = std::min(w, to + 1);
                const bool sameAsNext =
                    row + 1 < h &&
                    std::memcmp(m + lo, marks.row(row + 1) + lo, static_cast<std::size_t>(hi - lo) * sizeof(Mark)) == 0;
                // Where the rows from two above to the next are alike over the tile and the
                // columns either side, this row's edge is the last row's: most rows of a large
                // fill repeat the one above them.
                const bool repeats = row - 2 >= first && t.sameRows >= 2 && sameAsNext;
                t.sameRows = sameAsNext ? t.sameRows + 1 : 0;
                if (repeats) {
                    if (t.lastHadEdge) {
                        t.bottom = row;
                    }
                    continue;
                }
                for (std::int64_t r = row - 1; r <= row + 1; ++r) {
                    if (r < std::max(t.madeFrom, t.made - 2) || r > t.made) {
                        across(r, from, to, acrossRow(r));
                        t.madeFrom = r == t.made + 1 ? t.madeFrom : r;
                        t.made = r;
                    }
                }
                const std::uint8_t *a = acrossRow(row - 1), *c = acrossRow(row), *b = acrossRow(row + 1);
                std::uint8_t any = 0;
                for (std::int64_t x = from; x < to; ++x) {
                    const auto v = static_cast<std::uint8_t>((m[x] != 0) & ((a[x] & c[x] & b[x]) ^ 1));
                    out[x] = v;
                    any |= v;
                }
                t.lastHadEdge = any != 0;
                if (any == 0) {
                    continue;
                }
                // The first edge pixel by the library's byte search: the edge of a large fill
                // crosses its tiles, often far from their left side.
                const std::int64_t left =
                    static_cast<const std::uint8_t*>(std::memchr(out + from, 1, static_cast<std::size_t>(to - from))) -
                    out;
                std::int64_t right = to - 1;
                while (out[right] == 0) {
                    --right;
                }
                t.left = std::min(t.left, left);
                t.right = std::max(t.right, right);
                t.top = std::min(t.top, row);
                t.bottom = std::max(t.bottom, row);
            }
        }
        for (const Tile& t : tiles) {
            if (t.right < t.left) {
                continue;
            }
            // Rows of the box from its top; the raster counts up from the bottom.
            const qic::IntegralRect r(box.origin.x + t.left, box.origin.y + (h - 1 - t.bottom), t.right - t.left + 1,
                                      t.bottom - t.top + 1);
            patches[static_cast<std::size_t>(band)].push_back({t.left, t.top, qic::renderedRows(buffer, result, r)});
        }
    });
    return patches;
}

template SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer&, const ci::Image&, const FillMarks<std::uint8_t>&,
                                         const cg::Rect&, const qic::IntegralRect&, BeyondThePage);
template SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer&, const ci::Image&, const FillMarks<std::uint16_t>&,
                                         const cg::Rect&, const qic::IntegralRect&, BeyondThePage);

void pasteSoftEdge(const SoftEdgePatches& edge, std::int64_t row, std::byte* pixels, std::size_t pixelBytes,
                   std::int64_t left, std::int64_t width) {
    if (edge.empty()) {
        return;
    }
    for (const SoftEdgePatch& patch : edge[static_cast<std::size_t>(row / kSoftEdgeTile)]) {
        const std::int64_t j = row - patch.top;
        const std::int64_t from = std::max(patch.left, left);
        const std::int64_t to = std::min(patch.left + patch.pixels.rect.size.width, left + width);
        if (j >= 0 && j < patch.pixels.rect.size.height && from < to) {
            std::memcpy(pixels + static_cast<std::size_t>(from - left) * pixelBytes,
                        patch.pixels.bytes.data() + static_cast<std::size_t>(j) * patch.pixels.bytesPerRow +
                            static_cast<std::size_t>(from - patch.left) * pixelBytes,
                        static_cast<std::size_t>(to - from) * pixelBytes);
        }
    }
}

template <typename Mark>
void filledSpans(const Mark* marks, std::int64_t width, const SoftEdgePatches& edge, std::int64_t row,
                 std::vector<qic::ColumnSpan>& spans) {
    // Spans this close are one: a span costs a copy and a compare of its own.
    constexpr std::int64_t kJoinedGap = 2 * kMarkBlock;
    const auto add = [&](std::int64_t from, std::int64_t to) {
        if (!spans.empty() && from - spans.back().to < kJoinedGap) {
            spans.back().to = std::max(spans.back().to, to);
        } else {
            spans.push_back({from, to});
        }
    };
    forEachMarkedStretch(marks, width, add);
    if (edge.empty()) {
        return;
    }
    const std::size_t marked = spans.size();
    for (const SoftEdgePatch& patch : edge[static_cast<std::size_t>(row / kSoftEdgeTile)]) {
        if (row >= patch.top && row < patch.top + patch.pixels.rect.size.height) {
            spans.push_back({patch.left, patch.left + patch.pixels.rect.size.width});
        }
    }
    if (spans.size() == marked) {
        return;
    }
    std::sort(spans.begin(), spans.end(),
              [](const qic::ColumnSpan& a, const qic::ColumnSpan& b) { return a.from < b.from; });
    std::size_t kept = 0;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].from <= spans[kept].to) {
            spans[kept].to = std::max(spans[kept].to, spans[i].to);
        } else {
            spans[++kept] = spans[i];
        }
    }
    spans.resize(kept + 1);
}

template void filledSpans(const std::uint8_t*, std::int64_t, const SoftEdgePatches&, std::int64_t,
                          std::vector<qic::ColumnSpan>&);
template void filledSpans(const std::uint16_t*, std::int64_t, const SoftEdgePatches&, std::int64_t,
                          std::vector<qic::ColumnSpan>&);

} // namespace qik
