#include "QuorvinImageKit/EffectFilters/DistortionKernels.hpp"

#include "QuorvinImageKit/EffectFilters/DistortionKernels_p.hpp"

#include "Platform/ci/Format.hpp"
#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qik {

namespace {

// The top-left pixel of a bilinear read at (px, py) and its four weights; none for points too
// far out to floor into 64 bits.
struct BilinearTaps {
    std::int64_t ix, iy;
    double w00, w10, w01, w11;
};

std::optional<BilinearTaps> bilinearTaps(double px, double py) {
    const double fx = px - 0.5, fy = py - 0.5;
    if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) {
        return std::nullopt;
    }
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double ax = fx - x0, ay = fy - y0;
    return BilinearTaps{static_cast<std::int64_t>(x0),
                        static_cast<std::int64_t>(y0),
                        (1 - ax) * (1 - ay),
                        ax * (1 - ay),
                        (1 - ax) * ay,
                        ax * ay};
}

void polarSampleBilinear(const ci::Sampler& s, double px, double py, float* out) {
    const std::optional<BilinearTaps> taps = bilinearTaps(px, py);
    if (!taps) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    const auto [ix, iy, w00, w10, w01, w11] = *taps;
    // Inside the sampler (nearly every read): the four pixels where they lie, unchecked.
    if (ix >= s.x && iy >= s.y && ix + 1 < s.x + s.width && iy + 1 < s.y + s.height) {
        const float* p0 = s.pixels.data() + s.first + (iy - s.y) * s.stride + 4 * (ix - s.x);
        const float* p1 = p0 + s.stride;
        for (std::size_t c = 0; c < 4; ++c) {
            out[c] = static_cast<float>(w00 * p0[c] + w10 * p0[4 + c] + w01 * p1[c] + w11 * p1[4 + c]);
        }
        return;
    }
    const auto p00 = s.pixel(ix, iy), p10 = s.pixel(ix + 1, iy);
    const auto p01 = s.pixel(ix, iy + 1), p11 = s.pixel(ix + 1, iy + 1);
    for (std::size_t c = 0; c < 4; ++c) {
        out[c] = static_cast<float>(w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c]);
    }
}

// 8-bit levels read where they lie, as the floats a load makes of them (level / 255.0f), each
// component found in its byte of the four.
struct LevelReader {
    const ci::ByteSampler& s;
    std::array<std::size_t, 4> at;
    explicit LevelReader(const ci::ByteSampler& sampler) : s(sampler), at(ci::levelPositions(sampler.order)) {}
    [[nodiscard]] static const std::array<float, 256>& floats() { return ci::levelFloats(); }
    [[nodiscard]] const std::uint8_t* pixel(std::int64_t px, std::int64_t py) const {
        static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
        return px >= s.x && py >= s.y && px < s.x + s.width && py < s.y + s.height ? s.row(px, py) : kClear;
    }
};

// polarSampleBilinear over levels: the same floats in the same sums, so the same bits.
void polarSampleLevels(const LevelReader& r, double px, double py, float* out) {
    const std::optional<BilinearTaps> taps = bilinearTaps(px, py);
    if (!taps) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    const auto [ix, iy, w00, w10, w01, w11] = *taps;
    const std::array<float, 256>& unit = LevelReader::floats();
    const ci::ByteSampler& s = r.s;
    const std::uint8_t *p00, *p10, *p01, *p11;
    // Inside the sampler (nearly every read): the four pixels where they lie, unchecked.
    if (ix >= s.x && iy >= s.y && ix + 1 < s.x + s.width && iy + 1 < s.y + s.height) {
        p00 = s.row(ix, iy), p10 = p00 + 4;
        p01 = s.row(ix, iy + 1), p11 = p01 + 4;
    } else {
        p00 = r.pixel(ix, iy), p10 = r.pixel(ix + 1, iy);
        p01 = r.pixel(ix, iy + 1), p11 = r.pixel(ix + 1, iy + 1);
    }
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t b = r.at[c];
        out[c] = static_cast<float>(w00 * unit[p00[b]] + w10 * unit[p10[b]] + w01 * unit[p01[b]] + w11 * unit[p11[b]]);
    }
}

// The square is the page stretched in y by `stretch` (its width over its height); the kernel
// works on the page itself, mapping each pixel into the square and the square's point it
// reads back onto the page, so that the page is sampled once rather than stretched, warped
// and shrunk again.
struct PolarGeometry {
    double cx, cy, x0, y0, side, radius, stretch;
    explicit PolarGeometry(const ci::GeneralKernelTile& t) {
        const ci::Vector centre = t.values.vector(0), square = t.values.vector(1);
        cx = centre.x(), cy = centre.y();
        x0 = square.x(), y0 = square.y(), side = square.z();
        radius = t.values.number(2);
        stretch = t.values.number(3);
    }
};

template <typename Map>
void polarWarpTile(const ci::GeneralKernelTile& t, Map map) {
    const ci::Sampler& s = t.samplers[0];
    std::optional<LevelReader> levels;
    if (t.levels) {
        levels.emplace(*t.levels);
    }
    const PolarGeometry g(t);
    const double pageY0 = g.y0 / g.stretch, pageHeight = g.side / g.stretch;
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const double squareY = (static_cast<double>(y) + 0.5) * g.stretch;
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const auto [sx, sy] = map(g, static_cast<double>(x) + 0.5, squareY);
            // Beyond the page its edge pixels repeat: the reads stay on its outer pixel centres.
            const double qx = std::clamp(sx, g.x0 + 0.5, g.x0 + g.side - 0.5);
            const double qy = std::clamp(sy / g.stretch, pageY0 + 0.5, pageY0 + pageHeight - 0.5);
            if (levels) {
                polarSampleLevels(*levels, qx, qy, t.pixel(x, y));
            } else {
                polarSampleBilinear(s, qx, qy, t.pixel(x, y));
            }
        }
    }
}

// Rectangular to polar: the destination's angle about the centre picks the column, its
// distance the row (top at the centre).
std::pair<double, double> polarForwardPoint(const PolarGeometry& g, double px, double py) {
    const double dx = px - g.cx, dy = py - g.cy;
    const double u = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);
    const double v = std::sqrt(dx * dx + dy * dy) / g.radius;
    return std::pair{g.x0 + u * g.side, g.y0 + g.side * (1 - v)};
}

#if defined(__x86_64__)
// The forward warp four pixels at a time in double lanes, each step the reference's own
// operation on the same operands (AVX2 alone fuses no multiply and add; the floor, the
// comparisons of the clamp and the level division are exact), so each lane gives the
// reference's bits. The angles stay the library's scalar atan2, the one step no lane form
// would round alike; they are taken for a stretch of a row at once, apart from the rest.
// A read's row that lies outside the sampler is a row of zeros, the clear pixels the
// reference reads there, so the same sums; reads whose columns leave the sampler, or both of
// whose rows do, go through the reference's own read.
constexpr std::int64_t kPolarStretch = 64;

// Two clear pixels, as levels and as floats.
constexpr std::uint8_t kPolarClearLevels[8] = {};
constexpr float kPolarClearFloats[8] = {};

// Coordinates up to this size are whole numbers and halves that double lanes hold exactly,
// and no read inside the sampler lies past the reference's bound on positions.
constexpr double kPolarLanesReach = 0x1p40;

[[gnu::always_inline]] inline bool polarLanesReach(double v) { return std::abs(v) <= kPolarLanesReach; }

// std::clamp(v, lo, hi) in lanes: lo below it, else hi above it, else v (NaN included).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d polarClampFour(__m256d v, __m256d lo, __m256d hi) {
    const __m256d above = _mm256_blendv_pd(v, hi, _mm256_cmp_pd(hi, v, _CMP_LT_OQ));
    return _mm256_blendv_pd(above, lo, _mm256_cmp_pd(v, lo, _CMP_LT_OQ));
}

// A read's four weights: w00, w10, w01, w11.
struct PolarWeights {
    double w00, w10, w01, w11;
};

// w00 · p00 + w10 · p10 + w01 · p01 + w11 · p11 per component in double, left to right, as float.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 polarWeighFour(const PolarWeights& w, __m256d p00,
                                                                         __m256d p10, __m256d p01, __m256d p11) {
    __m256d sum = _mm256_mul_pd(_mm256_set1_pd(w.w00), p00);
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w.w10), p10));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w.w01), p01));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(w.w11), p11));
    return _mm256_cvtpd_ps(sum);
}

// The four pixels of a float read: p0 its lower two, p1 its upper two.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 polarFloatsFour(const float* p0, const float* p1,
                                                                          const PolarWeights& w) {
    return polarWeighFour(w, _mm256_cvtps_pd(_mm_loadu_ps(p0)), _mm256_cvtps_pd(_mm_loadu_ps(p0 + 4)),
                          _mm256_cvtps_pd(_mm_loadu_ps(p1)), _mm256_cvtps_pd(_mm_loadu_ps(p1 + 4)));
}

// The four pixels of a read of 8-bit levels, p0 its lower two, p1 its upper two; `order` puts
// each pixel's components in RGBA order, and each level becomes level / 255.0f as the
// reference's table has it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128
polarLevelsFour(const std::uint8_t* p0, const std::uint8_t* p1, __m128i order, const PolarWeights& w) {
    __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
    both = _mm_shuffle_epi8(both, order);
    const __m256 unit = _mm256_set1_ps(255.0f);
    const __m256 lower = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(both)), unit);
    const __m256 upper = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(both, both))), unit);
    return polarWeighFour(
        w, _mm256_cvtps_pd(_mm256_castps256_ps128(lower)), _mm256_cvtps_pd(_mm256_extractf128_ps(lower, 1)),
        _mm256_cvtps_pd(_mm256_castps256_ps128(upper)), _mm256_cvtps_pd(_mm256_extractf128_ps(upper, 1)));
}

// What the lanes read: the sampler's rectangle, where its pixel (x, y) lies and how far apart
// its rows and pixels are, in bytes.
struct PolarSource {
    std::int64_t x, y, width, height;
    const std::uint8_t* origin;
    std::int64_t rowBytes, pixelBytes;
};

PolarSource polarSource(const ci::GeneralKernelTile& t) {
    if (t.levels) {
        const ci::ByteSampler& b = *t.levels;
        return {b.x, b.y, b.width, b.height, b.data, b.stride, 4};
    }
    const ci::Sampler& s = t.samplers[0];
    return {s.x,
            s.y,
            s.width,
            s.height,
            reinterpret_cast<const std::uint8_t*>(s.pixels.data() + s.first),
            s.stride * static_cast<std::int64_t>(sizeof(float)),
            4 * sizeof(float)};
}

// A whole number (a pixel index, a byte count) in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d polarWhole(std::int64_t v) {
    return _mm256_set1_pd(static_cast<double>(v));
}

// The forward warp of the tile in lanes over levels (Levels) or floats.
template <bool Levels>
[[gnu::target("avx2"), gnu::flatten]] void polarForwardEight(const ci::GeneralKernelTile& t) {
    const PolarGeometry g(t);
    const ci::Sampler& s = t.samplers[0];
    std::optional<LevelReader> levels;
    __m128i order = _mm_setzero_si128();
    if constexpr (Levels) {
        levels.emplace(*t.levels);
        alignas(16) std::uint8_t shuffle[16];
        for (std::size_t k = 0; k < 16; ++k) {
            shuffle[k] = static_cast<std::uint8_t>(k / 4 * 4 + levels->at[k % 4]);
        }
        order = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle));
    }
    const PolarSource source = polarSource(t);
    const double pageY0 = g.y0 / g.stretch, pageHeight = g.side / g.stretch;
    const __m256d cx = _mm256_set1_pd(g.cx), radius = _mm256_set1_pd(g.radius);
    const __m256d x0 = _mm256_set1_pd(g.x0), y0 = _mm256_set1_pd(g.y0), side = _mm256_set1_pd(g.side);
    const __m256d stretch = _mm256_set1_pd(g.stretch), pi = _mm256_set1_pd(std::numbers::pi);
    const __m256d turn = _mm256_set1_pd(2 * std::numbers::pi), one = _mm256_set1_pd(1), half = _mm256_set1_pd(0.5);
    const __m256d loX = _mm256_set1_pd(g.x0 + 0.5), hiX = _mm256_set1_pd(g.x0 + g.side - 0.5);
    const __m256d loY = _mm256_set1_pd(pageY0 + 0.5), hiY = _mm256_set1_pd(pageY0 + pageHeight - 0.5);
    // Columns inside the sampler: x ≤ ix and ix + 1 < x + width; row iy inside: y ≤ iy < y + height.
    const __m256d firstX = polarWhole(source.x), endX = polarWhole(source.x + source.width - 1);
    const __m256d firstY = polarWhole(source.y), endY = polarWhole(source.y + source.height);
    const __m256d belowY = polarWhole(source.y - 1), lastY = polarWhole(source.y + source.height - 1);
    // A read's lower-left pixel as a byte offset from the sampler's origin, a whole number in
    // double lanes turned into 64-bit ones by the mantissa of 1.5 · 2⁵².
    const __m256d rowBytes = polarWhole(source.rowBytes), pixelBytes = polarWhole(source.pixelBytes),
                  magic = _mm256_set1_pd(0x1.8p52);
    const __m256i origin = _mm256_set1_epi64x(reinterpret_cast<std::intptr_t>(source.origin));
    const __m256i rowStep = _mm256_set1_epi64x(source.rowBytes);
    const __m256d clear = _mm256_castsi256_pd(_mm256_set1_epi64x(reinterpret_cast<std::intptr_t>(
        Levels ? static_cast<const void*>(kPolarClearLevels) : static_cast<const void*>(kPolarClearFloats))));
    // A stretch's angles, then its reads (their rows fetched ahead), then its pixels: the reads
    // of many pixels are then in flight at once.
    alignas(32) double angles[kPolarStretch], qx[kPolarStretch], qy[kPolarStretch];
    alignas(32) PolarWeights weights[kPolarStretch];
    alignas(32) std::uintptr_t lower[kPolarStretch], upper[kPolarStretch];
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const double squareY = (static_cast<double>(y) + 0.5) * g.stretch, dyScalar = squareY - g.cy;
        const __m256d dy = _mm256_set1_pd(dyScalar), dy2 = _mm256_mul_pd(dy, dy);
        for (std::int64_t from = t.x; from < t.x + t.width; from += kPolarStretch) {
            const std::int64_t count = std::min(kPolarStretch, t.x + t.width - from);
            for (std::int64_t i = 0; i < count; ++i) {
                angles[i] = std::atan2(dyScalar, static_cast<double>(from + i) + 0.5 - g.cx);
            }
            for (std::int64_t i = count; i < (count + 3) / 4 * 4; ++i) {
                angles[i] = 0;
            }
            std::uint64_t inside = 0;
            for (std::int64_t i = 0; i < count; i += 4) {
                const __m256d px =
                    _mm256_add_pd(_mm256_set1_pd(static_cast<double>(from + i)), _mm256_setr_pd(0.5, 1.5, 2.5, 3.5));
                const __m256d dx = _mm256_sub_pd(px, cx);
                const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_load_pd(angles + i), pi), turn);
                const __m256d v = _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2)), radius);
                const __m256d sx = _mm256_add_pd(x0, _mm256_mul_pd(u, side));
                const __m256d sy = _mm256_add_pd(y0, _mm256_mul_pd(side, _mm256_sub_pd(one, v)));
                const __m256d cqx = polarClampFour(sx, loX, hiX);
                const __m256d cqy = polarClampFour(_mm256_div_pd(sy, stretch), loY, hiY);
                _mm256_store_pd(qx + i, cqx), _mm256_store_pd(qy + i, cqy);
                const __m256d fx = _mm256_sub_pd(cqx, half), fy = _mm256_sub_pd(cqy, half);
                const __m256d fx0 = _mm256_floor_pd(fx), fy0 = _mm256_floor_pd(fy);
                const __m256d ax = _mm256_sub_pd(fx, fx0), ay = _mm256_sub_pd(fy, fy0);
                const __m256d bx = _mm256_sub_pd(one, ax), by = _mm256_sub_pd(one, ay);
                const __m256d w00 = _mm256_mul_pd(bx, by), w10 = _mm256_mul_pd(ax, by);
                const __m256d w01 = _mm256_mul_pd(bx, ay), w11 = _mm256_mul_pd(ax, ay);
                const __m256d lo01 = _mm256_unpacklo_pd(w00, w10), hi01 = _mm256_unpackhi_pd(w00, w10);
                const __m256d lo23 = _mm256_unpacklo_pd(w01, w11), hi23 = _mm256_unpackhi_pd(w01, w11);
                auto* four = reinterpret_cast<double*>(weights + i);
                _mm256_store_pd(four, _mm256_permute2f128_pd(lo01, lo23, 0x20));
                _mm256_store_pd(four + 4, _mm256_permute2f128_pd(hi01, hi23, 0x20));
                _mm256_store_pd(four + 8, _mm256_permute2f128_pd(lo01, lo23, 0x31));
                _mm256_store_pd(four + 12, _mm256_permute2f128_pd(hi01, hi23, 0x31));
                const __m256d columns =
                    _mm256_and_pd(_mm256_cmp_pd(fx0, firstX, _CMP_GE_OQ), _mm256_cmp_pd(fx0, endX, _CMP_LT_OQ));
                const __m256d lowerIn = _mm256_and_pd(columns, _mm256_and_pd(_mm256_cmp_pd(fy0, firstY, _CMP_GE_OQ),
                                                                             _mm256_cmp_pd(fy0, endY, _CMP_LT_OQ)));
                const __m256d upperIn = _mm256_and_pd(columns, _mm256_and_pd(_mm256_cmp_pd(fy0, belowY, _CMP_GE_OQ),
                                                                             _mm256_cmp_pd(fy0, lastY, _CMP_LT_OQ)));
                inside |= static_cast<std::uint64_t>(_mm256_movemask_pd(_mm256_or_pd(lowerIn, upperIn))) << i;
                const __m256d offset = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fy0, firstY), rowBytes),
                                                     _mm256_mul_pd(_mm256_sub_pd(fx0, firstX), pixelBytes));
                const __m256i bytes =
                    _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(offset, magic)), _mm256_castpd_si256(magic));
                const __m256i lowerAt = _mm256_add_epi64(origin, bytes);
                // Rows outside the sampler (and reads it does not take) read the clear pixels.
                _mm256_store_pd(reinterpret_cast<double*>(lower + i),
                                _mm256_blendv_pd(clear, _mm256_castsi256_pd(lowerAt), lowerIn));
                _mm256_store_pd(
                    reinterpret_cast<double*>(upper + i),
                    _mm256_blendv_pd(clear, _mm256_castsi256_pd(_mm256_add_epi64(lowerAt, rowStep)), upperIn));
                for (std::int64_t k = 0; k < 4; ++k) {
                    _mm_prefetch(reinterpret_cast<const char*>(lower[i + k]), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(upper[i + k]), _MM_HINT_T0);
                }
            }
            for (std::int64_t i = 0; i < count; ++i) {
                float* out = t.pixel(from + i, y);
                if (!(inside >> i & 1)) {
                    if constexpr (Levels) {
                        polarSampleLevels(*levels, qx[i], qy[i], out);
                    } else {
                        polarSampleBilinear(s, qx[i], qy[i], out);
                    }
                } else if constexpr (Levels) {
                    _mm_storeu_ps(out,
                                  polarLevelsFour(reinterpret_cast<const std::uint8_t*>(lower[i]),
                                                  reinterpret_cast<const std::uint8_t*>(upper[i]), order, weights[i]));
                } else {
                    _mm_storeu_ps(out, polarFloatsFour(reinterpret_cast<const float*>(lower[i]),
                                                       reinterpret_cast<const float*>(upper[i]), weights[i]));
                }
            }
        }
    }
}

// The tile and its sampler lie where the lanes' coordinates are exact, and a read's byte
// offsets within the sampler are whole numbers that double lanes hold.
bool polarLanesHold(const ci::GeneralKernelTile& t) {
    const PolarSource s = polarSource(t);
    const auto within = [](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
        return polarLanesReach(static_cast<double>(x)) && polarLanesReach(static_cast<double>(y)) &&
               polarLanesReach(static_cast<double>(x + w)) && polarLanesReach(static_cast<double>(y + h));
    };
    const double reach = std::abs(static_cast<double>(s.rowBytes)) * static_cast<double>(s.height + 2) +
                         static_cast<double>(s.pixelBytes) * static_cast<double>(s.width + 2);
    return within(t.x, t.y, t.width, t.height) && within(s.x, s.y, s.width, s.height) && reach < 0x1p50;
}
#endif

void polarCoordinatesTile(const ci::GeneralKernelTile& t) { polarCoordinatesRows(ci::lanes::widest(), t); }

// Polar to rectangular: the inverse of the above.
void polarCoordinatesInvertedTile(const ci::GeneralKernelTile& t) {
    polarWarpTile(t, [](const PolarGeometry& g, double px, double py) {
        const double u = (px - g.x0) / g.side, v = 1 - (py - g.y0) / g.side;
        const double phi = u * 2 * std::numbers::pi - std::numbers::pi, rho = v * g.radius;
        return std::pair{g.cx + rho * std::cos(phi), g.cy + rho * std::sin(phi)};
    });
}

// The pixels the bilinear reads at the points of `read` touch, within `bounds`; all of
// `bounds` when they miss it (reads there are clamped onto its edge).
cg::Rect boundedReads(const cg::Rect& read, const cg::Rect& bounds) {
    const cg::Rect b = bounds.integral();
    const double minX = std::max(std::floor(read.minX()) - 1, b.minX());
    const double minY = std::max(std::floor(read.minY()) - 1, b.minY());
    const double maxX = std::min(std::ceil(read.maxX()) + 1, b.maxX());
    const double maxY = std::min(std::ceil(read.maxY()) + 1, b.maxY());
    if (!(maxX > minX && maxY > minY)) {
        return b;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The bounds of the annular sector of radii rMin … rMax and angles from … to (radians, to ≥
// from) about (cx, cy): its corners and the rim where it crosses an axis.
cg::Rect polarSectorBounds(double cx, double cy, double rMin, double rMax, double from, double to) {
    const double pi = std::numbers::pi;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    const auto include = [&](double r, double a) {
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    if (to - from >= 2 * pi) {
        include(rMax, 0), include(rMax, pi / 2), include(rMax, pi), include(rMax, 3 * pi / 2);
        include(0, 0);
    } else {
        for (const double r : {rMin, rMax}) {
            include(r, from), include(r, to);
        }
        for (double axis = std::ceil(from / (pi / 2)) * (pi / 2); axis <= to; axis += pi / 2) {
            include(rMax, axis);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The nearest and the farthest distance of the rectangle's points from (cx, cy).
std::pair<double, double> polarDistanceRange(const cg::Rect& d, double cx, double cy) {
    const double nearX = std::clamp(cx, d.minX(), d.maxX()), nearY = std::clamp(cy, d.minY(), d.maxY());
    double farthest = 0;
    for (const double x : {d.minX(), d.maxX()}) {
        for (const double y : {d.minY(), d.maxY()}) {
            farthest = std::max(farthest, std::hypot(x - cx, y - cy));
        }
    }
    return {std::hypot(nearX - cx, nearY - cy), farthest};
}

// Where a destination of either polar kernel (in the square's frame) reads the square: the
// columns of its angles and the rows of its distances (forward), or the sector its columns
// and rows stand for (inverted). A tile so reads a strip of the square rather than all of it.
cg::Rect polarSquareReads(const cg::Rect& d, const cg::Rect& square, bool inverted) {
    if (d.isInfinite() || d.isEmpty() || square.isEmpty()) {
        return square;
    }
    const double cx = square.midX(), cy = square.midY(), radius = square.width() / 2, side = square.width();
    const double pi = std::numbers::pi;
    cg::Rect read;
    if (!inverted) {
        const auto [nearest, farthest] = polarDistanceRange(d, cx, cy);
        double uFrom = 0, uTo = 1;
        // Angles jump from +π to −π on the ray left of the centre: a rectangle on it (or round
        // the centre) reads both ends of the rows.
        const bool onTheCut = d.minY() <= cy && d.maxY() >= cy && d.minX() <= cx;
        if (!onTheCut) {
            uFrom = 1, uTo = 0;
            for (const double x : {d.minX(), d.maxX()}) {
                for (const double y : {d.minY(), d.maxY()}) {
                    const double u = (std::atan2(y - cy, x - cx) + pi) / (2 * pi);
                    uFrom = std::min(uFrom, u), uTo = std::max(uTo, u);
                }
            }
        }
        const double top = square.minY() + side * (1 - std::min(farthest / radius, 1.0));
        const double bottom = square.minY() + side * (1 - std::min(nearest / radius, 1.0));
        read = {square.minX() + uFrom * side, top, (uTo - uFrom) * side, bottom - top};
    } else {
        const double uFrom = std::clamp((d.minX() - square.minX()) / side, 0.0, 1.0);
        const double uTo = std::clamp((d.maxX() - square.minX()) / side, 0.0, 1.0);
        const double vFrom = std::clamp(1 - (d.maxY() - square.minY()) / side, 0.0, 1.0);
        const double vTo = std::clamp(1 - (d.minY() - square.minY()) / side, 0.0, 1.0);
        read = polarSectorBounds(cx, cy, vFrom * radius, vTo * radius, uFrom * 2 * pi - pi, uTo * 2 * pi - pi);
    }
    return read;
}

// How far towards the centre a point at the share t (0 … 1) of the radius reads: the scale's
// share of the way at the centre, nothing at the rim. With |scale| ≤ ⅓ the map stays within
// the area and keeps the order of the points.
double bumpFactor(double t, double scale) { return 1 - scale * (1 - t) * (1 - t); }

// What a destination of a bump reads of its image within `bound` (the area together with the
// destination, or the destination where they do not meet): itself, and its points moved
// towards or away from the centre by the least and the most of bumpFactor (1 − scale … 1),
// in both directions for the round bump and in y only for the linear one, a pixel more for
// the bilinear reads. A tile so reads about its own size rather than the whole area.
cg::Rect bumpReadRegion(const cg::Rect& d, const cg::Rect& bound, cg::Point centre, double scale, bool linear) {
    if (bound == d || d.isInfinite() || d.isEmpty() || !std::isfinite(scale)) {
        return bound;
    }
    double minX = d.minX(), maxX = d.maxX(), minY = d.minY(), maxY = d.maxY();
    for (const double f : {1 - scale, 1.0}) {
        if (!linear) {
            minX = std::min(minX, centre.x + (d.minX() - centre.x) * f);
            maxX = std::max(maxX, centre.x + (d.maxX() - centre.x) * f);
        }
        minY = std::min(minY, centre.y + (d.minY() - centre.y) * f);
        maxY = std::max(maxY, centre.y + (d.maxY() - centre.y) * f);
    }
    const cg::Rect read{std::floor(minX) - 1, std::floor(minY) - 1, std::ceil(maxX) - std::floor(minX) + 2,
                        std::ceil(maxY) - std::floor(minY) + 2};
    const cg::Rect within = read.intersection(bound);
    return within.isEmpty() ? bound : within;
}

void bumpTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& s = t.samplers[0];
    const ci::Vector centre = t.values.vector(0);
    const double radius = t.values.number(1), scale = t.values.number(2);
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
            const double dx = px - centre.x(), dy = py - centre.y();
            const double d = std::sqrt(dx * dx + dy * dy);
            if (!(d < radius)) {
                const auto in = s.pixel(x, y);
                std::copy(in.begin(), in.end(), t.pixel(x, y));
                continue;
            }
            const double f = bumpFactor(d / radius, scale);
            polarSampleBilinear(s, centre.x() + dx * f, centre.y() + dy * f, t.pixel(x, y));
        }
    }
}

void linearBumpTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& s = t.samplers[0];
    const double cy = t.values.vector(0).y();
    const double radius = t.values.number(1), scale = t.values.number(2);
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const double dy = static_cast<double>(y) + 0.5 - cy;
        const double d = std::abs(dy);
        const double sy = d < radius ? cy + dy * bumpFactor(d / radius, scale) : 0;
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            if (!(d < radius)) {
                const auto in = s.pixel(x, y);
                std::copy(in.begin(), in.end(), t.pixel(x, y));
                continue;
            }
            polarSampleBilinear(s, static_cast<double>(x) + 0.5, sy, t.pixel(x, y));
        }
    }
}

const KernelUnit& bumpUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKBumpFilter", {{"bump", bumpTile}});
    return unit;
}

const KernelUnit& linearBumpUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKLinearBumpFilter", {{"linearBump", linearBumpTile}});
    return unit;
}

struct BumpInputs {
    ci::Image image;
    cg::Point centre;
    double radius, scale;
    std::optional<double> angle;
};

std::optional<BumpInputs> bumpInputs(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* centre = f.value(ci::kInputCenterKey);
    const auto* radius = f.value(ci::kInputRadiusKey);
    const auto* scale = f.value(kInputScaleKey);
    if (!input || !centre || !radius || !scale) {
        return std::nullopt;
    }
    const ci::Vector c = f.vector(ci::kInputCenterKey);
    const auto r = ci::anyNumber(*radius), k = ci::anyNumber(*scale);
    if (c.count() < 2 || !r || !k) {
        return std::nullopt;
    }
    const auto* angleValue = f.value("inputAngle");
    return BumpInputs{*input, {c.x(), c.y()}, *r, *k, angleValue ? ci::anyNumber(*angleValue) : std::nullopt};
}

// The area in the warped frame holds no finite points: nothing moves.
bool bumpUsable(const BumpInputs& in) {
    return in.radius > 0 && std::isfinite(in.radius) && std::isfinite(in.scale) && std::isfinite(in.centre.x) &&
           std::isfinite(in.centre.y) && !in.image.extent().isEmpty();
}

std::optional<ci::Image> bumpOutput(const ci::Filter& f) {
    auto in = bumpInputs(f);
    const auto* roundnessValue = f.value(kInputRoundnessKey);
    const auto roundness = roundnessValue ? ci::anyNumber(*roundnessValue) : std::nullopt;
    if (!in || !roundness) {
        return std::nullopt;
    }
    if (!bumpUsable(*in) || !(*roundness > 0)) {
        return in->image;
    }
    cg::AffineTransform w = cg::AffineTransform::identity();
    if (*roundness != 1 && in->angle) {
        // Applied to points in the order written: to the origin, turned back, y divided.
        w = cg::AffineTransform::translation(in->centre.x, in->centre.y)
                .scaledBy(1, 1 / *roundness)
                .rotatedBy(-*in->angle)
                .translatedBy(-in->centre.x, -in->centre.y);
    }
    const ci::Image warped = in->image.transformed(w);
    const cg::Rect square = bumpEffectSquare(in->centre, in->radius);
    const cg::Rect reach = square.integral().insetBy(-1, -1);
    const ci::Image bumped = bumpUnit().generalKernel("bump")->apply(
        warped.extent().unionWith(square.integral()),
        [reach, centre = in->centre, scale = in->scale / 3](int index, const cg::Rect& d) {
            const cg::Rect bound = bumpRegionOfInterest(reach, index, d);
            return index == 0 ? bumpReadRegion(d, bound, centre, scale, false) : bound;
        },
        {warped, ci::Vector{in->centre.x, in->centre.y}, in->radius, in->scale / 3});
    return *roundness != 1 ? bumped.transformed(w.inverted()) : bumped;
}

std::optional<ci::Image> linearBumpOutput(const ci::Filter& f) {
    auto in = bumpInputs(f);
    if (!in) {
        return std::nullopt;
    }
    if (!bumpUsable(*in)) {
        return in->image;
    }
    const bool turns = in->angle && *in->angle != 0 && std::isfinite(*in->angle);
    const cg::AffineTransform r = turns ? cg::AffineTransform::translation(in->centre.x, in->centre.y)
                                              .rotatedBy(-*in->angle)
                                              .translatedBy(-in->centre.x, -in->centre.y)
                                        : cg::AffineTransform::identity();
    const ci::Image turned = in->image.transformed(r);
    const cg::Rect band = linearBumpBand(in->image.extent(), in->centre, in->radius);
    const ci::Image bumped =
        linearBumpUnit()
            .generalKernel("linearBump")
            ->apply(turned.extent().unionWith(band.integral()),
                    [band, centre = in->centre, scale = in->scale / 3](int index, const cg::Rect& d) {
                        // An unbounded input: the band over the destination's own columns.
                        const cg::Rect area = band.isInfinite() || !std::isfinite(band.width())
                                                  ? cg::Rect{d.minX(), band.minY(), d.width(), band.height()}
                                                  : band;
                        const cg::Rect bound = bumpRegionOfInterest(area.integral().insetBy(0, -1), index, d);
                        return index == 0 ? bumpReadRegion(d, bound, centre, scale, true) : bound;
                    },
                    {turned, ci::Vector{in->centre.x, in->centre.y}, in->radius, in->scale / 3});
    return turns ? bumped.transformed(r.inverted()) : bumped;
}

void pseudoEmbossPixel(const ci::GeneralKernelTile& t, const ci::Vector& offset, double intensity, std::int64_t x,
                       std::int64_t y) {
    const ci::Sampler& s = t.samplers[0];
    float ahead[4], behind[4];
    const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
    polarSampleBilinear(s, px + offset.x(), py + offset.y(), ahead);
    polarSampleBilinear(s, px - offset.x(), py - offset.y(), behind);
    const auto here = s.pixel(x, y);
    float* out = t.pixel(x, y);
    const double alpha = here[3];
    for (std::size_t c = 0; c < 3; ++c) {
        const double v = here[c] + intensity * (behind[c] - ahead[c]);
        out[c] = static_cast<float>(std::clamp(v, 0.0, std::max(alpha, 0.0)));
    }
    out[3] = here[3];
}

// One bilinear read at a fixed displacement from every pixel: the pixel it starts from and
// the four weights are the same for the whole tile.
struct EmbossRead {
    std::int64_t dx = 0, dy = 0;
    float w00 = 0, w10 = 0, w01 = 0, w11 = 0;
    explicit EmbossRead(double ox, double oy) {
        const double fx = std::floor(ox), fy = std::floor(oy);
        const double ax = ox - fx, ay = oy - fy;
        dx = static_cast<std::int64_t>(fx);
        dy = static_cast<std::int64_t>(fy);
        w00 = static_cast<float>((1 - ax) * (1 - ay));
        w10 = static_cast<float>(ax * (1 - ay));
        w01 = static_cast<float>((1 - ax) * ay);
        w11 = static_cast<float>(ax * ay);
    }
};

struct EmbossRow {
    const float* here;
    const float* ahead; // the lower left of the four pixels of each read
    const float* behind;
    float* out;
    std::int64_t stride; // floats from one sampler row to the next
    std::int64_t count;  // pixels
};

#if defined(__x86_64__)
template <typename V>
[[gnu::always_inline]] inline V embossBilinear(const float* p, std::int64_t stride, const EmbossRead& r) {
    using ci::lanes::load;
    return (V{} + r.w00) * load<V>(p) + (V{} + r.w10) * load<V>(p + 4) + (V{} + r.w01) * load<V>(p + stride) +
           (V{} + r.w11) * load<V>(p + stride + 4);
}

// Whole pixels in lanes; returns the pixels done, the rest are the caller's.
template <typename V>
[[gnu::always_inline]] inline std::int64_t embossLanes(const EmbossRow& row, const EmbossRead& a, const EmbossRead& b,
                                                       float intensity) {
    constexpr auto pixels = static_cast<std::int64_t>(ci::lanes::kWidth<V> / 4);
    const V k = V{} + intensity;
    std::int64_t i = 0;
    for (; i + pixels <= row.count; i += pixels) {
        const V ahead = embossBilinear<V>(row.ahead + 4 * i, row.stride, a);
        const V behind = embossBilinear<V>(row.behind + 4 * i, row.stride, b);
        const V here = ci::lanes::load<V>(row.here + 4 * i);
        const V alpha = ci::lanes::alphas(here);
        const V top = alpha < 0 ? V{} : alpha;
        V v = here + k * (behind - ahead);
        v = v < 0 ? V{} : v;
        v = top < v ? top : v;
        ci::lanes::store(row.out + 4 * i, ci::lanes::withAlpha(v, here));
    }
    return i;
}

std::int64_t embossFour(const EmbossRow& row, const EmbossRead& a, const EmbossRead& b, float intensity) {
    return embossLanes<ci::lanes::F4>(row, a, b, intensity);
}
[[gnu::target("avx2"), gnu::flatten]] std::int64_t embossEight(const EmbossRow& row, const EmbossRead& a,
                                                               const EmbossRead& b, float intensity) {
    return embossLanes<ci::lanes::F8>(row, a, b, intensity);
}
#endif

// The pixel, less `intensity` times the difference of the reads at +offset and −offset,
// colours kept within 0 and the pixel's alpha. Where all reads lie in the sampler (every
// pixel but a tile's rim when the input is bounded) rows go through lanes in floats; the
// rest, and other processors, through the per-pixel form.
void pseudoEmbossTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& s = t.samplers[0];
    const ci::Vector offset = t.values.vector(0);
    const double intensity = t.values.number(1);
    const bool finite = std::abs(offset.x()) < 1e9 && std::abs(offset.y()) < 1e9;
    if (!finite) {
        for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
            for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
                pseudoEmbossPixel(t, offset, intensity, x, y);
            }
        }
        return;
    }
    const EmbossRead a(offset.x(), offset.y()), b(-offset.x(), -offset.y());
    // Columns and rows where the pixel and both reads' four pixels lie inside the sampler.
    const std::int64_t x0 = std::max({t.x, s.x, s.x - a.dx, s.x - b.dx});
    const std::int64_t x1 =
        std::min({t.x + t.width, s.x + s.width, s.x + s.width - 1 - a.dx, s.x + s.width - 1 - b.dx});
    const std::int64_t y0 = std::max({t.y, s.y, s.y - a.dy, s.y - b.dy});
    const std::int64_t y1 =
        std::min({t.y + t.height, s.y + s.height, s.y + s.height - 1 - a.dy, s.y + s.height - 1 - b.dy});
#if defined(__x86_64__)
    const ci::lanes::Width width = ci::lanes::widest();
#endif
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        std::int64_t x = t.x;
        if (y >= y0 && y < y1 && x0 < x1) {
            for (; x < x0; ++x) {
                pseudoEmbossPixel(t, offset, intensity, x, y);
            }
            const auto at = [&s](std::int64_t px, std::int64_t py) {
                return s.pixels.data() + (py - s.y) * s.stride + 4 * (px - s.x);
            };
            const EmbossRow row{at(x, y), at(x + a.dx, y + a.dy), at(x + b.dx, y + b.dy), t.pixel(x, y), s.stride,
                                x1 - x0};
            std::int64_t done = 0;
#if defined(__x86_64__)
            done = width == ci::lanes::Width::eight
                       ? embossEight(row, a, b, static_cast<float>(intensity))
                       : (width == ci::lanes::Width::four ? embossFour(row, a, b, static_cast<float>(intensity)) : 0);
#endif
            x += done;
        }
        for (; x < t.x + t.width; ++x) {
            pseudoEmbossPixel(t, offset, intensity, x, y);
        }
    }
}

const KernelUnit& pseudoEmbossUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKPseudoEmbossFilter", {{"pseudoEmboss", pseudoEmbossTile}});
    return unit;
}

std::optional<ci::Image> pseudoEmbossOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* offsetValue = f.value(kInputOffsetKey);
    const auto* intensityValue = f.value(kInputIntensityKey);
    if (!input || !offsetValue || !intensityValue) {
        return std::nullopt;
    }
    const ci::Vector offset = f.vector(kInputOffsetKey);
    const auto intensity = ci::anyNumber(*intensityValue);
    if (offset.count() != 2 || !intensity) {
        return std::nullopt;
    }
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()) || !std::isfinite(*intensity)) {
        return *input;
    }
    return pseudoEmbossUnit()
        .generalKernel("pseudoEmboss")
        ->apply(input->extent(), [offset](int, const cg::Rect& d) { return pseudoEmbossRegionOfInterest(offset, d); },
                {input->clampedToExtent(), offset, *intensity});
}

const KernelUnit& polarUnit() {
    static const KernelUnit unit(
        "QuorvinImageKit/QIKPolarCoordinatesFilter",
        {{"polarCoordinates", polarCoordinatesTile}, {"polarCoordinatesInverted", polarCoordinatesInvertedTile}});
    return unit;
}

std::optional<ci::Image> polarCoordinatesOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* extentValue = f.value(kInputExtentKey);
    const auto* extent = extentValue ? std::any_cast<cg::Rect>(extentValue) : nullptr;
    if (!input || !extent || extent->isEmpty() || extent->isInfinite() || extent->isNull()) {
        return std::nullopt;
    }
    const auto* inverseValue = f.value(kInputInverseKey);
    const auto* inverse = inverseValue ? std::any_cast<bool>(inverseValue) : nullptr;
    const cg::AffineTransform scale = cg::AffineTransform::scale(1, extent->width() / extent->height());
    const cg::Rect square = extent->applying(scale);
    const ci::Vector centre{square.midX(), square.midY()};
    const double radius = square.width() / 2;
    const bool inverted = inverse && *inverse;
    const double stretch = extent->width() / extent->height();
    // The page is read where it lies, a float bitmap's pixels or an 8-bit page's levels: a
    // tile's reads span far more of it than the tile.
    ci::GeneralKernel kernel = *polarUnit().generalKernel(inverted ? "polarCoordinatesInverted" : "polarCoordinates");
    kernel.readInputsInPlace();
    kernel.readLevelsInPlace();
    const cg::Rect page = *extent;
    return kernel.apply(
        page,
        [page, square, stretch, inverted](int, const cg::Rect& d) {
            if (d.isInfinite() || d.isEmpty()) {
                return page.integral();
            }
            const cg::Rect read =
                polarSquareReads({d.minX(), d.minY() * stretch, d.width(), d.height() * stretch}, square, inverted);
            return boundedReads({read.minX(), read.minY() / stretch, read.width(), read.height() / stretch}, page);
        },
        // Unclamped: the reads stay on the page's pixel centres, so the edge repeats opaque.
        {*input, centre, ci::Vector{square.minX(), square.minY(), square.width(), square.height()}, radius, stretch});
}

} // namespace

void polarCoordinatesRows(ci::lanes::Width width, const ci::GeneralKernelTile& t) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight && polarLanesHold(t)) {
        if (t.levels) {
            polarForwardEight<true>(t);
        } else {
            polarForwardEight<false>(t);
        }
        return;
    }
#else
    (void)width;
#endif
    polarWarpTile(t, polarForwardPoint);
}

cg::Rect pseudoEmbossRegionOfInterest(std::optional<ci::Vector> offset, const cg::Rect& destination) {
    if (!offset || offset->count() != 2 || destination.isInfinite() || destination.isNull()) {
        return destination;
    }
    return destination.insetBy(-std::ceil(std::abs(offset->x())), -std::ceil(std::abs(offset->y())));
}

std::shared_ptr<ci::Filter> pseudoEmbossFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKSimpleEmbossFilter", {}, pseudoEmbossOutput); });
    return ci::Filter::named("QIKSimpleEmbossFilter");
}

cg::Rect bumpEffectSquare(cg::Point center, double radius) {
    return {center.x - radius, center.y - radius, 2 * radius, 2 * radius};
}

cg::Rect linearBumpBand(const cg::Rect& inputExtent, cg::Point center, double radius) {
    if (inputExtent.isInfinite()) {
        return cg::Rect::infinite();
    }
    return {inputExtent.minX(), center.y - radius, inputExtent.width(), 2 * radius};
}

cg::Rect bumpRegionOfInterest(const cg::Rect& area, int index, const cg::Rect& destination) {
    return index == 0 && area.intersects(destination) ? area.unionWith(destination) : destination;
}

std::shared_ptr<ci::Filter> bumpFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKBumpFilter", {}, bumpOutput); });
    return ci::Filter::named("QIKBumpFilter");
}

std::shared_ptr<ci::Filter> linearBumpFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKLinearBumpFilter", {}, linearBumpOutput); });
    return ci::Filter::named("QIKLinearBumpFilter");
}

std::shared_ptr<ci::Filter> polarCoordinatesFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKPolarCoordinatesFilter", {}, polarCoordinatesOutput); });
    return ci::Filter::named("QIKPolarCoordinatesFilter");
}

} // namespace qik
