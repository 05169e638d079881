#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"

#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qik {

namespace detail {

namespace {

// Single precision carries a distance d within d · 2^-24, which perRim scales: a coverage in
// floats stays within 2^-20 of the doubles' while outer · perRim is at most this (every tip but
// the nearly hard and large).
constexpr double kSinglesRimReach = 16;
// Past this a float of a tip's squares or rim value would overflow (a stored brush gave a dab
// of 1.8e38): such tips take the doubles.
constexpr double kSinglesLargest = 1e15;

// The squared distances from which a sub-sample surely gives 0 and up to which it surely gives
// 1. A sub-sample whose squared distance is at least `past`² has its root at least `outer`, so
// the clamp gives it 0, which adds nothing; one within `within`² has (outer − √q) · perRim round
// to 1 or more (the roundings of the root, the difference and the product are far smaller than
// the margin), so the clamp gives it exactly 1. Neither needs its root, and the sum is the same
// to the bit.
struct SoftSkipBounds {
    double noneFrom = std::numeric_limits<double>::infinity();
    double wholeTo = -1;
};

SoftSkipBounds softSkipBounds(double inner, double outer, double perRim) {
    SoftSkipBounds bounds;
    if (std::isfinite(outer) && outer > 0 && std::isfinite(inner) && perRim > 0) {
        const double past = outer * (1 + 1e-12);
        const double within = inner - (1e-12 * std::abs(inner) + 1e-9 * (outer - inner));
        bounds.noneFrom = past * past;
        bounds.wholeTo = within > 0 ? within * within : -1;
    }
    return bounds;
}

} // namespace

double placedSoftSubSampleSum(double su, double sw, double du, double dw, double eu, double ew, int samples,
                              double inner, double outer, double perRim, bool skipWhole) {
    const SoftSkipBounds bounds = skipWhole ? softSkipBounds(inner, outer, perRim) : SoftSkipBounds{};
    const double noneFrom = bounds.noneFrom;
    const double wholeTo = bounds.wholeTo;
    double sum = 0;
    for (int j = 0; j < samples; ++j) {
        const double ru = su + eu * j;
        const double rw = sw + ew * j;
        for (int s = 0; s < samples; ++s) {
            const double su2 = ru + du * s;
            const double sw2 = rw + dw * s;
            const double q = su2 * su2 + sw2 * sw2;
            if (q >= noneFrom) {
                continue;
            }
            sum += q <= wholeTo ? 1.0 : std::clamp((outer - std::sqrt(q)) * perRim, 0.0, 1.0);
        }
    }
    return sum;
}

namespace {

#if defined(__x86_64__)
// One sub-sample's term in four lanes: the scalar's operations in its order (no fused
// multiply-add, which AVX2 alone does not have; the root is IEEE's in every width). The clamp
// is max(0, v) then min(1, v) in the operand order whose NaN is v's, as std::clamp's
// comparisons give.
struct FourSubSamples {
    __m256d none, whole, outer, perRim, zero, one;
};
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d fourSubSampleTerms(const FourSubSamples& k, __m256d u,
                                                                              __m256d w) {
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(u, u), _mm256_mul_pd(w, w));
    const __m256d v = _mm256_mul_pd(_mm256_sub_pd(k.outer, _mm256_sqrt_pd(q)), k.perRim);
    const __m256d clamped = _mm256_min_pd(k.one, _mm256_max_pd(k.zero, v));
    const __m256d counted = _mm256_blendv_pd(clamped, k.one, _mm256_cmp_pd(q, k.whole, _CMP_LE_OQ));
    return _mm256_andnot_pd(_mm256_cmp_pd(q, k.none, _CMP_GE_OQ), counted);
}

// Pixels `first` … first + 3 into four lanes; missing ones repeat the first, their sums unused.
[[gnu::target("avx2"), gnu::always_inline]] inline void
fourPixels(const double* su, const double* sw, std::size_t count, std::size_t first, __m256d& u, __m256d& w) {
    double us[4]{}, ws[4]{};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = first + k < count ? first + k : first;
        us[k] = su[at];
        ws[k] = sw[at];
    }
    u = _mm256_loadu_pd(us);
    w = _mm256_loadu_pd(ws);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void storeFourSums(__m256d sum, std::size_t count, std::size_t first,
                                                                      double* sums) {
    double out[4]{};
    _mm256_storeu_pd(out, sum);
    std::copy_n(out, std::min<std::size_t>(4, count - first), sums + first);
}

// The sums of `groups` groups of four pixels from `first` on, lane k of a group pixel k's: each
// lane's adds go in the scalar's order, and several groups at once let one group's root run
// while another's waits.
template <std::size_t groups>
[[gnu::target("avx2"), gnu::always_inline]] inline void
sumFourPixelGroups(const FourSubSamples& k, const double* su, const double* sw, std::size_t count, std::size_t first,
                   double du, double dw, double eu, double ew, int samples, double* sums) {
    __m256d u[groups], w[groups], sum[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        fourPixels(su, sw, count, first + 4 * g, u[g], w[g]);
        sum[g] = k.zero;
    }
    for (int j = 0; j < samples; ++j) {
        const __m256d ej = _mm256_set1_pd(eu * j), fj = _mm256_set1_pd(ew * j);
        __m256d ru[groups], rw[groups];
        for (std::size_t g = 0; g < groups; ++g) {
            ru[g] = _mm256_add_pd(u[g], ej);
            rw[g] = _mm256_add_pd(w[g], fj);
        }
        for (int s = 0; s < samples; ++s) {
            const __m256d ds = _mm256_set1_pd(du * s), dt = _mm256_set1_pd(dw * s);
            for (std::size_t g = 0; g < groups; ++g) {
                sum[g] =
                    _mm256_add_pd(sum[g], fourSubSampleTerms(k, _mm256_add_pd(ru[g], ds), _mm256_add_pd(rw[g], dt)));
            }
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        storeFourSums(sum[g], count, first + 4 * g, sums);
    }
}

// The sums four pixels a vector, two groups of four at once where there are more than four.
[[gnu::target("avx2")]] void placedSoftSubSampleSumsFour(const double* su, const double* sw, std::size_t count,
                                                         double du, double dw, double eu, double ew, int samples,
                                                         const SoftSkipBounds& bounds, double outer, double perRim,
                                                         double* sums) {
    const FourSubSamples k{_mm256_set1_pd(bounds.noneFrom),
                           _mm256_set1_pd(bounds.wholeTo),
                           _mm256_set1_pd(outer),
                           _mm256_set1_pd(perRim),
                           _mm256_setzero_pd(),
                           _mm256_set1_pd(1)};
    std::size_t first = 0;
    for (; first + 4 < count; first += 8) {
        sumFourPixelGroups<2>(k, su, sw, count, first, du, dw, eu, ew, samples, sums);
    }
    if (first < count) {
        sumFourPixelGroups<1>(k, su, sw, count, first, du, dw, eu, ew, samples, sums);
    }
}

// Single precision, eight pixels a vector. Each sub-sample is measured from its pixel's grid
// start (u0, w0), whose square q0 (and, past kSinglesRimReach, distance d0) is taken in doubles:
// the sub-sample's offset (δu, δw) gives Δq = 2(u0·δu + w0·δw) + δu² + δw², a pixel-sized
// difference. Within kSinglesRimReach the term is outer·perRim − perRim·√(q0 + Δq), one fused
// rounding: each of outer·perRim, perRim·d and the sum is within 16·2^-24 = 2^-20 of its value.
// Past it the distance is d0 + Δq / (d + d0), so a large tip loses no more than a small one; a
// squared distance in floats would lose its rim's precision on a large, nearly hard tip.
struct EightPixels {
    __m256 u2, w2, q0, d0, base;
};
struct EightSubSampleConstants {
    __m256 perRim, zero, one, tiny, nPerRim, outerPerRim;
};

template <bool fromTheDistance>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256
eightSubSampleTerms(const EightSubSampleConstants& k, const EightPixels& p, __m256 du, __m256 dw, __m256 dd) {
    __m256 v;
    if constexpr (fromTheDistance) {
        const __m256 dq = _mm256_fmadd_ps(p.u2, du, _mm256_fmadd_ps(p.w2, dw, dd));
        const __m256 d = _mm256_sqrt_ps(_mm256_max_ps(_mm256_add_ps(p.q0, dq), k.zero));
        v = _mm256_fmadd_ps(d, k.nPerRim, k.outerPerRim);
    } else {
        const __m256 dq = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p.u2, du), _mm256_mul_ps(p.w2, dw)), dd);
        const __m256 d = _mm256_sqrt_ps(_mm256_max_ps(_mm256_add_ps(p.q0, dq), k.zero));
        // At the tip's centre both distances are 0, and so is Δq.
        const __m256 dd0 = _mm256_div_ps(dq, _mm256_max_ps(_mm256_add_ps(d, p.d0), k.tiny));
        v = _mm256_sub_ps(p.base, _mm256_mul_ps(dd0, k.perRim));
    }
    return _mm256_min_ps(k.one, _mm256_max_ps(k.zero, v));
}

// Pixels `first` … first + 7 into eight lanes; missing ones repeat the first, their sums unused.
// The distance and the base only where the terms take them.
template <bool fromTheDistance>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline EightPixels
eightPixels(const double* su, const double* sw, std::size_t count, std::size_t first, double outer, double perRim) {
    if (fromTheDistance && first + 8 <= count) {
        // Eight whole pixels, four doubles a vector, with the scalar's operations.
        __m128 u2[2], w2[2], q0[2];
        for (std::size_t h = 0; h < 2; ++h) {
            const __m256d u = _mm256_loadu_pd(su + first + 4 * h), w = _mm256_loadu_pd(sw + first + 4 * h);
            u2[h] = _mm256_cvtpd_ps(_mm256_add_pd(u, u));
            w2[h] = _mm256_cvtpd_ps(_mm256_add_pd(w, w));
            q0[h] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(u, u), _mm256_mul_pd(w, w)));
        }
        const __m256 zero = _mm256_setzero_ps();
        return {_mm256_setr_m128(u2[0], u2[1]), _mm256_setr_m128(w2[0], w2[1]), _mm256_setr_m128(q0[0], q0[1]), zero,
                zero};
    }
    float u2[8], w2[8], q0[8], d0[8]{}, base[8]{};
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t at = first + k < count ? first + k : first;
        const double u = su[at], w = sw[at];
        const double q = u * u + w * w;
        u2[k] = static_cast<float>(2 * u);
        w2[k] = static_cast<float>(2 * w);
        q0[k] = static_cast<float>(q);
        if constexpr (!fromTheDistance) {
            const double d = std::sqrt(q);
            d0[k] = static_cast<float>(d);
            base[k] = static_cast<float>((outer - d) * perRim);
        }
    }
    return {_mm256_loadu_ps(u2), _mm256_loadu_ps(w2), _mm256_loadu_ps(q0), _mm256_loadu_ps(d0), _mm256_loadu_ps(base)};
}

// A vector's eight sums into the list from `first`: straight where all eight are the list's,
// else the last few through a buffer (the copy of whole vectors was a thirtieth of a small
// dab's coverage).
[[gnu::target("avx2"), gnu::always_inline]] inline void storeEightSums(__m256 sum, std::size_t count, std::size_t first,
                                                                       float* sums) {
    if (first + 8 <= count) {
        _mm256_storeu_ps(sums + first, sum);
        return;
    }
    float out[8];
    _mm256_storeu_ps(out, sum);
    std::copy_n(out, count - first, sums + first);
}

template <std::size_t groups, bool fromTheDistance>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
sumEightPixelGroups(const EightSubSampleConstants& k, const double* su, const double* sw, std::size_t count,
                    std::size_t first, const float* offsets, int samples, double outer, double perRim, float* sums) {
    EightPixels p[groups];
    __m256 sum[groups];
    for (std::size_t g = 0; g < groups; ++g) {
        p[g] = eightPixels<fromTheDistance>(su, sw, count, first + 8 * g, outer, perRim);
        sum[g] = k.zero;
    }
    const auto n = static_cast<std::size_t>(samples) * static_cast<std::size_t>(samples);
    for (std::size_t i = 0; i < n; ++i) {
        const __m256 du = _mm256_set1_ps(offsets[3 * i]);
        const __m256 dw = _mm256_set1_ps(offsets[3 * i + 1]);
        const __m256 dd = _mm256_set1_ps(offsets[3 * i + 2]);
        for (std::size_t g = 0; g < groups; ++g) {
            sum[g] = _mm256_add_ps(sum[g], eightSubSampleTerms<fromTheDistance>(k, p[g], du, dw, dd));
        }
    }
    for (std::size_t g = 0; g < groups; ++g) {
        storeEightSums(sum[g], count, first + 8 * g, sums);
    }
}

template <bool fromTheDistance>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
sumEightPixelRuns(const EightSubSampleConstants& k, const double* su, const double* sw, std::size_t count,
                  const float* offsets, int samples, double outer, double perRim, float* sums) {
    std::size_t first = 0;
    for (; first + 8 < count; first += 16) {
        sumEightPixelGroups<2, fromTheDistance>(k, su, sw, count, first, offsets, samples, outer, perRim, sums);
    }
    if (first < count) {
        sumEightPixelGroups<1, fromTheDistance>(k, su, sw, count, first, offsets, samples, outer, perRim, sums);
    }
}

// A grid whose rows run along u and whose columns run along w (a tip only moved or squeezed
// along its axes), eight sub-samples a side, within kSinglesRimReach: sub-sample (s, j) lies at
// (U_s, w_j) = (u0 + along_s, w0 + down_j), so its square is U_s² + w_j², one add from the
// pixel's eight U_s² and its row's w_j², where the general grid's Δq took three operations.
// Each coordinate is within 2^-23 of itself, so each square within 2^-22 and each correctly
// rounded root within 2^-23 + 2^-24.
//
// The roots' unit alone takes longer than all the other work of a term: half the terms of a
// row take the root from the reciprocal root's estimate (documented within 1.5 · 2^-12) and one
// Newton step instead, d = k · (3 − k · r) / 2 with r the estimate and k = q · r, within
// 3/2 · (1.5 · 2^-12)² + 4 · 2^-24 < 2^-21 of the root, on the multiply-adds' units. Such a
// term is within 16 · (2^-21 + 2^-23) < 2^-16.6 of the doubles', one of a correctly rounded root
// within 16 · (2^-23 + 2^-24) < 2^-18.4, and the sums' roundings move a pixel's mean by less
// than 2^-20: the mean is within 2^-17. The row's square carries FLT_MIN, so no square is 0,
// whose estimate would be infinite: that moves no root by more than 2^-63. A row's eight terms
// are summed in pairs, then the rows in order, the same in every lane: a pixel's bits do not
// depend on the others in its vector. Rims within kFoldedRimReach take the folded sums below.
constexpr int kAlongAndDownSamples = 8;
// The terms taken from the estimate: as many as keep the roots' unit and the others equally
// busy (of two, three, four and five a row, four was the quickest).
constexpr unsigned kAlongAndDownEstimated = 0b1010'1010;

struct AlongAndDownConstants {
    __m256 zero, one, tiny, nPerRim, halfNPerRim, three, outerPerRim;
};

template <bool estimated>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 alongAndDownTerm(const AlongAndDownConstants& k,
                                                                               __m256 uu, __m256 ww) {
    const __m256 q = _mm256_add_ps(uu, ww);
    __m256 v;
    if constexpr (estimated) {
        const __m256 r = _mm256_rsqrt_ps(q);
        const __m256 qr = _mm256_mul_ps(q, r);
        v = _mm256_fmadd_ps(_mm256_mul_ps(qr, k.halfNPerRim), _mm256_fnmadd_ps(qr, r, k.three), k.outerPerRim);
    } else {
        v = _mm256_fmadd_ps(_mm256_sqrt_ps(q), k.nPerRim, k.outerPerRim);
    }
    return _mm256_min_ps(k.one, _mm256_max_ps(k.zero, v));
}

template <int s>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 alongAndDownTerm(const AlongAndDownConstants& k,
                                                                               const __m256* uu, __m256 ww) {
    return alongAndDownTerm<((kAlongAndDownEstimated >> s) & 1) != 0>(k, uu[s], ww);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
eightPixelStarts(const double* su, const double* sw, std::size_t count, std::size_t first, __m256& u, __m256& w) {
    if (first + 8 <= count) {
        u = _mm256_setr_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(su + first)),
                             _mm256_cvtpd_ps(_mm256_loadu_pd(su + first + 4)));
        w = _mm256_setr_m128(_mm256_cvtpd_ps(_mm256_loadu_pd(sw + first)),
                             _mm256_cvtpd_ps(_mm256_loadu_pd(sw + first + 4)));
        return;
    }
    // Missing ones repeat the first, their sums unused.
    float us[8], ws[8];
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t at = first + k < count ? first + k : first;
        us[k] = static_cast<float>(su[at]);
        ws[k] = static_cast<float>(sw[at]);
    }
    u = _mm256_loadu_ps(us);
    w = _mm256_loadu_ps(ws);
}

[[gnu::target("avx2,fma")]] void placedSoftSubSampleSumsAlongAndDown(const double* su, const double* sw,
                                                                     std::size_t count, const float* along,
                                                                     const float* down, double outer, double perRim,
                                                                     float* sums) {
    const auto p = static_cast<float>(perRim);
    const AlongAndDownConstants k{_mm256_setzero_ps(),
                                  _mm256_set1_ps(1),
                                  _mm256_set1_ps(std::numeric_limits<float>::min()),
                                  _mm256_set1_ps(-p),
                                  _mm256_set1_ps(-0.5f * p),
                                  _mm256_set1_ps(3),
                                  _mm256_set1_ps(static_cast<float>(outer * perRim))};
    for (std::size_t first = 0; first < count; first += 8) {
        __m256 u0, w0;
        eightPixelStarts(su, sw, count, first, u0, w0);
        __m256 uu[kAlongAndDownSamples];
        for (int s = 0; s < kAlongAndDownSamples; ++s) {
            const __m256 u = _mm256_add_ps(u0, _mm256_set1_ps(along[s]));
            uu[s] = _mm256_mul_ps(u, u);
        }
        __m256 sum = k.zero;
        for (int j = 0; j < kAlongAndDownSamples; ++j) {
            const __m256 w = _mm256_add_ps(w0, _mm256_set1_ps(down[j]));
            const __m256 ww = _mm256_fmadd_ps(w, w, k.tiny);
            const __m256 low =
                _mm256_add_ps(_mm256_add_ps(alongAndDownTerm<0>(k, uu, ww), alongAndDownTerm<1>(k, uu, ww)),
                              _mm256_add_ps(alongAndDownTerm<2>(k, uu, ww), alongAndDownTerm<3>(k, uu, ww)));
            const __m256 high =
                _mm256_add_ps(_mm256_add_ps(alongAndDownTerm<4>(k, uu, ww), alongAndDownTerm<5>(k, uu, ww)),
                              _mm256_add_ps(alongAndDownTerm<6>(k, uu, ww), alongAndDownTerm<7>(k, uu, ww)));
            sum = _mm256_add_ps(sum, _mm256_add_ps(low, high));
        }
        storeEightSums(sum, count, first, sums);
    }
}

// Within kFoldedRimReach the clamp moves from a term to its square and the rim's line to the
// pixel: with i = max(inner, 0), inner = outer − 1/perRim, clamp((outer − d) · perRim, 0, 1) =
// perRim · (outer − √clamp(q, i², outer²)), so a term is its clamped square's root alone and a
// pixel's sum is perRim · (64 · outer − Σ roots), the line's multiply-add and the Newton step's
// half taken once a pixel. Each root goes to its column's sum, which chains only down the rows,
// and all eight rows' squares are taken before the terms: no term waits on another's, so the
// processor keeps several rows' terms in flight where the clamped terms' long chains held it
// to about one.
//
// The clamped square is within 2^-22 of the exact one (the bounds' floats within 2^-24 of
// theirs), so its root within 2^-23 + 2^-24, or 2^-21 + 2^-23 from the estimate, whose Newton
// step rounds no more than the clamped terms' did (k · (3 − k · r) is fused into the column's
// sum, and the half is exact); a root is at most outer, so a term is within perRim · outer ≤ 6
// times that, and with five of a row's eight from the estimate the terms' mean is within
// 6 · (5 · (2^-21 + 2^-23) + 3 · (2^-23 + 2^-24)) / 8 < 2^-18.5 of the doubles'. Each add rounds
// by at most 2^-24 of its result: a column's seven have partials of 2, 3, …, 8 roots (twice
// that for the estimate's doubled ones, halved after), 35 · outer · 2^-24 a column and 280 in
// all; the columns' two sums 40 and 224 / 2, the multiply-add 64: 496 · outer · 2^-24, that is
// perRim · outer · 7.75 · 2^-24 on the mean. The difference from 64 · outer (at most 64 ·
// min(outer, 1/perRim)), outer's and perRim's floats and the product add 2^-24 or perRim ·
// outer · 2^-24 each, so the sums move the mean by less than (8.75 · 6 + 3) · 2^-24 < 2^-18.2,
// and the mean is within 2^-17 of the doubles'. Past kFoldedRimReach the sums of roots near
// outer would round too far for that; the clamped terms above take those rims. The low bound
// carries FLT_MIN, so no square is 0, whose estimate would be infinite: that moves no root by
// more than 2^-63, no term by more than perRim · 2^-63, below 6 · 2^-31 for an outer of at
// least 2^-32. Every lane takes the same operations in the same order: a pixel's bits do not
// depend on the others in its vector.
constexpr double kFoldedRimReach = 6;
constexpr double kFoldedLeastOuter = 0x1p-32;
// The roots taken from the estimate (of four, five and six a row, five was the quickest).
constexpr unsigned kFoldedEstimated = 0b1011'0110;

struct FoldedConstants {
    __m256 low, high, three;
};

template <bool estimated>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 foldedRoot(const FoldedConstants& k, __m256 uu, __m256 ww,
                                                                         __m256 column) {
    const __m256 q = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(uu, ww), k.low), k.high);
    if constexpr (estimated) {
        // Twice the root, halved with the column's sum.
        const __m256 r = _mm256_rsqrt_ps(q);
        const __m256 qr = _mm256_mul_ps(q, r);
        return _mm256_fmadd_ps(qr, _mm256_fnmadd_ps(qr, r, k.three), column);
    } else {
        return _mm256_add_ps(column, _mm256_sqrt_ps(q));
    }
}

template <std::size_t... s>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void
foldedRow(const FoldedConstants& k, const __m256* uu, __m256 ww, __m256* column, std::index_sequence<s...>) {
    ((column[s] = foldedRoot<((kFoldedEstimated >> s) & 1) != 0>(k, uu[s], ww, column[s])), ...);
}

[[gnu::target("avx2,fma")]] void placedSoftSubSampleSumsAlongAndDownFolded(const double* su, const double* sw,
                                                                           std::size_t count, const float* along,
                                                                           const float* down, double outer,
                                                                           double perRim, float* sums) {
    const double inner = std::max(outer - 1 / perRim, 0.0);
    const FoldedConstants k{
        _mm256_set1_ps(std::max(static_cast<float>(inner * inner), std::numeric_limits<float>::min())),
        _mm256_set1_ps(static_cast<float>(outer * outer)), _mm256_set1_ps(3)};
    const __m256 all = _mm256_set1_ps(kAlongAndDownSamples * kAlongAndDownSamples * static_cast<float>(outer));
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 p = _mm256_set1_ps(static_cast<float>(perRim));
    for (std::size_t first = 0; first < count; first += 8) {
        __m256 u0, w0;
        eightPixelStarts(su, sw, count, first, u0, w0);
        __m256 uu[kAlongAndDownSamples], ww[kAlongAndDownSamples], column[kAlongAndDownSamples];
        for (int s = 0; s < kAlongAndDownSamples; ++s) {
            const __m256 u = _mm256_add_ps(u0, _mm256_set1_ps(along[s]));
            const __m256 w = _mm256_add_ps(w0, _mm256_set1_ps(down[s]));
            uu[s] = _mm256_mul_ps(u, u);
            ww[s] = _mm256_mul_ps(w, w);
            column[s] = _mm256_setzero_ps();
        }
        for (int j = 0; j < kAlongAndDownSamples; ++j) {
            foldedRow(k, uu, ww[j], column, std::make_index_sequence<kAlongAndDownSamples>{});
        }
        __m256 roots = _mm256_setzero_ps(), estimates = _mm256_setzero_ps();
        for (int s = 0; s < kAlongAndDownSamples; ++s) {
            if (((kFoldedEstimated >> s) & 1) != 0) {
                estimates = _mm256_add_ps(estimates, column[s]);
            } else {
                roots = _mm256_add_ps(roots, column[s]);
            }
        }
        storeEightSums(_mm256_mul_ps(_mm256_sub_ps(all, _mm256_fmadd_ps(estimates, half, roots)), p), count, first,
                       sums);
    }
}

[[gnu::target("avx2,fma")]] void placedSoftSubSampleSumsEightSingles(const double* su, const double* sw,
                                                                     std::size_t count, const float* offsets,
                                                                     int samples, double outer, double perRim,
                                                                     float* sums) {
    const EightSubSampleConstants k{_mm256_set1_ps(static_cast<float>(perRim)),
                                    _mm256_setzero_ps(),
                                    _mm256_set1_ps(1),
                                    _mm256_set1_ps(std::numeric_limits<float>::min()),
                                    _mm256_set1_ps(static_cast<float>(-perRim)),
                                    _mm256_set1_ps(static_cast<float>(outer * perRim))};
    // Within kSinglesRimReach the root alone does; past it the difference from d0 takes a
    // division.
    if (outer * perRim <= kSinglesRimReach) {
        sumEightPixelRuns<true>(k, su, sw, count, offsets, samples, outer, perRim, sums);
    } else {
        sumEightPixelRuns<false>(k, su, sw, count, offsets, samples, outer, perRim, sums);
    }
}
#endif

// The sums two doubles a vector, or one pixel at a time off SSE2.
void placedSoftSubSampleSumsTwo(const double* su, const double* sw, std::size_t count, double du, double dw, double eu,
                                double ew, int samples, double inner, double outer, double perRim, double* sums) {
    std::size_t first = 0;
#if defined(__SSE2__)
    // Lane k sums pixel k's sub-samples in the scalar order with the scalar's operations (an
    // add of +0 for a skipped one changes no sum, which is never −0), so the sums keep its bits;
    // four chains of adds at once hide each add's latency, the roots go two at a time.
    const SoftSkipBounds bounds = softSkipBounds(inner, outer, perRim);
    const __m128d vNone = _mm_set1_pd(bounds.noneFrom);
    const __m128d vWhole = _mm_set1_pd(bounds.wholeTo);
    const __m128d vOuter = _mm_set1_pd(outer);
    const __m128d vPerRim = _mm_set1_pd(perRim);
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1);
    // What one sub-sample adds: std::clamp's comparisons, so that a NaN passes as it does there.
    const auto term = [&](__m128d q) {
        const __m128d v = _mm_mul_pd(_mm_sub_pd(vOuter, _mm_sqrt_pd(q)), vPerRim);
        const __m128d below = _mm_cmplt_pd(v, zero);
        const __m128d above = _mm_cmplt_pd(one, v);
        const __m128d clamped = _mm_or_pd(_mm_and_pd(above, one), _mm_andnot_pd(_mm_or_pd(below, above), v));
        const __m128d whole = _mm_cmple_pd(q, vWhole);
        const __m128d counted = _mm_or_pd(_mm_and_pd(whole, one), _mm_andnot_pd(whole, clamped));
        return _mm_andnot_pd(_mm_cmpge_pd(q, vNone), counted);
    };
    for (; first < count; first += 4) {
        // The last group's missing pixels repeat its first, and their sums go unused.
        double u[4]{}, w[4]{};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = first + k < count ? first + k : first;
            u[k] = su[at];
            w[k] = sw[at];
        }
        const __m128d su0 = _mm_loadu_pd(u), su1 = _mm_loadu_pd(u + 2);
        const __m128d sw0 = _mm_loadu_pd(w), sw1 = _mm_loadu_pd(w + 2);
        __m128d sum0 = zero, sum1 = zero;
        for (int j = 0; j < samples; ++j) {
            const __m128d ej = _mm_set1_pd(eu * j), fj = _mm_set1_pd(ew * j);
            const __m128d ru0 = _mm_add_pd(su0, ej), ru1 = _mm_add_pd(su1, ej);
            const __m128d rw0 = _mm_add_pd(sw0, fj), rw1 = _mm_add_pd(sw1, fj);
            for (int s = 0; s < samples; ++s) {
                const __m128d ds = _mm_set1_pd(du * s), dt = _mm_set1_pd(dw * s);
                const __m128d u0 = _mm_add_pd(ru0, ds), u1 = _mm_add_pd(ru1, ds);
                const __m128d w0 = _mm_add_pd(rw0, dt), w1 = _mm_add_pd(rw1, dt);
                const __m128d q0 = _mm_add_pd(_mm_mul_pd(u0, u0), _mm_mul_pd(w0, w0));
                const __m128d q1 = _mm_add_pd(_mm_mul_pd(u1, u1), _mm_mul_pd(w1, w1));
                sum0 = _mm_add_pd(sum0, term(q0));
                sum1 = _mm_add_pd(sum1, term(q1));
            }
        }
        double out[4]{};
        _mm_storeu_pd(out, sum0);
        _mm_storeu_pd(out + 2, sum1);
        std::copy_n(out, std::min<std::size_t>(4, count - first), sums + first);
    }
#endif
    for (; first < count; ++first) {
        sums[first] = placedSoftSubSampleSum(su[first], sw[first], du, dw, eu, ew, samples, inner, outer, perRim, true);
    }
}

} // namespace

void placedSoftSubSampleSums(ci::lanes::Width width, const double* su, const double* sw, std::size_t count, double du,
                             double dw, double eu, double ew, int samples, double inner, double outer, double perRim,
                             double* sums) {
    switch (width) {
    case ci::lanes::Width::reference:
        for (std::size_t i = 0; i < count; ++i) {
            sums[i] = placedSoftSubSampleSum(su[i], sw[i], du, dw, eu, ew, samples, inner, outer, perRim, true);
        }
        return;
    case ci::lanes::Width::eight:
#if defined(__x86_64__)
        // Asked of the processor here too: a caller naming the width cannot run what it lacks.
        if (ci::lanes::widest() == ci::lanes::Width::eight) {
            placedSoftSubSampleSumsFour(su, sw, count, du, dw, eu, ew, samples, softSkipBounds(inner, outer, perRim),
                                        outer, perRim, sums);
            return;
        }
#endif
        break;
    case ci::lanes::Width::four:
        break;
    }
    placedSoftSubSampleSumsTwo(su, sw, count, du, dw, eu, ew, samples, inner, outer, perRim, sums);
}

void placedSoftSubSampleSums(const double* su, const double* sw, std::size_t count, double du, double dw, double eu,
                             double ew, int samples, double inner, double outer, double perRim, double* sums) {
    placedSoftSubSampleSums(ci::lanes::widest(), su, sw, count, du, dw, eu, ew, samples, inner, outer, perRim, sums);
}

#if defined(__x86_64__)
namespace {

constexpr int kSinglesMostSamples = 16;

// Each sub-sample's offset from its pixel's grid start and its square, in the doubles' order,
// shared by every pixel of a tip; false for a grid past what floats carry.
struct SinglesGrid {
    double du = 0, dw = 0, eu = 0, ew = 0;
    int samples = 0;
    bool usable = false;
    std::array<float, 3 * kSinglesMostSamples * kSinglesMostSamples> offsets{};
    // Where the rows run along u and the columns along w (dw = eu = 0) with eight sub-samples a
    // side: the offsets du · s along a row and ew · j down.
    bool alongAndDown = false;
    std::array<float, kSinglesMostSamples> along{}, down{};
};

bool sameGrid(const SinglesGrid& g, double du, double dw, double eu, double ew, int samples) {
    // Bitwise, so that a NaN grid is never taken for another's.
    return g.samples == samples && std::memcmp(&g.du, &du, sizeof du) == 0 && std::memcmp(&g.dw, &dw, sizeof dw) == 0 &&
           std::memcmp(&g.eu, &eu, sizeof eu) == 0 && std::memcmp(&g.ew, &ew, sizeof ew) == 0;
}

// The grid of the last tip this thread summed: a stroke's dabs share their placement's
// steps, and building the 64 offsets at every call was a tenth of a small dab's coverage.
const SinglesGrid& singlesGrid(double du, double dw, double eu, double ew, int samples) {
    thread_local SinglesGrid grid;
    if (sameGrid(grid, du, dw, eu, ew, samples)) {
        return grid;
    }
    grid.du = du, grid.dw = dw, grid.eu = eu, grid.ew = ew, grid.samples = samples;
    grid.usable = samples >= 1 && samples <= kSinglesMostSamples;
    std::size_t i = 0;
    for (int j = 0; grid.usable && j < samples; ++j) {
        for (int s = 0; s < samples; ++s, ++i) {
            const double ou = eu * j + du * s;
            const double ow = ew * j + dw * s;
            if (!(std::abs(ou) <= kSinglesLargest) || !(std::abs(ow) <= kSinglesLargest)) {
                grid.usable = false;
                break;
            }
            grid.offsets[3 * i] = static_cast<float>(ou);
            grid.offsets[3 * i + 1] = static_cast<float>(ow);
            grid.offsets[3 * i + 2] = static_cast<float>(ou * ou + ow * ow);
        }
    }
    grid.alongAndDown = grid.usable && samples == kAlongAndDownSamples && dw == 0 && eu == 0;
    for (int k = 0; grid.alongAndDown && k < samples; ++k) {
        grid.along[static_cast<std::size_t>(k)] = static_cast<float>(du * k);
        grid.down[static_cast<std::size_t>(k)] = static_cast<float>(ew * k);
    }
    return grid;
}

// Whether every grid start lies within what the singles carry, |su|, |sw| ≤ kSinglesLargest (a
// NaN does not), four pixels a vector: a pixel at a time it was a tenth of the coverage's cost
// outside the sums.
[[gnu::target("avx2")]] bool gridStartsWithinSingles(const double* su, const double* sw, std::size_t count) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d largest = _mm256_set1_pd(kSinglesLargest);
    __m256d within = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    std::size_t p = 0;
    for (; p + 4 <= count; p += 4) {
        within = _mm256_and_pd(within,
                               _mm256_cmp_pd(_mm256_and_pd(_mm256_loadu_pd(su + p), magnitude), largest, _CMP_LE_OQ));
        within = _mm256_and_pd(within,
                               _mm256_cmp_pd(_mm256_and_pd(_mm256_loadu_pd(sw + p), magnitude), largest, _CMP_LE_OQ));
    }
    bool all = _mm256_movemask_pd(within) == 0xF;
    for (; all && p < count; ++p) {
        all = std::abs(su[p]) <= kSinglesLargest && std::abs(sw[p]) <= kSinglesLargest;
    }
    return all;
}

} // namespace
#endif

bool placedSoftSubSampleSumsInSingles(const double* su, const double* sw, std::size_t count, double du, double dw,
                                      double eu, double ew, int samples, double outer, double perRim, float* sums) {
#if defined(__x86_64__)
    if (ci::lanes::widest() != ci::lanes::Width::eight || !(std::abs(outer) <= kSinglesLargest) ||
        !(perRim > 0 && perRim <= kSinglesLargest)) {
        return false;
    }
    if (!gridStartsWithinSingles(su, sw, count)) {
        return false;
    }
    const SinglesGrid& grid = singlesGrid(du, dw, eu, ew, samples);
    if (!grid.usable) {
        return false;
    }
    if (grid.alongAndDown && outer >= kFoldedLeastOuter && outer * perRim <= kFoldedRimReach) {
        placedSoftSubSampleSumsAlongAndDownFolded(su, sw, count, grid.along.data(), grid.down.data(), outer, perRim,
                                                  sums);
    } else if (grid.alongAndDown && outer * perRim <= kSinglesRimReach) {
        placedSoftSubSampleSumsAlongAndDown(su, sw, count, grid.along.data(), grid.down.data(), outer, perRim, sums);
    } else {
        placedSoftSubSampleSumsEightSingles(su, sw, count, grid.offsets.data(), samples, outer, perRim, sums);
    }
    return true;
#else
    (void)su, (void)sw, (void)count, (void)du, (void)dw, (void)eu, (void)ew, (void)samples, (void)outer, (void)perRim,
        (void)sums;
    return false;
#endif
}

} // namespace detail

namespace {

// A shape's edge measure at a point: below `inner` the shape covers it whole, above `outer`
// not at all, linearly between; with inner == outer the edge is hard (covered below it).
// Every measure here changes by at most the distance moved, which bounds it over a pixel.
struct TipProfile {
    double inner;
    double outer;
    [[nodiscard]] double coverage(double measure) const {
        if (outer <= inner) {
            return measure < outer ? 1 : 0;
        }
        return std::clamp((outer - measure) / (outer - inner), 0.0, 1.0);
    }
};

// Half the diagonal of a pixel: how far a measure can be from its centre's within it.
constexpr double kTipHalfDiagonal = 0.7071067811865476;

template <typename Measure>
double tipPixelCoverage(const Measure& measure, const TipProfile& profile, double cx, double cy, int samples) {
    const double m = measure(cx, cy);
    if (samples <= 1) {
        return profile.coverage(m);
    }
    const bool wholly = m <= profile.inner - kTipHalfDiagonal || m >= profile.outer + kTipHalfDiagonal ||
                        (profile.outer > profile.inner && m >= profile.inner + kTipHalfDiagonal &&
                         m <= profile.outer - kTipHalfDiagonal);
    if (wholly) {
        return profile.coverage(m);
    }
    double sum = 0;
    const double step = 1.0 / samples;
    for (int j = 0; j < samples; ++j) {
        const double y = cy - 0.5 + (j + 0.5) * step;
        for (int i = 0; i < samples; ++i) {
            sum += profile.coverage(measure(cx - 0.5 + (i + 0.5) * step, y));
        }
    }
    return sum / (samples * samples);
}

// `offset` is where in its pixel a sample is taken: ½, the centre, unless an aliased shape
// needs its centre on a pixel's.
template <typename Measure>
void tipRow(const ci::ColorKernelRow& row, const ci::Color& color, const TipProfile& profile, int samples,
            const Measure& measure, double offset = 0.5) {
    const double cy = static_cast<double>(row.y) + offset;
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double cx = static_cast<double>(row.x + i) + offset;
        const auto cov = static_cast<float>(tipPixelCoverage(measure, profile, cx, cy, samples));
        float* out = row.output + 4 * i;
        out[0] = static_cast<float>(color.red) * cov;
        out[1] = static_cast<float>(color.green) * cov;
        out[2] = static_cast<float>(color.blue) * cov;
        out[3] = static_cast<float>(color.alpha) * cov;
    }
}

// The distance from the centre, evaluated for every pixel of every dab: the root of the squares
// is several times quicker than std::hypot, whose care only tells past 1e150, where the squares
// overflow.
double centreDistance(double x, double y) {
    constexpr double kSquaresFit = 1e150;
    if (std::abs(x) < kSquaresFit && std::abs(y) < kSquaresFit) {
        return std::sqrt(x * x + y * y);
    }
    return std::hypot(x, y);
}

int tipSamples(const ci::KernelValues& values, std::size_t index) {
    return values.count() > index ? static_cast<int>(values.number(index)) : 1;
}

// (colour, radius0, radius1, samples): the distance from the centre. An aliased disc of an
// odd diameter (radius0 + radius1) is measured at pixel corners, so that one pixel lies on
// its centre: a 1-pixel disc is one pixel, not none.
void roundBrushRow(const ci::ColorKernelRow& row) {
    const TipProfile profile{row.values.number(1), row.values.number(2)};
    const int samples = tipSamples(row.values, 3);
    // On doubles: a diameter past the integers (a dab of 1.8e38 came from a stored brush) is
    // no odd pixel disc, where the integer conversion was undefined.
    const double diameter = std::trunc(profile.inner + profile.outer);
    const bool odd = std::isfinite(diameter) && std::fmod(diameter, 2) != 0;
    tipRow(
        row, row.values.color(0), profile, samples, [](double x, double y) { return centreDistance(x, y); },
        samples <= 1 && odd ? 0.0 : 0.5);
}

#if defined(__x86_64__)
// softRimCoverage of the squares four at a time with the two-double vectors' operations, so
// their bits; how many it took.
[[gnu::target("avx2")]] std::size_t softRimCoverageFour(const double* distance2, float* cover, std::size_t count,
                                                        double outer, double perRim) {
    const __m256d vOuter = _mm256_set1_pd(outer);
    const __m256d vPerRim = _mm256_set1_pd(perRim);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d m = _mm256_sqrt_pd(_mm256_loadu_pd(distance2 + i));
        const __m256d c = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(_mm256_sub_pd(vOuter, m), vPerRim), zero), one);
        _mm_storeu_ps(cover + i, _mm256_cvtpd_ps(c));
    }
    return i;
}
#endif

#if defined(__x86_64__)
// softRimCoverage in single precision, eight squares a vector, within 2^-20 of it where
// outer · perRim is at most 16 (see placedSoftSubSampleSumsEightSingles). The last few go
// through the same vector, so a pixel's bits do not depend on where its run was cut.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 eightRimValues(const double* q, __m256 outer, __m256 perRim) {
    const __m128 low = _mm256_cvtpd_ps(_mm256_loadu_pd(q));
    const __m128 high = _mm256_cvtpd_ps(_mm256_loadu_pd(q + 4));
    const __m256 m = _mm256_sqrt_ps(_mm256_setr_m128(low, high));
    return _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(outer, m), perRim), _mm256_setzero_ps()),
                         _mm256_set1_ps(1));
}

[[gnu::target("avx2")]] void softRimCoverageEightSingles(const double* distance2, float* cover, std::size_t count,
                                                         double outer, double perRim) {
    const __m256 vOuter = _mm256_set1_ps(static_cast<float>(outer));
    const __m256 vPerRim = _mm256_set1_ps(static_cast<float>(perRim));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_ps(cover + i, eightRimValues(distance2 + i, vOuter, vPerRim));
    }
    if (i < count) {
        double rest[8]{};
        std::copy(distance2 + i, distance2 + count, rest);
        float out[8];
        _mm256_storeu_ps(out, eightRimValues(rest, vOuter, vPerRim));
        std::copy_n(out, count - i, cover + i);
    }
}
#endif

// clamp((outer − √q) · perRim, 0, 1) for each squared distance q. The root of a negative
// would set errno, which keeps the compiler from vector code: the squares are never negative,
// so the vector root is taken directly. The last of an odd count goes alone, whatever the width.
void softRimCoverage(ci::lanes::Width width, const double* distance2, float* cover, std::size_t count, double outer,
                     double perRim, bool singles) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight && ci::lanes::widest() == ci::lanes::Width::eight) {
        if (singles) {
            softRimCoverageEightSingles(distance2, cover, count, outer, perRim);
            return;
        }
        i = softRimCoverageFour(distance2, cover, count, outer, perRim);
    }
#else
    (void)singles;
#endif
#if defined(__SSE2__)
    const __m128d vOuter = _mm_set1_pd(outer);
    const __m128d vPerRim = _mm_set1_pd(perRim);
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1);
    for (; width != ci::lanes::Width::reference && i + 2 <= count; i += 2) {
        const __m128d m = _mm_sqrt_pd(_mm_loadu_pd(distance2 + i));
        const __m128d c = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_sub_pd(vOuter, m), vPerRim), zero), one);
        const __m128 f = _mm_cvtpd_ps(c);
        cover[i] = _mm_cvtss_f32(f);
        cover[i + 1] = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
    }
#endif
    for (; i < count; ++i) {
        cover[i] = static_cast<float>(std::clamp((outer - std::sqrt(distance2[i])) * perRim, 0.0, 1.0));
    }
}

// The tip points of a run's pixel centres, from cx0 on, and their squared distances.
struct RunCentres {
    double a, b, cu, dw, tx, ty;
};
[[gnu::always_inline]] inline void runCentres(const RunCentres& t, double cx0, std::size_t n, double* us, double* ws,
                                              double* distance2) {
    for (std::size_t i = 0; i < n; ++i) {
        // A 32-bit index converts in vector registers; a run is short.
        const double cx = cx0 + static_cast<double>(static_cast<std::int32_t>(i));
        const double u = t.a * cx + t.cu + t.tx;
        const double w = t.b * cx + t.dw + t.ty;
        us[i] = u;
        ws[i] = w;
        distance2[i] = u * u + w * w;
    }
}
#if defined(__x86_64__)
// The same loop in four-double vectors: the same operations on each pixel (no fused ones).
[[gnu::target("avx2")]] void runCentresFour(const RunCentres& t, double cx0, std::size_t n, double* us, double* ws,
                                            double* distance2) {
    runCentres(t, cx0, n, us, ws, distance2);
}
#endif
void runCentres(ci::lanes::Width width, const RunCentres& t, double cx0, std::size_t n, double* us, double* ws,
                double* distance2) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight && ci::lanes::widest() == ci::lanes::Width::eight) {
        runCentresFour(t, cx0, n, us, ws, distance2);
        return;
    }
#endif
    (void)width;
    runCentres(t, cx0, n, us, ws, distance2);
}

#if defined(__x86_64__)
// One pass over a soft run whose rim values go in single precision: each four pixels' tip
// points and squares (runCentres' operations), their rim values (eightRimValues' operations,
// four lanes of them) and which of them need their sub-samples, whose grid starts and covers
// go straight to the gathered lists, without the passes' stores and loads of every pixel and
// without a branch on each. The bits are those of the passes taken one after another.
struct OnePassRun {
    // The tip point of a pixel centre (cx, cy): (a·cx + c·cy + tx, b·cx + d·cy + ty), c·cy and
    // d·cy taken per row.
    double a, b, tx, ty;
    // The grid start from a pixel's tip point: (u − halfU) + firstU, as the passes take it.
    double halfU, halfW, firstU, firstW;
    // The squared bounds within which a pixel takes its centre's value (see the caller).
    double noneFrom, wholeTo, rimFrom, rimTo;
    double outer, perRim;
};

// Where the pixels of a mask of four go when packed to the front: 32-bit lanes, two a double
// or a pointer.
struct PackedLanes {
    std::array<std::array<std::int32_t, 8>, 16> lanes{};
    constexpr PackedLanes() {
        for (std::size_t m = 0; m < 16; ++m) {
            std::size_t t = 0;
            for (std::int32_t k = 0; k < 4; ++k) {
                if ((m >> k) & 1) {
                    lanes[m][2 * t] = 2 * k;
                    lanes[m][2 * t + 1] = 2 * k + 1;
                    ++t;
                }
            }
        }
    }
};
constexpr PackedLanes kPackedLanes;

// The constants of a run's one pass, four lanes each; for a tip that is only moved, the row's
// tip w and its square.
struct OnePassLanes {
    __m256d a, b, cu, dw, tx, ty, halfU, halfW, firstU, firstW, noneFrom, wholeTo, rimFrom, rimTo, infinity;
    __m256d w, ww, sw;
};

// Four pixels' tip points and squares, the pixels `at` (whole numbers) on from the run's first.
// A tip only moved (a = d = 1, b = c = ±0) has 1·cx + ±0 = cx and ±0 + 1·cy = cy exactly (a
// centre is never 0), so u = cx + tx and w = cy + ty, the same along the row: the same bits.
struct FourCentres {
    __m256d u, w, q;
};
template <bool moved>
[[gnu::target("avx2"), gnu::always_inline]] inline FourCentres fourCentres(const OnePassLanes& k, __m256d first,
                                                                           __m256d at) {
    const __m256d cx = _mm256_add_pd(first, at);
    if constexpr (moved) {
        const __m256d u = _mm256_add_pd(cx, k.tx);
        return {u, k.w, _mm256_add_pd(_mm256_mul_pd(u, u), k.ww)};
    } else {
        const __m256d u = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.a, cx), k.cu), k.tx);
        const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(k.b, cx), k.dw), k.ty);
        return {u, w, _mm256_add_pd(_mm256_mul_pd(u, u), _mm256_mul_pd(w, w))};
    }
}

// Of the first `lanes` of four pixels from cover[i], those whose squares overflow measured
// exactly, and those that need their sub-samples packed to the front of four lanes and stored
// at the lists' end (only the packed ones count); the lists' new length.
// `checked`: whether some of the squares may overflow; else they are known finite. `moved`: the
// tip only moved, whose grid starts down the row are all the row's own.
template <bool moved, bool checked>
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t
fourPixelsToSubSample(const OnePassLanes& k, const FourCentres& p, std::size_t lanes, float* cover, std::size_t i,
                      double* gatheredSU, double* gatheredSW, float** gatheredAt, std::size_t gathered,
                      const TipProfile& profile) {
    const auto valid = static_cast<unsigned>((1 << lanes) - 1);
    const auto finite =
        checked ? static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(p.q, k.infinity, _CMP_LT_OQ))) : 0xFu;
    if (checked && (finite & valid) != valid) [[unlikely]] {
        // Squares past any page (a stored brush gave a dab of 1.8e38) overflow; their
        // pixels are measured exactly.
        double us[4], ws[4];
        _mm256_storeu_pd(us, p.u);
        _mm256_storeu_pd(ws, p.w);
        for (std::size_t l = 0; l < lanes; ++l) {
            if (((finite >> l) & 1) == 0) {
                cover[i + l] = static_cast<float>(profile.coverage(centreDistance(us[l], ws[l])));
            }
        }
    }
    const __m256d holds = _mm256_or_pd(
        _mm256_or_pd(_mm256_cmp_pd(p.q, k.noneFrom, _CMP_GE_OQ), _mm256_cmp_pd(p.q, k.wholeTo, _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(p.q, k.rimFrom, _CMP_GE_OQ), _mm256_cmp_pd(p.q, k.rimTo, _CMP_LE_OQ)));
    const unsigned need = ~static_cast<unsigned>(_mm256_movemask_pd(holds)) & finite & valid;
    const __m256i pack = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPackedLanes.lanes[need].data()));
    const __m256d su = _mm256_add_pd(_mm256_sub_pd(p.u, k.halfU), k.firstU);
    const auto base = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(cover + i));
    const __m256i covers = _mm256_add_epi64(_mm256_set1_epi64x(base), _mm256_setr_epi64x(0, 4, 8, 12));
    _mm256_storeu_pd(gatheredSU + gathered, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(su), pack)));
    if constexpr (moved) {
        // Every lane holds the row's one value: nothing to pack.
        _mm256_storeu_pd(gatheredSW + gathered, k.sw);
    } else {
        const __m256d sw = _mm256_add_pd(_mm256_sub_pd(p.w, k.halfW), k.firstW);
        _mm256_storeu_pd(gatheredSW + gathered, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(sw), pack)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(gatheredAt + gathered), _mm256_permutevar8x32_epi32(covers, pack));
    return gathered + static_cast<std::size_t>(__builtin_popcount(need));
}

// The run of n pixels from cx0, eight a step (the rim values' roots eight a vector); the
// gathered lists have room for n + 3 more from `gathered`, which it returns grown by the
// pixels it put there.
template <bool moved, bool checked>
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t
onePassSoftRun(const OnePassLanes& k, __m256 outer, __m256 perRim, double cx0, std::size_t n, float* cover,
               double* gatheredSU, double* gatheredSW, float** gatheredAt, std::size_t gathered,
               const TipProfile& profile) {
    const __m256d first = _mm256_set1_pd(cx0);
    // The pixels' places in the run, stepped by whole numbers: exact, as converted from each
    // index, without building each four's indices again.
    __m256d lowAt = _mm256_setr_pd(0, 1, 2, 3), highAt = _mm256_setr_pd(4, 5, 6, 7);
    const __m256d step = _mm256_set1_pd(8);
    for (std::size_t i = 0; i < n; i += 8) {
        const std::size_t lanes = std::min<std::size_t>(8, n - i);
        const FourCentres low = fourCentres<moved>(k, first, lowAt), high = fourCentres<moved>(k, first, highAt);
        lowAt = _mm256_add_pd(lowAt, step);
        highAt = _mm256_add_pd(highAt, step);
        const __m256 m = _mm256_sqrt_ps(_mm256_setr_m128(_mm256_cvtpd_ps(low.q), _mm256_cvtpd_ps(high.q)));
        const __m256 rim = _mm256_min_ps(
            _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(outer, m), perRim), _mm256_setzero_ps()), _mm256_set1_ps(1));
        if (lanes == 8) {
            _mm256_storeu_ps(cover + i, rim);
        } else {
            // A row's last few in one masked store: copying them out of the vector one by one
            // cost more than the rest of the step.
            const __m256i first = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(lanes)),
                                                     _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_ps(cover + i, first, rim);
        }
        gathered = fourPixelsToSubSample<moved, checked>(k, low, std::min<std::size_t>(4, lanes), cover, i, gatheredSU,
                                                         gatheredSW, gatheredAt, gathered, profile);
        if (lanes > 4) {
            gathered = fourPixelsToSubSample<moved, checked>(k, high, lanes - 4, cover, i + 4, gatheredSU, gatheredSW,
                                                             gatheredAt, gathered, profile);
        }
    }
    return gathered;
}

// Every run of the rows (of kRun pixels at most) in one pass each, the lanes' constants taken
// once for all of them: a small dab's runs are a vector or two long. `sum` empties the
// gathered lists (gathered to 0), called before a run that might not fit in `room` of them.
template <bool moved, typename Sum>
[[gnu::target("avx2"), gnu::always_inline]] inline void
onePassSoftRowsOf(const OnePassRun& r, double c, double d, std::span<const detail::PlacedRoundRow> rows,
                  std::int64_t kRun, std::size_t room, double* gatheredSU, double* gatheredSW, float** gatheredAt,
                  std::size_t& listLength, const TipProfile& profile, Sum&& sum) {
    // The vector stores may alias anything, so what the loop reads again is copied to locals
    // the stores cannot reach: else each run reloads the row and the tip and stores the lists'
    // length, a fair part of a short run's work.
    const double ty = r.ty, halfW = r.halfW, firstW = r.firstW, tx = r.tx;
    std::size_t gathered = listLength;
    OnePassLanes k{
        _mm256_set1_pd(r.a),       _mm256_set1_pd(r.b),        _mm256_setzero_pd(),
        _mm256_setzero_pd(),       _mm256_set1_pd(r.tx),       _mm256_set1_pd(r.ty),
        _mm256_set1_pd(r.halfU),   _mm256_set1_pd(r.halfW),    _mm256_set1_pd(r.firstU),
        _mm256_set1_pd(r.firstW),  _mm256_set1_pd(r.noneFrom), _mm256_set1_pd(r.wholeTo),
        _mm256_set1_pd(r.rimFrom), _mm256_set1_pd(r.rimTo),    _mm256_set1_pd(std::numeric_limits<double>::infinity()),
        _mm256_setzero_pd(),       _mm256_setzero_pd(),        _mm256_setzero_pd()};
    const __m256 outer = _mm256_set1_ps(static_cast<float>(r.outer));
    const __m256 perRim = _mm256_set1_ps(static_cast<float>(r.perRim));
    // A pixel centre lies within 2^64 of 0 on either axis, so a tip moved by no more than 1e150
    // has every |u| and |w| within 1.01e150 and every square within 2.1e300: finite on every
    // row, not worth asking of each run (a small dab's row is one run of a vector or two).
    const bool nearEnough = moved && std::abs(tx) <= 1e150 && std::abs(ty) <= 1e150;
    for (const detail::PlacedRoundRow& rowIn : rows) {
        const detail::PlacedRoundRow row = rowIn;
        const double cy = static_cast<double>(row.y) + 0.5;
        // The row's w and its square, and its grid starts' w, as the lanes would take them.
        double ww = 0;
        if constexpr (moved) {
            const double w = cy + ty;
            ww = w * w;
            k.w = _mm256_set1_pd(w);
            k.ww = _mm256_set1_pd(ww);
            k.sw = _mm256_set1_pd((w - halfW) + firstW);
        } else {
            k.cu = _mm256_set1_pd(c * cy);
            k.dw = _mm256_set1_pd(d * cy);
        }
        for (std::int64_t first = 0; first < row.count; first += kRun) {
            const auto n = static_cast<std::size_t>(std::min(kRun, row.count - first));
            if (gathered + n > room) {
                listLength = gathered;
                sum();
                gathered = listLength;
            }
            // The run's first centre; the others lie whole pixels on, exactly.
            const double cx0 = static_cast<double>(row.x + first) + 0.5;
            // A moved tip's u grows along the row, so its squares are largest at the run's ends:
            // finite there, finite throughout.
            bool finite = nearEnough;
            if (moved && !nearEnough) {
                const double u0 = cx0 + tx, u1 = (cx0 + static_cast<double>(n - 1)) + tx;
                finite = u0 * u0 + ww < std::numeric_limits<double>::infinity() &&
                         u1 * u1 + ww < std::numeric_limits<double>::infinity();
            }
            gathered = finite ? onePassSoftRun<moved, false>(k, outer, perRim, cx0, n, row.cover + first, gatheredSU,
                                                             gatheredSW, gatheredAt, gathered, profile)
                              : onePassSoftRun<moved, true>(k, outer, perRim, cx0, n, row.cover + first, gatheredSU,
                                                            gatheredSW, gatheredAt, gathered, profile);
        }
    }
    listLength = gathered;
}

template <typename Sum>
[[gnu::target("avx2")]] void
onePassSoftRows(const OnePassRun& r, double c, double d, std::span<const detail::PlacedRoundRow> rows,
                std::int64_t kRun, std::size_t room, double* gatheredSU, double* gatheredSW, float** gatheredAt,
                std::size_t& gathered, const TipProfile& profile, Sum&& sum) {
    // A round tip neither squeezed nor turned, a stroke's usual dab: half the centres' arithmetic.
    if (r.a == 1 && r.b == 0 && c == 0 && d == 1) {
        onePassSoftRowsOf<true>(r, c, d, rows, kRun, room, gatheredSU, gatheredSW, gatheredAt, gathered, profile, sum);
    } else {
        onePassSoftRowsOf<false>(r, c, d, rows, kRun, room, gatheredSU, gatheredSW, gatheredAt, gathered, profile, sum);
    }
}
#endif

// The colour times each coverage, premultiplied RGBA.
void writeCoverage(float* out, const float* cover, std::size_t count, float red, float green, float blue, float alpha) {
    for (std::size_t i = 0; i < count; ++i) {
        out[4 * i] = red * cover[i];
        out[4 * i + 1] = green * cover[i];
        out[4 * i + 2] = blue * cover[i];
        out[4 * i + 3] = alpha * cover[i];
    }
}

// The sub-samples of a hard tip within `outer`, on the grid from (su, sw) by (du, dw) along a
// row and (eu, ew) down.
double placedHardSubSampleSum(double su, double sw, double du, double dw, double eu, double ew, int samples,
                              double outer) {
    double sum = 0;
    for (int j = 0; j < samples; ++j) {
        const double ru = su + eu * j;
        const double rw = sw + ew * j;
        for (int s = 0; s < samples; ++s) {
            const double su2 = ru + du * s;
            const double sw2 = rw + dw * s;
            sum += su2 * su2 + sw2 * sw2 < outer * outer ? 1.0 : 0.0;
        }
    }
    return sum;
}

} // namespace

namespace {
// The numbers a soft tip's sub-sample sums take: tips with the same numbers sum their pixels
// together.
struct GatheredSums {
    ci::lanes::Width width;
    detail::SubSampleSums sums;
    double du, dw, eu, ew;
    int samples;
    double inner, outer, perRim;
};
bool sameSums(const GatheredSums& x, const GatheredSums& y) {
    // Bitwise, so that a NaN is never taken for another number.
    const auto same = [](double p, double q) { return std::memcmp(&p, &q, sizeof p) == 0; };
    return x.width == y.width && x.sums == y.sums && x.samples == y.samples && same(x.du, y.du) && same(x.dw, y.dw) &&
           same(x.eu, y.eu) && same(x.ew, y.ew) && same(x.inner, y.inner) && same(x.outer, y.outer) &&
           same(x.perRim, y.perRim);
}
} // namespace

// Soft tips' sub-sampled pixels, gathered from the runs of every row (of one tip, or of several
// that take the same sums), and where each goes. The one pass over a run stores four at the
// lists' end, so they have room for three more.
struct detail::GatheredSubSamples {
    static constexpr std::size_t kGathered = 512;
    static constexpr std::size_t kRoom = kGathered + 3;
    std::array<double, kRoom> su, sw;     // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<double, kGathered> sum;    // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<float*, kRoom> at;         // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<float, kGathered> singles; // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::size_t count = 0;
    GatheredSums sums{};

    // Each gathered pixel's mean of its sub-samples into its cover; the lists emptied.
    void sumAll() {
        if (count == 0) {
            return;
        }
        const GatheredSums& g = sums;
        const int all = g.samples * g.samples;
        if (g.sums == SubSampleSums::singles &&
            placedSoftSubSampleSumsInSingles(su.data(), sw.data(), count, g.du, g.dw, g.eu, g.ew, g.samples, g.outer,
                                             g.perRim, singles.data())) {
            const auto allFloat = static_cast<float>(all);
            // A power of two's inverse is exact, and so is the product: the quotient's bits
            // without a division a pixel.
            if (std::has_single_bit(static_cast<unsigned>(all))) {
                const float inverse = 1 / allFloat;
                for (std::size_t i = 0; i < count; ++i) {
                    *at[i] = singles[i] * inverse;
                }
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    *at[i] = singles[i] / allFloat;
                }
            }
        } else {
            placedSoftSubSampleSums(g.width, su.data(), sw.data(), count, g.du, g.dw, g.eu, g.ew, g.samples, g.inner,
                                    g.outer, g.perRim, sum.data());
            for (std::size_t i = 0; i < count; ++i) {
                *at[i] = static_cast<float>(sum[i] / all);
            }
        }
        count = 0;
    }
};

// Every pixel's tip point is taken from its own centre, (a·x + c·y) + tx, not stepped along the
// row from wherever a render's row starts: a tile's edge then changes no bit, and a writer
// that cuts rows its own way shows the same pixels. `reach` bounds how far the distance from
// the centre can be, within a pixel, from its centre's, so pixels wholly inside, outside or
// within the soft rim take their centre's value; only those the edge of the disc or of the rim
// crosses take the mean of the sub-samples. A rim so gentle that no pixel's mean can differ
// from its centre's by 1/256 takes the centre everywhere: where the rim bends, the mean
// departs from the centre's value by at most the slope times the pixel's mean reach beyond the
// bend, 1/8 of a pixel (reach / 4 with reach half a diagonal). Rows go in runs of plain loops,
// which the compiler turns into vector code, the sub-sampled pixels after.
namespace {
// placedRoundCoverageRows, a soft tip's runs in one pass each where `onePass` lets them. With
// `shared` the sub-sampled pixels join those gathered there (summed first if they take other
// sums) and may be left there, unsummed; else they are summed before it returns.
void placedRoundCoverageRowsIn(ci::lanes::Width width, detail::SubSampleSums sums, const detail::PlacedRoundTip& tip,
                               std::span<const detail::PlacedRoundRow> rows, bool onePass,
                               detail::GatheredSubSamples* shared);
} // namespace

detail::PlacedRoundCoverages::PlacedRoundCoverages() : m_gathered(std::make_unique<GatheredSubSamples>()) {}

detail::PlacedRoundCoverages::~PlacedRoundCoverages() { finish(); }

void detail::PlacedRoundCoverages::add(const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRowsIn(ci::lanes::widest(), SubSampleSums::singles, tip, rows, true, m_gathered.get());
}

void detail::PlacedRoundCoverages::finish() { m_gathered->sumAll(); }

void detail::placedRoundCoverage(const PlacedRoundTip& tip, std::int64_t x, std::int64_t y, std::int64_t count,
                                 float* cover) {
    const PlacedRoundRow row{x, y, count, cover};
    placedRoundCoverageRows(tip, std::span(&row, 1));
}

// The rows' sub-sampled pixels are gathered across rows, so that the lanes of their sums are
// filled by the pixels of several rows rather than a few of each.
void detail::placedRoundCoverageRows(const PlacedRoundTip& tip, std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRows(ci::lanes::widest(), tip, rows);
}

void detail::placedRoundCoverageRows(ci::lanes::Width width, const PlacedRoundTip& tip,
                                     std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRows(width, SubSampleSums::doubles, tip, rows);
}

void detail::placedRoundCoverageRows(SubSampleSums sums, const PlacedRoundTip& tip,
                                     std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRows(ci::lanes::widest(), sums, tip, rows);
}

void detail::placedRoundCoverageRows(ci::lanes::Width width, SubSampleSums sums, const PlacedRoundTip& tip,
                                     std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRowsIn(width, sums, tip, rows, true, nullptr);
}

void detail::placedRoundCoverageRowsInPasses(SubSampleSums sums, const PlacedRoundTip& tip,
                                             std::span<const PlacedRoundRow> rows) {
    placedRoundCoverageRowsIn(ci::lanes::widest(), sums, tip, rows, false, nullptr);
}

namespace {

void placedRoundCoverageRowsIn(ci::lanes::Width width, detail::SubSampleSums sums, const detail::PlacedRoundTip& tip,
                               std::span<const detail::PlacedRoundRow> rows, bool onePass,
                               detail::GatheredSubSamples* shared) {
    using detail::PlacedRoundRow;
    using detail::SubSampleSums;
    const TipProfile profile{tip.inner, tip.outer};
    const int samples = static_cast<int>(tip.samples);
    const double a = tip.a;
    const double b = tip.b;
    const double c = tip.c;
    const double d = tip.d;
    const double tx = tip.tx;
    const double ty = tip.ty;
    const double reach = tip.reach;
    const bool soft = profile.outer > profile.inner;
    const double outer = profile.outer;
    const double perRim = soft ? 1 / (profile.outer - profile.inner) : 0;
    // The squared bounds of the pixels taken at their centre: wholly outside from noneFrom,
    // wholly inside up to wholeTo, wholly within the rim from rimFrom to rimTo.
    auto squared = [](double m) { return m > 0 ? m * m : (m == 0 ? 0.0 : -1.0); };
    const double noneFrom = squared(profile.outer + reach);
    const double wholeTo = squared(profile.inner - reach);
    const double rimFrom = std::max(squared(profile.inner + reach), 0.0);
    const double rimTo = soft ? squared(profile.outer - reach) : -1.0;
    const bool centreEverywhere = soft && perRim * reach / 4 <= 1.0 / 256;
    // The centres' rim values in floats where their roundings stay within 2^-20, and the squares
    // within what floats carry.
    const bool rimInSingles = sums == SubSampleSums::singles && soft && outer * perRim <= detail::kSinglesRimReach &&
                              outer <= detail::kSinglesLargest;
    const double step = 1.0 / samples;
    constexpr std::int64_t kRun = 256;
    // Written before they are read, for each run.
    std::array<double, kRun> us, ws, distance2; // NOLINT(cppcoreguidelines-pro-type-member-init)
    // Default-initialised: the lists are written before they are read.
    detail::GatheredSubSamples own;
    detail::GatheredSubSamples* const list = shared != nullptr ? shared : &own;
    const GatheredSums tipSums{width,    sums,    a * step,      b * step, c * step,
                               d * step, samples, profile.inner, outer,    perRim};
    if (list->count > 0 && !sameSums(list->sums, tipSums)) {
        list->sumAll();
    }
    list->sums = tipSums;
    constexpr std::size_t kGathered = detail::GatheredSubSamples::kGathered;
    static_assert(kGathered >= 2 * kRun, "two runs fit in the gathered lists");
    const auto sumGathered = [list] { list->sumAll(); };
    // A soft run's pixels that need their sub-samples, gathered without a branch on each (the
    // kinds of pixel alternate along a row, which the branches mispredicted): every pixel is
    // written at the end of the list, which grows past it only where it needs its sub-samples.
    // The run fits, so the writes stay within the list.
    const auto gatherSubSampled = [&](std::size_t n, float* runCover) {
        const double halfU = 0.5 * (a + c), halfW = 0.5 * (b + d);
        const double firstU = 0.5 * step * (a + c), firstW = 0.5 * step * (b + d);
        for (std::size_t i = 0; i < n; ++i) {
            const double q = distance2[i];
            if (!std::isfinite(q)) [[unlikely]] {
                // Squares past any page (a stored brush gave a dab of 1.8e38) overflow; their
                // pixels are measured exactly.
                runCover[i] = static_cast<float>(profile.coverage(centreDistance(us[i], ws[i])));
                continue;
            }
            const bool centreHolds =
                centreEverywhere | (q >= noneFrom) | (q <= wholeTo) | ((q >= rimFrom) & (q <= rimTo));
            // The sub-sample grid from the pixel's corner, in tip coordinates.
            list->su[list->count] = us[i] - halfU + firstU;
            list->sw[list->count] = ws[i] - halfW + firstW;
            list->at[list->count] = runCover + i;
            list->count += centreHolds ? 0 : 1;
        }
    };
#if defined(__x86_64__)
    // A rim so gentle that every pixel takes its centre's value has nothing to find: its passes
    // alone were the quicker.
    const bool inOnePass = onePass && rimInSingles && !centreEverywhere && width == ci::lanes::Width::eight &&
                           ci::lanes::widest() == ci::lanes::Width::eight;
    const OnePassRun run{.a = a,
                         .b = b,
                         .tx = tx,
                         .ty = ty,
                         .halfU = 0.5 * (a + c),
                         .halfW = 0.5 * (b + d),
                         .firstU = 0.5 * step * (a + c),
                         .firstW = 0.5 * step * (b + d),
                         .noneFrom = noneFrom,
                         .wholeTo = wholeTo,
                         .rimFrom = rimFrom,
                         .rimTo = rimTo,
                         .outer = outer,
                         .perRim = perRim};
    if (inOnePass) {
        onePassSoftRows(run, c, d, rows, kRun, kGathered, list->su.data(), list->sw.data(), list->at.data(),
                        list->count, profile, sumGathered);
        if (shared == nullptr) {
            sumGathered();
        }
        return;
    }
#else
    (void)onePass;
#endif
    for (const PlacedRoundRow& row : rows) {
        const double cy = static_cast<double>(row.y) + 0.5;
        const double cu = c * cy;
        const double dw = d * cy;
        for (std::int64_t first = 0; first < row.count; first += kRun) {
            const auto n = static_cast<std::size_t>(std::min(kRun, row.count - first));
            float* runCover = row.cover + first;
            // The run's first centre; the others lie whole pixels on, exactly.
            const double cx0 = static_cast<double>(row.x + first) + 0.5;
            runCentres(width, RunCentres{a, b, cu, dw, tx, ty}, cx0, n, us.data(), ws.data(), distance2.data());
            if (soft) {
                softRimCoverage(width, distance2.data(), runCover, n, outer, perRim, rimInSingles);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    runCover[i] = distance2[i] < outer * outer ? 1.0f : 0.0f;
                }
            }
            // The squares grow towards the run's ends, so finite there, finite throughout.
            if (centreEverywhere && std::isfinite(distance2[0]) && std::isfinite(distance2[n - 1])) {
                continue;
            }
            if (list->count + n > kGathered) {
                sumGathered();
            }
            if (soft) {
                gatherSubSampled(n, runCover);
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const double q = distance2[i];
                const bool centreHolds =
                    centreEverywhere || q >= noneFrom || q <= wholeTo || (q >= rimFrom && q <= rimTo);
                // Squares past any page (a stored brush gave a dab of 1.8e38) overflow; their
                // pixels are measured exactly.
                if (centreHolds && std::isfinite(q)) {
                    continue;
                }
                const double u = us[i];
                const double w = ws[i];
                if (std::isfinite(q)) {
                    // The sub-sample grid from the pixel's corner, in tip coordinates.
                    const double su = u - 0.5 * (a + c) + 0.5 * step * (a + c);
                    const double sw = w - 0.5 * (b + d) + 0.5 * step * (b + d);
                    const double sum =
                        placedHardSubSampleSum(su, sw, a * step, b * step, c * step, d * step, samples, outer);
                    runCover[i] = static_cast<float>(sum / (samples * samples));
                } else {
                    runCover[i] = static_cast<float>(profile.coverage(centreDistance(u, w)));
                }
            }
        }
    }
    if (shared == nullptr) {
        sumGathered();
    }
}

} // namespace

// Pixels whose centre lies at least outer + reach from the tip's centre take their centre's
// value, 0. The row is the line (u, w) = P + cx·(a, b) in the tip; the centres nearer than a
// slightly larger radius lie in one interval of cx about the line's nearest point, widened by
// a pixel each way against the roundings (the inverse of |(a, b)|² taken once rounds the
// interval's ends by as little again).
std::pair<std::int64_t, std::int64_t> detail::placedRoundRowReach(const PlacedRoundTip& tip, std::int64_t y,
                                                                  std::int64_t x0, std::int64_t x1) {
    return PlacedRoundRowReach(tip)(y, x0, x1);
}

detail::PlacedRoundRowReach::PlacedRoundRowReach(const PlacedRoundTip& tip)
    : m_a(tip.a), m_b(tip.b), m_c(tip.c), m_d(tip.d), m_tx(tip.tx), m_ty(tip.ty) {
    const double limit = (tip.outer + tip.reach) * (1 + 1e-9) + 1e-9;
    const double along = tip.a * tip.a + tip.b * tip.b;
    // A placement stretched past the doubles' inverse of |(a, b)|² cannot be told either.
    m_told = std::isfinite(limit) && along > 0 && std::isfinite(along) && std::isfinite(1 / along) && limit <= 1e12;
    m_reaches = limit > 0;
    m_limit2 = limit * limit;
    m_perAlong = m_told ? 1 / along : 0;
}

namespace {

// The interval of centres [first, last] of a row, as pixels within [x0, x1). Each bound is
// converted only within the row: a row far from a tip's line (a stored brush's placement past
// any page) gave bounds past the integers, whose conversion was undefined.
std::pair<std::int64_t, std::int64_t> rowReachPixels(double first, double last, std::int64_t x0, std::int64_t x1) {
    const auto from = first <= static_cast<double>(x0)   ? x0
                      : first >= static_cast<double>(x1) ? x1
                                                         : static_cast<std::int64_t>(first);
    const auto to = last >= static_cast<double>(x1)     ? x1
                    : last <= static_cast<double>(from) ? from
                                                        : static_cast<std::int64_t>(last);
    return {from, to};
}

#if defined(__x86_64__)
// Four rows' [first, last] and whether each reaches a pixel at all (rest > 0), with the one
// row's operations lane by lane; the rows whose line is not finite are left to it.
struct FourRowReaches {
    __m256d first, last, reaches, finite;
};
[[gnu::target("avx2"), gnu::always_inline]] inline FourRowReaches fourRowReaches(double a, double b, double c, double d,
                                                                                 double tx, double ty, double limit2,
                                                                                 double perAlong, std::int64_t y) {
    const auto y0 = static_cast<double>(y);
    const __m256d cy =
        _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(y0), _mm256_setr_pd(0, 1, 2, 3)), _mm256_set1_pd(0.5));
    const __m256d pu = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(c), cy), _mm256_set1_pd(tx));
    const __m256d pw = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(d), cy), _mm256_set1_pd(ty));
    const __m256d va = _mm256_set1_pd(a), vb = _mm256_set1_pd(b), along = _mm256_set1_pd(perAlong);
    const __m256d infinity = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d finite =
        _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), pu), infinity, _CMP_LT_OQ),
                      _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), pw), infinity, _CMP_LT_OQ));
    const __m256d t = _mm256_mul_pd(
        _mm256_xor_pd(_mm256_set1_pd(-0.0), _mm256_add_pd(_mm256_mul_pd(pu, va), _mm256_mul_pd(pw, vb))), along);
    const __m256d nu = _mm256_add_pd(pu, _mm256_mul_pd(t, va));
    const __m256d nw = _mm256_add_pd(pw, _mm256_mul_pd(t, vb));
    const __m256d rest =
        _mm256_sub_pd(_mm256_set1_pd(limit2), _mm256_add_pd(_mm256_mul_pd(nu, nu), _mm256_mul_pd(nw, nw)));
    const __m256d reaches = _mm256_cmp_pd(rest, _mm256_setzero_pd(), _CMP_GT_OQ);
    // Rows that reach nothing take the root of 0, unused.
    const __m256d half = _mm256_sqrt_pd(_mm256_mul_pd(_mm256_and_pd(reaches, rest), along));
    const __m256d one = _mm256_set1_pd(1), halfPixel = _mm256_set1_pd(0.5);
    const __m256d first = _mm256_sub_pd(_mm256_floor_pd(_mm256_sub_pd(_mm256_sub_pd(t, half), halfPixel)), one);
    const __m256d last =
        _mm256_add_pd(_mm256_ceil_pd(_mm256_sub_pd(_mm256_add_pd(t, half), halfPixel)), _mm256_set1_pd(2));
    return {first, last, reaches, finite};
}

// Rows y … y + count − 1 four at a time, the last few in a four of their own whose other rows
// are dropped: one call for a dab's rows, where one a four and the last rows one at a time
// were a tenth of the writer's own work. y + count + 3 must be exact in doubles.
[[gnu::target("avx2")]] void rowReachesInFours(double a, double b, double c, double d, double tx, double ty,
                                               double limit2, double perAlong, std::int64_t y, std::size_t count,
                                               std::int64_t x0, std::int64_t x1,
                                               std::pair<std::int64_t, std::int64_t>* reaches) {
    // A row within 32-bit pixels takes rowReachPixels' bounds in the vectors: its first within
    // [x0, x1], its last within [first, x1], each a whole number of the doubles (the bounds'
    // roundings are whole numbers, and the rows that reach a pixel have finite ones).
    const bool narrow =
        x0 <= x1 && x0 >= std::numeric_limits<std::int32_t>::min() && x1 <= std::numeric_limits<std::int32_t>::max();
    const __m256d left = _mm256_set1_pd(static_cast<double>(x0)), right = _mm256_set1_pd(static_cast<double>(x1));
    for (std::size_t i = 0; i < count; i += 4) {
        const FourRowReaches four =
            fourRowReaches(a, b, c, d, tx, ty, limit2, perAlong, y + static_cast<std::int64_t>(i));
        const std::size_t rows = std::min<std::size_t>(4, count - i);
        if (narrow) {
            const __m256d from = _mm256_min_pd(_mm256_max_pd(four.first, left), right);
            const __m256d to = _mm256_max_pd(_mm256_min_pd(four.last, right), from);
            // Not reaching: [x0, x0); not finite: [x0, x1).
            const __m256d taken = _mm256_and_pd(four.reaches, four.finite);
            const __m256d f = _mm256_blendv_pd(left, from, taken);
            const __m256d l = _mm256_blendv_pd(_mm256_blendv_pd(right, left, four.finite), to, taken);
            const __m256i f64 = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(f));
            const __m256i l64 = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(l));
            const __m256i low = _mm256_unpacklo_epi64(f64, l64), high = _mm256_unpackhi_epi64(f64, l64);
            std::int64_t out[8];
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_permute2x128_si256(low, high, 0x31));
            for (std::size_t k = 0; k < rows; ++k) {
                reaches[i + k] = {out[2 * k], out[2 * k + 1]};
            }
            continue;
        }
        double first[4], last[4];
        _mm256_storeu_pd(first, four.first);
        _mm256_storeu_pd(last, four.last);
        const int reached = _mm256_movemask_pd(four.reaches), finite = _mm256_movemask_pd(four.finite);
        for (std::size_t k = 0; k < rows; ++k) {
            if (((finite >> k) & 1) == 0) {
                reaches[i + k] = {x0, x1};
            } else if (((reached >> k) & 1) == 0) {
                reaches[i + k] = {x0, x0};
            } else {
                reaches[i + k] = rowReachPixels(first[k], last[k], x0, x1);
            }
        }
    }
}
#endif

} // namespace

void detail::PlacedRoundRowReach::rows(std::int64_t y, std::size_t count, std::int64_t x0, std::int64_t x1,
                                       std::pair<std::int64_t, std::int64_t>* reaches) const {
#if defined(__x86_64__)
    // Rows past what a double carries exactly, one at a time, as their centres are.
    constexpr auto kExactRows = std::int64_t(1) << 52;
    if (m_told && m_reaches && ci::lanes::widest() == ci::lanes::Width::eight && std::abs(y) < kExactRows &&
        static_cast<std::int64_t>(count) < kExactRows - 4 - std::abs(y)) {
        rowReachesInFours(m_a, m_b, m_c, m_d, m_tx, m_ty, m_limit2, m_perAlong, y, count, x0, x1, reaches);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        reaches[i] = (*this)(y + static_cast<std::int64_t>(i), x0, x1);
    }
}

std::pair<std::int64_t, std::int64_t> detail::PlacedRoundRowReach::operator()(std::int64_t y, std::int64_t x0,
                                                                              std::int64_t x1) const {
    const double cy = static_cast<double>(y) + 0.5;
    const double pu = m_c * cy + m_tx;
    const double pw = m_d * cy + m_ty;
    if (!m_told || !std::isfinite(pu) || !std::isfinite(pw)) {
        return {x0, x1};
    }
    if (!m_reaches) {
        return {x0, x0};
    }
    const double t = -(pu * m_a + pw * m_b) * m_perAlong;
    const double nu = pu + t * m_a;
    const double nw = pw + t * m_b;
    const double rest = m_limit2 - (nu * nu + nw * nw);
    if (!(rest > 0)) {
        return {x0, x0};
    }
    const double half = std::sqrt(rest * m_perAlong);
    // Centres cx = x + ½ within [t − half, t + half].
    return rowReachPixels(std::floor(t - half - 0.5) - 1, std::ceil(t + half - 0.5) + 2, x0, x1);
}

namespace {

// (colour, PlacedRoundTip): the colour times the placed tip's coverage of each destination pixel.
void placedRoundBrushRow(const ci::ColorKernelRow& row) {
    const ci::KernelValues& v = row.values;
    detail::PlacedRoundTip tip{};
    const std::span<const std::byte> bytes = v.data(1);
    std::memcpy(&tip, bytes.data(), std::min(bytes.size(), sizeof tip));
    const ci::Color color = v.color(0);
    constexpr std::int64_t kRun = 256;
    std::array<float, kRun> cover; // NOLINT(cppcoreguidelines-pro-type-member-init)
    for (std::int64_t first = 0; first < row.count; first += kRun) {
        const std::int64_t n = std::min(kRun, row.count - first);
        const detail::PlacedRoundRow part{row.x + first, row.y, n, cover.data()};
        detail::placedRoundCoverageRows(detail::SubSampleSums::singles, tip, std::span(&part, 1));
        writeCoverage(row.output + 4 * first, cover.data(), static_cast<std::size_t>(n), static_cast<float>(color.red),
                      static_cast<float>(color.green), static_cast<float>(color.blue), static_cast<float>(color.alpha));
    }
}

// (colour, half width, height, samples): the triangle standing on the x axis from −w to w
// with its apex at (0, h); the measure is the largest signed distance to its three sides.
void triangleBrushRow(const ci::ColorKernelRow& row) {
    const double w = row.values.number(1);
    const double h = row.values.number(2);
    const double side = std::hypot(w, h);
    const double nx = h / side;
    const double ny = w / side;
    tipRow(row, row.values.color(0), TipProfile{0, 0}, tipSamples(row.values, 3), [=](double x, double y) {
        const double slanted = nx * std::abs(x) + ny * y - ny * h;
        return std::max(-y, slanted);
    });
}

// (colour, half side r, corner radius c, inner, outer, samples): the signed distance to the
// rounded square, its rim from inner − r to outer − r.
void roundedRectBrushRow(const ci::ColorKernelRow& row) {
    const double r = row.values.number(1);
    const double c = std::min(row.values.number(2), r);
    const TipProfile profile{row.values.number(3) - r, row.values.number(4) - r};
    tipRow(row, row.values.color(0), profile, tipSamples(row.values, 5), [=](double x, double y) {
        const double qx = std::abs(x) - (r - c);
        const double qy = std::abs(y) - (r - c);
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - c;
    });
}

ci::KernelLibrary& tipKernelLibrary() {
    static std::once_flag once;
    ci::KernelLibrary& library = imageKitKernelLibrary();
    std::call_once(once, [&] {
        library.registerColorKernel("roundBrush", roundBrushRow);
        library.registerColorKernel("triangleBrush", triangleBrushRow);
        library.registerColorKernel("roundedRectBrush", roundedRectBrushRow);
        library.registerColorKernel("placedRoundBrush", placedRoundBrushRow);
    });
    return library;
}

const ci::ColorKernel& tipKernel(std::string_view name) {
    if (name == "roundBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("roundBrush");
        return *kernel;
    }
    if (name == "placedRoundBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("placedRoundBrush");
        return *kernel;
    }
    if (name == "triangleBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("triangleBrush");
        return *kernel;
    }
    static const auto kernel = tipKernelLibrary().colorKernel("roundedRectBrush");
    return *kernel;
}

double tipSupersampling(bool antiAliased) { return antiAliased ? 8 : 1; }

} // namespace

const ci::ColorKernel& roundBrushKernel() { return tipKernel("roundBrush"); }

ci::Image qik_roundBrushTip(const ci::Color& color, double radius0, double radius1, bool antiAliased) {
    const double k = tipSupersampling(antiAliased);
    const double e = std::ceil(k * radius1) / k;
    return roundBrushKernel().apply({-e, -e, 2 * e, 2 * e}, {color, radius0, radius1, k});
}

detail::PlacedRoundTip detail::placedRoundTip(double radius0, double radius1, const cg::AffineTransform& placement) {
    const cg::AffineTransform inverse = placement.inverted();
    // The inverse's largest stretch: how far in the tip one pixel of the destination reaches.
    const double squares =
        inverse.a * inverse.a + inverse.b * inverse.b + inverse.c * inverse.c + inverse.d * inverse.d;
    const double det = inverse.determinant();
    const double stretch = std::sqrt(0.5 * (squares + std::sqrt(std::max(squares * squares - 4 * det * det, 0.0))));
    // Eight sub-samples a side per tip pixel, as the 8× render takes, however squeezed the
    // tip is; bounded so that a one-pixel sliver of a large tip stays cheap.
    const double samples = std::clamp(std::ceil(8 * stretch), 8.0, 32.0);
    return {radius0,   radius1,   samples,    inverse.a,  inverse.b,
            inverse.c, inverse.d, inverse.tx, inverse.ty, kTipHalfDiagonal * stretch};
}

cg::Rect detail::placedRoundTipExtent(double radius1, const cg::AffineTransform& placement) {
    const double e = std::ceil(8 * radius1) / 8;
    return cg::Rect{-e, -e, 2 * e, 2 * e}.applying(placement);
}

ci::Image qik_placedRoundBrushTip(const ci::Color& color, const detail::PlacedRoundTip& tip, const cg::Rect& extent) {
    std::vector<std::byte> bytes(sizeof tip);
    std::memcpy(bytes.data(), &tip, sizeof tip);
    return tipKernel("placedRoundBrush").apply(extent, {color, std::move(bytes)});
}

ci::Image qik_placedRoundBrushTip(const ci::Color& color, double radius0, double radius1,
                                  const cg::AffineTransform& placement) {
    return qik_placedRoundBrushTip(color, detail::placedRoundTip(radius0, radius1, placement),
                                   detail::placedRoundTipExtent(radius1, placement));
}

ci::Image qik_triangleBrushTip(const ci::Color& color, double radius, bool antiAliased) {
    const double w = radius * 1.7320508075688772;
    const ci::Image standing =
        tipKernel("triangleBrush")
            .apply({-w / 2, 0, w, 1.5 * radius}, {color, w / 2, 1.5 * radius, tipSupersampling(antiAliased)});
    // The centre of the triangle onto the origin, then apex down.
    return standing.transformed(cg::AffineTransform::translation(0, -radius / 2))
        .transformed(cg::AffineTransform{1, 0, 0, -1, 0, 0});
}

ci::Image qik_roundedRectBrushTip(const ci::Color& color, double radius, double blurRadius, bool antiAliased) {
    const double k = tipSupersampling(antiAliased);
    const double e = std::ceil(k * (radius + blurRadius)) / k;
    return tipKernel("roundedRectBrush")
        .apply({-e, -e, 2 * e, 2 * e},
               {color, radius, radius + radius * -0.5, radius - blurRadius, radius + blurRadius, k});
}

} // namespace qik
