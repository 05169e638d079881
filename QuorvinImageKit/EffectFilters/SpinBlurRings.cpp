#include "QuorvinImageKit/EffectFilters/SpinBlurRings_p.hpp"

#include "Platform/ci/Format.hpp"
#include "Platform/ci/Lanes.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik::spin_detail {

namespace {

// Rings a pixel apart; a ring's points at most a pixel apart along it.
constexpr double kRingStep = 1;
constexpr double kRingArcStep = 1;
// A ring's points take their turns from a cosine and sine every this many points.
constexpr std::int64_t kTurnBlock = 64;
// The sums run in whole multiples of 2^-24 (exact, so in any order and from any start; below
// 2^51, as the lanes convert them): for points of magnitude below 2^19, the others summed
// directly.
constexpr double kSumUnit = 16777216.0;
constexpr float kSummable = 524288.0f;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

double ringFloor(double v) {
    const auto t = static_cast<double>(static_cast<std::int64_t>(v));
    return t > v ? t - 1 : t;
}

// Two neighbouring pixels as eight floats, in RGBA order.
struct FloatPixels {
    const SpinSource& s;
    [[nodiscard]] const float* pair(std::int64_t lx, std::int64_t ly, float*) const {
        return s.floats + ly * s.floatStride + 4 * lx;
    }
    void one(std::int64_t lx, std::int64_t ly, float* out) const {
        std::memcpy(out, s.floats + ly * s.floatStride + 4 * lx, 4 * sizeof(float));
    }
};

struct LevelPixels {
    const SpinSource& s;
    const std::array<float, 256>& unit = ci::levelFloats();
    [[nodiscard]] const float* pair(std::int64_t lx, std::int64_t ly, float* memory) const {
        one(lx, ly, memory);
        one(lx + 1, ly, memory + 4);
        return memory;
    }
    void one(std::int64_t lx, std::int64_t ly, float* out) const {
        const std::uint8_t* p = s.levels + ly * s.levelStride + 4 * lx;
        for (std::size_t c = 0; c < 4; ++c) {
            out[c] = unit[p[s.order[c]]];
        }
    }
};

// The bilinear sample at (rx, ry) from the source's corner less half a pixel: down each column
// of the top and bottom pairs, then across, in float. The same bits whether the pixels lie
// inside the source or across its edge (transparent beyond it).
template <typename Pixels>
void ringSample(const Pixels& pixels, double rx, double ry, float* out) {
    const SpinSource& s = pixels.s;
    if (!(std::abs(rx) < 1e15 && std::abs(ry) < 1e15)) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    const double x0 = ringFloor(rx), y0 = ringFloor(ry);
    const auto ax = static_cast<float>(rx - x0), ay = static_cast<float>(ry - y0);
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    float memory[16];
    const float *top, *bottom;
    if (ix >= 0 && iy >= 0 && ix + 1 < s.width && iy + 1 < s.height) {
        top = pixels.pair(ix, iy, memory);
        bottom = pixels.pair(ix, iy + 1, memory + 8);
    } else {
        for (int i = 0; i < 4; ++i) {
            const std::int64_t qx = ix + (i & 1), qy = iy + (i >> 1);
            if (qx >= 0 && qy >= 0 && qx < s.width && qy < s.height) {
                pixels.one(qx, qy, memory + 4 * i);
            } else {
                std::fill(memory + 4 * i, memory + 4 * i + 4, 0.0f);
            }
        }
        top = memory, bottom = memory + 8;
    }
    for (int c = 0; c < 4; ++c) {
        const float left = top[c] + ay * (bottom[c] - top[c]);
        const float right = top[4 + c] + ay * (bottom[4 + c] - top[4 + c]);
        out[c] = (1.0f - ax) * left + ax * right;
    }
}

#if defined(__x86_64__)
// ringSample in eight lanes: the same operations, so the same bits.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 ringSampleEight(__m256 t, __m256 b, float ax, float ay) {
    const __m256 down = _mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(ay), _mm256_sub_ps(b, t)));
    const __m256 across = _mm256_mul_ps(down, _mm256_blend_ps(_mm256_set1_ps(1.0f - ax), _mm256_set1_ps(ax), 0xF0));
    return _mm_add_ps(_mm256_castps256_ps128(across), _mm256_extractf128_ps(across, 1));
}

// A level point's four units in 64-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i levelUnitsFour(const std::int32_t* u) {
    return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)));
}

// A float point's four units in 64-bit lanes (doubles below 2^51 to whole int64 by the nearest:
// the sum with 1.5·2^52 holds the integer in its low bits), and 1 in `wide` where a component is
// too large for them or not a number (the units then zero); 0 else.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i floatUnitsFour(const float* point, std::int64_t& wide) {
    const __m128 v = _mm_loadu_ps(point);
    const __m128 fits = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(kSummable));
    const bool summable = _mm_movemask_ps(fits) == 0xF;
    wide = summable ? 0 : 1;
    const __m256d magic = _mm256_set1_pd(6755399441055744.0), unit = _mm256_set1_pd(kSumUnit);
    const __m256i units = _mm256_sub_epi64(
        _mm256_castpd_si256(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(v), unit), magic)), _mm256_castpd_si256(magic));
    return summable ? units : _mm256_setzero_si256();
}

// ringFloor in four lanes: the truncation as a whole number (a zero made positive, as the
// conversion back from an integer gives), less one where it lies above the value.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d ringFloorFour(__m256d v) {
    const __m256d t = _mm256_add_pd(_mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _mm256_setzero_pd());
    return _mm256_sub_pd(t, _mm256_and_pd(_mm256_cmp_pd(t, v, _CMP_GT_OQ), _mm256_set1_pd(1)));
}

// Eight levels as the floats level / 255.0f, the division's own rounding, from the product by
// 1/255 and its remainder (exact in a fused multiply and add) times 1/255 again: the nearest
// float to the quotient for every level (the test checks all 256), at a fraction of a
// division's cost.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 levelFloatsEight(__m256i levels) {
    const __m256 v = _mm256_cvtepi32_ps(levels), unit = _mm256_set1_ps(1.0f / 255);
    const __m256 q = _mm256_mul_ps(v, unit);
    return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, _mm256_set1_ps(255), v), unit, q);
}

// levelFloatsEight from memory to memory, for levelFloatsInLanes.
[[gnu::target("avx2,fma")]] void levelFloatsStored(const std::int32_t* levels, float* out) {
    _mm256_storeu_ps(out, levelFloatsEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels))));
}

// levelFloatsEight in sixteen lanes (the compiler's sixteen-lane intrinsics leave unused
// operands undefined, which it then reports as read uninitialised).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::target("avx512f,fma"), gnu::always_inline]] inline __m512 levelFloatsSixteen(__m512i levels) {
    const __m512 v = _mm512_maskz_cvtepi32_ps(0xFFFF, levels), unit = _mm512_set1_ps(1.0f / 255);
    const __m512 q = _mm512_mul_ps(v, unit);
    return _mm512_fmadd_ps(_mm512_fnmadd_ps(q, _mm512_set1_ps(255), v), unit, q);
}
#pragma GCC diagnostic pop

#endif

// Ring j: its radius, the points' spacing (the samples' spacing over `split`).
struct Ring {
    double radius = 0;
    std::int64_t split = 1;
    double step = 0, perStep = 0;
    Ring() = default;
    Ring(std::int64_t j, double spacing) : radius(static_cast<double>(j) * kRingStep) {
        split = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(spacing * radius / kRingArcStep)));
        step = spacing / static_cast<double>(split);
        perStep = 1 / step;
    }
    // The point k at or before the turn, and how far on to point k + 1 it lies.
    [[nodiscard]] std::pair<std::int64_t, double> before(double turn) const {
        const double u = turn * perStep;
        const double k = ringFloor(u);
        return {static_cast<std::int64_t>(k), u - k};
    }
};

// The sums of one stretch of a ring: C[k] = Σ_{i < kSpinSamplesMax} P[k + i·split] for k
// from first to last, four doubles each.
struct RingSums {
    std::int64_t first = 0, last = -1;
    std::vector<double> sums;
    [[nodiscard]] const double* at(std::int64_t k) const { return sums.data() + 4 * (k - first); }
};

struct Stretch {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    void include(std::int64_t k) { first = std::min(first, k), last = std::max(last, k + 1); }
    [[nodiscard]] bool empty() const { return last < first; }
};

// A point in whole units of the sums: nearest, so the lanes' conversion gives the same.
std::int64_t sumUnits(float v) { return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(v) * kSumUnit)); }

// A ring's points over 8-bit levels lie within 0 … 1 (a mean of levels / 255 with weights
// that add up to 1): their units fit 32 bits, the sum of a window 64, and none is too large
// for the exact sums.
template <typename Pixels>
constexpr bool kPointsOfLevels = std::is_same_v<Pixels, LevelPixels>;

// One stretch of one ring being summed: its points P[start … end] and their units.
struct RingTask {
    std::int64_t j = 0;
    Stretch stretch;
    RingSums* out = nullptr;
    // Filled by the summer.
    double step = 0, radius = 0;
    std::int64_t split = 1, start = 0, end = -1, block = 0;
    double ct[kTurnBlock], st[kTurnBlock];
    std::vector<float> points;
    std::vector<std::int64_t> units;
    std::vector<std::uint8_t> wide;
    // For levels, their units alone.
    std::vector<std::int32_t> levelUnits;
};

template <typename Pixels>
class RingSummer {
public:
    RingSummer(const Pixels& pixels, double spacing, double cx, double cy, SpinSums kind)
        : m_pixels(pixels), m_spacing(spacing), m_cx(cx - 0.5 - static_cast<double>(pixels.s.x)),
          m_cy(cy - 0.5 - static_cast<double>(pixels.s.y)),
          m_eight(spinSumsInLanes(kind) && ci::lanes::widest() == ci::lanes::Width::eight),
          m_sixteen(m_eight && kind == SpinSums::rings && ci::lanes::hasSixteenLanes()) {}

    // The tasks' sums. Their points are taken a stretch of turns at a time across all the
    // tasks' rings, so that neighbouring rings read the page while it is in the cache.
    void sum(std::span<RingTask*> tasks) {
        double from = std::numeric_limits<double>::infinity(), chunk = 0;
        for (RingTask* task : tasks) {
            task->out->first = task->stretch.first, task->out->last = task->stretch.last;
            if (task->stretch.empty()) {
                continue;
            }
            prepare(*task);
            from = std::min(from, static_cast<double>(task->block * kTurnBlock) * task->step);
            chunk = std::max(chunk, static_cast<double>(kTurnBlock) * task->step);
        }
        if (chunk == 0) {
            return;
        }
        for (double limit = from + chunk;; limit += chunk) {
            bool more = false;
            for (RingTask* task : tasks) {
                if (task->stretch.empty()) {
                    continue;
                }
                while (task->block * kTurnBlock <= task->end &&
                       static_cast<double>(task->block * kTurnBlock) * task->step < limit) {
                    pointBlock(*task);
                    ++task->block;
                }
                more = more || task->block * kTurnBlock <= task->end;
            }
            if (!more) {
                break;
            }
        }
        for (RingTask* task : tasks) {
            if (!task->stretch.empty()) {
                sums(*task);
            }
        }
    }

private:
    void prepare(RingTask& task) const {
        const Ring ring(task.j, m_spacing);
        task.step = ring.step, task.radius = ring.radius, task.split = ring.split;
        task.start = task.stretch.first, task.end = task.stretch.last + (kSpinSamplesMax - 1) * ring.split;
        task.block = floorDiv(task.start, kTurnBlock);
        const auto count = static_cast<std::size_t>(task.end - task.start + 1);
        if constexpr (kPointsOfLevels<Pixels>) {
            task.levelUnits.resize(4 * count);
        } else {
            task.points.resize(4 * count);
            // In lanes the units follow from the points as they are summed.
            if (!m_eight) {
                task.units.resize(4 * count);
                task.wide.resize(count);
            }
        }
        // The turns within a block, from the step's cosine and sine.
        const double cd = std::cos(ring.step), sd = std::sin(ring.step);
        task.ct[0] = 1, task.st[0] = 0;
        for (std::int64_t t = 1; t < kTurnBlock; ++t) {
            task.ct[t] = task.ct[t - 1] * cd - task.st[t - 1] * sd;
            task.st[t] = task.st[t - 1] * cd + task.ct[t - 1] * sd;
        }
    }

    // C[k] = Σ_{i < kSpinSamplesMax} P[k + i·split] for each k of the stretch, running along
    // each class of k modulo the split.
    void sums(RingTask& task) const {
        RingSums& out = *task.out;
        out.sums.resize(static_cast<std::size_t>(4 * (task.stretch.last - task.stretch.first + 1)));
        const std::int64_t m = task.split, start = task.start;
        const auto* u = [&] {
            if constexpr (kPointsOfLevels<Pixels>) {
                return task.levelUnits.data();
            } else {
                return task.units.data();
            }
        }();
        const std::uint8_t* wide = task.wide.data();
#if defined(__x86_64__)
        if (m_eight) {
            if constexpr (kPointsOfLevels<Pixels>) {
                levelSumsFour(task, u);
            } else {
                floatSumsFour(task);
            }
            return;
        }
#endif
        for (std::int64_t r = 0; r < m && start + r <= task.stretch.last; ++r) {
            std::int64_t s[4] = {0, 0, 0, 0};
            std::int64_t wides = 0;
            for (std::int64_t i = 0; i < kSpinSamplesMax; ++i) {
                const std::int64_t at = r + i * m;
                for (std::size_t c = 0; c < 4; ++c) {
                    s[c] += u[4 * at + c];
                }
                if constexpr (!kPointsOfLevels<Pixels>) {
                    wides += wide[at];
                }
            }
            for (std::int64_t at = r;; at += m) {
                double* o = out.sums.data() + 4 * at;
                if (wides == 0) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        o[c] = static_cast<double>(s[c]) / kSumUnit;
                    }
                } else {
                    sumPointsOneAtATime(task, at, o);
                }
                if (start + at + m > task.stretch.last) {
                    break;
                }
                const std::int64_t added = at + kSpinSamplesMax * m;
                for (std::size_t c = 0; c < 4; ++c) {
                    s[c] += std::int64_t{u[4 * added + c]} - u[4 * at + c];
                }
                if constexpr (!kPointsOfLevels<Pixels>) {
                    wides += wide[added] - wide[at];
                }
            }
        }
    }

    // The window of sums `at` whose points do not all fit the units: its points added one at a
    // time, in order.
    static void sumPointsOneAtATime(const RingTask& task, std::int64_t at, double* o) {
        std::fill(o, o + 4, 0.0);
        for (std::int64_t i = 0; i < kSpinSamplesMax; ++i) {
            const float* p = task.points.data() + 4 * (at + i * task.split);
            for (std::size_t c = 0; c < 4; ++c) {
                o[c] += p[c];
            }
        }
    }

#if defined(__x86_64__)
    // sums over levels (no point too large) with a point's four components in 64-bit lanes:
    // the same whole sums, and their conversion to doubles exact (below 2^51, by the sum
    // with 1.5·2^52), then the product by the unit's reciprocal, a power of two.
    [[gnu::target("avx2")]] static void levelSumsFour(RingTask& task, const std::int32_t* u) {
        RingSums& out = *task.out;
        const std::int64_t m = task.split, start = task.start;
        const __m256d magic = _mm256_set1_pd(6755399441055744.0), reciprocal = _mm256_set1_pd(1 / kSumUnit);
        for (std::int64_t r = 0; r < m && start + r <= task.stretch.last; ++r) {
            __m256i sum = _mm256_setzero_si256();
            for (std::int64_t i = 0; i < kSpinSamplesMax; ++i) {
                sum = _mm256_add_epi64(sum, levelUnitsFour(u + 4 * (r + i * m)));
            }
            for (std::int64_t at = r;; at += m) {
                const __m256d whole =
                    _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(sum, _mm256_castpd_si256(magic))), magic);
                _mm256_storeu_pd(out.sums.data() + 4 * at, _mm256_mul_pd(whole, reciprocal));
                if (start + at + m > task.stretch.last) {
                    break;
                }
                sum = _mm256_add_epi64(sum, _mm256_sub_epi64(levelUnitsFour(u + 4 * (at + kSpinSamplesMax * m)),
                                                             levelUnitsFour(u + 4 * at)));
            }
        }
    }

    // sums over floats with a point's four units in 64-bit lanes, worked out from the points
    // as they are summed (rather than kept beside them, twice their memory), each window whose
    // points all fit the units converted as levelSumsFour does them (below 2^51: 128 points
    // below 2^43 each), the others summed directly as one at a time.
    [[gnu::target("avx2")]] static void floatSumsFour(RingTask& task) {
        RingSums& out = *task.out;
        const std::int64_t m = task.split, start = task.start;
        const float* p = task.points.data();
        const __m256d magic = _mm256_set1_pd(6755399441055744.0), reciprocal = _mm256_set1_pd(1 / kSumUnit);
        for (std::int64_t r = 0; r < m && start + r <= task.stretch.last; ++r) {
            __m256i sum = _mm256_setzero_si256();
            std::int64_t wides = 0;
            for (std::int64_t i = 0; i < kSpinSamplesMax; ++i) {
                std::int64_t wide = 0;
                sum = _mm256_add_epi64(sum, floatUnitsFour(p + 4 * (r + i * m), wide));
                wides += wide;
            }
            for (std::int64_t at = r;; at += m) {
                double* o = out.sums.data() + 4 * at;
                if (wides == 0) {
                    const __m256d whole =
                        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(sum, _mm256_castpd_si256(magic))), magic);
                    _mm256_storeu_pd(o, _mm256_mul_pd(whole, reciprocal));
                } else {
                    sumPointsOneAtATime(task, at, o);
                }
                if (start + at + m > task.stretch.last) {
                    break;
                }
                const std::int64_t added = at + kSpinSamplesMax * m;
                std::int64_t wideIn = 0, wideOut = 0;
                const __m256i in = floatUnitsFour(p + 4 * added, wideIn), out = floatUnitsFour(p + 4 * at, wideOut);
                sum = _mm256_add_epi64(sum, _mm256_sub_epi64(in, out));
                wides += wideIn - wideOut;
            }
        }
    }
#endif

    // The points of the task's current block: the ring's point at turn k·step, bilinearly,
    // with its components in units of the sums (zero where too large for them: marked wide).
    void pointBlock(RingTask& task) const {
        const std::int64_t block = task.block;
        const double base = static_cast<double>(block * kTurnBlock) * task.step;
        const double cb = task.radius * std::cos(base), sb = task.radius * std::sin(base);
        const std::int64_t from = std::max(task.start, block * kTurnBlock);
        const std::int64_t to = std::min(task.end, block * kTurnBlock + kTurnBlock - 1);
        const std::int64_t t0 = from - block * kTurnBlock, n = to - from + 1;
        const auto at = static_cast<std::size_t>(from - task.start);
#if defined(__x86_64__)
        if (m_eight) {
            pointsEight(task, cb, sb, task.ct + t0, task.st + t0, n, at);
            return;
        }
#endif
        for (std::int64_t i = 0; i < n; ++i) {
            const std::size_t k = at + static_cast<std::size_t>(i);
            float level[4];
            float* o = kPointsOfLevels<Pixels> ? level : task.points.data() + 4 * k;
            ringSample(m_pixels, m_cx + (cb * task.ct[t0 + i] - sb * task.st[t0 + i]),
                       m_cy + (sb * task.ct[t0 + i] + cb * task.st[t0 + i]), o);
            if constexpr (kPointsOfLevels<Pixels>) {
                for (std::size_t c = 0; c < 4; ++c) {
                    task.levelUnits[4 * k + c] = static_cast<std::int32_t>(sumUnits(o[c]));
                }
                continue;
            }
            const bool summable = std::abs(o[0]) < kSummable && std::abs(o[1]) < kSummable &&
                                  std::abs(o[2]) < kSummable && std::abs(o[3]) < kSummable;
            task.wide[k] = summable ? 0 : 1;
            for (std::size_t c = 0; c < 4; ++c) {
                task.units[4 * k + c] = summable ? sumUnits(o[c]) : 0;
            }
        }
    }

#if defined(__x86_64__)
    // Four points a step: their turns, corners and fractions in double lanes as ringSample
    // works them out (ringFloor's truncation, then a step down below the point), then each
    // point's bilinear read in eight lanes; points whose four pixels are not all inside the
    // source, or that lie too far out, are read by ringSample itself.
    // Built with fused multiply and add for levelFloatsEight alone: every other product and sum
    // stays as the one-at-a-time form rounds it.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void pointsEight(RingTask& task, double cb, double sb,
                                                                                   const double* ct, const double* st,
                                                                                   std::int64_t n,
                                                                                   std::size_t at) const {
        const SpinSource& s = m_pixels.s;
        __m128i order = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        if constexpr (std::is_same_v<Pixels, LevelPixels>) {
            const auto b = [&](int i) { return static_cast<char>(s.order[static_cast<std::size_t>(i)]); };
            order = _mm_setr_epi8(b(0), b(1), b(2), b(3), static_cast<char>(4 + b(0)), static_cast<char>(4 + b(1)),
                                  static_cast<char>(4 + b(2)), static_cast<char>(4 + b(3)), static_cast<char>(8 + b(0)),
                                  static_cast<char>(8 + b(1)), static_cast<char>(8 + b(2)), static_cast<char>(8 + b(3)),
                                  static_cast<char>(12 + b(0)), static_cast<char>(12 + b(1)),
                                  static_cast<char>(12 + b(2)), static_cast<char>(12 + b(3)));
        }
        const __m256d cx = _mm256_set1_pd(m_cx), cy = _mm256_set1_pd(m_cy);
        const __m256d vcb = _mm256_set1_pd(cb), vsb = _mm256_set1_pd(sb);
        const __m256d far = _mm256_set1_pd(1e15), dsign = _mm256_set1_pd(-0.0);
        // Corners with ix, iy ≥ 0 and ix + 1 < width, iy + 1 < height (32-bit: a corner beyond
        // converts to the lowest integer and fails).
        const auto clampedSide = [](std::int64_t v) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
        };
        const __m128i lastX = _mm_set1_epi32(clampedSide(s.width - 1)),
                      lastY = _mm_set1_epi32(clampedSide(s.height - 1));
        const __m128i minusOne = _mm_set1_epi32(-1);
        // Float points are kept beside their units (those too large for the units are summed
        // directly); a level point only passes through `alone` where it is read alone.
        float* points = kPointsOfLevels<Pixels> ? nullptr : task.points.data();
        alignas(16) float alone[4];
        const auto pointAt = [&](std::size_t k) { return kPointsOfLevels<Pixels> ? alone : points + 4 * k; };
        std::int32_t* const levelUnits = task.levelUnits.data();
        // The page's rows under the block's points asked for before any is read: a ring's points
        // run across rows the processor cannot foresee, and each read would wait for its own.
        // Corners held within the source (a point beyond it asks for its nearest pixels), so
        // that only its own rows are named.
        if (s.width >= 2 && s.height >= 2) {
            const __m128i zeroes = _mm_setzero_si128(), one = _mm_set1_epi32(1);
            const __m128i cornerX = _mm_sub_epi32(lastX, one), cornerY = _mm_sub_epi32(lastY, one);
            for (std::int64_t i = 0; i + 4 <= n; i += 4) {
                const __m256d c4 = _mm256_loadu_pd(ct + i), s4 = _mm256_loadu_pd(st + i);
                const __m256d rx = _mm256_add_pd(cx, _mm256_sub_pd(_mm256_mul_pd(vcb, c4), _mm256_mul_pd(vsb, s4)));
                const __m256d ry = _mm256_add_pd(cy, _mm256_add_pd(_mm256_mul_pd(vsb, c4), _mm256_mul_pd(vcb, s4)));
                const __m128i ix = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(rx), cornerX), zeroes);
                const __m128i iy = _mm_max_epi32(_mm_min_epi32(_mm256_cvttpd_epi32(ry), cornerY), zeroes);
                alignas(16) std::int32_t qx[4], qy[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(qx), ix);
                _mm_store_si128(reinterpret_cast<__m128i*>(qy), iy);
                for (int lane = 0; lane < 4; ++lane) {
                    const char* row;
                    std::int64_t below;
                    if constexpr (kPointsOfLevels<Pixels>) {
                        row = reinterpret_cast<const char*>(s.levels + qy[lane] * s.levelStride + 4 * qx[lane]);
                        below = s.levelStride;
                    } else {
                        row = reinterpret_cast<const char*>(s.floats + qy[lane] * s.floatStride + 4 * qx[lane]);
                        below = s.floatStride * static_cast<std::int64_t>(sizeof(float));
                    }
                    _mm_prefetch(row, _MM_HINT_T0);
                    _mm_prefetch(row + below, _MM_HINT_T0);
                }
            }
        }
        std::int64_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m256d c4 = _mm256_loadu_pd(ct + i), s4 = _mm256_loadu_pd(st + i);
            const __m256d rx = _mm256_add_pd(cx, _mm256_sub_pd(_mm256_mul_pd(vcb, c4), _mm256_mul_pd(vsb, s4)));
            const __m256d ry = _mm256_add_pd(cy, _mm256_add_pd(_mm256_mul_pd(vsb, c4), _mm256_mul_pd(vcb, s4)));
            const __m256d x0 = ringFloorFour(rx), y0 = ringFloorFour(ry);
            const __m128i ix = _mm256_cvttpd_epi32(x0), iy = _mm256_cvttpd_epi32(y0);
            const __m256d near = _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(dsign, rx), far, _CMP_LT_OQ),
                                               _mm256_cmp_pd(_mm256_andnot_pd(dsign, ry), far, _CMP_LT_OQ));
            const __m128i inside =
                _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, minusOne), _mm_cmpgt_epi32(iy, minusOne)),
                              _mm_and_si128(_mm_cmpgt_epi32(lastX, ix), _mm_cmpgt_epi32(lastY, iy)));
            const int readable = _mm_movemask_ps(_mm_castsi128_ps(inside)) & _mm256_movemask_pd(near);
            // Corners wholly beyond the source (below −1, or at or past its far side) read
            // nothing but transparent pixels: the sample is +0 there.
            const __m128i beyond =
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, minusOne), _mm_cmplt_epi32(iy, minusOne)),
                             _mm_or_si128(_mm_cmpgt_epi32(ix, lastX), _mm_cmpgt_epi32(iy, lastY)));
            const int clear = _mm_movemask_ps(_mm_castsi128_ps(beyond)) & _mm256_movemask_pd(near);
            alignas(16) float ax[4], ay[4];
            alignas(16) std::int32_t px[4], py[4];
            alignas(32) double qx[4], qy[4];
            _mm_store_ps(ax, _mm256_cvtpd_ps(_mm256_sub_pd(rx, x0)));
            _mm_store_ps(ay, _mm256_cvtpd_ps(_mm256_sub_pd(ry, y0)));
            _mm_store_si128(reinterpret_cast<__m128i*>(px), ix);
            _mm_store_si128(reinterpret_cast<__m128i*>(py), iy);
            _mm256_store_pd(qx, rx);
            _mm256_store_pd(qy, ry);
            if (readable == 0xF && m_sixteen) {
                quadSixteen(s, px, py, ax, ay, order, levelUnits, points, at + static_cast<std::size_t>(i));
                continue;
            }
            if (readable == 0xF) {
                quadEight(s, px, py, ax, ay, order, levelUnits, points, at + static_cast<std::size_t>(i));
                continue;
            }
            for (int lane = 0; lane < 4; ++lane) {
                const std::size_t k = at + static_cast<std::size_t>(i + lane);
                float* out = pointAt(k);
                __m128 v;
                if ((clear >> lane & 1) != 0) {
                    v = _mm_setzero_ps();
                    _mm_storeu_ps(out, v);
                } else if ((readable >> lane & 1) == 0) {
                    ringSample(m_pixels, qx[lane], qy[lane], out);
                    v = _mm_loadu_ps(out);
                } else if constexpr (kPointsOfLevels<Pixels>) {
                    const __m128i bytes = levelBytesOf(s, px[lane], py[lane], order);
                    v = ringSampleEight(levelFloatsEight(_mm256_cvtepu8_epi32(bytes)),
                                        levelFloatsEight(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes))),
                                        ax[lane], ay[lane]);
                } else {
                    const float* p = s.floats + py[lane] * s.floatStride + 4 * px[lane];
                    v = ringSampleEight(_mm256_loadu_ps(p), _mm256_loadu_ps(p + s.floatStride), ax[lane], ay[lane]);
                    _mm_storeu_ps(out, v);
                }
                if constexpr (kPointsOfLevels<Pixels>) {
                    storeLevelUnits(levelUnits, k, v);
                }
            }
        }
        for (; i < n; ++i) {
            const std::size_t k = at + static_cast<std::size_t>(i);
            const double rx = m_cx + (cb * ct[i] - sb * st[i]), ry = m_cy + (sb * ct[i] + cb * st[i]);
            ringSample(m_pixels, rx, ry, pointAt(k));
            if constexpr (kPointsOfLevels<Pixels>) {
                storeLevelUnits(levelUnits, k, _mm_loadu_ps(pointAt(k)));
            }
        }
    }

    // A level point's components in units of the sums (a float point's follow from it as it is
    // summed, floatSumsFour: nothing to store). The array's start is the caller's, read once:
    // the stores could be any memory.
    [[gnu::target("avx2"), gnu::always_inline]] static void storeLevelUnits(std::int32_t* levelUnits, std::size_t k,
                                                                            __m128 v) {
        // v · 2^24 is exact in float, and its conversion rounds to the nearest as sumUnits.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelUnits + 4 * k),
                         _mm_cvtps_epi32(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(kSumUnit)))));
    }

    // A level point's top pair of pixels then its bottom pair, as `order` arranges their bytes
    // (a function of its own: a lambda would not take the caller's target).
    [[gnu::target("avx2"), gnu::always_inline]] static __m128i levelBytesOf(const SpinSource& s, std::int32_t x,
                                                                            std::int32_t y, __m128i order) {
        const std::uint8_t* at = s.levels + y * s.levelStride + 4 * x;
        return _mm_shuffle_epi8(
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + s.levelStride))),
            order);
    }

    // Four points whose pixels all lie inside the source, two to a vector of eight lanes: the
    // two points' left pixels in one vector and their right pixels in another, each lane the
    // operations of ringSampleEight and storeLevelUnits in the same order (the left pixel's part plus
    // the right's), so the same bits with no halves to take apart.
    [[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] static void
    quadEight(const SpinSource& s, const std::int32_t* px, const std::int32_t* py, const float* ax, const float* ay,
              __m128i order, std::int32_t* levelUnits, float* points, std::size_t k) {
        const __m256 across = _mm256_castps128_ps256(_mm_load_ps(ax)), down = _mm256_castps128_ps256(_mm_load_ps(ay));
        for (int pair = 0; pair < 4; pair += 2) {
            const int a = pair, b = pair + 1;
            __m256 topLeft, topRight, bottomLeft, bottomRight;
            if constexpr (kPointsOfLevels<Pixels>) {
                // Each point's top pair then its bottom pair, its components in order; then a's
                // top left, b's top left, a's top right, b's top right, and the same below.
                const __m128i bytesA = levelBytesOf(s, px[a], py[a], order),
                              bytesB = levelBytesOf(s, px[b], py[b], order);
                const __m128i tops = _mm_unpacklo_epi32(bytesA, bytesB), bottoms = _mm_unpackhi_epi32(bytesA, bytesB);
                topLeft = levelFloatsEight(_mm256_cvtepu8_epi32(tops));
                topRight = levelFloatsEight(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(tops, tops)));
                bottomLeft = levelFloatsEight(_mm256_cvtepu8_epi32(bottoms));
                bottomRight = levelFloatsEight(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bottoms, bottoms)));
            } else {
                const float* pa = s.floats + py[a] * s.floatStride + 4 * px[a];
                const float* pb = s.floats + py[b] * s.floatStride + 4 * px[b];
                const __m256 topA = _mm256_loadu_ps(pa), topB = _mm256_loadu_ps(pb);
                const __m256 bottomA = _mm256_loadu_ps(pa + s.floatStride),
                             bottomB = _mm256_loadu_ps(pb + s.floatStride);
                topLeft = _mm256_permute2f128_ps(topA, topB, 0x20), topRight = _mm256_permute2f128_ps(topA, topB, 0x31);
                bottomLeft = _mm256_permute2f128_ps(bottomA, bottomB, 0x20);
                bottomRight = _mm256_permute2f128_ps(bottomA, bottomB, 0x31);
            }
            // Point a's weights in lanes 0–3, b's in 4–7.
            const __m256i index = _mm256_setr_epi32(a, a, a, a, b, b, b, b);
            const __m256 ayPair = _mm256_permutevar8x32_ps(down, index),
                         axPair = _mm256_permutevar8x32_ps(across, index);
            const __m256 left = _mm256_add_ps(topLeft, _mm256_mul_ps(ayPair, _mm256_sub_ps(bottomLeft, topLeft)));
            const __m256 right = _mm256_add_ps(topRight, _mm256_mul_ps(ayPair, _mm256_sub_ps(bottomRight, topRight)));
            const __m256 v = _mm256_add_ps(_mm256_mul_ps(left, _mm256_sub_ps(_mm256_set1_ps(1.0f), axPair)),
                                           _mm256_mul_ps(right, axPair));
            const std::size_t ka = k + static_cast<std::size_t>(a);
            if constexpr (kPointsOfLevels<Pixels>) {
                // Both points' units side by side, as storeLevelUnits gives each.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(levelUnits + 4 * ka),
                                    _mm256_cvtps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(kSumUnit)))));
            } else {
                _mm256_storeu_ps(points + 4 * ka, v);
            }
        }
    }

    // The compiler's sixteen-lane intrinsics leave unused operands undefined, which it then
    // reports as read uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    // Four points whose pixels all lie inside the source, two to a vector of sixteen lanes:
    // each lane the operations of ringSampleEight and storeLevelUnits in the same order (the sum of
    // a point's two halves taken with the left one first), so the same bits.
    [[gnu::target("avx512f,avx512dq,avx2,fma"), gnu::optimize("fp-contract=off")]] static void
    quadSixteen(const SpinSource& s, const std::int32_t* px, const std::int32_t* py, const float* ax, const float* ay,
                __m128i order, std::int32_t* levelUnits, float* points, std::size_t k) {
        const __m256 across = _mm256_setr_m128(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_load_ps(ax)), _mm_load_ps(ax));
        const __m512 wide = _mm512_zextps256_ps512(across), down = _mm512_zextps128_ps512(_mm_load_ps(ay));
        for (int pair = 0; pair < 4; pair += 2) {
            const int a = pair, b = pair + 1;
            __m512 top, bottom;
            if constexpr (kPointsOfLevels<Pixels>) {
                const std::uint8_t* pa = s.levels + py[a] * s.levelStride + 4 * px[a];
                const std::uint8_t* pb = s.levels + py[b] * s.levelStride + 4 * px[b];
                const __m128i tops =
                    _mm_shuffle_epi8(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa)),
                                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb))),
                                     order);
                const __m128i bottoms = _mm_shuffle_epi8(
                    _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + s.levelStride)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + s.levelStride))),
                    order);
                top = levelFloatsSixteen(_mm512_maskz_cvtepu8_epi32(0xFFFF, tops));
                bottom = levelFloatsSixteen(_mm512_maskz_cvtepu8_epi32(0xFFFF, bottoms));
            } else {
                const float* pa = s.floats + py[a] * s.floatStride + 4 * px[a];
                const float* pb = s.floats + py[b] * s.floatStride + 4 * px[b];
                top = _mm512_maskz_insertf32x8(0xFFFF, _mm512_zextps256_ps512(_mm256_loadu_ps(pa)), _mm256_loadu_ps(pb),
                                               1);
                bottom = _mm512_maskz_insertf32x8(0xFFFF, _mm512_zextps256_ps512(_mm256_loadu_ps(pa + s.floatStride)),
                                                  _mm256_loadu_ps(pb + s.floatStride), 1);
            }
            // Lanes of point a, then of point b: its ay down both columns, 1 − ax then ax across.
            const __m512i downIndex = _mm512_set_epi32(b, b, b, b, b, b, b, b, a, a, a, a, a, a, a, a);
            const __m512i acrossIndex =
                _mm512_set_epi32(b + 4, b + 4, b + 4, b + 4, b, b, b, b, a + 4, a + 4, a + 4, a + 4, a, a, a, a);
            const __m512 vertical = _mm512_add_ps(
                top, _mm512_mul_ps(_mm512_maskz_permutexvar_ps(0xFFFF, downIndex, down), _mm512_sub_ps(bottom, top)));
            const __m512 weighted = _mm512_mul_ps(vertical, _mm512_maskz_permutexvar_ps(0xFFFF, acrossIndex, wide));
            // Each point's left half plus its right half, in lanes 0 and 2 of the four.
            const __m512 v = _mm512_add_ps(
                weighted, _mm512_maskz_shuffle_f32x4(0xFFFF, weighted, weighted, _MM_SHUFFLE(2, 3, 0, 1)));
            const __m128 va = _mm512_castps512_ps128(v), vb = _mm512_maskz_extractf32x4_ps(0xF, v, 2);
            const std::size_t ka = k + static_cast<std::size_t>(a), kb = k + static_cast<std::size_t>(b);
            if constexpr (kPointsOfLevels<Pixels>) {
                storeLevelUnits(levelUnits, ka, va);
                storeLevelUnits(levelUnits, kb, vb);
            } else {
                _mm_storeu_ps(points + 4 * ka, va);
                _mm_storeu_ps(points + 4 * kb, vb);
            }
        }
    }
#pragma GCC diagnostic pop
#endif

    const Pixels& m_pixels;
    double m_spacing, m_cx, m_cy; // the centre from the source's corner, less half a pixel
    bool m_eight, m_sixteen;
};

typedef double Doubles __attribute__((vector_size(16)));

} // namespace

struct SpinRingMemory {
    std::vector<Ring> ringOf;
    std::vector<Stretch> stretches;
    std::vector<std::array<RingSums, 2>> sums;
    std::vector<RingTask> tasks;
};

namespace {

// Rings a group at most; fewer where each holds many points (a wide spin), so that a group's
// points stay within about kGroupPoints.
constexpr std::int64_t kGroupMost = 16, kGroupPoints = 1 << 18;

std::int64_t ringsPerGroup(std::int64_t farthestRing, double spacing) {
    const Ring ring(farthestRing, spacing);
    return std::clamp<std::int64_t>(kGroupPoints / (2 * (kSpinSamplesMax * ring.split + 1)), 1, kGroupMost);
}

// A group's pixels, each between its ring and the next (the group's first ring `first` from
// the tile's lowest), from their sums: two components a vector, each lane the operations of
// the one-at-a-time form, or (below) all four at once.
template <typename Place>
void writeGroup(const ci::GeneralKernelTile& t, std::span<const SpinFarPixel> pixels, const Place& place,
                const std::vector<std::array<RingSums, 2>>& sums, std::size_t first) {
    const double mean = 1.0 / static_cast<double>(kSpinSamplesMax);
    for (const SpinFarPixel& f : pixels) {
        const auto [i, half, in, out, along] = place(f);
        const std::size_t r = i - first;
        const double *a0 = sums[r][half].at(in.first), *a1 = a0 + 4;
        const double *b0 = sums[r + 1][half].at(out.first), *b1 = b0 + 4;
        float* o = t.pixel(f.x, f.y);
        for (int c = 0; c < 4; c += 2) {
            const Doubles a{a0[c], a0[c + 1]}, b{b0[c], b0[c + 1]};
            const Doubles inner = a + (Doubles{a1[c], a1[c + 1]} - a) * in.second;
            const Doubles outer = b + (Doubles{b1[c], b1[c + 1]} - b) * out.second;
            const Doubles v = (inner + (outer - inner) * along) * mean;
            o[c] = static_cast<float>(v[0]);
            o[c + 1] = static_cast<float>(v[1]);
        }
    }
}

#if defined(__x86_64__)
template <typename Place>
[[gnu::target("avx2")]] void writeGroupFour(const ci::GeneralKernelTile& t, std::span<const SpinFarPixel> pixels,
                                            const Place& place, const std::vector<std::array<RingSums, 2>>& sums,
                                            std::size_t first) {
    const __m256d mean = _mm256_set1_pd(1.0 / static_cast<double>(kSpinSamplesMax));
    for (const SpinFarPixel& f : pixels) {
        const auto [i, half, in, out, along] = place(f);
        const std::size_t r = i - first;
        const double* a0 = sums[r][half].at(in.first);
        const double* b0 = sums[r + 1][half].at(out.first);
        const __m256d a = _mm256_loadu_pd(a0), b = _mm256_loadu_pd(b0);
        const __m256d inner =
            _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(a0 + 4), a), _mm256_set1_pd(in.second)));
        const __m256d outer =
            _mm256_add_pd(b, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(b0 + 4), b), _mm256_set1_pd(out.second)));
        const __m256d v = _mm256_mul_pd(
            _mm256_add_pd(inner, _mm256_mul_pd(_mm256_sub_pd(outer, inner), _mm256_set1_pd(along))), mean);
        _mm_storeu_ps(t.pixel(f.x, f.y), _mm256_cvtpd_ps(v));
    }
}
#endif

template <typename Pixels>
void writeRings(const ci::GeneralKernelTile& t, const Pixels& pixels, double theta, double cx, double cy,
                const SpinFarPixels& far, SpinSums kind, SpinRingMemory& memory) {
    if (far.empty()) {
        return;
    }
    const double spacing = theta / static_cast<double>(kSpinSamplesMax - 1);
    const std::int64_t lowest = far.lowest, highest = far.highest, perGroup = far.perGroup;
    const auto rings = static_cast<std::size_t>(highest - lowest + 2);
    std::vector<Ring>& ringOf = memory.ringOf;
    ringOf.resize(rings);
    for (std::size_t i = 0; i < rings; ++i) {
        ringOf[i] = Ring(lowest + static_cast<std::int64_t>(i), spacing);
    }
    // Each ring's stretches of turns its pixels take: one for the pixels above the centre
    // and one for those below (a tile across the far side of the centre's row holds both
    // ends of the turns). A point's index grows with the turn, so the least and greatest
    // turns between two rings give the stretches of both.
    std::vector<Stretch>& stretches = memory.stretches;
    stretches.assign(2 * rings, Stretch{});
    for (std::size_t i = 0; i + 1 < rings; ++i) {
        for (std::size_t half = 0; half < 2; ++half) {
            const SpinTurnSpan& span = far.turns(i, half);
            if (span.empty()) {
                continue;
            }
            for (const double alpha : {span.low, span.high}) {
                const double turn = alpha - theta / 2;
                stretches[2 * i + half].include(ringOf[i].before(turn).first);
                stretches[2 * (i + 1) + half].include(ringOf[i + 1].before(turn).first);
            }
        }
    }
    const auto place = [&](const SpinFarPixel& f) {
        const auto j = static_cast<std::int64_t>(f.rho / kRingStep); // its floor: rho is positive
        const auto i = static_cast<std::size_t>(j - lowest);
        const double turn = f.alpha - theta / 2;
        return std::tuple{i, static_cast<std::size_t>(f.alpha >= 0 ? 1 : 0), ringOf[i].before(turn),
                          ringOf[i + 1].before(turn), f.rho / kRingStep - static_cast<double>(j)};
    };
    // The groups in turn: a group's sums, then its pixels (each between its ring and the
    // next, the last ring's sums carried into the next group).
    RingSummer<Pixels> summer(pixels, spacing, cx, cy, kind);
    std::vector<std::array<RingSums, 2>>& sums = memory.sums;
    std::vector<RingTask>& tasks = memory.tasks;
    sums.resize(static_cast<std::size_t>(perGroup + 1));
    tasks.resize(static_cast<std::size_t>(2 * (perGroup + 1)));
    std::vector<RingTask*> group;
    std::size_t g = 0;
    for (std::int64_t j0 = lowest; j0 <= highest; j0 += perGroup, ++g) {
        const std::int64_t j1 = std::min(j0 + perGroup, highest + 1);
        group.clear();
        for (std::int64_t j = j0 == lowest ? j0 : j0 + 1; j <= j1; ++j) {
            for (std::size_t half = 0; half < 2; ++half) {
                RingTask& task = tasks[2 * static_cast<std::size_t>(j - j0) + half];
                task.j = j;
                task.stretch = stretches[2 * static_cast<std::size_t>(j - lowest) + half];
                task.out = &sums[static_cast<std::size_t>(j - j0)][half];
                group.push_back(&task);
            }
        }
        summer.sum(group);
        const auto first = static_cast<std::size_t>(j0 - lowest);
#if defined(__x86_64__)
        if (spinSumsInLanes(kind) && ci::lanes::widest() == ci::lanes::Width::eight) {
            writeGroupFour(t, far.group(g), place, sums, first);
        } else {
            writeGroup(t, far.group(g), place, sums, first);
        }
#else
        writeGroup(t, far.group(g), place, sums, first);
#endif
        std::swap(sums[0], sums[static_cast<std::size_t>(j1 - j0)]);
    }
}

} // namespace

SpinSource::SpinSource(const ci::GeneralKernelTile& t) {
    if (t.levels != nullptr) {
        const ci::ByteSampler& b = *t.levels;
        levels = b.data, levelStride = b.stride;
        x = b.x, y = b.y, width = b.width, height = b.height;
        order = ci::levelPositions(b.order);
        return;
    }
    const ci::Sampler& s = t.samplers[0];
    floats = s.pixels.data() + s.first, floatStride = s.stride;
    x = s.x, y = s.y, width = s.width, height = s.height;
}

ci::Sampler SpinSource::copied(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                               std::vector<float>& memory) const {
    x0 = std::max(x0, x), y0 = std::max(y0, y);
    x1 = std::min(x1, x + width), y1 = std::min(y1, y + height);
    const std::int64_t w = std::max<std::int64_t>(0, x1 - x0), h = std::max<std::int64_t>(0, y1 - y0);
    memory.resize(static_cast<std::size_t>(4 * w * h));
    const LevelPixels level{*this};
    for (std::int64_t row = 0; row < h; ++row) {
        float* o = memory.data() + 4 * w * row;
        if (floats != nullptr) {
            std::memcpy(o, floats + (y0 - y + row) * floatStride + 4 * (x0 - x),
                        static_cast<std::size_t>(4 * w) * sizeof(float));
            continue;
        }
        for (std::int64_t i = 0; i < w; ++i, o += 4) {
            level.one(x0 - x + i, y0 - y + row, o);
        }
    }
    return {std::span<const float>(memory.data(), memory.size()), 4 * w, x0, y0, w, h};
}

SpinScratch::SpinScratch() : rings(std::make_unique<SpinRingMemory>()) {}
SpinScratch::~SpinScratch() = default;

std::unique_ptr<SpinScratch> SpinScratchPool::take() {
    {
        const std::lock_guard guard(m_mutex);
        if (!m_free.empty()) {
            std::unique_ptr<SpinScratch> scratch = std::move(m_free.back());
            m_free.pop_back();
            return scratch;
        }
    }
    return std::make_unique<SpinScratch>();
}

void SpinScratchPool::giveBack(std::unique_ptr<SpinScratch> scratch) noexcept {
    // Called as a tile's holder goes: memory the pool cannot keep is freed instead.
    try {
        const std::lock_guard guard(m_mutex);
        m_free.push_back(std::move(scratch));
    } catch (...) {
    }
}

SpinFarPixels::SpinFarPixels(const ci::GeneralKernelTile& t, double theta, double cx, double cy, SpinScratch& scratch)
    : m_groups(scratch.farGroups), m_groupOf(scratch.groupOfRing), m_spans(scratch.turnSpans) {
    // The rings of the tile's nearest and farthest pixel centres, a ring more each way for
    // the roundings of a pixel's own distance.
    const auto gap = [](double low, double high, double c) { return c < low ? low - c : (c > high ? c - high : 0.0); };
    const double x0 = static_cast<double>(t.x) + 0.5, x1 = static_cast<double>(t.x + t.width) - 0.5;
    const double y0 = static_cast<double>(t.y) + 0.5, y1 = static_cast<double>(t.y + t.height) - 0.5;
    nearest = std::hypot(gap(x0, x1, cx), gap(y0, y1, cy));
    farthest =
        std::hypot(std::max(std::abs(x0 - cx), std::abs(x1 - cx)), std::max(std::abs(y0 - cy), std::abs(y1 - cy)));
    // No ring lies past the longest arc: a tile wholly beyond it (a centre far off the page)
    // has none, and its distances need not fit an integer.
    const double reach = theta > 0 ? kSpinRingsLongestArc / theta : 0;
    if (!(nearest <= reach)) {
        m_groupOf.clear();
        return;
    }
    lowest = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(std::max(nearest, kSpinRingsFrom))) - 1, 0);
    highest = std::max(static_cast<std::int64_t>(std::floor(std::min(farthest, reach))) + 1, lowest);
    const auto rings = static_cast<std::size_t>(highest - lowest + 1);
    perGroup = ringsPerGroup(highest + 1, theta / static_cast<double>(kSpinSamplesMax - 1));
    m_used = (rings + static_cast<std::size_t>(perGroup) - 1) / static_cast<std::size_t>(perGroup);
    if (m_groups.size() < m_used) {
        m_groups.resize(m_used);
    }
    for (std::size_t g = 0; g < m_used; ++g) {
        m_groups[g].clear();
    }
    m_groupOf.resize(rings);
    m_spans.assign(2 * rings, SpinTurnSpan{});
    for (std::size_t i = 0; i < rings; ++i) {
        m_groupOf[i] = static_cast<std::uint32_t>(i / static_cast<std::size_t>(perGroup));
    }
}

bool levelFloatsInLanes(std::span<const std::int32_t, 8> levels, std::span<float, 8> out) {
#if defined(__x86_64__)
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        levelFloatsStored(levels.data(), out.data());
        return true;
    }
#endif
    static_cast<void>(levels), static_cast<void>(out);
    return false;
}

void writeRingPixels(const ci::GeneralKernelTile& t, const SpinSource& source, double theta, double cx, double cy,
                     const SpinFarPixels& pixels, SpinSums sums, SpinRingMemory& memory) {
    if (source.levels != nullptr) {
        writeRings(t, LevelPixels{source}, theta, cx, cy, pixels, sums, memory);
    } else {
        writeRings(t, FloatPixels{source}, theta, cx, cy, pixels, sums, memory);
    }
}

} // namespace qik::spin_detail
