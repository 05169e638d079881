#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireFeaturePreparation.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/GaussianTaps.hpp"
#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

// Eight-lane vectors pass between the lanes' helpers only inside the flattened AVX2 entry
// (the warning comes at the unit's end, for every instantiation, so it stays off to there).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qik {
namespace {

using PreparationPlane = std::vector<float>;

// Rows per band, columns per tile: each tile blurs its pixels and a margin of its own, and
// its scratch stays within a core's second-level cache.
constexpr std::int64_t kPreparationBandRows = 32;
constexpr std::int64_t kPreparationTileColumns = 256;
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

// A zeroed plane of `size` floats whose memory asks for large pages before its first touch
// (in 4 KiB pages the faults of a fresh plane cost more than the work done in it).
void resizeFreshPlane(PreparationPlane& plane, std::size_t size) {
    plane = {};
    plane.reserve(size);
    qic::adviseLargePages(plane.data(), size * sizeof(float));
    plane.resize(size);
}

std::int64_t clampIndex(std::int64_t i, std::int64_t n) { return std::clamp<std::int64_t>(i, 0, n - 1); }

// Rows [firstRow, firstRow + rows) of a plane of width × height, read clamped to the plane
// (the rows held include its edge rows wherever a read would clamp to them).
struct PlaneView {
    const float* data;
    std::int64_t width;
    std::int64_t height;
    std::int64_t firstRow = 0;
    [[nodiscard]] const float* row(std::int64_t y) const { return data + (clampIndex(y, height) - firstRow) * width; }
};

// Blurs rows [y0, y1) × columns [x0, x1) of the plane (read clamped) by the symmetric taps
// into out (row length x1 − x0), through rowScratch (one padded source row) and
// lineScratch ((y1 − y0 + 2k) rows of x1 − x0).
void blurPlaneRect(const PlaneView& plane, const std::vector<float>& taps, std::int64_t x0, std::int64_t x1,
                   std::int64_t y0, std::int64_t y1, float* out, std::vector<float>& rowScratch,
                   std::vector<float>& lineScratch) {
    const auto k = static_cast<std::int64_t>(taps.size()) - 1;
    const std::int64_t w = x1 - x0;
    const std::int64_t rows = y1 - y0 + 2 * k;
    rowScratch.resize(static_cast<std::size_t>(w + 2 * k));
    lineScratch.resize(static_cast<std::size_t>(w * rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        const float* src = plane.row(y0 - k + r);
        float* __restrict padded = rowScratch.data();
        for (std::int64_t i = 0; i < w + 2 * k; ++i) {
            padded[i] = src[clampIndex(x0 - k + i, plane.width)];
        }
        float* __restrict line = lineScratch.data() + r * w;
        const float* __restrict centre = padded + k;
        for (std::int64_t i = 0; i < w; ++i) {
            line[i] = taps[0] * centre[i];
        }
        for (std::int64_t j = 1; j <= k; ++j) {
            const float t = taps[static_cast<std::size_t>(j)];
            for (std::int64_t i = 0; i < w; ++i) {
                line[i] += t * (centre[i - j] + centre[i + j]);
            }
        }
    }
    for (std::int64_t r = 0; r < y1 - y0; ++r) {
        const float* __restrict centre = lineScratch.data() + (r + k) * w;
        float* __restrict o = out + r * w;
        for (std::int64_t i = 0; i < w; ++i) {
            o[i] = taps[0] * centre[i];
        }
        for (std::int64_t j = 1; j <= k; ++j) {
            const float t = taps[static_cast<std::size_t>(j)];
            const float* __restrict above = centre - j * w;
            const float* __restrict below = centre + j * w;
            for (std::int64_t i = 0; i < w; ++i) {
                o[i] += t * (above[i] + below[i]);
            }
        }
    }
}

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

// Page rows [y0, y0 + rows) read into rgba (as floats, rows from the page's bottom).
void readPageRows(const ci::Image& pageImage, std::int64_t width, std::int64_t y0, std::int64_t rows,
                  std::vector<float>& rgba) {
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    options.maximumThreads = 1;
    const ci::Context context(options);
    rgba.resize(static_cast<std::size_t>(width * rows * 4));
    context.render(pageImage,
                   cg::Rect{0, static_cast<double>(y0), static_cast<double>(width), static_cast<double>(rows)},
                   ci::RenderDestination::memoryBottomUp(rgba.data(), width, rows, static_cast<std::size_t>(width) * 16,
                                                         ci::Format::RGBAf));
}

// Each channel's averages of the page's step × step blocks (pixels beyond the page taken
// from its edge), a band of rows at a time; the page itself is not kept.
std::array<PreparationPlane, 3> blockAverages(const ci::Image& pageImage, std::int64_t width, std::int64_t height,
                                              const qtk::CancellationToken& token) {
    const std::int64_t cw = (width + kCoarseStep - 1) / kCoarseStep;
    const std::int64_t ch = (height + kCoarseStep - 1) / kCoarseStep;
    std::array<PreparationPlane, 3> small;
    for (PreparationPlane& p : small) {
        resizeFreshPlane(p, static_cast<std::size_t>(cw * ch));
    }
    static_assert(kPreparationBandRows % kCoarseStep == 0, "a band holds whole blocks");
    static_assert(kCoarseStep == 4, "the blocks' sums below take four columns");
    const std::int64_t bands = (height + kPreparationBandRows - 1) / kPreparationBandRows;
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        if (token.isCancelled()) {
            return;
        }
        const std::int64_t y0 = band * kPreparationBandRows;
        const std::int64_t rows = std::min(kPreparationBandRows, height - y0);
        thread_local std::vector<float> rgba;
        readPageRows(pageImage, width, y0, rows, rgba);
        constexpr float kBlockScale = 1.0F / static_cast<float>(kCoarseStep * kCoarseStep);
        const std::int64_t wholeBlocks = width / kCoarseStep;
        for (std::int64_t cy = y0 / kCoarseStep; cy * kCoarseStep < y0 + rows; ++cy) {
            float* out[3] = {small[0].data() + cy * cw, small[1].data() + cy * cw, small[2].data() + cy * cw};
            for (std::int64_t dy = 0; dy < kCoarseStep; ++dy) {
                const float* src = rgba.data() + (std::min(cy * kCoarseStep + dy, height - 1) - y0) * width * 4;
                for (std::int64_t cx = 0; cx < wholeBlocks; ++cx) {
                    const float* block = src + cx * kCoarseStep * 4;
                    for (std::size_t c = 0; c < 3; ++c) {
                        out[c][cx] += (block[c] + block[4 + c]) + (block[8 + c] + block[12 + c]);
                    }
                }
                for (std::int64_t cx = wholeBlocks; cx < cw; ++cx) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        float sum = 0;
                        for (std::int64_t dx = 0; dx < kCoarseStep; ++dx) {
                            sum += src[std::min(cx * kCoarseStep + dx, width - 1) * 4 + static_cast<std::int64_t>(c)];
                        }
                        out[c][cx] += sum;
                    }
                }
            }
            for (std::size_t c = 0; c < 3; ++c) {
                for (std::int64_t cx = 0; cx < cw; ++cx) {
                    out[c][cx] *= kBlockScale;
                }
            }
        }
    });
    return small;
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
    const std::vector<float> taps5 = ci::gaussianTaps(coarseStepSigma(5));
    const std::vector<float> taps8 = ci::gaussianTaps(coarseStepSigma(8));
    std::array<PreparationPlane, 3> blur5, blur8;
    for (std::size_t c = 0; c < 3; ++c) {
        resizeFreshPlane(blur5[c], size);
        resizeFreshPlane(blur8[c], size);
    }
    // Six planes in strips of rows, each strip blurring from its own margin.
    constexpr std::int64_t kStripRows = 64;
    const std::int64_t strips = (ch + kStripRows - 1) / kStripRows;
    tbb::parallel_for(std::int64_t{0}, 6 * strips, [&](std::int64_t job) {
        const auto c = static_cast<std::size_t>(job % 3);
        const bool five = job % 6 < 3;
        const std::int64_t y0 = job / 6 * kStripRows;
        const std::int64_t y1 = std::min(y0 + kStripRows, ch);
        thread_local std::vector<float> rowScratch, lineScratch;
        blurPlaneRect({small[c].data(), cw, ch}, five ? taps5 : taps8, 0, cw, y0, y1,
                      (five ? blur5[c] : blur8[c]).data() + y0 * cw, rowScratch, lineScratch);
    });
    resizeFreshPlane(coarse.laplacian, size);
    resizeFreshPlane(coarse.x, size);
    for (PreparationPlane& p : coarse.y) {
        resizeFreshPlane(p, size);
    }
    // Derivatives at the coarse step are kCoarseStep times the page's per-pixel ones.
    constexpr float toPageScale = 1.0F / static_cast<float>(kCoarseStep);
    tbb::parallel_for(std::int64_t{0}, ch, [&](std::int64_t cy) {
        for (std::int64_t cx = 0; cx < cw; ++cx) {
            const std::int64_t l = clampIndex(cx - 1, cw), r = clampIndex(cx + 1, cw);
            const std::int64_t b = clampIndex(cy - 1, ch) * cw, t = clampIndex(cy + 1, ch) * cw, m = cy * cw;
            float lap[3], dx[3];
            for (std::size_t c = 0; c < 3; ++c) {
                const float* p = blur5[c].data();
                lap[c] = p[b + cx] + p[m + l] - 4 * p[m + cx] + p[m + r] + p[t + cx];
                const float* q = blur8[c].data();
                dx[c] = (3 * q[b + l] - 3 * q[b + r] + 10 * q[m + l] - 10 * q[m + r] + 3 * q[t + l] - 3 * q[t + r]) *
                        toPageScale;
                coarse.y[c][static_cast<std::size_t>(m + cx)] =
                    (3 * q[b + l] + 10 * q[b + cx] + 3 * q[b + r] - 3 * q[t + l] - 10 * q[t + cx] - 3 * q[t + r]) *
                    toPageScale;
            }
            coarse.laplacian[static_cast<std::size_t>(m + cx)] = largestMagnitudeOf(lap[0], lap[1], lap[2]);
            coarse.x[static_cast<std::size_t>(m + cx)] = largestMagnitudeOf(dx[0], dx[1], dx[2]);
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

template <typename V>
[[gnu::always_inline]] inline float prepareTileBody(const TileInputs& in, const TileRect& t) {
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
                storeLanes(o05 + i, a0 * m + a1 * s1 + a2 * s2);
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
                storeLanes(o05 + i, a0 * loadLanes<L>(p) + a1 * (loadLanes<L>(p - w) + loadLanes<L>(p + w)) +
                                        a2 * (loadLanes<L>(p - 2 * w) + loadLanes<L>(p + 2 * w)));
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
    for (std::int64_t r = 0; r < lrows; ++r) {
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
        LiveWirePixel* out = pixels + y * width + x0;
        for (std::int64_t x = 0; x < columns; ++x) {
            out[x] = {zs[x], lengths[x], edgeXs[x], edgeYs[x]};
        }
    }
    if constexpr (!std::is_same_v<V, float>) {
        for (std::int64_t i = 0; i < PreparationLanes<V>::count; ++i) {
            peak = largerOf(peak, peaks[i]);
        }
    }
    return peak;
}

[[gnu::target("avx2"), gnu::flatten]] float prepareTileEight(const TileInputs& in, const TileRect& t) {
    return prepareTileBody<ci::lanes::F8>(in, t);
}

[[gnu::flatten]] float prepareTileFour(const TileInputs& in, const TileRect& t) {
    return prepareTileBody<ci::lanes::F4>(in, t);
}

float prepareTile(const TileInputs& in, const TileRect& t) {
    static const bool eight = ci::lanes::widest() == ci::lanes::Width::eight;
    return eight ? prepareTileEight(in, t) : prepareTileFour(in, t);
}

} // namespace

LiveWirePreparedFeatures prepareLiveWireFeatures(const ci::Image& pageImage, qic::IntegralSize size,
                                                 const qtk::CancellationToken& token) {
    const std::int64_t width = size.width;
    const std::int64_t height = size.height;
    if (width <= 0 || height <= 0) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    LiveWirePreparedFeatures features;
    const std::array<PreparationPlane, 3> small = blockAverages(pageImage, width, height, token);
    if (token.isCancelled()) {
        return features;
    }
    const CoarseScales coarse = coarseScales(small, width, height);
    const std::vector<float> taps05 = ci::gaussianTaps(0.5);
    const std::vector<float> taps1 = ci::gaussianTaps(1.0);
    // Row taps for page rows −1 … height.
    const std::vector<CoarseTap> rowTaps = coarseTaps(-1, height + 1, coarse.height);
    // Fresh large pages: in 4 KiB pages the faults of the page's pixels cost more than their
    // work. Unwritten until the tiles write them.
    features.pixels.reserve(static_cast<std::size_t>(width * height));
    qic::adviseLargePages(features.pixels.data(), static_cast<std::size_t>(width * height) * sizeof(LiveWirePixel));
    features.pixels.resize(static_cast<std::size_t>(width * height));
    features.pixelsPerRow = width;
    const std::int64_t bands = (height + kPreparationBandRows - 1) / kPreparationBandRows;
    std::vector<float> peaks(static_cast<std::size_t>(bands), 0);
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        if (token.isCancelled()) {
            return;
        }
        const std::int64_t y0 = band * kPreparationBandRows;
        const std::int64_t y1 = std::min(y0 + kPreparationBandRows, height);
        // The band's rows and the fine blurs' margin (2 + 3 rows), within the page: reads
        // past it clamp to its edge rows, which the margin then holds.
        constexpr std::int64_t kMargin = 5;
        const std::int64_t from = std::max<std::int64_t>(y0 - kMargin, 0);
        const std::int64_t to = std::min(y1 + kMargin, height);
        thread_local std::vector<float> rgba;
        thread_local std::array<PreparationPlane, 3> rows;
        readPageRows(pageImage, width, from, to - from, rgba);
        for (std::size_t c = 0; c < 3; ++c) {
            rows[c].resize(static_cast<std::size_t>(width * (to - from)));
            float* out = rows[c].data();
            const float* in = rgba.data() + c;
            for (std::int64_t i = 0; i < width * (to - from); ++i) {
                out[i] = in[4 * i];
            }
        }
        const TileInputs inputs{{PlaneView{rows[0].data(), width, height, from},
                                 PlaneView{rows[1].data(), width, height, from},
                                 PlaneView{rows[2].data(), width, height, from}},
                                coarse,
                                width,
                                height,
                                taps05,
                                taps1,
                                rowTaps,
                                features.pixels.data()};
        float& bandPeak = peaks[static_cast<std::size_t>(band)];
        for (std::int64_t x0 = 0; x0 < width; x0 += kPreparationTileColumns) {
            bandPeak =
                std::max(bandPeak, prepareTile(inputs, {x0, std::min(x0 + kPreparationTileColumns, width), y0, y1}));
        }
    });
    if (token.isCancelled()) {
        return {};
    }
    const float peak = *std::max_element(peaks.begin(), peaks.end());
    // As the graphs' cost: a flat page's blurs leave it a gradient of rounding only.
    constexpr float kNoGradient = 1e-4F;
    if (!(peak > kNoGradient)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const float scale = 1.0F / peak;
    tbb::parallel_for(std::int64_t{0}, bands, [&](std::int64_t band) {
        const auto from = static_cast<std::size_t>(band * kPreparationBandRows * width);
        const std::size_t to =
            std::min(features.pixels.size(), from + static_cast<std::size_t>(kPreparationBandRows * width));
        for (std::size_t i = from; i < to; ++i) {
            LiveWirePixel& p = features.pixels[i];
            p.gradientCost = 1.0F - p.gradientCost * scale;
        }
    });
    return features;
}

} // namespace qik
