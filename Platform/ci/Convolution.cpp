#include "Platform/ci/Convolution_p.hpp"

#include "Platform/ci/BoxBlurPlane.hpp"
#include "Platform/ci/Fatal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace ci::detail {

namespace {

// o[i] = w[0]·c[i] + Σj w[j]·(c[i + j·step] + c[i − j·step]), the taps added in order of j.
// rows[j] is the row j above the centre row, rows[-j] below; a row's own taps are rows too.
void convolveReference(float* o, const float* const* rows, const float* w, int k, std::int64_t n) {
    const float w0 = w[0];
    const float* c = rows[0];
    for (std::int64_t i = 0; i < n; ++i) {
        o[i] = w0 * c[i];
    }
    for (int j = 1; j <= k; ++j) {
        const float wj = w[j];
        const float* a = rows[j];
        const float* b = rows[-j];
        for (std::int64_t i = 0; i < n; ++i) {
            o[i] += wj * (a[i] + b[i]);
        }
    }
}

#if defined(__x86_64__)
// The same a block of four vectors at a time, each summed over all taps in registers and
// stored once (the reference stores every partial sum); the rest a float at a time. Each
// float sees the reference's operations in its order.
template <typename V>
[[gnu::always_inline]] inline void convolveLanes(float* o, const float* const* rows, const float* w, int k,
                                                 std::int64_t n) {
    constexpr auto width = static_cast<std::int64_t>(lanes::kWidth<V>);
    constexpr std::int64_t block = 4 * width;
    const V w0 = V{} + w[0];
    std::int64_t i = 0;
    for (; i + block <= n; i += block) {
        V sum[4];
        for (int u = 0; u < 4; ++u) {
            sum[u] = w0 * lanes::load<V>(rows[0] + i + u * width);
        }
        for (int j = 1; j <= k; ++j) {
            const V wj = V{} + w[j];
            const float* a = rows[j] + i;
            const float* b = rows[-j] + i;
            for (int u = 0; u < 4; ++u) {
                sum[u] += wj * (lanes::load<V>(a + u * width) + lanes::load<V>(b + u * width));
            }
        }
        for (int u = 0; u < 4; ++u) {
            lanes::store(o + i + u * width, sum[u]);
        }
    }
    for (; i < n; ++i) {
        float sum = w[0] * rows[0][i];
        for (int j = 1; j <= k; ++j) {
            sum += w[j] * (rows[j][i] + rows[-j][i]);
        }
        o[i] = sum;
    }
}

[[gnu::target("avx2"), gnu::flatten]] void convolveEight(float* o, const float* const* rows, const float* w, int k,
                                                         std::int64_t n) {
    convolveLanes<lanes::F8>(o, rows, w, k, n);
}
#endif

} // namespace

void convolveRows(lanes::Width width, float* o, const float* const* rows, const float* w, int k, std::int64_t n) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return convolveEight(o, rows, w, k, n);
    }
    if (width == lanes::Width::four) {
        return convolveLanes<lanes::F4>(o, rows, w, k, n);
    }
#endif
    convolveReference(o, rows, w, k, n);
}

namespace {

// Box blurs of a wide radius keep running sums instead of adding every tap: a constant cost
// a pixel whatever the radius. The sums are kept in double, and a window that holds only
// zeros gives exactly 0 (so what lies far from any coverage stays untouched by rounding).
// A sum over infinities or NaN (the far value of distance maps) would stay NaN once +∞ and
// −∞ had both passed through it, so where a tile holds any, the sums take only its finite
// samples and a tally counts the others: a window then gives what adding its taps gives,
// NaN for a NaN or both infinities, the infinity of one sign, else the mean.
constexpr int kRunningSumMinimumRadius = 4;

bool allFinite(const Buffer& buffer) {
    constexpr std::uint32_t kExponent = 0x7f800000u; // all ones: an infinity or a NaN
    for (std::int64_t y = buffer.rect.y; y < buffer.rect.maxY(); ++y) {
        // Bits, not std::isfinite, and no early exit within a row: the test runs in lanes.
        std::uint32_t nonFinite = 0;
        for (const float v : buffer.row(y)) {
            nonFinite |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(v) & kExponent) == kExponent);
        }
        if (nonFinite != 0) {
            return false;
        }
    }
    return true;
}

bool allFinite(const float* p, std::int64_t n) {
    constexpr std::uint32_t kExponent = 0x7f800000u;
    std::uint32_t nonFinite = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        nonFinite |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(p[i]) & kExponent) == kExponent);
    }
    return nonFinite == 0;
}

// A window's non-finite samples in one count: +∞ in the low 32 bits, −∞ in the high ones, a
// NaN in both (it gives NaN as +∞ beside −∞ does). No window holds 2³² samples.
constexpr std::int64_t kPositiveTally = 1;
constexpr std::int64_t kNegativeTally = std::int64_t{1} << 32;
constexpr std::int64_t kLowTally = 0xffffffff;

[[gnu::always_inline]] inline std::int64_t tallyOf(float v) {
    const bool nonFinite = v - v != 0; // ∞ − ∞ and NaN − NaN are NaN
    return (nonFinite && !(v < 0) ? kPositiveTally : 0) + (nonFinite && !(v > 0) ? kNegativeTally : 0);
}
[[gnu::always_inline]] inline float finitePart(float v) { return v - v == 0 ? v : 0.0f; }
// What a window with a nonzero tally gives.
[[gnu::always_inline]] inline float tallied(std::int64_t tally) {
    const bool positive = (tally & kLowTally) != 0, negative = (tally >> 32) != 0;
    return positive && negative ? std::numeric_limits<float>::quiet_NaN()
           : positive           ? std::numeric_limits<float>::infinity()
                                : -std::numeric_limits<float>::infinity();
}
template <bool kTally>
[[gnu::always_inline]] inline float boxMean(double sum, std::int64_t nonZero, std::int64_t tally, float w) {
    if (kTally && tally != 0) {
        return tallied(tally);
    }
    return nonZero == 0 ? 0.0f : static_cast<float>(sum * w);
}
template <bool kTally>
[[gnu::always_inline]] inline float summed(float v) {
    return kTally ? finitePart(v) : v;
}

// The running sums, one float a lane: sums in double, nonzero samples counted, a window of
// zeros giving exactly 0. The reference works a float at a time; the lane forms do in every
// lane what it does for that float, so every width gives its bits. kTally: the samples may
// hold infinities or NaN.

// o[4x + ch] = w · Σ c[4(x + j) + ch] for j in −k … k, over `pixels` pixels.
template <bool kTally>
void boxRowReference(float* __restrict o, const float* __restrict c, float w, int k, std::int64_t pixels) {
    double sum[4] = {0, 0, 0, 0};
    std::int64_t nonZero[4] = {0, 0, 0, 0};
    std::int64_t tally[4] = {0, 0, 0, 0};
    for (int j = -k; j <= k; ++j) {
        for (int ch = 0; ch < 4; ++ch) {
            const float v = c[4 * j + ch];
            sum[ch] += summed<kTally>(v);
            nonZero[ch] += v != 0;
            if constexpr (kTally) {
                tally[ch] += tallyOf(v);
            }
        }
    }
    for (std::int64_t x = 0;; ++x) {
        for (int ch = 0; ch < 4; ++ch) {
            o[4 * x + ch] = boxMean<kTally>(sum[ch], nonZero[ch], tally[ch], w);
        }
        if (x + 1 == pixels) {
            break;
        }
        for (int ch = 0; ch < 4; ++ch) {
            const float in = c[4 * (x + k + 1) + ch];
            const float out = c[4 * (x - k) + ch];
            sum[ch] = nonZero[ch] == 0 ? 0.0 : sum[ch];
            sum[ch] += static_cast<double>(summed<kTally>(in)) - static_cast<double>(summed<kTally>(out));
            nonZero[ch] += static_cast<std::int64_t>(in != 0) - static_cast<std::int64_t>(out != 0);
            if constexpr (kTally) {
                tally[ch] += tallyOf(in) - tallyOf(out);
            }
        }
    }
}

// Asks the producer, when there is one, for `count` rows from `first` on.
inline void produceBoxRows(const BoxRowProducer* produce, std::int64_t first, std::int64_t count) {
    if (produce != nullptr) {
        for (std::int64_t r = first; r < first + count; ++r) {
            (*produce)(r);
        }
    }
}

// The same down columns of n floats: rows[0 … 2k] are the window of the first of `height`
// output rows, each later output row takes one row more; sum, nonZero and (kTally) tally hold
// n entries.
template <bool kTally>
void boxColumnsReference(float* const* outputs, const float* const* rows, float w, int k, std::int64_t height,
                         std::size_t n, double* __restrict sum, std::int64_t* __restrict nonZero,
                         std::int64_t* __restrict tally, const BoxRowProducer* produce) {
    produceBoxRows(produce, 0, 2 * k + 1);
    for (std::size_t i = 0; i < n; ++i) {
        sum[i] = 0;
        nonZero[i] = 0;
        if constexpr (kTally) {
            tally[i] = 0;
        }
    }
    for (int j = 0; j <= 2 * k; ++j) {
        const float* __restrict row = rows[j];
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] += summed<kTally>(row[i]);
            nonZero[i] += row[i] != 0;
            if constexpr (kTally) {
                tally[i] += tallyOf(row[i]);
            }
        }
    }
    for (std::int64_t y = 0;; ++y) {
        float* __restrict o = outputs[y];
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = boxMean<kTally>(sum[i], nonZero[i], kTally ? tally[i] : 0, w);
        }
        if (y + 1 == height) {
            break;
        }
        produceBoxRows(produce, y + 2 * k + 1, 1);
        const float* __restrict in = rows[y + 2 * k + 1];
        const float* __restrict gone = rows[y];
        for (std::size_t i = 0; i < n; ++i) {
            const double kept = nonZero[i] == 0 ? 0.0 : sum[i];
            sum[i] = kept + (static_cast<double>(summed<kTally>(in[i])) - static_cast<double>(summed<kTally>(gone[i])));
            nonZero[i] += static_cast<std::int64_t>(in[i] != 0) - static_cast<std::int64_t>(gone[i] != 0);
            if constexpr (kTally) {
                tally[i] += tallyOf(in[i]) - tallyOf(gone[i]);
            }
        }
    }
}

#if defined(__x86_64__)
// The sums and counts of a vector of floats, a lane each.
template <typename V>
struct BoxSumLanes;
template <>
struct BoxSumLanes<lanes::F4> {
    typedef double Sum __attribute__((vector_size(32)));
    typedef std::int64_t Count __attribute__((vector_size(32)));
};
template <>
struct BoxSumLanes<lanes::F8> {
    typedef double Sum __attribute__((vector_size(64)));
    typedef std::int64_t Count __attribute__((vector_size(64)));
};

// A comparison's lanes (all ones where true) as counts of −1 and 0.
template <typename V, typename M>
[[gnu::always_inline]] inline typename BoxSumLanes<V>::Count boxCounted(M mask) {
    return __builtin_convertvector(mask, typename BoxSumLanes<V>::Count);
}

// `summed` and `tallyOf` of every lane.
template <typename V, bool kTally>
[[gnu::always_inline]] inline typename BoxSumLanes<V>::Sum boxSummed(V v) {
    using Sum = typename BoxSumLanes<V>::Sum;
    if constexpr (kTally) {
        return __builtin_convertvector((v - v) == 0 ? v : V{}, Sum);
    } else {
        return __builtin_convertvector(v, Sum);
    }
}
template <typename V>
[[gnu::always_inline]] inline typename BoxSumLanes<V>::Count boxTally(V v) {
    using M = typename lanes::Traits<V>::Mask;
    const M nonFinite = (v - v) != 0;
    const M positive = nonFinite & ~M(v < 0);
    const M negative = nonFinite & ~M(v > 0);
    return (boxCounted<V>(positive) & kPositiveTally) | (boxCounted<V>(negative) & kNegativeTally);
}

// What the reference writes for a lane: 0 where the window holds no nonzero sample.
template <typename V, bool kTally>
[[gnu::always_inline]] inline V boxOutput(typename BoxSumLanes<V>::Sum sum, typename BoxSumLanes<V>::Count nonZero,
                                          typename BoxSumLanes<V>::Count tally, double w) {
    using M = typename lanes::Traits<V>::Mask;
    const V scaled = __builtin_convertvector(sum * w, V);
    const V mean = __builtin_convertvector(nonZero == 0, M) ? V{} : scaled;
    if constexpr (kTally) {
        const M positive = __builtin_convertvector((tally & kLowTally) != 0, M);
        const M negative = __builtin_convertvector((tally >> 32) != 0, M);
        const V infinity = V{} + std::numeric_limits<float>::infinity();
        const V nonFinite = (positive & negative) ? V{} + std::numeric_limits<float>::quiet_NaN()
                            : positive            ? infinity
                                                  : -infinity;
        return __builtin_convertvector(tally != 0, M) ? nonFinite : mean;
    } else {
        static_cast<void>(tally);
        return mean;
    }
}

// A pixel's four channels in one vector: the row's sums run along it a pixel at a time, for R
// rows at once (o[r] from c[r]), each row's sums a chain of their own, so that the rows'
// additions overlap instead of waiting on one another.
template <bool kTally, int R = 1>
[[gnu::always_inline]] inline void boxRowLanes(float* const* o, const float* const* c, float w, int k,
                                               std::int64_t pixels) {
    using V = lanes::F4;
    using Sum = BoxSumLanes<V>::Sum;
    using Count = BoxSumLanes<V>::Count;
    Sum sum[R] = {};
    Count nonZero[R] = {};
    Count tally[R] = {};
    for (int j = -k; j <= k; ++j) {
        for (int r = 0; r < R; ++r) {
            const V v = lanes::load<V>(c[r] + 4 * j);
            sum[r] += boxSummed<V, kTally>(v);
            nonZero[r] -= boxCounted<V>(v != 0);
            if constexpr (kTally) {
                tally[r] += boxTally(v);
            }
        }
    }
    for (std::int64_t x = 0;; ++x) {
        for (int r = 0; r < R; ++r) {
            lanes::store(o[r] + 4 * x, boxOutput<V, kTally>(sum[r], nonZero[r], tally[r], w));
        }
        if (x + 1 == pixels) {
            break;
        }
        for (int r = 0; r < R; ++r) {
            const V in = lanes::load<V>(c[r] + 4 * (x + k + 1));
            const V out = lanes::load<V>(c[r] + 4 * (x - k));
            sum[r] = nonZero[r] == 0 ? Sum{} : sum[r];
            sum[r] += boxSummed<V, kTally>(in) - boxSummed<V, kTally>(out);
            nonZero[r] += boxCounted<V>(out != 0) - boxCounted<V>(in != 0);
            if constexpr (kTally) {
                tally[r] += boxTally(in) - boxTally(out);
            }
        }
    }
}
template <bool kTally>
[[gnu::always_inline]] inline void boxRowLanes(float* o, const float* c, float w, int k, std::int64_t pixels) {
    boxRowLanes<kTally, 1>(&o, &c, w, k, pixels);
}

// Columns a vector of floats at a time, the rest through the reference's steps.
template <typename V, bool kTally>
[[gnu::always_inline]] inline void boxColumnsLanes(float* const* outputs, const float* const* rows, float w, int k,
                                                   std::int64_t height, std::size_t n, double* __restrict sum,
                                                   std::int64_t* __restrict nonZero, std::int64_t* __restrict tally,
                                                   const BoxRowProducer* produce) {
    using Sum = typename BoxSumLanes<V>::Sum;
    using Count = typename BoxSumLanes<V>::Count;
    constexpr std::size_t width = lanes::kWidth<V>;
    const std::size_t whole = n - n % width;
    produceBoxRows(produce, 0, 2 * k + 1);
    for (std::size_t i = 0; i < whole; i += width) {
        Sum s{};
        Count z{};
        Count t{};
        for (int j = 0; j <= 2 * k; ++j) {
            const V v = lanes::load<V>(rows[j] + i);
            s += boxSummed<V, kTally>(v);
            z -= boxCounted<V>(v != 0);
            if constexpr (kTally) {
                t += boxTally(v);
            }
        }
        lanes::store(sum + i, s);
        lanes::store(nonZero + i, z);
        if constexpr (kTally) {
            lanes::store(tally + i, t);
        }
    }
    for (std::size_t i = whole; i < n; ++i) {
        sum[i] = 0;
        nonZero[i] = 0;
        if constexpr (kTally) {
            tally[i] = 0;
        }
        for (int j = 0; j <= 2 * k; ++j) {
            sum[i] += summed<kTally>(rows[j][i]);
            nonZero[i] += rows[j][i] != 0;
            if constexpr (kTally) {
                tally[i] += tallyOf(rows[j][i]);
            }
        }
    }
    for (std::int64_t y = 0;; ++y) {
        float* __restrict o = outputs[y];
        const bool last = y + 1 == height;
        if (!last) {
            produceBoxRows(produce, y + 2 * k + 1, 1);
        }
        const float* __restrict in = last ? nullptr : rows[y + 2 * k + 1];
        const float* __restrict gone = rows[y];
        for (std::size_t i = 0; i < whole; i += width) {
            Sum s = lanes::load<Sum>(sum + i);
            Count z = lanes::load<Count>(nonZero + i);
            Count t = kTally ? lanes::load<Count>(tally + i) : Count{};
            lanes::store(o + i, boxOutput<V, kTally>(s, z, t, w));
            if (last) {
                continue;
            }
            const V a = lanes::load<V>(in + i), b = lanes::load<V>(gone + i);
            s = z == 0 ? Sum{} : s;
            s = s + (boxSummed<V, kTally>(a) - boxSummed<V, kTally>(b));
            z += boxCounted<V>(b != 0) - boxCounted<V>(a != 0);
            lanes::store(sum + i, s);
            lanes::store(nonZero + i, z);
            if constexpr (kTally) {
                lanes::store(tally + i, t + (boxTally(a) - boxTally(b)));
            }
        }
        for (std::size_t i = whole; i < n; ++i) {
            o[i] = boxMean<kTally>(sum[i], nonZero[i], kTally ? tally[i] : 0, w);
            if (last) {
                continue;
            }
            const double kept = nonZero[i] == 0 ? 0.0 : sum[i];
            sum[i] = kept + (static_cast<double>(summed<kTally>(in[i])) - static_cast<double>(summed<kTally>(gone[i])));
            nonZero[i] += static_cast<std::int64_t>(in[i] != 0) - static_cast<std::int64_t>(gone[i] != 0);
            if constexpr (kTally) {
                tally[i] += tallyOf(in[i]) - tallyOf(gone[i]);
            }
        }
        if (last) {
            break;
        }
    }
}

[[gnu::target("avx2"), gnu::flatten]] void boxRowEight(float* o, const float* c, float w, int k, std::int64_t pixels) {
    boxRowLanes<false>(o, c, w, k, pixels);
}
[[gnu::target("avx2"), gnu::flatten]] void boxRowEightTallied(float* o, const float* c, float w, int k,
                                                              std::int64_t pixels) {
    boxRowLanes<true>(o, c, w, k, pixels);
}
[[gnu::target("avx2"), gnu::flatten]] void boxRowPairEight(float* const* o, const float* const* c, float w, int k,
                                                           std::int64_t pixels) {
    boxRowLanes<false, 2>(o, c, w, k, pixels);
}
[[gnu::target("avx2"), gnu::flatten]] void boxRowPairEightTallied(float* const* o, const float* const* c, float w,
                                                                  int k, std::int64_t pixels) {
    boxRowLanes<true, 2>(o, c, w, k, pixels);
}
// The columns take four floats at a time here too: their double sums and 64-bit counts then
// fill one AVX2 register each, where eight floats' would not fit the registers and spill.
[[gnu::target("avx2"), gnu::flatten]] void boxColumnsEight(float* const* outputs, const float* const* rows, float w,
                                                           int k, std::int64_t height, std::size_t n, double* sum,
                                                           std::int64_t* nonZero, const BoxRowProducer* produce) {
    boxColumnsLanes<lanes::F4, false>(outputs, rows, w, k, height, n, sum, nonZero, nullptr, produce);
}
[[gnu::target("avx2"), gnu::flatten]] void boxColumnsEightTallied(float* const* outputs, const float* const* rows,
                                                                  float w, int k, std::int64_t height, std::size_t n,
                                                                  double* sum, std::int64_t* nonZero,
                                                                  std::int64_t* tally, const BoxRowProducer* produce) {
    boxColumnsLanes<lanes::F4, true>(outputs, rows, w, k, height, n, sum, nonZero, tally, produce);
}
#endif

} // namespace

void boxRow(lanes::Width width, float* o, const float* c, float w, int k, std::int64_t pixels, bool finite) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return finite ? boxRowEight(o, c, w, k, pixels) : boxRowEightTallied(o, c, w, k, pixels);
    }
    if (width == lanes::Width::four) {
        return finite ? boxRowLanes<false>(o, c, w, k, pixels) : boxRowLanes<true>(o, c, w, k, pixels);
    }
#endif
    return finite ? boxRowReference<false>(o, c, w, k, pixels) : boxRowReference<true>(o, c, w, k, pixels);
}

void boxRowPair(lanes::Width width, float* const* o, const float* const* c, float w, int k, std::int64_t pixels,
                bool finite) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return finite ? boxRowPairEight(o, c, w, k, pixels) : boxRowPairEightTallied(o, c, w, k, pixels);
    }
    if (width == lanes::Width::four) {
        return finite ? boxRowLanes<false, 2>(o, c, w, k, pixels) : boxRowLanes<true, 2>(o, c, w, k, pixels);
    }
#endif
    boxRow(width, o[0], c[0], w, k, pixels, finite);
    boxRow(width, o[1], c[1], w, k, pixels, finite);
}

void boxColumns(lanes::Width width, float* const* outputs, const float* const* rows, float w, int k,
                std::int64_t height, std::size_t n, double* sum, std::int64_t* nonZero, std::int64_t* tally,
                const BoxRowProducer* produce) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return tally == nullptr ? boxColumnsEight(outputs, rows, w, k, height, n, sum, nonZero, produce)
                                : boxColumnsEightTallied(outputs, rows, w, k, height, n, sum, nonZero, tally, produce);
    }
    if (width == lanes::Width::four) {
        return tally == nullptr
                   ? boxColumnsLanes<lanes::F4, false>(outputs, rows, w, k, height, n, sum, nonZero, nullptr, produce)
                   : boxColumnsLanes<lanes::F4, true>(outputs, rows, w, k, height, n, sum, nonZero, tally, produce);
    }
#endif
    return tally == nullptr ? boxColumnsReference<false>(outputs, rows, w, k, height, n, sum, nonZero, nullptr, produce)
                            : boxColumnsReference<true>(outputs, rows, w, k, height, n, sum, nonZero, tally, produce);
}

namespace {

// The fit: e^(−x²/2σ²) for x ≥ 0 as the sum of two damped cosines
// (a·cos(ωx/σ) + b·sin(ωx/σ))·e^(−λx/σ), each a pair of conjugate poles.
struct DampedCosine {
    double a, b, lambda, omega;
};
constexpr DampedCosine kGaussianFit[2] = {{1.680, 3.735, 1.783, 0.6318}, {-0.6803, -0.2598, 1.723, 1.997}};

using GaussianComplex = std::complex<double>;
using GaussianPolynomial = std::array<GaussianComplex, 5>; // coefficients of u⁰ … u⁴

// p · (1 − pole·u)
GaussianPolynomial timesFactor(const GaussianPolynomial& p, GaussianComplex pole) {
    GaussianPolynomial r = p;
    for (std::size_t i = 1; i < r.size(); ++i) {
        r[i] -= pole * p[i - 1];
    }
    return r;
}

GaussianComplex coefficientSum(const GaussianPolynomial& p) {
    GaussianComplex sum = 0;
    for (const GaussianComplex c : p) {
        sum += c;
    }
    return sum;
}

} // namespace

RecursiveGaussian recursiveGaussian(double sigma) {
    // Each pole e^((−λ ± iω)/σ) has residue (a ∓ ib)/2: the causal part is Σ rₖ/(1 − pₖ·z⁻¹),
    // the anticausal part (the samples after, without the centre) Σ rₖ·pₖ·z/(1 − pₖ·z).
    std::array<GaussianComplex, 4> poles, residues;
    for (std::size_t t = 0; t < 2; ++t) {
        const DampedCosine& f = kGaussianFit[t];
        for (std::size_t s = 0; s < 2; ++s) {
            const double sign = s == 0 ? 1 : -1;
            poles[2 * t + s] = std::exp(GaussianComplex(-f.lambda, sign * f.omega) / sigma);
            residues[2 * t + s] = GaussianComplex(f.a, -sign * f.b) / 2.0;
        }
    }
    GaussianPolynomial denominator{};
    denominator[0] = 1;
    for (const GaussianComplex p : poles) {
        denominator = timesFactor(denominator, p);
    }
    GaussianPolynomial causal{}, anticausal{};
    for (std::size_t k = 0; k < poles.size(); ++k) {
        GaussianPolynomial term{};
        term[0] = residues[k];
        for (std::size_t j = 0; j < poles.size(); ++j) {
            if (j != k) {
                term = timesFactor(term, poles[j]);
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            causal[i] += term[i];
            anticausal[i + 1] += poles[k] * term[i];
        }
    }
    // The response's sum is the transfer function at z = 1.
    const double total = ((coefficientSum(causal) + coefficientSum(anticausal)) / coefficientSum(denominator)).real();
    RecursiveGaussian g{};
    for (std::size_t i = 0; i < 4; ++i) {
        g.causal[i] = causal[i].real() / total;
        g.anticausal[i] = anticausal[i + 1].real() / total;
        g.feedback[i] = denominator[i + 1].real();
    }
    return g;
}

void recursiveGaussianLine(const RecursiveGaussian& g, const float* in, std::int64_t length, std::int64_t first,
                           std::int64_t count, double* out) {
    const auto sample = [&](std::int64_t i) { return i >= 0 && i < length ? static_cast<double>(in[i]) : 0.0; };
    const std::int64_t end = first + count;
    double y[4] = {0, 0, 0, 0}; // y[n − 1] … y[n − 4]
    for (std::int64_t n = 0; n < end; ++n) {
        double v = 0;
        for (int i = 0; i < 4; ++i) {
            v += g.causal[static_cast<std::size_t>(i)] * sample(n - i);
        }
        v -= g.feedback[3] * y[3] + g.feedback[2] * y[2] + g.feedback[1] * y[1];
        v -= g.feedback[0] * y[0];
        y[3] = y[2];
        y[2] = y[1];
        y[1] = y[0];
        y[0] = v;
        if (n >= first) {
            out[n - first] = v;
        }
    }
    double b[4] = {0, 0, 0, 0}; // y[n + 1] … y[n + 4]
    for (std::int64_t n = std::max(length, end) - 1; n >= first; --n) {
        double v = 0;
        for (int i = 0; i < 4; ++i) {
            v += g.anticausal[static_cast<std::size_t>(i)] * sample(n + 1 + i);
        }
        v -= g.feedback[3] * b[3] + g.feedback[2] * b[2] + g.feedback[1] * b[1];
        v -= g.feedback[0] * b[0];
        b[3] = b[2];
        b[2] = b[1];
        b[1] = b[0];
        b[0] = v;
        if (n < end) {
            out[n - first] += v;
        }
    }
}

namespace {

// A pixel's four components in doubles: the recursion feeds back its outputs, and for a wide σ
// its poles lie too near 1 for floats to keep it stable and exact.
typedef double GaussianLanes __attribute__((vector_size(32)));

// N lines of pixels side by side, each line's state in registers: line l's sample r (four
// floats) at in[l] + r·inStep, the line zero outside 0 … length − 1 (first + count ≤ length);
// output r − first, scaled by scale[r − first] and held to the components' bounds (four lows,
// four highs), goes to out[l] + (r − first)·outStep. forward holds 4·count doubles a line.
// Each line's recursion waits on its own step before; two lines at once overlap those waits,
// and each line sees the operations it would alone. No lambda or call here takes a vector by
// value: the baseline build would pass it in memory under an ABI other than AVX's.
template <int N>
[[gnu::always_inline]] inline void recursiveLines(const RecursiveGaussian& g, const float* const* in,
                                                  std::ptrdiff_t inStep, float* const* out, std::ptrdiff_t outStep,
                                                  std::int64_t length, std::int64_t first, std::int64_t count,
                                                  const double* scale, const double* bounds, double* forward) {
    using D = GaussianLanes;
    const D c0 = D{} + g.causal[0], c1 = D{} + g.causal[1], c2 = D{} + g.causal[2], c3 = D{} + g.causal[3];
    const D d1 = D{} + g.feedback[0], d2 = D{} + g.feedback[1], d3 = D{} + g.feedback[2], d4 = D{} + g.feedback[3];
    const std::int64_t end = first + count;
    D x1[N], x2[N], x3[N], x4[N], y1[N], y2[N], y3[N], y4[N];
    for (int l = 0; l < N; ++l) {
        x1[l] = x2[l] = x3[l] = x4[l] = y1[l] = y2[l] = y3[l] = y4[l] = D{};
    }
    for (std::int64_t r = 0; r < end; ++r) {
        for (int l = 0; l < N; ++l) {
            const D x0 = __builtin_convertvector(lanes::load<lanes::F4>(in[l] + r * inStep), D);
            // The feedback of the latest output last: it alone waits on the step before.
            const D fed = (c0 * x0 + c1 * x1[l] + c2 * x2[l] + c3 * x3[l]) - (d4 * y4[l] + d3 * y3[l] + d2 * y2[l]);
            const D y = fed - d1 * y1[l];
            x3[l] = x2[l];
            x2[l] = x1[l];
            x1[l] = x0;
            y4[l] = y3[l];
            y3[l] = y2[l];
            y2[l] = y1[l];
            y1[l] = y;
            if (r >= first) {
                lanes::store(forward + 4 * (l * count + r - first), y);
            }
        }
    }
    const D a0 = D{} + g.anticausal[0], a1 = D{} + g.anticausal[1], a2 = D{} + g.anticausal[2],
            a3 = D{} + g.anticausal[3];
    const D low = lanes::load<D>(bounds), high = lanes::load<D>(bounds + 4);
    for (int l = 0; l < N; ++l) {
        x1[l] = x2[l] = x3[l] = x4[l] = y1[l] = y2[l] = y3[l] = y4[l] = D{};
    }
    for (std::int64_t r = length - 1; r >= first; --r) {
        for (int l = 0; l < N; ++l) {
            const D fed = (a0 * x1[l] + a1 * x2[l] + a2 * x3[l] + a3 * x4[l]) - (d4 * y4[l] + d3 * y3[l] + d2 * y2[l]);
            const D y = fed - d1 * y1[l];
            x4[l] = x3[l];
            x3[l] = x2[l];
            x2[l] = x1[l];
            x1[l] = __builtin_convertvector(lanes::load<lanes::F4>(in[l] + r * inStep), D);
            y4[l] = y3[l];
            y3[l] = y2[l];
            y2[l] = y1[l];
            y1[l] = y;
            if (r < end) {
                const std::int64_t i = r - first;
                D sum = (lanes::load<D>(forward + 4 * (l * count + i)) + y) * (D{} + scale[i]);
                sum = sum < low ? low : (sum > high ? high : sum);
                lanes::store(out[l] + i * outStep, __builtin_convertvector(sum, lanes::F4));
            }
        }
    }
}

// Lines `lines` apart from in and out on: pairs, then the last alone when the count is odd.
[[gnu::always_inline]] inline void recursiveLineRun(const RecursiveGaussian& g, const float* in, std::ptrdiff_t inLine,
                                                    std::ptrdiff_t inStep, float* out, std::ptrdiff_t outLine,
                                                    std::ptrdiff_t outStep, std::int64_t lines, std::int64_t length,
                                                    std::int64_t first, std::int64_t count, const double* scale,
                                                    const double* bounds, double* forward) {
    std::int64_t l = 0;
    for (; l + 2 <= lines; l += 2) {
        const float* const ins[2] = {in + l * inLine, in + (l + 1) * inLine};
        float* const outs[2] = {out + l * outLine, out + (l + 1) * outLine};
        recursiveLines<2>(g, ins, inStep, outs, outStep, length, first, count, scale, bounds, forward);
    }
    if (l < lines) {
        const float* const ins[1] = {in + l * inLine};
        float* const outs[1] = {out + l * outLine};
        recursiveLines<1>(g, ins, inStep, outs, outStep, length, first, count, scale, bounds, forward);
    }
}

// A lane per double of a block's row, eight of them a vector: AVX-512's width.
typedef double GaussianLanesWide __attribute__((vector_size(64)));

// The most lines a block runs side by side: its rows of 4·kRecursiveBlockLines doubles stay in
// the first cache, and its forward values (a row a step) in the second.
constexpr std::int64_t kRecursiveBlockLines = 32;
constexpr std::int64_t kRecursiveBlockRow = 4 * kRecursiveBlockLines;

struct RecursiveGaussianScratch {
    std::vector<double> forward, scaleAcross, scaleDown;
    std::vector<float> ones;
    // The blocks' rows: forward values (four rows of zeros first), six steps of samples, five of
    // backward values, each lane's bounds, one row of outputs.
    std::vector<double> blockForward, blockSamples, blockBackward, blockBounds;
    std::vector<float> blockOutputs;
};

// The same recursion as recursiveLines, up to kRecursiveBlockLines lines at once, each step
// taken for every line of the block across a row of contiguous doubles: no line waits on its own
// step before, and a block's state is rows of memory, read in order, where registers would not
// hold so many lines and the lines' own samples lie a row apart. Every lane sees the operations
// recursiveLines gives it, in its order, so the same bits. With P 3 a pixel's alpha is left out
// of the rows: one level throughout the window (not zero, whose sign the recursion may not keep),
// the bounds make every output that level, whatever the recursion gives.
template <typename V, int P>
[[gnu::always_inline]] inline void
recursiveLineBlocks(const RecursiveGaussian& g, const float* in, std::ptrdiff_t inLine, std::ptrdiff_t inStep,
                    float* out, std::ptrdiff_t outLine, std::ptrdiff_t outStep, std::int64_t lines, std::int64_t length,
                    std::int64_t first, std::int64_t count, const double* scale, const double* bounds,
                    RecursiveGaussianScratch& scratch) {
    constexpr std::int64_t L = sizeof(V) / sizeof(double);
    constexpr auto n = static_cast<std::size_t>(kRecursiveBlockRow);
    static_assert(kRecursiveBlockRow % L == 0 && L % 4 == 0 && (P == 3 || P == 4));
    using FV = std::conditional_t<L == 4, lanes::F4, lanes::F8>;
    const V c0 = V{} + g.causal[0], c1 = V{} + g.causal[1], c2 = V{} + g.causal[2], c3 = V{} + g.causal[3];
    const V a0 = V{} + g.anticausal[0], a1 = V{} + g.anticausal[1], a2 = V{} + g.anticausal[2],
            a3 = V{} + g.anticausal[3];
    const V d1 = V{} + g.feedback[0], d2 = V{} + g.feedback[1], d3 = V{} + g.feedback[2], d4 = V{} + g.feedback[3];
    const std::int64_t end = first + count;
    scratch.blockForward.resize(static_cast<std::size_t>(end + 4) * n);
    scratch.blockSamples.resize(6 * n);
    scratch.blockBackward.resize(5 * n);
    scratch.blockBounds.resize(2 * n);
    scratch.blockOutputs.resize(n);
    double* const forward = scratch.blockForward.data();
    double* const samples = scratch.blockSamples.data();
    double* const backward = scratch.blockBackward.data();
    double* const low = scratch.blockBounds.data();
    double* const high = low + n;
    float* const outputs = scratch.blockOutputs.data();
    // Each lane's component's bounds.
    for (std::size_t j = 0; j < n; ++j) {
        low[j] = bounds[j % P];
        high[j] = bounds[4 + j % P];
    }
    const auto alpha = static_cast<float>(bounds[3]);
    // Steps from −3 on.
    const auto sampleRow = [&](std::int64_t r) { return samples + static_cast<std::size_t>((r + 6) % 6) * n; };
    const auto backwardRow = [&](std::int64_t r) { return backward + static_cast<std::size_t>(r % 5) * n; };
    for (std::int64_t l0 = 0; l0 < lines; l0 += kRecursiveBlockLines) {
        const std::int64_t m = std::min(kRecursiveBlockLines, lines - l0);
        // The doubles a step works out: the lines' components, rounded up to whole vectors. Lanes
        // past the block's lines are worked out and never read.
        const std::int64_t width = (P * m + L - 1) / L * L;
        const float* const from = in + l0 * inLine;
        float* const to = out + l0 * outLine;
        // The step's samples in doubles, at r % 6: the recursion before it reads those of the
        // steps r − 1 … r − 3 and after it r + 1 … r + 4, zeros at first (the line is zero
        // beyond its ends). Without alphas each pixel's alpha lands on the next one's red, which
        // comes after it. Each step's samples are taken a step before they are read, so the
        // stores have left for the cache when the step's wider loads read them.
        const auto take = [&](std::int64_t r) {
            double* row = sampleRow(r);
            const float* p = from + r * inStep;
            for (std::int64_t l = 0; l < m; ++l) {
                lanes::store(row + P * l,
                             __builtin_convertvector(lanes::load<lanes::F4>(p + l * inLine), GaussianLanes));
            }
        };
        std::fill(samples, samples + 6 * n, 0.0);
        std::fill(forward, forward + 4 * n, 0.0);
        take(0);
        for (std::int64_t r = 0; r < end; ++r) {
            if (r + 1 < end) {
                take(r + 1);
            }
            const double *x0 = sampleRow(r), *x1 = sampleRow(r - 1), *x2 = sampleRow(r - 2), *x3 = sampleRow(r - 3);
            double* y = forward + static_cast<std::size_t>(r + 4) * n;
            const double *y1 = y - n, *y2 = y - 2 * n, *y3 = y - 3 * n, *y4 = y - 4 * n;
            for (std::int64_t j = 0; j < width; j += L) {
                using lanes::load;
                const V fed =
                    (c0 * load<V>(x0 + j) + c1 * load<V>(x1 + j) + c2 * load<V>(x2 + j) + c3 * load<V>(x3 + j)) -
                    (d4 * load<V>(y4 + j) + d3 * load<V>(y3 + j) + d2 * load<V>(y2 + j));
                lanes::store(y + j, fed - d1 * load<V>(y1 + j));
            }
        }
        std::fill(samples, samples + 6 * n, 0.0);
        std::fill(backward, backward + 5 * n, 0.0);
        take(length - 1);
        for (std::int64_t r = length - 1; r >= first; --r) {
            if (r > first) {
                take(r - 1);
            }
            const double *x1 = sampleRow(r + 1), *x2 = sampleRow(r + 2), *x3 = sampleRow(r + 3), *x4 = sampleRow(r + 4);
            const double *y1 = backwardRow(r + 1), *y2 = backwardRow(r + 2), *y3 = backwardRow(r + 3),
                         *y4 = backwardRow(r + 4);
            double* y = backwardRow(r);
            for (std::int64_t j = 0; j < width; j += L) {
                using lanes::load;
                const V fed =
                    (a0 * load<V>(x1 + j) + a1 * load<V>(x2 + j) + a2 * load<V>(x3 + j) + a3 * load<V>(x4 + j)) -
                    (d4 * load<V>(y4 + j) + d3 * load<V>(y3 + j) + d2 * load<V>(y2 + j));
                lanes::store(y + j, fed - d1 * load<V>(y1 + j));
            }
            if (r >= end) {
                continue;
            }
            const std::int64_t i = r - first;
            const double* f = forward + static_cast<std::size_t>(r + 4) * n;
            const V s = V{} + scale[i];
            for (std::int64_t j = 0; j < width; j += L) {
                using lanes::load;
                const V lo = load<V>(low + j), hi = load<V>(high + j);
                V sum = (load<V>(f + j) + load<V>(y + j)) * s;
                sum = sum < lo ? lo : (sum > hi ? hi : sum);
                lanes::store<FV>(outputs + j, __builtin_convertvector(sum, FV));
            }
            float* o = to + i * outStep;
            if (P == 4 && outLine == 4) {
                std::memcpy(o, outputs, static_cast<std::size_t>(4 * m) * sizeof(float));
                continue;
            }
            for (std::int64_t l = 0; l < m; ++l) {
                const float* c = outputs + P * l;
                const float pixel[4] = {c[0], c[1], c[2], P == 4 ? c[3] : alpha};
                std::memcpy(o + l * outLine, pixel, sizeof pixel);
            }
        }
    }
}

// The blocks, without the alphas where the window's are one level other than zero.
template <typename V>
[[gnu::always_inline]] inline void
recursiveLineBlocks(const RecursiveGaussian& g, const float* in, std::ptrdiff_t inLine, std::ptrdiff_t inStep,
                    float* out, std::ptrdiff_t outLine, std::ptrdiff_t outStep, std::int64_t lines, std::int64_t length,
                    std::int64_t first, std::int64_t count, const double* scale, const double* bounds,
                    RecursiveGaussianScratch& scratch) {
    if (bounds[3] == bounds[7] && bounds[3] != 0) {
        recursiveLineBlocks<V, 3>(g, in, inLine, inStep, out, outLine, outStep, lines, length, first, count, scale,
                                  bounds, scratch);
    } else {
        recursiveLineBlocks<V, 4>(g, in, inLine, inStep, out, outLine, outStep, lines, length, first, count, scale,
                                  bounds, scratch);
    }
}

// Lines side by side by either form; the pairs' form takes 4·count doubles a line of scratch.
template <RecursiveLineWay way>
[[gnu::always_inline]] inline void recursiveLinesBy(const RecursiveGaussian& g, const float* in, std::ptrdiff_t inLine,
                                                    std::ptrdiff_t inStep, float* out, std::ptrdiff_t outLine,
                                                    std::ptrdiff_t outStep, std::int64_t lines, std::int64_t length,
                                                    std::int64_t first, std::int64_t count, const double* scale,
                                                    const double* bounds, RecursiveGaussianScratch& scratch) {
    if constexpr (way == RecursiveLineWay::pairs) {
        scratch.forward.resize(static_cast<std::size_t>(2 * 4 * count));
        recursiveLineRun(g, in, inLine, inStep, out, outLine, outStep, lines, length, first, count, scale, bounds,
                         scratch.forward.data());
    } else {
        recursiveLineBlocks<GaussianLanesWide>(g, in, inLine, inStep, out, outLine, outStep, lines, length, first,
                                               count, scale, bounds, scratch);
    }
}

// 1 / the response to a line of ones over the window at each output: what the window leaves
// out of the Gaussian is made up, as the taps are normalised to the margin.
void windowScale(const RecursiveGaussian& g, RecursiveGaussianScratch& scratch, std::vector<double>& scale,
                 std::int64_t length, std::int64_t first, std::int64_t count) {
    scratch.ones.assign(static_cast<std::size_t>(length), 1.0f);
    scale.resize(static_cast<std::size_t>(count));
    recursiveGaussianLine(g, scratch.ones.data(), length, first, count, scale.data());
    for (double& v : scale) {
        v = 1 / v;
    }
}

// The lowest and highest sample of each channel over the samples widened with so far, and
// whether any of them was an infinity or a NaN (which the bounds pass over), in the same pass.
struct SampleBounds {
    lanes::F4 low{}, high{};
    lanes::I4 nonFinite{};
    bool any = false;

    void widen(const Buffer& src) {
        if (!any) {
            low = high = lanes::load<lanes::F4>(src.at(src.rect.x, src.rect.y));
            any = true;
        }
        for (std::int64_t y = src.rect.y; y < src.rect.maxY(); ++y) {
            const float* row = src.at(src.rect.x, y);
            for (std::int64_t x = 0; x < src.rect.w; ++x) {
                const lanes::F4 v = lanes::load<lanes::F4>(row + 4 * x);
                low = v < low ? v : low;
                high = v > high ? v : high;
                // All ones in the exponent: an infinity or a NaN.
                nonFinite |= (reinterpret_cast<lanes::I4>(v) & 0x7f800000) == 0x7f800000;
            }
        }
    }
    [[nodiscard]] bool finite() const { return (nonFinite[0] | nonFinite[1] | nonFinite[2] | nonFinite[3]) == 0; }
    // Lows then highs, as the line recursion takes them.
    void store(double* bounds) const {
        for (int c = 0; c < 4; ++c) {
            bounds[c] = low[c];
            bounds[4 + c] = high[c];
        }
    }
};

thread_local RecursiveGaussianScratch t_recursiveScratch;

// Along the rows of `rows` (some or all rows of the tile's source, which spans `source`) into
// the same rows of tmp, out's columns.
template <RecursiveLineWay way>
[[gnu::always_inline]] inline void recursiveGaussianAcrossRows(const RecursiveGaussian& g, const IRect& source,
                                                               const Buffer& out, const Buffer& rows, const Buffer& tmp,
                                                               const double* bounds) {
    RecursiveGaussianScratch& scratch = t_recursiveScratch;
    const std::int64_t firstX = out.rect.x - source.x;
    windowScale(g, scratch, scratch.scaleAcross, source.w, firstX, out.rect.w);
    recursiveLinesBy<way>(g, rows.at(rows.rect.x, rows.rect.y), rows.stride, 4, tmp.at(out.rect.x, rows.rect.y),
                          tmp.stride, 4, rows.rect.h, rows.rect.w, firstX, out.rect.w, scratch.scaleAcross.data(),
                          bounds, scratch);
}

// Down tmp's columns (every row of the source) into out.
template <RecursiveLineWay way>
[[gnu::always_inline]] inline void recursiveGaussianDownColumns(const RecursiveGaussian& g, const IRect& source,
                                                                const Buffer& out, const Buffer& tmp,
                                                                const double* bounds) {
    RecursiveGaussianScratch& scratch = t_recursiveScratch;
    const std::int64_t firstY = out.rect.y - source.y;
    windowScale(g, scratch, scratch.scaleDown, source.h, firstY, out.rect.h);
    // Neighbouring columns share their cache lines.
    recursiveLinesBy<way>(g, tmp.at(out.rect.x, tmp.rect.y), 4, tmp.stride, out.at(out.rect.x, tmp.rect.y + firstY), 4,
                          out.stride, out.rect.w, source.h, firstY, out.rect.h, scratch.scaleDown.data(), bounds,
                          scratch);
}

// Each way's entry points: the pairs for every processor, built for the baseline and for AVX2;
// the blocks with AVX-512's eight doubles a vector (with AVX2's four they measured no faster
// than the pairs). AVX-512 would fuse a multiply and an add into one rounding, which the pairs
// never do: its entries keep them apart.
[[gnu::flatten]] void recursiveGaussianAcrossRowsPairs(const RecursiveGaussian& g, const IRect& source,
                                                       const Buffer& out, const Buffer& rows, const Buffer& tmp,
                                                       const double* bounds) {
    recursiveGaussianAcrossRows<RecursiveLineWay::pairs>(g, source, out, rows, tmp, bounds);
}
[[gnu::flatten]] void recursiveGaussianDownColumnsPairs(const RecursiveGaussian& g, const IRect& source,
                                                        const Buffer& out, const Buffer& tmp, const double* bounds) {
    recursiveGaussianDownColumns<RecursiveLineWay::pairs>(g, source, out, tmp, bounds);
}
[[gnu::flatten]] void recursiveGaussianLinesPairs(const RecursiveGaussian& g, const RecursiveLineArguments& a) {
    recursiveLinesBy<RecursiveLineWay::pairs>(g, a.in, a.inLine, a.inStep, a.out, a.outLine, a.outStep, a.lines,
                                              a.length, a.first, a.count, a.scale, a.bounds, t_recursiveScratch);
}
#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::flatten]] void recursiveGaussianAcrossRowsPairsEight(const RecursiveGaussian& g,
                                                                                 const IRect& source, const Buffer& out,
                                                                                 const Buffer& rows, const Buffer& tmp,
                                                                                 const double* bounds) {
    recursiveGaussianAcrossRows<RecursiveLineWay::pairs>(g, source, out, rows, tmp, bounds);
}
[[gnu::target("avx2"), gnu::flatten]] void recursiveGaussianDownColumnsPairsEight(const RecursiveGaussian& g,
                                                                                  const IRect& source,
                                                                                  const Buffer& out, const Buffer& tmp,
                                                                                  const double* bounds) {
    recursiveGaussianDownColumns<RecursiveLineWay::pairs>(g, source, out, tmp, bounds);
}
[[gnu::target("avx2"), gnu::flatten]] void recursiveGaussianLinesPairsEight(const RecursiveGaussian& g,
                                                                            const RecursiveLineArguments& a) {
    recursiveLinesBy<RecursiveLineWay::pairs>(g, a.in, a.inLine, a.inStep, a.out, a.outLine, a.outStep, a.lines,
                                              a.length, a.first, a.count, a.scale, a.bounds, t_recursiveScratch);
}
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off"), gnu::flatten]] void
recursiveGaussianAcrossRowsBlocksOfEight(const RecursiveGaussian& g, const IRect& source, const Buffer& out,
                                         const Buffer& rows, const Buffer& tmp, const double* bounds) {
    recursiveGaussianAcrossRows<RecursiveLineWay::blocksOfEight>(g, source, out, rows, tmp, bounds);
}
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off"), gnu::flatten]] void
recursiveGaussianDownColumnsBlocksOfEight(const RecursiveGaussian& g, const IRect& source, const Buffer& out,
                                          const Buffer& tmp, const double* bounds) {
    recursiveGaussianDownColumns<RecursiveLineWay::blocksOfEight>(g, source, out, tmp, bounds);
}
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off"), gnu::flatten]] void
recursiveGaussianLinesBlocksOfEight(const RecursiveGaussian& g, const RecursiveLineArguments& a) {
    recursiveLinesBy<RecursiveLineWay::blocksOfEight>(g, a.in, a.inLine, a.inStep, a.out, a.outLine, a.outStep, a.lines,
                                                      a.length, a.first, a.count, a.scale, a.bounds,
                                                      t_recursiveScratch);
}

#endif

void recursiveGaussianAcrossRows(RecursiveLineWay way, const RecursiveGaussian& g, const IRect& source,
                                 const Buffer& out, const Buffer& rows, const Buffer& tmp, const double* bounds) {
#if defined(__x86_64__)
    if (way == RecursiveLineWay::blocksOfEight) {
        return recursiveGaussianAcrossRowsBlocksOfEight(g, source, out, rows, tmp, bounds);
    }
    if (lanes::widest() == lanes::Width::eight) {
        return recursiveGaussianAcrossRowsPairsEight(g, source, out, rows, tmp, bounds);
    }
#endif
    static_cast<void>(way);
    recursiveGaussianAcrossRowsPairs(g, source, out, rows, tmp, bounds);
}

void recursiveGaussianDownColumns(RecursiveLineWay way, const RecursiveGaussian& g, const IRect& source,
                                  const Buffer& out, const Buffer& tmp, const double* bounds) {
#if defined(__x86_64__)
    if (way == RecursiveLineWay::blocksOfEight) {
        return recursiveGaussianDownColumnsBlocksOfEight(g, source, out, tmp, bounds);
    }
    if (lanes::widest() == lanes::Width::eight) {
        return recursiveGaussianDownColumnsPairsEight(g, source, out, tmp, bounds);
    }
#endif
    static_cast<void>(way);
    recursiveGaussianDownColumnsPairs(g, source, out, tmp, bounds);
}

// Along the rows of src (every row, out's columns) into tmp, then down tmp's columns into out.
// A Gaussian of samples between two levels stays between them; the fit's slight lobes below
// zero would take a flat opaque area a hair past alpha 1, so the outputs are held to the bounds
// of the tile's samples.
void recursiveGaussianTile(RecursiveLineWay way, const RecursiveGaussian& g, const Buffer& out, const Buffer& src,
                           const Buffer& tmp, const SampleBounds& sampled) {
    double bounds[8];
    sampled.store(bounds);
    recursiveGaussianAcrossRows(way, g, src.rect, out, src, tmp, bounds);
    // Written down its columns a pair at a time, a tile whose rows lie a multiple of 4 KiB apart
    // puts every output of a column on the same sets of the caches: such a tile's columns go to
    // rows a cache line further apart first, then row by row to out. The blocks write each step
    // along a row, straight to out.
    if (way != RecursiveLineWay::pairs || (std::abs(out.stride) * sizeof(float)) % 4096 != 0 || out.rect.h < 2) {
        recursiveGaussianDownColumns(way, g, src.rect, out, tmp, bounds);
        return;
    }
    const Scratch spaced(IRect{out.rect.x, out.rect.y, out.rect.w + 4, out.rect.h});
    const Buffer columns{spaced.buffer().data, spaced.buffer().stride, out.rect};
    recursiveGaussianDownColumns(way, g, src.rect, columns, tmp, bounds);
    out.copyFrom(columns);
}

} // namespace

RecursiveLineWay fastestRecursiveLineWay() {
#if defined(__x86_64__)
    if (lanes::hasSixteenLanes()) {
        return RecursiveLineWay::blocksOfEight;
    }
#endif
    return RecursiveLineWay::pairs;
}

std::vector<RecursiveLineWay> recursiveLineWays() {
    std::vector<RecursiveLineWay> ways{RecursiveLineWay::pairs};
#if defined(__x86_64__)
    if (lanes::hasSixteenLanes()) {
        ways.push_back(RecursiveLineWay::blocksOfEight);
    }
#endif
    return ways;
}

void recursiveGaussianLines(RecursiveLineWay way, const RecursiveGaussian& g, const RecursiveLineArguments& a) {
#if defined(__x86_64__)
    if (way == RecursiveLineWay::blocksOfEight) {
        return recursiveGaussianLinesBlocksOfEight(g, a);
    }
    if (lanes::widest() == lanes::Width::eight) {
        return recursiveGaussianLinesPairsEight(g, a);
    }
#endif
    static_cast<void>(way);
    recursiveGaussianLinesPairs(g, a);
}

namespace {

// The sums and nonzero counts of a column pass live with the worker, so a tile allocates
// nothing once warm.
struct ColumnSums {
    std::vector<double> sum;
    std::vector<std::int64_t> nonZero;
    std::vector<std::int64_t> tally;
};
ColumnSums& columnSums(std::size_t n, bool finite) {
    thread_local ColumnSums sums;
    sums.sum.resize(n);
    sums.nonZero.resize(n);
    if (!finite) {
        sums.tally.resize(n);
    }
    return sums;
}

// `boxRowReference`'s running sum over R rows of one channel at once: each row's sum is a chain of its own,
// so the rows' additions overlap instead of waiting on one another.
template <int R, bool kTally>
[[gnu::always_inline]] inline void boxPlaneRows(float* const* o, const float* const* c, float w, int k,
                                                std::int64_t pixels) {
    double sum[R];
    std::int64_t nonZero[R];
    std::int64_t tally[R];
    for (int r = 0; r < R; ++r) {
        sum[r] = 0;
        nonZero[r] = 0;
        tally[r] = 0;
    }
    for (int j = -k; j <= k; ++j) {
        for (int r = 0; r < R; ++r) {
            const float v = c[r][j];
            sum[r] += summed<kTally>(v);
            nonZero[r] += v != 0;
            if constexpr (kTally) {
                tally[r] += tallyOf(v);
            }
        }
    }
    for (std::int64_t x = 0;; ++x) {
        for (int r = 0; r < R; ++r) {
            o[r][x] = boxMean<kTally>(sum[r], nonZero[r], tally[r], w);
        }
        if (x + 1 == pixels) {
            break;
        }
        for (int r = 0; r < R; ++r) {
            const float in = c[r][x + k + 1];
            const float out = c[r][x - k];
            sum[r] = nonZero[r] == 0 ? 0.0 : sum[r];
            sum[r] += static_cast<double>(summed<kTally>(in)) - static_cast<double>(summed<kTally>(out));
            nonZero[r] += static_cast<std::int64_t>(in != 0) - static_cast<std::int64_t>(out != 0);
            if constexpr (kTally) {
                tally[r] += tallyOf(in) - tallyOf(out);
            }
        }
    }
}

float boxWeight(int k) { return 1.0f / static_cast<float>(2 * k + 1); }

// The 8-bit box: levels summed in integers, down the columns first (a column's sum of up to
// 255 levels of 255 fits 16 bits), then along each row; each output the nearest level to the
// sum over the box's count (within a level of the float form, which rounds its sums in
// floats). A column's sum moves a row at a time, so a pixel costs the same at any radius.
constexpr int kLevelBoxMaximumRadius = 127;

// One output row from the column sums of 4 · (width + 2k) components, x − k first.
void boxLevelRow(const std::uint16_t* columns, std::uint8_t* out, int k, std::int64_t width) {
    const float inverse = 1.0f / static_cast<float>((2 * k + 1) * (2 * k + 1));
#if defined(__x86_64__)
    // A pixel's four sums in one vector (below 2³¹, so signed conversions serve).
    const __m128i zero = _mm_setzero_si128();
    const auto at = [columns, zero](std::int64_t x) {
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + 4 * x)), zero);
    };
    const __m128 scale = _mm_set1_ps(inverse), half = _mm_set1_ps(0.5f);
    __m128i sum = zero;
    for (std::int64_t j = 0; j <= 2 * k; ++j) {
        sum = _mm_add_epi32(sum, at(j));
    }
    for (std::int64_t x = 0; x < width; ++x) {
        const __m128i level = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sum), scale), half));
        const __m128i words = _mm_packs_epi32(level, level);
        const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        std::memcpy(out + 4 * x, &bytes, 4);
        sum = _mm_add_epi32(sum, _mm_sub_epi32(at(x + 2 * k + 1), at(x)));
    }
#else
    std::uint32_t sum[4] = {0, 0, 0, 0};
    for (std::int64_t j = 0; j <= 2 * k; ++j) {
        for (int c = 0; c < 4; ++c) {
            sum[c] += columns[4 * j + c];
        }
    }
    for (std::int64_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
            out[4 * x + c] = static_cast<std::uint8_t>(static_cast<float>(sum[c]) * inverse + 0.5f);
            sum[c] += static_cast<std::uint32_t>(columns[4 * (x + 2 * k + 1) + c]) - columns[4 * x + c];
        }
    }
#endif
}

// rect's box means from the levels of src (rect grown by k and cut to the input), clear
// beyond src; output row y at out + (y − rect.y) · stride.
void boxLevels(const ByteRows& src, const IRect& rect, int k, std::uint8_t* out, std::int64_t stride) {
    const std::int64_t width = rect.w + 2 * k, from = rect.x - k;
    thread_local std::vector<std::uint16_t> columns;
    columns.assign(static_cast<std::size_t>(4 * width + 4), 0);
    // The columns src holds, as components from `first` on; the others stay 0.
    const std::int64_t first = 4 * (src.rect.x - from), count = 4 * src.rect.w;
    std::uint16_t* column = columns.data() + first;
    const auto add = [&](std::int64_t y) {
        if (y >= src.rect.y && y < src.rect.maxY()) {
            const std::uint8_t* row = src.at(src.rect.x, y);
            for (std::int64_t i = 0; i < count; ++i) {
                column[i] = static_cast<std::uint16_t>(column[i] + row[i]);
            }
        }
    };
    for (std::int64_t y = rect.y - k; y <= rect.y + k; ++y) {
        add(y);
    }
    for (std::int64_t y = rect.y;; ++y) {
        boxLevelRow(columns.data(), out + (y - rect.y) * stride, k, rect.w);
        if (y + 1 == rect.maxY()) {
            break;
        }
        const std::int64_t in = y + k + 1, gone = y - k;
        const bool adds = in >= src.rect.y && in < src.rect.maxY();
        const bool removes = gone >= src.rect.y && gone < src.rect.maxY();
        if (adds && removes) {
            const std::uint8_t* a = src.at(src.rect.x, in);
            const std::uint8_t* b = src.at(src.rect.x, gone);
            for (std::int64_t i = 0; i < count; ++i) {
                column[i] = static_cast<std::uint16_t>(column[i] + a[i] - b[i]);
            }
        } else if (adds) {
            add(in);
        } else if (removes) {
            const std::uint8_t* b = src.at(src.rect.x, gone);
            for (std::int64_t i = 0; i < count; ++i) {
                column[i] = static_cast<std::uint16_t>(column[i] - b[i]);
            }
        }
    }
}

class SeparableConvolutionNode final : public Node {
public:
    SeparableConvolutionNode(std::string name, NodePtr input, std::vector<float> weights,
                             std::optional<RecursiveGaussian> recursive = std::nullopt)
        : Node(std::move(name), grown(input->extent(), static_cast<double>(weights.size() - 1)), {input}),
          m_weights(std::move(weights)), m_recursive(recursive),
          m_isWideBox(static_cast<int>(m_weights.size()) - 1 >= kRunningSumMinimumRadius &&
                      std::all_of(m_weights.begin(), m_weights.end(), [&](float v) { return v == m_weights[0]; })),
          m_isLevelBox(!m_recursive && m_weights.size() >= 2 &&
                       static_cast<int>(m_weights.size()) - 1 <= kLevelBoxMaximumRadius &&
                       std::all_of(m_weights.begin(), m_weights.end(), [&](float v) { return v == m_weights[0]; })) {}
    // Only the box has an 8-bit form, within a level of its float form: for renders into 8-bit
    // memory, never as levels for other nodes to read.
    [[nodiscard]] bool writesLevels() const override { return m_isLevelBox && inputs()[0]->hasLevels(); }

protected:
    // Straight into the memory where the orders agree.
    void computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                          Format order) const override {
        const int k = static_cast<int>(m_weights.size() - 1);
        const IRect need =
            IRect{rect.x - k, rect.y - k, rect.w + 2 * k, rect.h + 2 * k}.intersect(inputs()[0]->pixels());
        if (need.empty()) {
            for (std::int64_t y = 0; y < rect.h; ++y) {
                std::memset(data + y * stride, 0, static_cast<std::size_t>(4 * rect.w));
            }
            return;
        }
        inputs()[0]->readBytes(need, state, [&](const ByteRows& source) {
            if (source.order == order) {
                boxLevels(source, rect, k, data, stride);
                return;
            }
            const Scratch memory(IRect{0, 0, (rect.w + 3) / 4, rect.h});
            auto* out = reinterpret_cast<std::uint8_t*>(memory.buffer().data);
            const auto outStride = static_cast<std::int64_t>(memory.buffer().stride * sizeof(float));
            boxLevels(source, rect, k, out, outStride);
            copyLevels({out, outStride, rect, source.order}, data, stride, order);
        });
    }

    void compute(const Buffer& out, RenderState& state) const override {
        const int k = static_cast<int>(m_weights.size() - 1);
        const IRect need{out.rect.x - k, out.rect.y - k, out.rect.w + 2 * k, out.rect.h + 2 * k};
        if (need.intersect(inputs()[0]->pixels()).empty()) {
            out.clear();
            return;
        }
        // Read where the input holds the pixels already (a float bitmap, pixels shared with
        // another reader), else pulled; a source too large for one pull goes in bands.
        if (const auto view =
                m_isWideBox || need.area() <= kBandedSourcePixels ? inputs()[0]->view(need, state) : std::nullopt) {
            // Only read, though a buffer holds a writable pointer.
            const Buffer src{const_cast<float*>(view->data), view->stride, view->rect};
            computeFrom(out, src, inputs()[0]->hasLevels());
            return;
        }
        if (need.area() > kBandedSourcePixels) {
            computeInBands(out, need, state);
            return;
        }
        Scratch source(need);
        inputs()[0]->pull(source.buffer(), state);
        const Buffer& src = source.buffer();
        computeFrom(out, src, inputs()[0]->hasLevels());
    }

private:
    // out from src, which holds out's rectangle grown by the reach. Only the running sums and
    // the recursion ask whether the samples are finite, which `levels` (8-bit levels) tells
    // without a pass over them; the recursion asks in its pass for the samples' bounds.
    void computeFrom(const Buffer& out, const Buffer& src, bool levels) const {
        const int k = static_cast<int>(m_weights.size() - 1);
        if (m_isWideBox) {
            computeRunningSums(out, src, k, levels || allFinite(src));
            return;
        }
        const IRect across{out.rect.x, src.rect.y, out.rect.w, src.rect.h};
        // The pass down the columns walks tmp a row at a time: rows a multiple of 4 KiB apart
        // would all fall on the same sets of the caches, so such rows get a cache line's gap.
        const std::int64_t gap = (across.w * 16) % 4096 == 0 ? 4 : 0;
        Scratch horizontal(IRect{across.x, across.y, across.w + gap, across.h});
        const Buffer tmp{horizontal.buffer().data, horizontal.buffer().stride, across};
        if (m_recursive) {
            SampleBounds sampled;
            sampled.widen(src);
            // Non-finite samples would poison the recursion's feedback (∞ − ∞); the taps keep
            // them apart.
            if (levels || sampled.finite()) {
                recursiveGaussianTile(fastestRecursiveLineWay(), *m_recursive, out, src, tmp, sampled);
                return;
            }
        }
        tapsAcross(out, src, tmp);
        tapsDown(out, tmp);
    }

    // A source many times the tile (a wide Gaussian reads its radius of 3σ all round: at σ 1000
    // a 6256-pixel square for each tile, 600 MB on every worker) is pulled in bands of rows into
    // the pass across, so a render's memory does not grow with the square of the radius. The
    // recursion needs the bounds of all the samples first and the box whether they are finite,
    // so those pull the bands twice.
    void computeInBands(const Buffer& out, const IRect& need, RenderState& state) const {
        const std::int64_t bandRows = std::max<std::int64_t>(1, kBandedSourcePixels / need.w);
        const auto eachBand = [&](const auto& take) {
            for (std::int64_t y = need.y; y < need.maxY(); y += bandRows) {
                const Scratch band(IRect{need.x, y, need.w, std::min(bandRows, need.maxY() - y)});
                inputs()[0]->pull(band.buffer(), state);
                take(band.buffer());
            }
        };
        const auto finiteBands = [&] {
            bool finite = true;
            eachBand([&](const Buffer& band) { finite = finite && allFinite(band); });
            return finite;
        };
        if (m_isWideBox) {
            // 8-bit levels are finite: no pass over them to ask.
            const bool finite = inputs()[0]->hasLevels() || finiteBands();
            std::optional<Scratch> band;
            const int k = static_cast<int>(m_weights.size() - 1);
            computeRunningSums(out, need, k, finite, [&](std::int64_t y) -> const Buffer& {
                if (!band || y >= band->buffer().rect.maxY()) {
                    band.reset();
                    band.emplace(IRect{need.x, y, need.w, std::min(bandRows, need.maxY() - y)});
                    inputs()[0]->pull(band->buffer(), state);
                }
                return band->buffer();
            });
            return;
        }
        const Scratch horizontal(IRect{out.rect.x, need.y, out.rect.w, need.h});
        const Buffer& tmp = horizontal.buffer();
        if (m_recursive) {
            SampleBounds sampled;
            bool finite = true;
            eachBand([&](const Buffer& band) {
                finite = finite && (inputs()[0]->hasLevels() || allFinite(band));
                sampled.widen(band);
            });
            if (finite) {
                double bounds[8];
                sampled.store(bounds);
                const RecursiveLineWay way = fastestRecursiveLineWay();
                eachBand([&](const Buffer& band) {
                    recursiveGaussianAcrossRows(way, *m_recursive, need, out, band, tmp, bounds);
                });
                recursiveGaussianDownColumns(way, *m_recursive, need, out, tmp, bounds);
                return;
            }
        }
        eachBand([&](const Buffer& band) { tapsAcross(out, band, tmp); });
        tapsDown(out, tmp);
    }

    // The taps along the rows of src (some or all rows of the source) into the same rows of tmp.
    void tapsAcross(const Buffer& out, const Buffer& src, const Buffer& tmp) const {
        const int k = static_cast<int>(m_weights.size() - 1);
        const std::int64_t n = 4 * out.rect.w;
        // Kept per worker, as the running-sum path's lists are: a tile allocates nothing here.
        thread_local std::vector<const float*> rows;
        rows.resize(static_cast<std::size_t>(2 * k + 1));
        for (std::int64_t y = src.rect.y; y < src.rect.maxY(); ++y) {
            // Across a row the taps are the same row, shifted by whole pixels.
            const float* c = src.at(out.rect.x, y);
            for (int j = -k; j <= k; ++j) {
                rows[static_cast<std::size_t>(j + k)] = c + 4 * j;
            }
            convolveRows(lanes::widest(), tmp.row(y).data(), rows.data() + k, m_weights.data(), k, n);
        }
    }

    // The taps down tmp's columns into out.
    void tapsDown(const Buffer& out, const Buffer& tmp) const {
        const int k = static_cast<int>(m_weights.size() - 1);
        const std::int64_t n = 4 * out.rect.w;
        thread_local std::vector<const float*> rows;
        rows.resize(static_cast<std::size_t>(2 * k + 1));
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            for (int j = -k; j <= k; ++j) {
                rows[static_cast<std::size_t>(j + k)] = tmp.row(y + j).data();
            }
            convolveRows(lanes::widest(), out.row(y).data(), rows.data() + k, m_weights.data(), k, n);
        }
    }

    void computeRunningSums(const Buffer& out, const Buffer& src, int k, bool finite) const {
        computeRunningSums(out, src.rect, k, finite, [&](std::int64_t) -> const Buffer& { return src; });
    }

    // rowsAt(y) is a buffer holding the source's row y, asked for with y rising.
    void computeRunningSums(const Buffer& out, const IRect& source, int k, bool finite,
                            const std::function<const Buffer&(std::int64_t y)>& rowsAt) const {
        const float w = m_weights[0];
        const lanes::Width width = lanes::widest();
        const std::size_t n = static_cast<std::size_t>(4 * out.rect.w);
        // Each row's sums are made just before the column pass takes them, into a ring of the
        // 2k + 2 rows that pass still reads: the rows stay in cache between the two passes,
        // where a whole tile of them would not.
        // Rows come two at a time (their sums overlap), so the ring holds one more.
        const std::int64_t ringRows = std::min<std::int64_t>(source.h, 2 * k + 3);
        const Scratch horizontal(IRect{0, 0, out.rect.w, ringRows});
        const Buffer& ring = horizontal.buffer();
        // The row lists live with the worker too.
        thread_local std::vector<const float*> rows;
        thread_local std::vector<float*> outputs;
        ColumnSums& sums = columnSums(n, finite);
        rows.clear();
        outputs.clear();
        for (std::int64_t r = 0; r < source.h; ++r) {
            rows.push_back(ring.row(r % ringRows).data());
        }
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            outputs.push_back(out.row(y).data());
        }
        std::int64_t made = 0;
        const BoxRowProducer produce = [&](std::int64_t r) {
            if (r < made) {
                return;
            }
            const std::int64_t y = source.y + r;
            const Buffer& src = rowsAt(y);
            if (r + 1 < source.h && y + 1 < src.rect.maxY()) {
                float* const o[2] = {ring.row(r % ringRows).data(), ring.row((r + 1) % ringRows).data()};
                const float* const c[2] = {src.at(out.rect.x, y), src.at(out.rect.x, y + 1)};
                boxRowPair(width, o, c, w, k, out.rect.w, finite);
                made = r + 2;
                return;
            }
            boxRow(width, ring.row(r % ringRows).data(), src.at(out.rect.x, y), w, k, out.rect.w, finite);
            made = r + 1;
        };
        boxColumns(width, outputs.data(), rows.data(), w, k, out.rect.h, n, sums.sum.data(), sums.nonZero.data(),
                   finite ? nullptr : sums.tally.data(), &produce);
    }

    static cg::Rect grown(const cg::Rect& r, double d) {
        if (r.isNull() || r.isInfinite()) {
            return r;
        }
        return r.insetBy(-d, -d);
    }

    std::vector<float> m_weights;
    std::optional<RecursiveGaussian> m_recursive;
    bool m_isWideBox;
    bool m_isLevelBox;
};

} // namespace

NodePtr makeSeparableConvolution(std::string name, NodePtr input, std::vector<float> weights) {
    return std::make_shared<SeparableConvolutionNode>(std::move(name), std::move(input), std::move(weights));
}

NodePtr makeGaussianBlur(std::string name, NodePtr input, double sigma) {
    std::optional<RecursiveGaussian> recursive;
    if (sigma >= kRecursiveGaussianMinimumSigma) {
        recursive = recursiveGaussian(sigma);
    }
    return std::make_shared<SeparableConvolutionNode>(std::move(name), std::move(input), gaussianWeights(sigma),
                                                      recursive);
}

std::vector<float> boxWeights(double radius) {
    const int k = static_cast<int>(std::max(0.0, std::round(radius)));
    return std::vector<float>(static_cast<std::size_t>(k + 1), 1.0f / static_cast<float>(2 * k + 1));
}

} // namespace ci::detail

namespace ci {

std::vector<float> gaussianTaps(double sigma) {
    const int k = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> w(static_cast<std::size_t>(k + 1));
    double sum = 0;
    for (int j = 0; j <= k; ++j) {
        w[static_cast<std::size_t>(j)] = std::exp(-(j * j) / (2 * sigma * sigma));
        sum += j == 0 ? w[0] : 2 * w[static_cast<std::size_t>(j)];
    }
    std::vector<float> result(w.size());
    for (std::size_t j = 0; j < w.size(); ++j) {
        result[j] = static_cast<float>(w[j] / sum);
    }
    return result;
}

void boxBlurPlaneRows(std::span<const float* const> in, std::span<float* const> out, int k, std::int64_t count) {
    if (in.size() != out.size() || k < 0 || count < 1) {
        CI_FATAL("A plane's box rows need as many outputs as inputs, a radius of 0 or more and a pixel.");
    }
    const float w = detail::boxWeight(k);
    const auto finite = [&](std::size_t first, std::size_t rows) {
        for (std::size_t r = first; r < first + rows; ++r) {
            if (!detail::allFinite(in[r] - k, count + 2 * k)) {
                return false;
            }
        }
        return true;
    };
    std::size_t r = 0;
    for (; r + 4 <= in.size(); r += 4) {
        if (finite(r, 4)) {
            detail::boxPlaneRows<4, false>(out.data() + r, in.data() + r, w, k, count);
        } else {
            detail::boxPlaneRows<4, true>(out.data() + r, in.data() + r, w, k, count);
        }
    }
    for (; r < in.size(); ++r) {
        if (finite(r, 1)) {
            detail::boxPlaneRows<1, false>(out.data() + r, in.data() + r, w, k, count);
        } else {
            detail::boxPlaneRows<1, true>(out.data() + r, in.data() + r, w, k, count);
        }
    }
}

void boxBlurPlaneColumns(std::span<const float* const> rows, std::span<float* const> outputs, int k, std::size_t n) {
    if (k < 0 || outputs.empty() || rows.size() != outputs.size() + 2 * static_cast<std::size_t>(k) || n == 0) {
        CI_FATAL("A plane's box columns need 2k more rows than outputs.");
    }
    const bool finite = std::all_of(rows.begin(), rows.end(), [&](const float* row) {
        return detail::allFinite(row, static_cast<std::int64_t>(n));
    });
    detail::ColumnSums& sums = detail::columnSums(n, finite);
    detail::boxColumns(lanes::widest(), outputs.data(), rows.data(), detail::boxWeight(k), k,
                       static_cast<std::int64_t>(outputs.size()), n, sums.sum.data(), sums.nonZero.data(),
                       finite ? nullptr : sums.tally.data());
}

} // namespace ci
