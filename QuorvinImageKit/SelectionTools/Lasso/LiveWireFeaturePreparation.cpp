#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireFeaturePreparation.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/GaussianTaps.hpp"
#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <type_traits>

// Eight-lane vectors pass between the lanes' helpers only inside the flattened AVX2 entry
// (the warning comes at the unit's end, for every instantiation, so it stays off to there).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qik {
namespace {

// Planes are written whole before they are read: resizing leaves them unwritten, so that
// the cores that write them fault their memory in, not the one that made them.
using PreparationPlane = LiveWireCosts;

// Rows per band of the page's survey.
constexpr std::int64_t kPreparationBandRows = 32;
// The coarse scales' step: one coarse pixel per 4 × 4 page pixels.
constexpr std::int64_t kCoarseStep = 4;

// The σ left to blur at the coarse step so that the box average, this blur and the
// bilinear sampling back add up to σ at page scale.
double coarseStepSigma(double sigma) {
    const auto s = static_cast<double>(kCoarseStep);
    const double box = (s * s - 1) / 12;
    const double bilinear = s * s / 6;
    return std::sqrt(std::max(sigma * sigma - box - bilinear, 0.25)) / s;
}

// A plane of `size` floats, unwritten, whose memory asks for large pages before its first
// touch (in 4 KiB pages the faults of a fresh plane cost more than the work done in it).
void resizeFreshPlane(PreparationPlane& plane, std::size_t size) {
    plane = {};
    plane.reserve(size);
    qic::adviseLargePages(plane.data(), size * sizeof(float));
    plane.resize(size);
}

std::int64_t clampIndex(std::int64_t i, std::int64_t n) { return std::clamp<std::int64_t>(i, 0, n - 1); }

// Rows [firstRow, firstRow + rows) of a plane of width × height, read clamped to the plane
// (the rows held include its edge rows wherever a read would clamp to them); row(y)[x] is
// column x, of which columns [firstColumn, firstColumn + stride) are held.
struct PlaneView {
    const float* data;
    std::int64_t width;
    std::int64_t height;
    std::int64_t firstRow = 0;
    std::int64_t firstColumn = 0;
    std::int64_t stride = width;
    [[nodiscard]] const float* row(std::int64_t y) const {
        return data + (clampIndex(y, height) - firstRow) * stride - firstColumn;
    }
};

// The row loops run in vector lanes of V (eight or four floats) and the rest of a row one
// float at a time, through the same expressions: every width gives the same bits (AVX2 alone
// fuses no multiply and add).
template <typename V>
struct PreparationLanes;
template <>
struct PreparationLanes<ci::lanes::F4> {
    static constexpr std::int64_t count = 4;
    using Mask = ci::lanes::I4;
};
template <>
struct PreparationLanes<ci::lanes::F8> {
    static constexpr std::int64_t count = 8;
    using Mask = ci::lanes::I8;
};

template <typename V>
[[gnu::always_inline]] inline V loadLanes(const float* p) {
    if constexpr (std::is_same_v<V, float>) {
        return *p;
    } else {
        V v;
        std::memcpy(&v, p, sizeof(V));
        return v;
    }
}

template <typename V>
[[gnu::always_inline]] inline void storeLanes(float* p, V v) {
    if constexpr (std::is_same_v<V, float>) {
        *p = v;
    } else {
        std::memcpy(p, &v, sizeof(V));
    }
}

template <typename V>
[[gnu::always_inline]] inline V splatLanes(float f) {
    if constexpr (std::is_same_v<V, float>) {
        return f;
    } else {
        return V{} + f;
    }
}

template <typename V>
[[gnu::always_inline]] inline V magnitudeOf(V v) {
    if constexpr (std::is_same_v<V, float>) {
        return std::abs(v);
    } else {
        using M = typename PreparationLanes<V>::Mask;
        return reinterpret_cast<V>(reinterpret_cast<M>(v) & 0x7fffffff);
    }
}

template <typename V, typename M>
[[gnu::always_inline]] inline V selectLanes(M mask, V a, V b) {
    return mask ? a : b;
}

// The channel of largest magnitude, its sign kept (the first of equal ones).
template <typename V>
[[gnu::always_inline]] inline V largestMagnitudeOf(V a, V b, V c) {
    const V m = selectLanes(magnitudeOf(b) > magnitudeOf(a), b, a);
    return selectLanes(magnitudeOf(c) > magnitudeOf(m), c, m);
}

// 0 where v changes sign towards one of its four neighbours of no smaller magnitude, else 1.
// Whether v changes sign towards w, and w is of no smaller magnitude (av is v's).
template <typename V>
[[gnu::always_inline]] inline auto crossesTowards(V v, V av, V w) {
    if constexpr (std::is_same_v<V, float>) {
        return v * w < 0 && av <= magnitudeOf(w);
    } else {
        return (v * w < splatLanes<V>(0)) & (av <= magnitudeOf(w));
    }
}

template <typename V>
[[gnu::always_inline]] inline V crossingOf(V v, V left, V right, V below, V above) {
    const V av = magnitudeOf(v);
    const V zero = splatLanes<V>(0);
    if constexpr (std::is_same_v<V, float>) {
        const bool any = crossesTowards(v, av, right) || crossesTowards(v, av, left) || crossesTowards(v, av, above) ||
                         crossesTowards(v, av, below);
        return any ? zero : 1.0F;
    } else {
        return selectLanes(crossesTowards(v, av, right) | crossesTowards(v, av, left) | crossesTowards(v, av, above) |
                               crossesTowards(v, av, below),
                           zero, splatLanes<V>(1));
    }
}

template <typename V>
[[gnu::always_inline]] inline V squareRootOf(V v) {
    if constexpr (std::is_same_v<V, float>) {
        return std::sqrt(v);
    } else {
        return ci::lanes::sqrt(v);
    }
}

template <typename V>
[[gnu::always_inline]] inline V largerOf(V a, V b) {
    return selectLanes(a < b, b, a);
}

// body(lanes, i) over [0, n): V's lanes at a time, then one float at a time; lanes is a null
// pointer to the lane type (no vector crosses the call).
template <typename V, typename Body>
[[gnu::always_inline]] inline void forRow(std::int64_t n, const Body& body) {
    constexpr std::int64_t step = PreparationLanes<V>::count;
    std::int64_t i = 0;
    for (; i + step <= n; i += step) {
        body(static_cast<V*>(nullptr), i);
    }
    for (; i < n; ++i) {
        body(static_cast<float*>(nullptr), i);
    }
}

// out[i] for i in [0, w): the symmetric taps over centre[i ± j × step], the centre's term
// first, then each pair's.
template <typename V>
[[gnu::always_inline]] inline void blurLineBody(const std::vector<float>& taps, const float* centre, std::int64_t step,
                                                std::int64_t w, float* out) {
    const float t0 = taps[0];
    forRow<V>(w, [&](auto lanes, std::int64_t i) {
        using L = std::remove_pointer_t<decltype(lanes)>;
        storeLanes(out + i, t0 * loadLanes<L>(centre + i));
    });
    for (std::int64_t j = 1; j < static_cast<std::int64_t>(taps.size()); ++j) {
        const float t = taps[static_cast<std::size_t>(j)];
        const float* before = centre - j * step;
        const float* after = centre + j * step;
        forRow<V>(w, [&](auto lanes, std::int64_t i) {
            using L = std::remove_pointer_t<decltype(lanes)>;
            storeLanes(out + i, loadLanes<L>(out + i) + t * (loadLanes<L>(before + i) + loadLanes<L>(after + i)));
        });
    }
}

// Blurs rows [y0, y1) × columns [x0, x1) of the plane (read clamped) by the symmetric taps
// into out (row length x1 − x0), through rowScratch (one padded source row) and
// lineScratch ((y1 − y0 + 2k) rows of x1 − x0).
template <typename V>
[[gnu::always_inline]] inline void blurPlaneRectBody(const PlaneView& plane, const std::vector<float>& taps,
                                                     std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                                                     float* out, PreparationPlane& rowScratch,
                                                     PreparationPlane& lineScratch) {
    const auto k = static_cast<std::int64_t>(taps.size()) - 1;
    const std::int64_t w = x1 - x0;
    const std::int64_t rows = y1 - y0 + 2 * k;
    rowScratch.resize(static_cast<std::size_t>(w + 2 * k));
    lineScratch.resize(static_cast<std::size_t>(w * rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        const float* src = plane.row(y0 - k + r);
        float* padded = rowScratch.data();
        for (std::int64_t i = 0; i < w + 2 * k; ++i) {
            padded[i] = src[clampIndex(x0 - k + i, plane.width)];
        }
        blurLineBody<V>(taps, padded + k, 1, w, lineScratch.data() + r * w);
    }
    for (std::int64_t r = 0; r < y1 - y0; ++r) {
        blurLineBody<V>(taps, lineScratch.data() + (r + k) * w, w, w, out + r * w);
    }
}

[[gnu::target("avx2"), gnu::flatten]] void blurPlaneRectEight(const PlaneView& plane, const std::vector<float>& taps,
                                                              std::int64_t x0, std::int64_t x1, std::int64_t y0,
                                                              std::int64_t y1, float* out, PreparationPlane& rowScratch,
                                                              PreparationPlane& lineScratch) {
    blurPlaneRectBody<ci::lanes::F8>(plane, taps, x0, x1, y0, y1, out, rowScratch, lineScratch);
}

[[gnu::flatten]] void blurPlaneRectFour(const PlaneView& plane, const std::vector<float>& taps, std::int64_t x0,
                                        std::int64_t x1, std::int64_t y0, std::int64_t y1, float* out,
                                        PreparationPlane& rowScratch, PreparationPlane& lineScratch) {
    blurPlaneRectBody<ci::lanes::F4>(plane, taps, x0, x1, y0, y1, out, rowScratch, lineScratch);
}

// One coarse row's Laplacian of the σ 5 blur, derivatives of the σ 8 blur (p5, q8: each
// channel's rows below, at and above), at columns [1, cw − 1).
template <typename V>
[[gnu::always_inline]] inline void coarseRowBody(const std::array<std::array<const float*, 3>, 3>& p5,
                                                 const std::array<std::array<const float*, 3>, 3>& q8, std::int64_t cw,
                                                 float* laplacian, float* x, const std::array<float*, 3>& y) {
    constexpr float toPageScale = 1.0F / static_cast<float>(kCoarseStep);
    forRow<V>(cw - 2, [&](auto lanes, std::int64_t i) {
        using L = std::remove_pointer_t<decltype(lanes)>;
        const std::int64_t cx = i + 1;
        const L three = splatLanes<L>(3), ten = splatLanes<L>(10), four = splatLanes<L>(4);
        const L scale = splatLanes<L>(toPageScale);
        L lap[3], dx[3];
        for (std::size_t c = 0; c < 3; ++c) {
            const float* pb = p5[c][0] + cx;
            const float* pm = p5[c][1] + cx;
            const float* pt = p5[c][2] + cx;
            lap[c] = loadLanes<L>(pb) + loadLanes<L>(pm - 1) - four * loadLanes<L>(pm) + loadLanes<L>(pm + 1) +
                     loadLanes<L>(pt);
            const float* qb = q8[c][0] + cx;
            const float* qm = q8[c][1] + cx;
            const float* qt = q8[c][2] + cx;
            const L bl = loadLanes<L>(qb - 1), b = loadLanes<L>(qb), br = loadLanes<L>(qb + 1);
            const L ml = loadLanes<L>(qm - 1), mr = loadLanes<L>(qm + 1);
            const L tl = loadLanes<L>(qt - 1), t = loadLanes<L>(qt), tr = loadLanes<L>(qt + 1);
            dx[c] = (three * bl - three * br + ten * ml - ten * mr + three * tl - three * tr) * scale;
            storeLanes(y[c] + cx, (three * bl + ten * b + three * br - three * tl - ten * t - three * tr) * scale);
        }
        storeLanes(laplacian + cx, largestMagnitudeOf(lap[0], lap[1], lap[2]));
        storeLanes(x + cx, largestMagnitudeOf(dx[0], dx[1], dx[2]));
    });
}

[[gnu::target("avx2"), gnu::flatten]] void coarseRowEight(const std::array<std::array<const float*, 3>, 3>& p5,
                                                          const std::array<std::array<const float*, 3>, 3>& q8,
                                                          std::int64_t cw, float* laplacian, float* x,
                                                          const std::array<float*, 3>& y) {
    coarseRowBody<ci::lanes::F8>(p5, q8, cw, laplacian, x, y);
}

[[gnu::flatten]] void coarseRowFour(const std::array<std::array<const float*, 3>, 3>& p5,
                                    const std::array<std::array<const float*, 3>, 3>& q8, std::int64_t cw,
                                    float* laplacian, float* x, const std::array<float*, 3>& y) {
    coarseRowBody<ci::lanes::F4>(p5, q8, cw, laplacian, x, y);
}

// The one context a preparation reads its page through, from every thread at once: each read
// is a band or a tile of its own on one thread, and nothing read is wanted twice.
ci::ContextOptions pageReadOptions() {
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    options.maximumThreads = 1;
    return options;
}

// Page columns [x0, x1) of rows [y0, y1) read into rgba (as floats, rows from the bottom).
void readPageRect(const ci::Context& context, const ci::Image& pageImage, std::int64_t x0, std::int64_t x1,
                  std::int64_t y0, std::int64_t y1, std::vector<float>& rgba) {
    const std::int64_t w = x1 - x0;
    rgba.resize(static_cast<std::size_t>(w * (y1 - y0) * 4));
    context.render(pageImage,
                   cg::Rect{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(w),
                            static_cast<double>(y1 - y0)},
                   ci::RenderDestination::memoryBottomUp(rgba.data(), w, y1 - y0, static_cast<std::size_t>(w) * 16,
                                                         ci::Format::RGBAf));
}

// The tiles' grid over a page.
struct TileGrid {
    std::int64_t width;
    std::int64_t height;
    std::int64_t across = (width + LiveWireFeatureFill::tileColumns - 1) / LiveWireFeatureFill::tileColumns;
    std::int64_t down = (height + LiveWireFeatureFill::tileRows - 1) / LiveWireFeatureFill::tileRows;
    [[nodiscard]] std::int64_t count() const { return across * down; }
    [[nodiscard]] std::int64_t x0(std::int64_t tile) const { return tile % across * LiveWireFeatureFill::tileColumns; }
    [[nodiscard]] std::int64_t x1(std::int64_t tile) const {
        return std::min(x0(tile) + LiveWireFeatureFill::tileColumns, width);
    }
    [[nodiscard]] std::int64_t y0(std::int64_t tile) const { return tile / across * LiveWireFeatureFill::tileRows; }
    [[nodiscard]] std::int64_t y1(std::int64_t tile) const {
        return std::min(y0(tile) + LiveWireFeatureFill::tileRows, height);
    }
};

// How far a tile's fine blurs and derivatives read past it, in page pixels.
constexpr std::int64_t kTileMargin = 5;

// What one read of the page gives: each channel's averages of its step × step blocks
// (pixels beyond the page taken from its edge); for every row and tile column, each
// channel's largest difference between the pixels either side of one (clamped to the page)
// along x and along y, over the tile's columns and their margin; and the largest magnitude.
struct PageSurvey {
    std::array<PreparationPlane, 3> small;
    // [row × across + tile column] × 6: x differences of the three channels, then y's.
    std::vector<float> differences;
    float largestMagnitude = 0;
};

// Into out (six per tile column, as PageSurvey's differences) the row's largest differences
// over each tile column's span; into magnitude the row's largest magnitude. m, below and
// above: the row and its neighbours (clamped to the page), RGBA.
template <typename V>
[[gnu::always_inline]] inline void surveyRowBody(const float* m, const float* below, const float* above,
                                                 std::int64_t width, std::int64_t across, float* out,
                                                 float& magnitude) {
    // Lanes hold whole pixels: lane j is channel j % 4.
    const auto fold = [](V v, float(&into)[4]) {
        for (std::int64_t j = 0; j < PreparationLanes<V>::count; ++j) {
            into[j % 4] = std::max(into[j % 4], v[j]);
        }
    };
    for (std::int64_t t = 0; t < across; ++t) {
        const std::int64_t x0 = std::max<std::int64_t>(t * LiveWireFeatureFill::tileColumns - kTileMargin, 0);
        const std::int64_t x1 = std::min((t + 1) * LiveWireFeatureFill::tileColumns + kTileMargin, width);
        float h[4] = {}, v[4] = {};
        // Along x, the pixels whose two neighbours lie on the page; those at its ends take
        // their own value for the one past it.
        const std::int64_t from = std::max<std::int64_t>(x0, 1);
        const std::int64_t to = std::min(x1, width - 1);
        V hs = splatLanes<V>(0), vs = splatLanes<V>(0);
        std::int64_t i = 4 * from;
        for (; i + PreparationLanes<V>::count <= 4 * to; i += PreparationLanes<V>::count) {
            hs = largerOf(hs, magnitudeOf(loadLanes<V>(m + i - 4) - loadLanes<V>(m + i + 4)));
        }
        for (; i < 4 * to; ++i) {
            h[i % 4] = std::max(h[i % 4], std::abs(m[i - 4] - m[i + 4]));
        }
        for (std::int64_t c = 0; c < 4 && width > 1; ++c) {
            if (x0 == 0) {
                h[c] = std::max(h[c], std::abs(m[c] - m[4 + c]));
            }
            if (x1 == width) {
                h[c] = std::max(h[c], std::abs(m[(width - 2) * 4 + c] - m[(width - 1) * 4 + c]));
            }
        }
        for (i = 4 * x0; i + PreparationLanes<V>::count <= 4 * x1; i += PreparationLanes<V>::count) {
            vs = largerOf(vs, magnitudeOf(loadLanes<V>(below + i) - loadLanes<V>(above + i)));
        }
        for (; i < 4 * x1; ++i) {
            v[i % 4] = std::max(v[i % 4], std::abs(below[i] - above[i]));
        }
        fold(hs, h);
        fold(vs, v);
        for (std::size_t c = 0; c < 3; ++c) {
            out[t * 6 + static_cast<std::int64_t>(c)] = h[c];
            out[t * 6 + 3 + static_cast<std::int64_t>(c)] = v[c];
        }
    }
    V ms = splatLanes<V>(0);
    std::int64_t i = 0;
    for (; i + PreparationLanes<V>::count <= 4 * width; i += PreparationLanes<V>::count) {
        ms = largerOf(ms, magnitudeOf(loadLanes<V>(m + i)));
    }
    for (; i < 4 * width; ++i) {
        magnitude = std::max(magnitude, std::abs(m[i]));
    }
    for (std::int64_t j = 0; j < PreparationLanes<V>::count; ++j) {
        magnitude = std::max(magnitude, ms[j]);
    }
}

[[gnu::target("avx2"), gnu::flatten]] void surveyRowEight(const float* m, const float* below, const float* above,
                                                          std::int64_t width, std::int64_t across, float* out,
                                                          float& magnitude) {
    surveyRowBody<ci::lanes::F8>(m, below, above, width, across, out, magnitude);
}

[[gnu::flatten]] void surveyRowFour(const float* m, const float* below, const float* above, std::int64_t width,
                                    std::int64_t across, float* out, float& magnitude) {
    surveyRowBody<ci::lanes::F4>(m, below, above, width, across, out, magnitude);
}

PageSurvey surveyPage(const ci::Context& context, const ci::Image& pageImage, const TileGrid& grid,
                      const qtk::CancellationToken& token) {
    const std::int64_t width = grid.width;
    const std::int64_t height = grid.height;
    const std::int64_t cw = (width + kCoarseStep - 1) / kCoarseStep;
    const std::int64_t ch = (height + kCoarseStep - 1) / kCoarseStep;
    PageSurvey survey;
    for (PreparationPlane& p : survey.small) {
        resizeFreshPlane(p, static_cast<std::size_t>(cw * ch));
    }
    survey.differences.resize(static_cast<std::size_t>(height * grid.across * 6));
    static_assert(kPreparationBandRows % kCoarseStep == 0, "a band holds whole blocks");
    static_assert(kCoarseStep == 4, "the blocks' sums below take four columns");
    const std::int64_t bands = (height + kPreparationBandRows - 1) / kPreparationBandRows;
    std::vector<float> magnitudes(static_cast<std::size_t>(bands), 0);
    static const bool eight = ci::lanes::widest() == ci::lanes::Width::eight;
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        if (token.isCancelled()) {
            return;
        }
        const std::int64_t y0 = band * kPreparationBandRows;
        const std::int64_t y1 = std::min(y0 + kPreparationBandRows, height);
        // The band's rows and one either side, for the differences along y.
        const std::int64_t from = std::max<std::int64_t>(y0 - 1, 0);
        const std::int64_t to = std::min(y1 + 1, height);
        thread_local std::vector<float> rgba;
        thread_local std::vector<ci::lanes::F4> sums;
        readPageRect(context, pageImage, 0, width, from, to, rgba);
        const auto row = [&](std::int64_t y) { return rgba.data() + (clampIndex(y, height) - from) * width * 4; };
        constexpr float kBlockScale = 1.0F / static_cast<float>(kCoarseStep * kCoarseStep);
        const std::int64_t wholeBlocks = width / kCoarseStep;
        sums.resize(static_cast<std::size_t>(cw));
        for (std::int64_t cy = y0 / kCoarseStep; cy * kCoarseStep < y1; ++cy) {
            // The four channels of a block in the lanes of one vector, summed row by row.
            std::fill(sums.begin(), sums.end(), ci::lanes::F4{});
            for (std::int64_t dy = 0; dy < kCoarseStep; ++dy) {
                const float* src = row(std::min(cy * kCoarseStep + dy, height - 1));
                for (std::int64_t cx = 0; cx < wholeBlocks; ++cx) {
                    const float* block = src + cx * kCoarseStep * 4;
                    ci::lanes::F4 p[4];
                    std::memcpy(p, block, sizeof p);
                    sums[static_cast<std::size_t>(cx)] += (p[0] + p[1]) + (p[2] + p[3]);
                }
                for (std::int64_t cx = wholeBlocks; cx < cw; ++cx) {
                    for (std::int64_t c = 0; c < 3; ++c) {
                        float sum = 0;
                        for (std::int64_t dx = 0; dx < kCoarseStep; ++dx) {
                            sum += src[std::min(cx * kCoarseStep + dx, width - 1) * 4 + c];
                        }
                        sums[static_cast<std::size_t>(cx)][c] += sum;
                    }
                }
            }
            for (std::size_t c = 0; c < 3; ++c) {
                float* out = survey.small[c].data() + cy * cw;
                for (std::int64_t cx = 0; cx < cw; ++cx) {
                    out[cx] = sums[static_cast<std::size_t>(cx)][c] * kBlockScale;
                }
            }
        }
        float magnitude = 0;
        for (std::int64_t y = y0; y < y1; ++y) {
            float* out = survey.differences.data() + y * grid.across * 6;
            (eight ? surveyRowEight : surveyRowFour)(row(y), row(y - 1), row(y + 1), width, grid.across, out,
                                                     magnitude);
        }
        magnitudes[static_cast<std::size_t>(band)] = magnitude;
    });
    survey.largestMagnitude = *std::max_element(magnitudes.begin(), magnitudes.end());
    return survey;
}

// The coarse scales at the coarse step: the largest-magnitude channel's Laplacian of the σ 5
// blur (only its sign and magnitude relative to its neighbours count), the largest-magnitude
// channel's x derivative and each channel's y derivative of the σ 8 blur, in the page scale's
// units of the Scharr kernels.
struct CoarseScales {
    std::int64_t width = 0;
    std::int64_t height = 0;
    PreparationPlane laplacian;
    PreparationPlane x;
    std::array<PreparationPlane, 3> y;
};

CoarseScales coarseScales(const std::array<PreparationPlane, 3>& small, std::int64_t width, std::int64_t height) {
    CoarseScales coarse;
    const std::int64_t cw = (width + kCoarseStep - 1) / kCoarseStep;
    const std::int64_t ch = (height + kCoarseStep - 1) / kCoarseStep;
    coarse.width = cw;
    coarse.height = ch;
    const auto size = static_cast<std::size_t>(cw * ch);
    static const bool eight = ci::lanes::widest() == ci::lanes::Width::eight;
    const std::vector<float> taps5 = ci::gaussianTaps(coarseStepSigma(5));
    const std::vector<float> taps8 = ci::gaussianTaps(coarseStepSigma(8));
    resizeFreshPlane(coarse.laplacian, size);
    resizeFreshPlane(coarse.x, size);
    for (PreparationPlane& p : coarse.y) {
        resizeFreshPlane(p, size);
    }
    // Derivatives at the coarse step are kCoarseStep times the page's per-pixel ones.
    constexpr float toPageScale = 1.0F / static_cast<float>(kCoarseStep);
    // Strips of rows, each blurring its rows and one either side from its own margin into
    // scratch, then taking its derivatives: no blurred plane is made whole.
    constexpr std::int64_t kStripRows = 64;
    const std::int64_t strips = (ch + kStripRows - 1) / kStripRows;
    tbb::parallel_for(std::int64_t{0}, strips, [&](std::int64_t strip) {
        const std::int64_t y0 = strip * kStripRows;
        const std::int64_t y1 = std::min(y0 + kStripRows, ch);
        const std::int64_t r0 = std::max<std::int64_t>(y0 - 1, 0);
        const std::int64_t r1 = std::min(y1 + 1, ch);
        thread_local PreparationPlane rowScratch, lineScratch;
        thread_local std::array<PreparationPlane, 3> blur5, blur8;
        for (std::size_t c = 0; c < 3; ++c) {
            for (const bool five : {true, false}) {
                PreparationPlane& blurred = five ? blur5[c] : blur8[c];
                blurred.resize(static_cast<std::size_t>((r1 - r0) * cw));
                (eight ? blurPlaneRectEight : blurPlaneRectFour)({small[c].data(), cw, ch}, five ? taps5 : taps8, 0, cw,
                                                                 r0, r1, blurred.data(), rowScratch, lineScratch);
            }
        }
        for (std::int64_t cy = y0; cy < y1; ++cy) {
            const std::int64_t b = (clampIndex(cy - 1, ch) - r0) * cw, t = (clampIndex(cy + 1, ch) - r0) * cw,
                               m = (cy - r0) * cw;
            const std::int64_t o = cy * cw;
            std::array<std::array<const float*, 3>, 3> p5, q8;
            for (std::size_t c = 0; c < 3; ++c) {
                p5[c] = {blur5[c].data() + b, blur5[c].data() + m, blur5[c].data() + t};
                q8[c] = {blur8[c].data() + b, blur8[c].data() + m, blur8[c].data() + t};
            }
            const auto at = [&](std::int64_t cx, std::int64_t l, std::int64_t r) {
                float lap[3], dx[3];
                for (std::size_t c = 0; c < 3; ++c) {
                    const float* pb = p5[c][0];
                    const float* pm = p5[c][1];
                    const float* pt = p5[c][2];
                    lap[c] = pb[cx] + pm[l] - 4 * pm[cx] + pm[r] + pt[cx];
                    const float* qb = q8[c][0];
                    const float* qm = q8[c][1];
                    const float* qt = q8[c][2];
                    dx[c] = (3 * qb[l] - 3 * qb[r] + 10 * qm[l] - 10 * qm[r] + 3 * qt[l] - 3 * qt[r]) * toPageScale;
                    coarse.y[c][static_cast<std::size_t>(o + cx)] =
                        (3 * qb[l] + 10 * qb[cx] + 3 * qb[r] - 3 * qt[l] - 10 * qt[cx] - 3 * qt[r]) * toPageScale;
                }
                coarse.laplacian[static_cast<std::size_t>(o + cx)] = largestMagnitudeOf(lap[0], lap[1], lap[2]);
                coarse.x[static_cast<std::size_t>(o + cx)] = largestMagnitudeOf(dx[0], dx[1], dx[2]);
            };
            at(0, 0, clampIndex(1, cw));
            if (cw > 2) {
                (eight ? coarseRowEight
                       : coarseRowFour)(p5, q8, cw, coarse.laplacian.data() + o, coarse.x.data() + o,
                                        {coarse.y[0].data() + o, coarse.y[1].data() + o, coarse.y[2].data() + o});
            }
            if (cw > 1) {
                at(cw - 1, cw - 2, cw - 1);
            }
        }
    });
    return coarse;
}

// Where page pixel i (centre i + 0.5) falls between coarse samples: the lower one and the
// weight of the upper, both clamped to the coarse plane.
struct CoarseTap {
    std::int64_t lower;
    std::int64_t upper;
    float weight;
};

std::vector<CoarseTap> coarseTaps(std::int64_t from, std::int64_t to, std::int64_t coarseLength) {
    std::vector<CoarseTap> taps;
    taps.reserve(static_cast<std::size_t>(to - from));
    for (std::int64_t i = from; i < to; ++i) {
        const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(kCoarseStep) - 0.5;
        const double f = std::floor(u);
        const auto lower = static_cast<std::int64_t>(f);
        taps.push_back(
            {clampIndex(lower, coarseLength), clampIndex(lower + 1, coarseLength), static_cast<float>(u - f)});
    }
    return taps;
}

struct BandScratch {
    std::vector<float> padded, line05, line1;
    std::array<std::vector<float>, 3> fine05, fine1;
    std::vector<float> laplacian[3], fineLaplacian, coarseLaplacian, coarseRow;
    std::vector<float> dx[3], dy[3], coarseX;
    std::array<std::vector<float>, 3> coarseY;
    std::vector<float> z, length, edgeX, edgeY;
};

// The coarse sample below page column x (the centre x + 0.5 lies at coarse (x − 1.5) / 4).
std::int64_t coarseBelow(std::int64_t x) {
    static_assert(kCoarseStep == 4, "the sampling below takes blocks of four columns");
    const std::int64_t d = x - 2;
    return d >= 0 ? d / 4 : -((3 - d) / 4);
}

// One row of a coarse plane sampled at page columns [c0, c0 + n): its two rows mixed first,
// then the columns bilinearly, clamped to the plane. Four columns between the same two
// samples go four lanes at a time, through the same arithmetic.
[[gnu::always_inline]] inline void sampleCoarseRowInto(const PreparationPlane& plane, std::int64_t coarseWidth,
                                                       const CoarseTap& row, std::int64_t c0, std::int64_t n,
                                                       std::vector<float>& mixed, float* out) {
    const std::int64_t first = clampIndex(coarseBelow(c0), coarseWidth);
    const std::int64_t last = clampIndex(coarseBelow(c0 + n - 1) + 1, coarseWidth);
    const float* lower = plane.data() + row.lower * coarseWidth;
    const float* upper = plane.data() + row.upper * coarseWidth;
    const float v = row.weight;
    mixed.resize(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t i = first; i <= last; ++i) {
        mixed[static_cast<std::size_t>(i - first)] = lower[i] + (upper[i] - lower[i]) * v;
    }
    const float* m = mixed.data() - first;
    constexpr ci::lanes::F4 kWeights{0.125F, 0.375F, 0.625F, 0.875F};
    std::int64_t i = 0;
    while (i < n) {
        const std::int64_t x = c0 + i;
        const std::int64_t below = coarseBelow(x);
        const std::int64_t phase = x - 2 - 4 * below;
        if (phase == 0 && below >= 0 && below + 1 < coarseWidth && i + 4 <= n) {
            const float a = m[below];
            const float d = m[below + 1] - a;
            const ci::lanes::F4 four = (ci::lanes::F4{} + a) + (ci::lanes::F4{} + d) * kWeights;
            std::memcpy(out + i, &four, sizeof four);
            i += 4;
            continue;
        }
        const float a = m[clampIndex(below, coarseWidth)];
        const float b = m[clampIndex(below + 1, coarseWidth)];
        out[i] = a + (b - a) * kWeights[phase];
        ++i;
    }
}

// What every tile reads, and where it writes.
struct TileInputs {
    std::array<PlaneView, 3> planes; // the band's rows and their margins
    const CoarseScales& coarse;
    std::int64_t width;
    std::int64_t height;
    const std::vector<float>& taps05;
    const std::vector<float>& taps1;
    const std::vector<CoarseTap>& rowTaps;
    LiveWirePixel* pixels;
};

struct TileRect {
    std::int64_t x0, x1, y0, y1;
};

// Writes the tile's pixels, the gradient cost normalised by scale, and returns the tile's
// largest gradient length; without kFull only the length is worked out, and nothing written.
template <typename V, bool kFull>
[[gnu::always_inline]] inline float prepareTileBody(const TileInputs& in, const TileRect& t, float scale) {
    const auto& [planes, coarse, width, height, taps05, taps1, rowTaps, pixels] = in;
    static_cast<void>(height);
    const auto [x0, x1, y0, y1] = t;
    thread_local BandScratch s;
    // Blurred columns [x0 − 2, x1 + 2), rows [y0 − 2, y1 + 2): the Laplacian's crossings read
    // one pixel past the tile (and the page), the Laplacian one more.
    const std::int64_t columns = x1 - x0;
    const std::int64_t w = columns + 4;
    const std::int64_t rows = y1 - y0 + 4;
    constexpr std::int64_t k1 = 3;
    const float a0 = taps05[0], a1 = taps05[1], a2 = taps05[2];
    const float b0 = taps1[0], b1 = taps1[1], b2 = taps1[2], b3 = taps1[3];
    s.padded.resize(static_cast<std::size_t>(w + 2 * k1));
    s.line05.resize(static_cast<std::size_t>(w * (rows + 2 * k1)));
    s.line1.resize(static_cast<std::size_t>(w * (rows + 2 * k1)));
    for (std::size_t c = 0; c < 3; ++c) {
        const PlaneView& view = planes[c];
        // Rows along x first, for source rows [y0 − 2 − k1, y1 + 2 + k1).
        for (std::int64_t r = 0; r < rows + 2 * k1; ++r) {
            const float* src = view.row(y0 - 2 - k1 + r);
            // Source columns [x0 − 2 − k1, x1 + 2 + k1): read in place inside the page, else
            // copied with those past it taken from its edge.
            const std::int64_t from = x0 - 2 - k1;
            const float* q = src + from + k1;
            if (from < 0 || x1 + 2 + k1 > width) {
                float* pad = s.padded.data();
                const std::int64_t insideFrom = std::max<std::int64_t>(from, 0);
                const std::int64_t insideTo = std::min(x1 + 2 + k1, width);
                for (std::int64_t i = from; i < insideFrom; ++i) {
                    pad[i - from] = src[0];
                }
                std::memcpy(pad + (insideFrom - from), src + insideFrom,
                            static_cast<std::size_t>(insideTo - insideFrom) * sizeof(float));
                for (std::int64_t i = insideTo; i < x1 + 2 + k1; ++i) {
                    pad[i - from] = src[width - 1];
                }
                q = pad + k1;
            }
            float* o05 = s.line05.data() + r * w;
            float* o1 = s.line1.data() + r * w;
            forRow<V>(w, [&](auto lanes, std::int64_t i) {
                using L = std::remove_pointer_t<decltype(lanes)>;
                const L m = loadLanes<L>(q + i);
                const L s1 = loadLanes<L>(q + i - 1) + loadLanes<L>(q + i + 1);
                const L s2 = loadLanes<L>(q + i - 2) + loadLanes<L>(q + i + 2);
                const L s3 = loadLanes<L>(q + i - 3) + loadLanes<L>(q + i + 3);
                if constexpr (kFull) {
                    storeLanes(o05 + i, a0 * m + a1 * s1 + a2 * s2);
                }
                storeLanes(o1 + i, b0 * m + b1 * s1 + b2 * s2 + b3 * s3);
            });
        }
        s.fine05[c].resize(static_cast<std::size_t>(w * rows));
        s.fine1[c].resize(static_cast<std::size_t>(w * rows));
        for (std::int64_t r = 0; r < rows; ++r) {
            const float* l05 = s.line05.data() + (r + k1) * w;
            const float* l1 = s.line1.data() + (r + k1) * w;
            float* o05 = s.fine05[c].data() + r * w;
            float* o1 = s.fine1[c].data() + r * w;
            forRow<V>(w, [&](auto lanes, std::int64_t i) {
                using L = std::remove_pointer_t<decltype(lanes)>;
                const float* p = l05 + i;
                const float* q = l1 + i;
                if constexpr (kFull) {
                    storeLanes(o05 + i, a0 * loadLanes<L>(p) + a1 * (loadLanes<L>(p - w) + loadLanes<L>(p + w)) +
                                            a2 * (loadLanes<L>(p - 2 * w) + loadLanes<L>(p + 2 * w)));
                }
                storeLanes(o1 + i, b0 * loadLanes<L>(q) + b1 * (loadLanes<L>(q - w) + loadLanes<L>(q + w)) +
                                       b2 * (loadLanes<L>(q - 2 * w) + loadLanes<L>(q + 2 * w)) +
                                       b3 * (loadLanes<L>(q - 3 * w) + loadLanes<L>(q + 3 * w)));
            });
        }
    }
    // Laplacians over rows [y0 − 1, y1 + 1) and columns [x0 − 1, x1 + 1).
    const std::int64_t lw = columns + 2;
    const std::int64_t lrows = y1 - y0 + 2;
    s.fineLaplacian.resize(static_cast<std::size_t>(lw * lrows));
    s.coarseLaplacian.resize(static_cast<std::size_t>(lw * lrows));
    for (std::int64_t r = 0; kFull && r < lrows; ++r) {
        const float* p0 = s.fine05[0].data() + (r + 1) * w + 1;
        const float* p1 = s.fine05[1].data() + (r + 1) * w + 1;
        const float* p2 = s.fine05[2].data() + (r + 1) * w + 1;
        float* out = s.fineLaplacian.data() + r * lw;
        forRow<V>(lw, [&](auto lanes, std::int64_t i) {
            using L = std::remove_pointer_t<decltype(lanes)>;
            L laplacian[3];
            const float* channels[3] = {p0 + i, p1 + i, p2 + i};
            for (std::size_t c = 0; c < 3; ++c) {
                const float* p = channels[c];
                laplacian[c] = loadLanes<L>(p - w) + loadLanes<L>(p - 1) + splatLanes<L>(-4) * loadLanes<L>(p) +
                               loadLanes<L>(p + 1) + loadLanes<L>(p + w);
            }
            storeLanes(out + i, largestMagnitudeOf(laplacian[0], laplacian[1], laplacian[2]));
        });
        sampleCoarseRowInto(coarse.laplacian, coarse.width, rowTaps[static_cast<std::size_t>(y0 + r)], x0 - 1, lw,
                            s.coarseRow, s.coarseLaplacian.data() + r * lw);
    }
    s.coarseX.resize(static_cast<std::size_t>(lw));
    for (std::size_t c = 0; c < 3; ++c) {
        s.coarseY[c].resize(static_cast<std::size_t>(lw));
    }
    for (auto* v : {&s.z, &s.length, &s.edgeX, &s.edgeY}) {
        v->resize(static_cast<std::size_t>(columns));
    }
    V peaks = splatLanes<V>(0);
    float peak = 0;
    for (std::int64_t y = y0; y < y1; ++y) {
        const CoarseTap rowTap = rowTaps[static_cast<std::size_t>(y + 1)];
        sampleCoarseRowInto(coarse.x, coarse.width, rowTap, x0 - 1, lw, s.coarseRow, s.coarseX.data());
        for (std::size_t c = 0; c < 3; ++c) {
            sampleCoarseRowInto(coarse.y[c], coarse.width, rowTap, x0 - 1, lw, s.coarseRow, s.coarseY[c].data());
        }
        const std::int64_t r = y - y0 + 1;
        const float* fl = s.fineLaplacian.data() + r * lw + 1;
        const float* cl = s.coarseLaplacian.data() + r * lw + 1;
        const float* cx = s.coarseX.data() + 1;
        const float* cy[3] = {s.coarseY[0].data() + 1, s.coarseY[1].data() + 1, s.coarseY[2].data() + 1};
        const float* q[3] = {s.fine1[0].data() + (r + 1) * w + 2, s.fine1[1].data() + (r + 1) * w + 2,
                             s.fine1[2].data() + (r + 1) * w + 2};
        float* zs = s.z.data();
        float* lengths = s.length.data();
        float* edgeXs = s.edgeX.data();
        float* edgeYs = s.edgeY.data();
        forRow<V>(columns, [&](auto lanes, std::int64_t x) {
            using L = std::remove_pointer_t<decltype(lanes)>;
            const L three = splatLanes<L>(3), ten = splatLanes<L>(10), half = splatLanes<L>(0.5F);
            L dx[3], iy[3];
            for (std::size_t c = 0; c < 3; ++c) {
                const float* p = q[c] + x;
                const L bl = loadLanes<L>(p - w - 1), b = loadLanes<L>(p - w), br = loadLanes<L>(p - w + 1);
                const L l = loadLanes<L>(p - 1), r = loadLanes<L>(p + 1);
                const L tl = loadLanes<L>(p + w - 1), t = loadLanes<L>(p + w), tr = loadLanes<L>(p + w + 1);
                // Scharr: row y − 1 takes the weights' first row.
                dx[c] = three * bl - three * br + ten * l - ten * r + three * tl - three * tr;
                const L dy = three * bl + ten * b + three * br - three * tl - ten * t - three * tr;
                iy[c] = half * dy + half * loadLanes<L>(cy[c] + x);
            }
            const L ix = half * largestMagnitudeOf(dx[0], dx[1], dx[2]) + half * loadLanes<L>(cx + x);
            const L length = squareRootOf(ix * ix + largerOf(largerOf(iy[0] * iy[0], iy[1] * iy[1]), iy[2] * iy[2]));
            if constexpr (std::is_same_v<L, float>) {
                peak = largerOf(peak, length);
            } else {
                peaks = largerOf(peaks, length);
            }
            if constexpr (!kFull) {
                return;
            }
            const float* f = fl + x;
            const float* g = cl + x;
            const L fine = crossingOf(loadLanes<L>(f), loadLanes<L>(f - 1), loadLanes<L>(f + 1), loadLanes<L>(f - lw),
                                      loadLanes<L>(f + lw));
            const L coarser = crossingOf(loadLanes<L>(g), loadLanes<L>(g - 1), loadLanes<L>(g + 1),
                                         loadLanes<L>(g - lw), loadLanes<L>(g + lw));
            storeLanes(zs + x, half * fine + half * coarser);
            storeLanes(lengths + x, length);
            // The unit edge direction, across the gradient (ix, red's iy); none without one.
            const L edge = squareRootOf(ix * ix + iy[0] * iy[0]);
            const L zero = splatLanes<L>(0);
            storeLanes(edgeXs + x, selectLanes(edge == zero, zero, iy[0] / edge));
            storeLanes(edgeYs + x, selectLanes(edge == zero, zero, (zero - ix) / edge));
        });
        if constexpr (kFull) {
            LiveWirePixel* out = pixels + y * width + x0;
            for (std::int64_t x = 0; x < columns; ++x) {
                out[x] = {zs[x], 1.0F - lengths[x] * scale, edgeXs[x], edgeYs[x]};
            }
        }
    }
    if constexpr (!std::is_same_v<V, float>) {
        for (std::int64_t i = 0; i < PreparationLanes<V>::count; ++i) {
            peak = largerOf(peak, peaks[i]);
        }
    }
    return peak;
}

template <bool kFull>
[[gnu::target("avx2"), gnu::flatten]] float prepareTileEight(const TileInputs& in, const TileRect& t, float scale) {
    return prepareTileBody<ci::lanes::F8, kFull>(in, t, scale);
}

template <bool kFull>
[[gnu::flatten]] float prepareTileFour(const TileInputs& in, const TileRect& t, float scale) {
    return prepareTileBody<ci::lanes::F4, kFull>(in, t, scale);
}

// Without a scale, the tile's largest gradient length alone.
float prepareTile(const TileInputs& in, const TileRect& t, std::optional<float> scale) {
    static const bool eight = ci::lanes::widest() == ci::lanes::Width::eight;
    if (scale) {
        return eight ? prepareTileEight<true>(in, t, *scale) : prepareTileFour<true>(in, t, *scale);
    }
    return eight ? prepareTileEight<false>(in, t, 0) : prepareTileFour<false>(in, t, 0);
}

enum LiveWireTileState : std::uint32_t { kTilePending, kTileComputing, kTileReady };

// As the graphs' cost: a flat page's blurs leave it a gradient of rounding only.
constexpr float kNoGradient = 1e-4F;

} // namespace

struct LiveWireFeatureFill::State {
    State(const ci::Image& page, qic::IntegralSize size, LiveWirePixel* into)
        : pageImage(page), grid{size.width, size.height}, pixels(into) {}

    ci::Image pageImage;
    // Every tile's read, on whichever thread computes it.
    ci::Context reader{pageReadOptions()};
    TileGrid grid;
    LiveWirePixel* pixels;
    CoarseScales coarse;
    std::vector<float> taps05 = ci::gaussianTaps(0.5);
    std::vector<float> taps1 = ci::gaussianTaps(1.0);
    // Row taps for page rows −1 … height.
    std::vector<CoarseTap> rowTaps;
    float scale = 0;
    std::unique_ptr<std::atomic<std::uint32_t>[]> tiles;
    std::atomic<std::int64_t> readyTiles{0};

    // The tile computed on this thread, its cost normalised by the scale; without one (before
    // the peak is known) only its largest gradient length, which it returns.
    float compute(std::int64_t tile, std::optional<float> normalisedBy) const {
        const std::int64_t x0 = grid.x0(tile), x1 = grid.x1(tile), y0 = grid.y0(tile), y1 = grid.y1(tile);
        const std::int64_t width = grid.width, height = grid.height;
        const std::int64_t cx0 = std::max<std::int64_t>(x0 - kTileMargin, 0);
        const std::int64_t cx1 = std::min(x1 + kTileMargin, width);
        const std::int64_t ry0 = std::max<std::int64_t>(y0 - kTileMargin, 0);
        const std::int64_t ry1 = std::min(y1 + kTileMargin, height);
        thread_local std::vector<float> rgba;
        thread_local std::array<PreparationPlane, 3> planes;
        readPageRect(reader, pageImage, cx0, cx1, ry0, ry1, rgba);
        const std::int64_t count = (cx1 - cx0) * (ry1 - ry0);
        for (std::size_t c = 0; c < 3; ++c) {
            planes[c].resize(static_cast<std::size_t>(count));
            float* __restrict out = planes[c].data();
            const float* __restrict in = rgba.data() + c;
            for (std::int64_t i = 0; i < count; ++i) {
                out[i] = in[4 * i];
            }
        }
        const TileInputs inputs{{PlaneView{planes[0].data(), width, height, ry0, cx0, cx1 - cx0},
                                 PlaneView{planes[1].data(), width, height, ry0, cx0, cx1 - cx0},
                                 PlaneView{planes[2].data(), width, height, ry0, cx0, cx1 - cx0}},
                                coarse,
                                width,
                                height,
                                taps05,
                                taps1,
                                rowTaps,
                                pixels};
        return prepareTile(inputs, {x0, x1, y0, y1}, normalisedBy);
    }

    bool claim(std::int64_t tile) {
        std::uint32_t expected = kTilePending;
        return tiles[static_cast<std::size_t>(tile)].compare_exchange_strong(expected, kTileComputing,
                                                                             std::memory_order_acquire);
    }

    // A claimed tile computed and made ready; given back unclaimed when it fails.
    void computeClaimed(std::int64_t tile) {
        std::atomic<std::uint32_t>& state = tiles[static_cast<std::size_t>(tile)];
        try {
            compute(tile, scale);
        } catch (...) {
            state.store(kTilePending, std::memory_order_release);
            state.notify_all();
            throw;
        }
        state.store(kTileReady, std::memory_order_release);
        state.notify_all();
        readyTiles.fetch_add(1, std::memory_order_acq_rel);
    }

    void await(std::int64_t tile) {
        std::atomic<std::uint32_t>& state = tiles[static_cast<std::size_t>(tile)];
        for (std::uint32_t now = state.load(std::memory_order_acquire); now != kTileReady;
             now = state.load(std::memory_order_acquire)) {
            if (now == kTilePending) {
                if (claim(tile)) {
                    computeClaimed(tile);
                }
                continue;
            }
            state.wait(now, std::memory_order_acquire);
        }
    }

    // An upper bound of the tile's gradient lengths: the fine derivatives are blurs of the
    // differences the survey measured (at most the blur's total weight squared times the
    // largest, 16 times for the Scharr kernel), the coarse ones samples between the coarse
    // values about the tile; a margin covers the rounding of either.
    [[nodiscard]] float bound(std::int64_t tile, const PageSurvey& survey) const {
        double weight = std::abs(taps1[0]);
        for (std::size_t j = 1; j < taps1.size(); ++j) {
            weight += 2 * std::abs(taps1[j]);
        }
        const double fine = 0.5 * 16 * weight * weight;
        const std::int64_t t = tile % grid.across;
        const std::int64_t y0 = grid.y0(tile), y1 = grid.y1(tile);
        std::array<float, 6> d{};
        for (std::int64_t y = std::max<std::int64_t>(y0 - kTileMargin, 0); y < std::min(y1 + kTileMargin, grid.height);
             ++y) {
            const float* row = survey.differences.data() + (y * grid.across + t) * 6;
            for (std::size_t c = 0; c < 6; ++c) {
                d[c] = std::max(d[c], row[c]);
            }
        }
        float cx = 0;
        std::array<float, 3> cy{};
        const std::int64_t r0 = clampIndex(y0 / kCoarseStep - 2, coarse.height);
        const std::int64_t r1 = clampIndex((y1 - 1) / kCoarseStep + 2, coarse.height);
        const std::int64_t c0 = clampIndex(grid.x0(tile) / kCoarseStep - 2, coarse.width);
        const std::int64_t c1 = clampIndex(grid.x1(tile) / kCoarseStep + 2, coarse.width);
        for (std::int64_t r = r0; r <= r1; ++r) {
            for (std::int64_t c = c0; c <= c1; ++c) {
                const auto i = static_cast<std::size_t>(r * coarse.width + c);
                cx = std::max(cx, std::abs(coarse.x[i]));
                for (std::size_t k = 0; k < 3; ++k) {
                    cy[k] = std::max(cy[k], std::abs(coarse.y[k][i]));
                }
            }
        }
        const double bx = fine * std::max({d[0], d[1], d[2]}) + 0.5 * cx;
        double by = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            by = std::max(by, fine * d[3 + k] + 0.5 * cy[k]);
        }
        return static_cast<float>(std::sqrt(bx * bx + by * by) * 1.01 +
                                  1e-4 * (1 + static_cast<double>(survey.largestMagnitude)));
    }
};

LiveWireFeatureFill::LiveWireFeatureFill(std::unique_ptr<State> state) : m_state(std::move(state)) {}

LiveWireFeatureFill::~LiveWireFeatureFill() = default;

std::unique_ptr<LiveWireFeatureFill> LiveWireFeatureFill::make(const ci::Image& pageImage, qic::IntegralSize size,
                                                               LiveWirePixel* pixels,
                                                               const qtk::CancellationToken& token) {
    if (size.width <= 0 || size.height <= 0) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    auto state = std::make_unique<State>(pageImage, size, pixels);
    State& s = *state;
    const std::int64_t count = s.grid.count();
    s.tiles = std::make_unique<std::atomic<std::uint32_t>[]>(static_cast<std::size_t>(count));
    PageSurvey survey = surveyPage(s.reader, pageImage, s.grid, token);
    if (token.isCancelled()) {
        return nullptr;
    }
    s.coarse = coarseScales(survey.small, size.width, size.height);
    survey.small = {};
    s.rowTaps = coarseTaps(-1, size.height + 1, s.coarse.height);
    std::vector<float> bounds(static_cast<std::size_t>(count));
    tbb::parallel_for(std::int64_t{0}, count,
                      [&](std::int64_t tile) { bounds[static_cast<std::size_t>(tile)] = s.bound(tile, survey); });
    std::vector<std::int64_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        return bounds[static_cast<std::size_t>(a)] > bounds[static_cast<std::size_t>(b)];
    });
    // The highest bounds first, in growing batches, until the peak found reaches the bound
    // of every tile left: none of them can hold a larger gradient.
    float peak = 0;
    std::size_t computed = 0;
    std::size_t batch = static_cast<std::size_t>(std::max(2 * tbb::this_task_arena::max_concurrency(), 8));
    std::vector<float> peaks;
    while (computed < order.size() && !(peak >= bounds[static_cast<std::size_t>(order[computed])])) {
        const std::size_t end = std::min(computed + batch, order.size());
        peaks.assign(end - computed, 0);
        tbb::parallel_for(computed, end, [&](std::size_t i) {
            if (!token.isCancelled()) {
                peaks[i - computed] = s.compute(order[i], std::nullopt);
            }
        });
        if (token.isCancelled()) {
            return nullptr;
        }
        peak = std::max(peak, *std::max_element(peaks.begin(), peaks.end()));
        computed = end;
        batch *= 2;
    }
    if (!(peak > kNoGradient)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    s.scale = 1.0F / peak;
    return std::unique_ptr<LiveWireFeatureFill>(new LiveWireFeatureFill(std::move(state)));
}

bool LiveWireFeatureFill::isComplete() const {
    return m_state->readyTiles.load(std::memory_order_acquire) == m_state->grid.count();
}

namespace {

// body(tile) for each tile the page pixels of the rectangle lie in, until it answers false;
// whether none did.
template <typename Body>
bool forEachTileOf(const TileGrid& grid, const qic::IntegralRect& rect, const Body& body) {
    const std::int64_t x0 = std::max<std::int64_t>(rect.origin.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.origin.y, 0);
    const std::int64_t x1 = std::min(rect.origin.x + rect.size.width, grid.width);
    const std::int64_t y1 = std::min(rect.origin.y + rect.size.height, grid.height);
    for (std::int64_t ty = y0 / LiveWireFeatureFill::tileRows; ty * LiveWireFeatureFill::tileRows < y1; ++ty) {
        for (std::int64_t tx = x0 / LiveWireFeatureFill::tileColumns; tx * LiveWireFeatureFill::tileColumns < x1;
             ++tx) {
            if (!body(ty * grid.across + tx)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool LiveWireFeatureFill::isReady(const qic::IntegralRect& rect) const {
    return forEachTileOf(m_state->grid, rect, [&](std::int64_t tile) {
        return m_state->tiles[static_cast<std::size_t>(tile)].load(std::memory_order_acquire) == kTileReady;
    });
}

void LiveWireFeatureFill::prepare(const qic::IntegralRect& rect) {
    forEachTileOf(m_state->grid, rect, [&](std::int64_t tile) {
        m_state->await(tile);
        return true;
    });
}

void LiveWireFeatureFill::fillAll(const qtk::CancellationToken& token) {
    State& s = *m_state;
    tbb::parallel_for(std::int64_t{0}, s.grid.count(), [&](std::int64_t tile) {
        if (!token.isCancelled() && s.claim(tile)) {
            s.computeClaimed(tile);
        }
    });
    // Tiles another thread was computing meanwhile.
    for (std::int64_t tile = 0; tile < s.grid.count() && !token.isCancelled(); ++tile) {
        s.await(tile);
    }
}

bool LiveWireFeatureFill::searchWhileFilling(float* distanceMap, LiveWirePosition seed,
                                             const qtk::CancellationToken& token, const std::function<bool()>& seeded) {
    State& s = *m_state;
    const TileGrid& grid = s.grid;
    // The tiles left, nearest the seed first.
    std::vector<std::int64_t> order;
    for (std::int64_t tile = 0; tile < grid.count(); ++tile) {
        if (s.tiles[static_cast<std::size_t>(tile)].load(std::memory_order_acquire) != kTileReady) {
            order.push_back(tile);
        }
    }
    const auto distance = [&](std::int64_t tile) {
        const std::int64_t dx = (grid.x0(tile) + grid.x1(tile)) / 2 - seed.x;
        const std::int64_t dy = (grid.y0(tile) + grid.y1(tile)) / 2 - seed.y;
        return dx * dx + dy * dy;
    };
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) { return distance(a) < distance(b); });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto fill = [&] {
        while (!stop.load(std::memory_order_relaxed) && !token.isCancelled()) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= order.size()) {
                return;
            }
            if (s.claim(order[i])) {
                s.computeClaimed(order[i]);
            }
        }
    };
    tbb::task_group fillers;
    const LiveWireTileGate gate{tileRows,      tileColumns, grid.across,
                                s.tiles.get(), kTileReady,  [&](std::int64_t tile) { s.await(tile); }};
    const LiveWireFeatures features{s.pixels, grid.width, grid.height, grid.width};
    bool finished = false;
    try {
        finished = searchLiveWireDistanceMap(
            features, distanceMap, seed, token,
            [&] {
                // After the map's own fill, which wants every core.
                // One filler: it computes a tile several times faster than the search reaches
                // new ones, and more would only take cores from the search on a busy machine.
                if (tbb::this_task_arena::max_concurrency() > 1) {
                    fillers.run(fill);
                }
                return seeded();
            },
            &gate);
    } catch (...) {
        stop = true;
        fillers.wait();
        throw;
    }
    stop = true;
    fillers.wait();
    return finished;
}

LiveWirePreparedFeatures prepareLiveWireFeatures(const ci::Image& pageImage, qic::IntegralSize size,
                                                 const qtk::CancellationToken& token) {
    if (size.width <= 0 || size.height <= 0) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    LiveWirePreparedFeatures features;
    const auto count = static_cast<std::size_t>(size.width * size.height);
    // Fresh large pages: in 4 KiB pages the faults of the page's pixels cost more than their
    // work. Unwritten until the tiles write them.
    features.pixels.reserve(count);
    qic::adviseLargePages(features.pixels.data(), count * sizeof(LiveWirePixel));
    features.pixels.resize(count);
    features.pixelsPerRow = size.width;
    const auto fill = LiveWireFeatureFill::make(pageImage, size, features.pixels.data(), token);
    if (!fill) {
        return {};
    }
    fill->fillAll(token);
    if (token.isCancelled()) {
        return {};
    }
    return features;
}

} // namespace qik
