#include "QuorvinImageKit/Brushes/BrushStroke.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke_p.hpp"

#include "Platform/ci/Format.hpp"
#include "Platform/ci/Lanes.hpp"
#include "Platform/ci/Values.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/Geometry/QuadraticBezier.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include <oneapi/tbb/parallel_for.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qik {

namespace {

constexpr double kStrokeMinimumMove = 0.75;
constexpr double kStrokeMinimumSpacing = 0.75;
constexpr double kStrokeMinimumPressure = 0.1;
// Strokes over more pixels than this keep their pixels in squares of kStrokeTileSide.
constexpr double kStrokeWholeRasterArea = 1024.0 * 1024.0;
constexpr std::int64_t kStrokeTileSide = 256;

double strokeClampedPressure(double p) { return std::clamp(p, 0.0, 1.0); }

double strokeDistance(cg::Point a, cg::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// One pixel of the dab with its own opacity over the stroke: s = o·D + A·(1 − o·Dα), then
// scaled so that its alpha is at most max(Aα, o·Dα). `to` may be `over`.
[[gnu::always_inline]] inline void dynamicBrushOpacityPixel(const float* dab, const float* over, float o, float* to) {
    const float da = dab[3] * o;
    const float aa = over[3];
    float out[4];
    for (int c = 0; c < 4; ++c) {
        out[c] = dab[c] * o + over[c] * (1 - da);
    }
    const float cap = std::max(aa, da);
    const float k = out[3] > cap && out[3] > 0 ? cap / out[3] : 1.0f;
    for (int c = 0; c < 4; ++c) {
        to[c] = out[c] * k;
    }
}

// (dab, stroke, opacity).
void dynamicBrushOpacityRow(const ci::ColorKernelRow& row) {
    const float* dab = row.inputs[0];
    const float* over = row.inputs[1];
    const auto o = static_cast<float>(row.values.number(0));
    for (std::int64_t i = 0; i < row.count; ++i) {
        dynamicBrushOpacityPixel(dab + 4 * i, over + 4 * i, o, row.output + 4 * i);
    }
}

// A sample's round dab as its writer paints it: the tip, the premultiplied colour as the tip's
// kernel takes it, the pixels its recipe covers, and its own opacity where it has one.
struct WrittenDab {
    // Provided, not defaulted: a list that grows then has none of its new dabs cleared first,
    // as each is set in whole before it is written.
    WrittenDab() {} // NOLINT(cppcoreguidelines-pro-type-member-init, modernize-use-equals-default)
    detail::PlacedRoundTip tip;
    std::array<float, 4> colour;
    cg::Rect pixels;
    std::optional<float> opacity;
};

// The sample's dabs over the rows' pixels inside `part`, in order, with the arithmetic their
// recipes have over the stored pixels: each row is read into working floats once, takes every
// dab that crosses it (the tip's coverage, then source over or the per-dab opacity's blend) and
// is stored once, so a sample rounds to the depth once, as its render does. A pixel a dab
// leaves uncovered keeps its value either way (0 + 1·d is d), and is skipped.
// A dab's pixels inside the part being written, as integers.
struct DabSpan {
    std::int64_t x0, y0, x1, y1;
    detail::PlacedRoundRowReach reach;
    const WrittenDab* dab;
};

// Where a dab meets a row: the pixels it may cover, and where their coverage lies in the
// chunk's covers.
struct DabRowReach {
    // Left unset: a row's reaches are each set once, and filling them first as the list grew
    // cost as much again.
    DabRowReach() {} // NOLINT(cppcoreguidelines-pro-type-member-init, modernize-use-equals-default)
    DabRowReach(std::int64_t f, std::int64_t t, std::size_t a) : from(f), to(t), at(a) {}
    std::int64_t from, to;
    std::size_t at;
};

// The floats of coverage a chunk of rows holds at most, unless one row alone needs more.
constexpr std::size_t kDabCoverBudget = std::size_t(1) << 14;
// The dab-row reaches a chunk holds at most, unless one row alone needs more: a sample of
// thousands of dabs over rows they mostly miss would otherwise keep tens of MB per worker.
constexpr std::size_t kDabReachBudget = std::size_t(1) << 16;

// The dab that has its own opacity over pixels under[0 … n), each pixel's colour the dab's
// times its coverage.
void dabWithOpacityOverPixels(float* under, const float* covered, std::int64_t n, const WrittenDab& dab) {
    const auto [red, green, blue, alpha] = dab.colour;
    const float o = *dab.opacity;
    for (std::int64_t k = 0; k < n; ++k) {
        const float c = covered[k];
        const float s[4] = {red * c, green * c, blue * c, alpha * c};
        dynamicBrushOpacityPixel(s, under + 4 * k, o, under + 4 * k);
    }
}

// Sca + Dca·(1 − Sa) of the dab's colour times each coverage over pixels under[0 … n), the
// product 0 where the factor is, as the blend has it; an uncovered pixel comes out as it went in.
void dabOverPixels(float* under, const float* covered, std::int64_t n, const std::array<float, 4>& rgba) {
    const auto [red, green, blue, alpha] = rgba;
    std::int64_t k = 0;
#if defined(__SSE2__)
    // A pixel's four components in one vector: the same operations, lane by lane.
    const __m128 colour = _mm_setr_ps(red, green, blue, alpha);
    const __m128 one = _mm_set1_ps(1);
    for (; k < n; ++k) {
        const __m128 sv = _mm_mul_ps(colour, _mm_set1_ps(covered[k]));
        const __m128 m = _mm_sub_ps(one, _mm_shuffle_ps(sv, sv, _MM_SHUFFLE(3, 3, 3, 3)));
        float* d = under + 4 * k;
        const __m128 kept = _mm_and_ps(_mm_cmpneq_ps(m, _mm_setzero_ps()), _mm_mul_ps(m, _mm_loadu_ps(d)));
        _mm_storeu_ps(d, _mm_add_ps(sv, kept));
    }
#endif
    for (; k < n; ++k) {
        const float c = covered[k];
        float* d = under + 4 * k;
        const float s[4] = {red * c, green * c, blue * c, alpha * c};
        const float m = 1 - s[3];
        for (int ch = 0; ch < 4; ++ch) {
            const float kept = m * d[ch];
            d[ch] = s[ch] + (m == 0 ? 0.0f : kept);
        }
    }
}

// Every dab that reaches a row over its working floats from pixel lo on, in order.
void dabsOverRow(float* rowWork, std::int64_t lo, const DabRowReach* rowReaches, std::size_t count,
                 const DabSpan* spans, const float* covers) {
    for (std::size_t i = 0; i < count; ++i) {
        const DabRowReach& reach = rowReaches[i];
        if (reach.from >= reach.to) {
            continue;
        }
        const WrittenDab& dab = *spans[i].dab;
        float* under = rowWork + 4 * (reach.from - lo);
        if (dab.opacity) {
            dabWithOpacityOverPixels(under, covers + reach.at, reach.to - reach.from, dab);
        } else {
            dabOverPixels(under, covers + reach.at, reach.to - reach.from, dab.colour);
        }
    }
}

#if defined(__x86_64__)
// Source over of two pixels d[0 … 8) by the colour times their coverages, each in four lanes
// (the colour's pair and the alpha's): the one-pixel vectors' operations lane by lane, the
// alpha term as the product itself rather than its lane moved, so their bits.
[[gnu::target("avx2"), gnu::always_inline]] inline void twoPixelsOver(float* d, __m256 colour, __m256 alpha,
                                                                      __m256 two) {
    const __m256 sv = _mm256_mul_ps(colour, two);
    const __m256 m = _mm256_sub_ps(_mm256_set1_ps(1), _mm256_mul_ps(alpha, two));
    const __m256 kept =
        _mm256_and_ps(_mm256_cmp_ps(m, _mm256_setzero_ps(), _CMP_NEQ_UQ), _mm256_mul_ps(m, _mm256_loadu_ps(d)));
    _mm256_storeu_ps(d, _mm256_add_ps(sv, kept));
}

// The same for one pixel d[0 … 4) in one vector.
[[gnu::target("avx2"), gnu::always_inline]] inline void onePixelOver(float* d, __m128 colour, __m128 alpha,
                                                                     float coverage) {
    const __m128 c = _mm_set1_ps(coverage);
    const __m128 sv = _mm_mul_ps(colour, c);
    const __m128 m = _mm_sub_ps(_mm_set1_ps(1), _mm_mul_ps(alpha, c));
    const __m128 kept = _mm_and_ps(_mm_cmpneq_ps(m, _mm_setzero_ps()), _mm_mul_ps(m, _mm_loadu_ps(d)));
    _mm_storeu_ps(d, _mm_add_ps(sv, kept));
}

// dabOverPixels four pixels a step, two a vector, and an odd pixel at either end in one vector.
// Pairs from an even pixel of the row: the next dab, a pixel on, then loads each pair as one
// store left it, which the processor forwards, rather than across two, which it waits for.
[[gnu::target("avx2"), gnu::always_inline]] inline void dabOverPixelsInPairs(float* under, bool fromOddPixel,
                                                                             const float* covered, std::int64_t n,
                                                                             const std::array<float, 4>& rgba) {
    const __m256i firstPair = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i secondPair = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
    const __m128 colour4 = _mm_loadu_ps(rgba.data());
    const __m256 colour = _mm256_setr_m128(colour4, colour4);
    const __m256 alpha = _mm256_set1_ps(rgba[3]);
    std::int64_t k = 0;
    if (fromOddPixel && n > 0) {
        onePixelOver(under, colour4, _mm256_castps256_ps128(alpha), covered[0]);
        k = 1;
    }
    for (; k + 4 <= n; k += 4) {
        const __m256 four = _mm256_castps128_ps256(_mm_loadu_ps(covered + k));
        twoPixelsOver(under + 4 * k, colour, alpha, _mm256_permutevar8x32_ps(four, firstPair));
        twoPixelsOver(under + 4 * k + 8, colour, alpha, _mm256_permutevar8x32_ps(four, secondPair));
    }
    if (k + 2 <= n) {
        // Two floats by an unaligned 64-bit load: the coverage is only float-aligned.
        const __m128 two = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(covered + k)));
        twoPixelsOver(under + 4 * k, colour, alpha, _mm256_permutevar8x32_ps(_mm256_castps128_ps256(two), firstPair));
        k += 2;
    }
    if (k < n) {
        onePixelOver(under + 4 * k, colour4, _mm256_castps256_ps128(alpha), covered[k]);
    }
}

[[gnu::target("avx2")]] void dabOverPixelsInPairsCalled(float* under, bool fromOddPixel, const float* covered,
                                                        std::int64_t n, const std::array<float, 4>& rgba) {
    dabOverPixelsInPairs(under, fromOddPixel, covered, n, rgba);
}

// dabsOverRow with the dabs laid in pairs: one call a row rather than one a dab.
[[gnu::target("avx2")]] void dabsOverRowInPairs(float* rowWork, std::int64_t lo, const DabRowReach* rowReaches,
                                                std::size_t count, const DabSpan* spans, const float* covers) {
    for (std::size_t i = 0; i < count; ++i) {
        const DabRowReach& reach = rowReaches[i];
        if (reach.from >= reach.to) {
            continue;
        }
        const WrittenDab& dab = *spans[i].dab;
        float* const under = rowWork + 4 * (reach.from - lo);
        // Held apart from the vectors, whose stores could otherwise alias their fields.
        const float* const covered = covers + reach.at;
        const std::int64_t n = reach.to - reach.from;
        if (dab.opacity) {
            dabWithOpacityOverPixels(under, covered, n, dab);
            continue;
        }
        dabOverPixelsInPairs(under, ((reach.from - lo) & 1) != 0, covered, n, dab.colour);
    }
}
#endif

// writeDabs for image rows [yFrom, yTo). The rows go in chunks: first every dab's coverage of
// all its rows in the chunk, in one call per dab (its sub-sampled pixels of several rows then
// share vector lanes), then each row is read, takes every dab in order and is stored.
void writeDabRows(const qic::WritableRows& rows, const std::vector<DabSpan>& spans, std::int64_t yFrom,
                  std::int64_t yTo) {
    thread_local std::vector<DabRowReach> reaches;
    thread_local std::vector<std::pair<std::int64_t, std::int64_t>> rowSpans;
    thread_local std::vector<float> work, covers;
    thread_local std::vector<detail::PlacedRoundRow> dabRows;
    // The dabs' sub-sampled pixels summed together, a stroke's dabs of one size filling the
    // vectors' lanes where each dab's last few left them part empty.
    thread_local detail::PlacedRoundCoverages coverages;
    // Each dab's reaches of the rows [windowFrom, windowTo), taken together (four rows a vector)
    // as the rows come.
    thread_local std::vector<std::pair<std::int64_t, std::int64_t>> window;
    constexpr std::int64_t kWindow = 32;
    std::int64_t windowFrom = yFrom, windowTo = yFrom;
    // The window of rows from `row` on, if `row` is past the last one: the dabs' reaches of a
    // row then lie kWindow apart from the returned row's first.
    const auto windowRow = [&](std::int64_t row) {
        if (row >= windowTo) {
            windowFrom = row;
            windowTo = std::min(row + kWindow, yTo);
            window.resize(spans.size() * static_cast<std::size_t>(kWindow));
            for (std::size_t k = 0; k < spans.size(); ++k) {
                const DabSpan& span = spans[k];
                const std::int64_t from = std::max(span.y0, windowFrom), to = std::min(span.y1, windowTo);
                if (from < to) {
                    span.reach.rows(from, static_cast<std::size_t>(to - from), span.x0, span.x1,
                                    window.data() + k * static_cast<std::size_t>(kWindow) +
                                        static_cast<std::size_t>(from - windowFrom));
                }
            }
        }
        return window.data() + static_cast<std::size_t>(row - windowFrom);
    };
    const std::size_t bpp = ci::bytesPerPixel(rows.format);
    const auto left = static_cast<std::int64_t>(rows.extent.minX());
    const auto top = static_cast<std::int64_t>(rows.extent.maxY());
    const std::size_t count = spans.size();
    [[maybe_unused]] const bool twoPixels = ci::lanes::widest() == ci::lanes::Width::eight;
    reaches.clear();
    rowSpans.clear();
    // The floats of the row that overran the last chunk, whose reaches open this one.
    std::size_t carriedFloats = 0;
    for (std::int64_t y = yFrom; y < yTo;) {
        // The chunk's rows [y, end): each dab's pixels on each row that it may cover, and the
        // union of them on each row, over which the row is read.
        std::size_t floats = carriedFloats;
        std::int64_t end = rowSpans.empty() ? y : y + 1;
        bool overran = false;
        for (; end < yTo; ++end) {
            const std::size_t base = reaches.size();
            std::size_t rowFloats = 0;
            std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
            // Written through locals: the lists' own fields would otherwise be read again for
            // every dab.
            reaches.resize(base + count);
            DabRowReach* const rowReaches = reaches.data() + base;
            const std::pair<std::int64_t, std::int64_t>* const rowWindow = windowRow(end);
            const DabSpan* const dabSpans = spans.data();
            for (std::size_t i = 0; i < count; ++i) {
                const DabSpan& span = dabSpans[i];
                DabRowReach reach{0, 0, 0};
                if (end >= span.y0 && end < span.y1) {
                    const auto [from, to] = rowWindow[i * static_cast<std::size_t>(kWindow)];
                    if (from < to) {
                        reach = {from, to, floats + rowFloats};
                        rowFloats += static_cast<std::size_t>(to - from);
                        lo = std::min(lo, from);
                        hi = std::max(hi, to);
                    }
                }
                rowReaches[i] = reach;
            }
            rowSpans.emplace_back(lo, hi);
            if (end > y && (floats + rowFloats > kDabCoverBudget || reaches.size() > kDabReachBudget)) {
                // The row opens the next chunk, its coverage from the start of the covers.
                for (std::size_t i = base; i < reaches.size(); ++i) {
                    reaches[i].at -= floats;
                }
                carriedFloats = rowFloats;
                overran = true;
                break;
            }
            floats += rowFloats;
        }
        covers.resize(floats);
        // Held in locals: the lists' own pointers would otherwise be read again for every row.
        const DabRowReach* const chunk = reaches.data();
        float* const chunkCovers = covers.data();
        const DabSpan* const chunkSpans = spans.data();
        dabRows.resize(static_cast<std::size_t>(end - y));
        detail::PlacedRoundRow* const chunkDabRows = dabRows.data();
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t taken = 0;
            const DabSpan& span = chunkSpans[i];
            for (std::int64_t r = std::max(y, span.y0); r < std::min(end, span.y1); ++r) {
                const DabRowReach& reach = chunk[static_cast<std::size_t>(r - y) * count + i];
                if (reach.from < reach.to) {
                    chunkDabRows[taken++] = {reach.from, r, reach.to - reach.from, chunkCovers + reach.at};
                }
            }
            if (taken > 0) {
                coverages.add(span.dab->tip, std::span(chunkDabRows, taken));
            }
        }
        coverages.finish();
        for (std::int64_t r = y; r < end; ++r) {
            const DabRowReach* rowReaches = chunk + static_cast<std::size_t>(r - y) * count;
            const auto [lo, hi] = rowSpans[static_cast<std::size_t>(r - y)];
            if (lo >= hi) {
                continue;
            }
            const auto pixels = static_cast<std::size_t>(hi - lo);
            work.resize(4 * pixels);
            float* const rowWork = work.data();
            std::byte* stored = rows.first + static_cast<std::size_t>(top - 1 - r) * rows.bytesPerRow +
                                static_cast<std::size_t>(lo - left) * bpp;
            ci::loadRow(rows.format, stored, rowWork, pixels);
#if defined(__x86_64__)
            if (twoPixels) {
                dabsOverRowInPairs(rowWork, lo, rowReaches, count, chunkSpans, chunkCovers);
            } else {
                dabsOverRow(rowWork, lo, rowReaches, count, chunkSpans, chunkCovers);
            }
#else
            dabsOverRow(rowWork, lo, rowReaches, count, chunkSpans, chunkCovers);
#endif
            ci::storeRow(rows.format, rowWork, stored, pixels);
        }
        const auto rowsWritten = static_cast<std::size_t>(end - y);
        if (overran) {
            reaches.erase(reaches.begin(), reaches.begin() + static_cast<std::ptrdiff_t>(rowsWritten * count));
            rowSpans.erase(rowSpans.begin(), rowSpans.begin() + static_cast<std::ptrdiff_t>(rowsWritten));
        } else {
            reaches.clear();
            rowSpans.clear();
            carriedFloats = 0;
        }
        y = end;
    }
}

void writeDabs(const qic::WritableRows& rows, const cg::Rect& part, const std::vector<WrittenDab>& dabs) {
    std::vector<DabSpan> spans;
    spans.reserve(dabs.size());
    std::int64_t yFrom = std::numeric_limits<std::int64_t>::max(), yTo = std::numeric_limits<std::int64_t>::min();
    double area = 0;
    // Only the dabs that meet the part, in order: the rows' passes go over each of them.
    for (const WrittenDab& dab : dabs) {
        const cg::Rect r = dab.pixels.intersection(part);
        if (r.isNull() || r.isEmpty()) {
            continue;
        }
        spans.push_back({static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()),
                         static_cast<std::int64_t>(r.maxX()), static_cast<std::int64_t>(r.maxY()),
                         detail::PlacedRoundRowReach(dab.tip), &dab});
        yFrom = std::min(yFrom, spans.back().y0);
        yTo = std::max(yTo, spans.back().y1);
        area += r.width() * r.height();
    }
    if (yFrom >= yTo) {
        return; // no dab reaches this part
    }
    // A large dab's part goes in bands side by side: the parts of one square wait for each
    // other, so one band after another would keep a stroke of large dabs on one thread.
    constexpr std::int64_t kBand = 16;
    constexpr double kBandedArea = 128.0 * 128.0;
    if (yTo - yFrom <= kBand || area < kBandedArea) {
        writeDabRows(rows, spans, yFrom, yTo);
        return;
    }
    dispatch::retainParallelWorkers();
    tbb::parallel_for(yFrom, yTo, kBand,
                      [&](std::int64_t y) { writeDabRows(rows, spans, y, std::min(y + kBand, yTo)); });
}

// The samples' dab lists of the strokes fed on one thread, each shared by a sample's writes
// until the last is done with it, then filled again: a stroke fed all at once runs tens of
// samples ahead of its writes, and each list cost the feed an allocation and the workers a
// free into the feeding thread's heap.
class WrittenDabLists {
public:
    // A list no write holds any longer, with the dabs it last had (each is set again in whole), else
    // a new one.
    std::shared_ptr<std::vector<WrittenDab>> unheld() {
        if (!m_lists.empty()) {
            std::shared_ptr<std::vector<WrittenDab>>& oldest = m_lists[m_oldest];
            if (oldest.use_count() == 1) {
                // The last write let go of it (a release); this sees all that write did with it.
                std::atomic_thread_fence(std::memory_order_acquire);
                m_oldest = (m_oldest + 1) % m_lists.size();
                if (oldest->capacity() > kKeptDabs) {
                    std::vector<WrittenDab>().swap(*oldest);
                }
                return oldest;
            }
        }
        auto fresh = std::make_shared<std::vector<WrittenDab>>();
        if (m_lists.size() < kKeptLists) {
            // The newest, just before the oldest.
            m_lists.insert(m_lists.begin() + static_cast<std::ptrdiff_t>(m_oldest), fresh);
            m_oldest = (m_oldest + 1) % m_lists.size();
        }
        return fresh;
    }

private:
    // What the lists may keep: a list that grew past many samples of small dabs goes back to
    // the heap when it comes round again.
    static constexpr std::size_t kKeptLists = 64;
    static constexpr std::size_t kKeptDabs = 256;
    // Oldest first from m_oldest on, round: the writes finish in about the order they were
    // started, so the oldest is the one to find free.
    std::vector<std::shared_ptr<std::vector<WrittenDab>>> m_lists;
    std::size_t m_oldest = 0;
};

const ci::ColorKernel& dynamicBrushOpacityKernel() {
    static std::once_flag once;
    std::call_once(once,
                   [] { imageKitKernelLibrary().registerColorKernel("dynamicBrushOpacity", dynamicBrushOpacityRow); });
    static const auto kernel = imageKitKernelLibrary().colorKernel("dynamicBrushOpacity");
    return *kernel;
}

} // namespace

void detail::dabOverPixelsAt(ci::lanes::Width width, float* under, bool fromOddPixel, const float* covered,
                             std::int64_t n, const std::array<float, 4>& colour) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight && ci::lanes::widest() == ci::lanes::Width::eight) {
        dabOverPixelsInPairsCalled(under, fromOddPixel, covered, n, colour);
        return;
    }
#endif
    (void)width, (void)fromOddPixel;
    dabOverPixels(under, covered, n, colour);
}

ci::Image qik_tapped(const ci::Image& dab, const ci::Image& over, double dynamicOpacity) {
    const cg::Rect extent = dab.extent().unionWith(over.extent());
    return dynamicBrushOpacityKernel().apply(extent, {dab, over, dynamicOpacity});
}

std::unique_ptr<BrushStroke> BrushStroke::make(const Brush& brush, int bitDepth, bool isMask, const cg::Rect& extent) {
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 32) {
        return nullptr;
    }
    std::shared_ptr<qic::ImageAccumulator> accumulator;
    if (!extent.isEmpty() && !extent.isInfinite() && extent.width() * extent.height() > kStrokeWholeRasterArea) {
        // On a large page a raster of the whole extent would cost the page at the first dab;
        // squares made where dabs land cost what the stroke covers.
        accumulator = qic::detail::withAccumulatorPixelType(isMask, bitDepth, [&]<qic::Pixel P>() {
            return std::static_pointer_cast<qic::ImageAccumulator>(
                std::make_shared<qic::TiledImageAccumulator<P>>(kStrokeTileSide));
        });
    } else {
        accumulator = qic::makeImageAccumulator(extent, bitDepth, isMask);
    }
    if (!accumulator) {
        return nullptr;
    }
    return make(brush, isMask, extent, std::move(accumulator));
}

std::unique_ptr<BrushStroke> BrushStroke::make(const Brush& brush, bool isMask, const cg::Rect& extent,
                                               std::shared_ptr<qic::ImageAccumulator> accumulator) {
    if (!accumulator) {
        return nullptr;
    }
    accumulator->setTitle("Brush Stroke Canvas");
    return std::unique_ptr<BrushStroke>(new BrushStroke(brush, isMask, extent, std::move(accumulator)));
}

BrushStroke::BrushStroke(const Brush& brush, bool isMask, const cg::Rect& extent,
                         std::shared_ptr<qic::ImageAccumulator> accumulator)
    : m_brush(brush), m_isMask(isMask), m_extent(extent), m_accumulator(std::move(accumulator)) {}

const qtk::RectSet& BrushStrokeChange::rects() const { return m_rects ? *m_rects : m_stroke->lastStrokeSegmentRects(); }

void BrushStroke::report(const BrushStrokeChange& change) {
    if (auto d = delegate.lock()) {
        d->brushStrokeDidChange(change);
    }
}

const qtk::RectSet& BrushStroke::lastStrokeSegmentRects() const {
    for (; m_segmentCut < m_segmentAdded.size(); ++m_segmentCut) {
        m_lastStrokeSegmentRects.add(m_segmentAdded[m_segmentCut]);
    }
    return m_lastStrokeSegmentRects;
}

cg::Rect BrushStroke::lastStrokeSegmentUnion() const {
    if (!m_segmentUnion) {
        const auto u = qtk::enclosingRectOfAdding(m_segmentAdded);
        m_segmentUnion = u ? *u : lastStrokeSegmentRects().enclosingRect();
    }
    return *m_segmentUnion;
}

void BrushStroke::removeSegmentRects() {
    m_segmentAdded.clear();
    m_segmentUnion.reset();
    m_lastStrokeSegmentRects.removeAll();
    m_segmentCut = 0;
}

ci::Image BrushStroke::firstTap(cg::Point at) {
    ci::Image dab = m_brush.tapImage(at, at);
    if (tapBrushCallback) {
        dab = tapBrushCallback(*this, dab, at);
    }
    return dab.cropped(m_extent);
}

void BrushStroke::tapBrush(cg::Point at, std::vector<Tap>& taps) {
    // A round dab stays numbers until something needs its recipe: a dab a tool replaces has one.
    // Made where the sample keeps it, and taken off again if it misses the extent.
    Tap& tap = tapBrushCallback ? taps.emplace_back()
                                : taps.emplace_back([&] { return m_brush.placedRoundTap(at, m_lastBrushPoint); });
    if (!tap.placed) {
        tap.dab = m_brush.tapImage(at, m_lastBrushPoint);
        if (tapBrushCallback) {
            tap.dab = tapBrushCallback(*this, *tap.dab, at);
        }
    }
    m_lastBrushPoint = at;
    const cg::Rect extent = tap.dab ? tap.dab->extent() : tap.placed->extent;
    if (!extent.intersects(m_extent)) {
        taps.pop_back();
        return;
    }
    addSegmentRect(extent);
    ++m_tapCount;
    if (m_brush.opacityIsDynamic()) {
        tap.dynamicOpacity = m_brush.dynamicOpacity();
    }
}

ci::Image BrushStroke::tapped(const std::vector<Tap>& taps, ci::Image image) {
    for (const Tap& tap : taps) {
        const ci::Image dab = tap.image();
        image = tap.dynamicOpacity ? qik_tapped(dab, image, *tap.dynamicOpacity) : dab.compositedOver(image);
    }
    return image;
}

bool BrushStroke::startWritingTaps(const std::vector<Tap>& taps, const cg::Rect& rect) {
    for (const Tap& tap : taps) {
        if (!tap.placed || !(tap.placed->inkFlow >= 1)) {
            return false;
        }
        const cg::Rect e = tap.placed->extent;
        if (!std::isfinite(e.minX()) || !std::isfinite(e.minY()) || !std::isfinite(e.maxX()) ||
            !std::isfinite(e.maxY())) {
            return false;
        }
    }
    thread_local WrittenDabLists lists;
    std::shared_ptr<std::vector<WrittenDab>> list = lists.unheld();
    std::vector<WrittenDab>& dabs = *list;
    // Set over the list's old dabs, field by field: clearing each first, or building it beside
    // the list and copying it in whole (the copy waited for the stores of its parts), cost more.
    dabs.resize(taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i) {
        const PlacedRoundDab& placed = *taps[i].placed;
        WrittenDab& dab = dabs[i];
        dab.tip = placed.tip;
        // The colour as the kernel's arguments give it.
        dab.colour = ci::premultipliedFloats(placed.color);
        dab.pixels = placed.extent.integral();
        dab.opacity.reset();
        if (taps[i].dynamicOpacity) {
            dab.opacity = static_cast<float>(*taps[i].dynamicOpacity);
        }
    }
    return m_accumulator->startWritingPixels(
        // Moved in: the count is shared with the workers that let the list go, so each change
        // of it costs a trip to their caches.
        rect, [list = std::shared_ptr<const std::vector<WrittenDab>>(std::move(list))](
                  const qic::WritableRows& rows, const cg::Rect& part) { writeDabs(rows, part, *list); });
}

void BrushStroke::beginStroke(cg::Point at, double pressure) {
    const double q = std::max(pressure, kStrokeMinimumPressure);
    if (beginStrokeCallback) {
        beginStrokeCallback(*this, at, q);
    }
    m_lastBrushPoint = at;
    lastSegment.reset();
    m_lastTabletPressure = q;
    m_brush.randomizeJitter();
    m_brush.setPressure(strokeClampedPressure(q));
    m_firstTapImage = firstTap(at);
    const cg::Rect r = m_firstTapImage->extent();
    addSegmentRect(r);
    m_strokeExtent = r;
    const qtk::RectSet changed(r);
    report({changed, changed.enclosingRect()});
}

void BrushStroke::tabletPressureDidChange(cg::Point at, double pressure) {
    const double q = std::max(pressure, kStrokeMinimumPressure);
    if (tabletPressureCallback) {
        tabletPressureCallback(*this, at, q);
    }
    if (!m_firstTapImage || !(q > m_lastTabletPressure)) {
        return;
    }
    m_lastTabletPressure = q;
    m_brush.setPressure(strokeClampedPressure(q));
    const cg::Rect old = m_firstTapImage->extent();
    m_firstTapImage = firstTap(m_lastBrushPoint);
    const cg::Rect r = m_firstTapImage->extent();
    addSegmentRect(r);
    m_strokeExtent = r;
    const qtk::RectSet changed(old.unionWith(r));
    report({changed, changed.enclosingRect()});
}

void BrushStroke::continueStroke(cg::Point to, double pressure) {
    removeSegmentRects();
    const cg::Point p1 = m_lastBrushPoint;
    if (strokeDistance(p1, to) < kStrokeMinimumMove) {
        return;
    }
    cg::Point s;
    cg::Point c;
    const cg::Point e = to;
    double t0 = 0.5;
    const double previousLength = lastSegment ? strokeDistance(lastSegment->first, lastSegment->second) : 0;
    const double nextLength = lastSegment ? strokeDistance(lastSegment->second, to) : 0;
    if (lastSegment && previousLength > 0 && nextLength > 0) {
        t0 = previousLength / (previousLength + nextLength);
        s = lastSegment->first;
        c = qic::quadraticBezierCurveThroug3Points(lastSegment->first, lastSegment->second, to, t0).c;
    } else {
        s = {2 * p1.x - to.x, 2 * p1.y - to.y};
        c = p1;
    }
    const double length = 0.5 * (strokeDistance(s, c) + strokeDistance(c, e) + strokeDistance(s, e));
    const double firstSpacing = m_brush.size().value * m_brush.sizeFactor() * m_brush.tappingDistance().value;
    // A spacing that is not a number never compares greater: nothing would ever be drawn.
    if (!std::isfinite(length) || firstSpacing > (1 - t0) * length) {
        return;
    }
    m_brush.setPressure(strokeClampedPressure(m_lastTabletPressure));
    // A sample's dabs fill memory the thread's earlier samples had, those of earlier strokes too:
    // a list of each stroke's own grew over its first sample, copying its dabs at each step.
    // Taken while in use, so that a stroke fed from within a tool's callback takes a list of its own.
    // A sample of more dabs gives its memory back.
    static constexpr std::size_t kKeptTaps = 1024;
    struct SampleTaps {
        std::vector<Tap>& spare;
        std::vector<Tap> taps = std::move(spare);
        ~SampleTaps() {
            taps.clear();
            if (taps.capacity() <= kKeptTaps) {
                spare = std::move(taps);
            }
        }
    };
    thread_local std::vector<Tap> spareTaps;
    SampleTaps sample{spareTaps};
    std::vector<Tap>& taps = sample.taps; // empty: the spare is cleared, or moved from
    if (m_firstTapImage) {
        // A pending dab cropped away entirely changed nothing.
        if (!m_firstTapImage->extent().isEmpty()) {
            addSegmentRect(m_firstTapImage->extent());
        }
        m_lastBrushPoint = {p1.x - (to.x - p1.x), p1.y - (to.y - p1.y)};
        tapBrush(p1, taps);
        m_firstTapImage.reset();
    }
    double t = t0;
    double lastPressure = m_lastTabletPressure;
    bool placed = false;
    for (;;) {
        m_brush.randomizeJitter();
        double spacing = m_brush.size().value * m_brush.sizeFactor() * m_brush.tappingDistance().value;
        // A spacing that is not finite (a huge stored size) would never end the loop or
        // end it at once; the smallest spacing keeps it going and bounded.
        spacing = std::isfinite(spacing) ? std::max(spacing, kStrokeMinimumSpacing) : kStrokeMinimumSpacing;
        t += spacing / length;
        if (!(t <= 1)) {
            break;
        }
        const double q = m_lastTabletPressure + (pressure - m_lastTabletPressure) * t;
        m_brush.setPressure(strokeClampedPressure(q));
        lastPressure = q;
        placed = true;
        tapBrush(qic::pointOnQuadraticBezierCurve(s, e, c, t), taps);
    }
    if (m_segmentAdded.empty()) {
        return;
    }
    const cg::Rect u = lastStrokeSegmentUnion();
    try {
        // The dabs only composite over the stroke, so each part of the accumulator may take
        // them over its own pixels.
        if (!startWritingTaps(taps, u)) {
            m_accumulator->setImageOver([&](const ci::Image& below) { return tapped(taps, below); }, u);
        }
    } catch (const std::exception&) {
        // The stroke goes on with what the accumulator holds.
    }
    taps.clear();
    lastSegment = std::pair{p1, m_lastBrushPoint};
    if (placed) {
        m_lastTabletPressure = lastPressure;
    }
    m_strokeExtent = m_strokeExtent.unionWith(u);
    report({*this, u});
}

ci::Image BrushStroke::strokeImage() const {
    ci::Image image = m_accumulator->image();
    const bool dynamic = m_brush.opacityIsDynamic();
    if (m_firstTapImage) {
        image = dynamic ? qik_tapped(*m_firstTapImage, image, m_brush.dynamicOpacity())
                        : m_firstTapImage->compositedOver(image);
    }
    if (!dynamic && m_brush.opacity().value < 1) {
        image = qic::applying(image, m_brush.opacity().value);
    }
    if (const auto mask = selectionMask.lock()) {
        image = qic::masked(image, mask->outputImage(qic::RenderContext::defaultContext()).ciImage());
    }
    return image;
}

void BrushStroke::clear() {
    if (m_tapCount >= 1) {
        try {
            m_accumulator->setImage(ci::Image::clear());
        } catch (const std::exception&) {
            // A failed clear leaves the old pixels; the next stroke paints over them.
        }
    }
    lastSegment.reset();
    m_lastBrushPoint = {0, 0};
    m_strokeExtent = cg::Rect::null();
    m_tapCount = 0;
    removeSegmentRects();
    m_lastTabletPressure = 0;
    m_firstTapImage.reset();
}

} // namespace qik
