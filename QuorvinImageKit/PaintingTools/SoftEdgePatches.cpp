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
    // Per row of the box (top first): 1 where the pixel and both its row neighbours are marked.
    // The loops take one pointer each and no branch, so that they run in vector lanes: the box
    // of a global fill is most of the page.
    const auto across = [&](std::int64_t row, std::vector<std::uint8_t>& out) {
        out.resize(static_cast<std::size_t>(w));
        if (row < 0 || row >= h) {
            std::fill(out.begin(), out.end(), (row < 0 ? openTop : openBottom) ? 1 : 0);
            return;
        }
        const Mark* m = marks.row(row);
        std::uint8_t* o = out.data();
        // A local end: the byte stores could alias the captured width.
        const std::int64_t end = w - 1;
        for (std::int64_t x = 1; x < end; ++x) {
            o[x] = static_cast<std::uint8_t>((m[x - 1] != 0) & (m[x] != 0) & (m[x + 1] != 0));
        }
        o[0] = m[0] != 0 && openLeft && (w > 1 ? m[1] != 0 : openRight) ? 1 : 0;
        if (w > 1) {
            o[w - 1] = m[w - 1] != 0 && m[w - 2] != 0 && openRight ? 1 : 0;
        }
    };
    const std::int64_t tilesAcross = (w + kSoftEdgeTile - 1) / kSoftEdgeTile;
    const std::int64_t bands = (h + kSoftEdgeTile - 1) / kSoftEdgeTile;
    SoftEdgePatches patches(static_cast<std::size_t>(bands));
    dispatch::retainParallelWorkers();
    // A render that throws cancels the loop; the parallel loop rethrows it here.
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        struct Edges {
            std::int64_t left, right, top, bottom;
        };
        std::vector<Edges> edges(static_cast<std::size_t>(tilesAcross), Edges{w, -1, h, -1});
        std::vector<std::uint8_t> above, here, below, edge(static_cast<std::size_t>(w));
        const std::int64_t first = band * kSoftEdgeTile, last = std::min(h, first + kSoftEdgeTile);
        across(first - 1, above);
        across(first, here);
        for (std::int64_t row = first; row < last; ++row) {
            across(row + 1, below);
            const Mark* m = marks.row(row);
            const std::uint8_t *a = above.data(), *c = here.data(), *b = below.data();
            std::uint8_t* out = edge.data();
            for (std::int64_t tile = 0; tile < tilesAcross; ++tile) {
                const std::int64_t from = tile * kSoftEdgeTile, to = std::min(w, from + kSoftEdgeTile);
                std::uint8_t any = 0;
                for (std::int64_t x = from; x < to; ++x) {
                    const auto v = static_cast<std::uint8_t>((m[x] != 0) & ((a[x] & c[x] & b[x]) ^ 1));
                    out[x] = v;
                    any |= v;
                }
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
                Edges& e = edges[static_cast<std::size_t>(tile)];
                e.left = std::min(e.left, left);
                e.right = std::max(e.right, right);
                e.top = std::min(e.top, row);
                e.bottom = std::max(e.bottom, row);
            }
            std::swap(above, here);
            std::swap(here, below);
        }
        for (const Edges& e : edges) {
            if (e.right < e.left) {
                continue;
            }
            // Rows of the box from its top; the raster counts up from the bottom.
            const qic::IntegralRect r(box.origin.x + e.left, box.origin.y + (h - 1 - e.bottom), e.right - e.left + 1,
                                      e.bottom - e.top + 1);
            patches[static_cast<std::size_t>(band)].push_back({e.left, e.top, qic::renderedRows(buffer, result, r)});
        }
    });
    return patches;
}

template SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer&, const ci::Image&, const FillMarks<std::uint8_t>&,
                                         const cg::Rect&, const qic::IntegralRect&, BeyondThePage);
template SoftEdgePatches softEdgePatches(const qic::AnyPixelBuffer&, const ci::Image&, const FillMarks<std::uint16_t>&,
                                         const cg::Rect&, const qic::IntegralRect&, BeyondThePage);

void pasteSoftEdge(const SoftEdgePatches& edge, std::int64_t row, std::byte* pixels, std::size_t pixelBytes) {
    if (edge.empty()) {
        return;
    }
    for (const SoftEdgePatch& patch : edge[static_cast<std::size_t>(row / kSoftEdgeTile)]) {
        const std::int64_t j = row - patch.top;
        if (j >= 0 && j < patch.pixels.rect.size.height) {
            std::memcpy(pixels + static_cast<std::size_t>(patch.left) * pixelBytes,
                        patch.pixels.bytes.data() + static_cast<std::size_t>(j) * patch.pixels.bytesPerRow,
                        patch.pixels.bytesPerRow);
        }
    }
}

} // namespace qik
