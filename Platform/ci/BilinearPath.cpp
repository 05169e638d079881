#include "Platform/ci/BilinearPath.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ci::detail {

namespace {

// std::floor of a value below 1e15 in magnitude, inline: the library's call costs more than
// the rest of a bilinear sample's arithmetic.
double pathFloor(double v) {
    const auto t = static_cast<double>(static_cast<std::int64_t>(v));
    return t > v ? t - 1 : t;
}

void addSampleReference(const Sampler& s, double px, double py, double* sum) {
    const double fx = px - 0.5, fy = py - 0.5;
    // Beyond any pixel (or not a number): transparent, and never a whole number out of range.
    if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) {
        return;
    }
    const double x0 = pathFloor(fx), y0 = pathFloor(fy);
    const double ax = fx - x0, ay = fy - y0;
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    const double w00 = (1 - ax) * (1 - ay), w10 = ax * (1 - ay), w01 = (1 - ax) * ay, w11 = ax * ay;
    // Inside the sampler (most samples) the four pixels are read where they lie, checked once.
    if (ix >= s.x && iy >= s.y && ix + 1 < s.x + s.width && iy + 1 < s.y + s.height) {
        const float* p00 = s.row(ix, iy).data();
        const float* p01 = s.row(ix, iy + 1).data();
        for (std::size_t c = 0; c < 4; ++c) {
            sum[c] += w00 * p00[c] + w10 * p00[4 + c] + w01 * p01[c] + w11 * p01[4 + c];
        }
        return;
    }
    const auto p00 = s.pixel(ix, iy), p10 = s.pixel(ix + 1, iy);
    const auto p01 = s.pixel(ix, iy + 1), p11 = s.pixel(ix + 1, iy + 1);
    for (std::size_t c = 0; c < 4; ++c) {
        sum[c] += w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
    }
}

void addPathReference(const Sampler& s, const BilinearPath& path, double* sum) {
    for (std::int64_t i = 0; i < path.count; ++i) {
        double px = path.ox + path.ax * path.p[i];
        double py = path.oy + path.ay * path.p[i];
        if (path.q != nullptr) {
            px += path.bx * path.q[i];
            py += path.by * path.q[i];
        }
        addSampleReference(s, px, py, sum);
    }
}

#if defined(__x86_64__)
// One sample, from the top pair of pixels and the pair below it: lanes 0–3 the left pixel's
// column interpolated down and weighed across, 4–7 the right's; the caller adds the halves.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 sampleEight(const float* top, const float* bottom, float ax,
                                                                      float ay) {
    const __m256 t = _mm256_loadu_ps(top), b = _mm256_loadu_ps(bottom);
    const __m256 down = _mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(ay), _mm256_sub_ps(b, t)));
    const __m256 across = _mm256_blend_ps(_mm256_set1_ps(1 - ax), _mm256_set1_ps(ax), 0xF0);
    return _mm256_mul_ps(down, across);
}

// sampleEight for sample j of a run, its weights across in `across` (the run's 1 − fx in lanes
// 0–3, fx in 4–7): the same operations.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 sampleOfRun(const float* top, std::int64_t stride, float ay,
                                                                      __m256 across, int j) {
    const __m256 t = _mm256_loadu_ps(top), b = _mm256_loadu_ps(top + stride);
    const __m256 down = _mm256_add_ps(t, _mm256_mul_ps(_mm256_set1_ps(ay), _mm256_sub_ps(b, t)));
    return _mm256_mul_ps(down,
                         _mm256_permutevar8x32_ps(across, _mm256_add_epi32(_mm256_set1_epi32(j),
                                                                           _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4))));
}

// The same for a point anywhere: rx, ry the point less half a pixel, from the sampler's corner.
// Nothing (zeros) for a point beyond 1e15 or not a number.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 sampleEightAnywhere(const Sampler& s, double rx, double ry) {
    if (!(std::abs(rx) < 1e15 && std::abs(ry) < 1e15)) {
        return _mm256_setzero_ps();
    }
    const double x0 = std::floor(rx), y0 = std::floor(ry);
    const auto ax = static_cast<float>(rx - x0), ay = static_cast<float>(ry - y0);
    const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
    if (ix >= 0 && iy >= 0 && ix + 1 < s.width && iy + 1 < s.height) {
        const float* top = s.pixels.data() + iy * s.stride + 4 * ix;
        return sampleEight(top, top + s.stride, ax, ay);
    }
    // Across the sampler's edge: the four pixels, transparent where it has none.
    float edge[16];
    const std::int64_t gx = ix + s.x, gy = iy + s.y;
    std::memcpy(edge, s.pixel(gx, gy).data(), 4 * sizeof(float));
    std::memcpy(edge + 4, s.pixel(gx + 1, gy).data(), 4 * sizeof(float));
    std::memcpy(edge + 8, s.pixel(gx, gy + 1).data(), 4 * sizeof(float));
    std::memcpy(edge + 12, s.pixel(gx + 1, gy + 1).data(), 4 * sizeof(float));
    return sampleEight(edge, edge + 8, ax, ay);
}

// Runs of four points (the last one short), their positions and floors in double lanes. Where
// every point of a run lies inside the sampler, or wholly beyond it, their weights come from
// the lanes too; else each point goes through the same operations alone. A run's four samples
// are added in pairs, then to the double sums.
[[gnu::target("avx2")]] void addPathEight(const Sampler& s, const BilinearPath& path, double* sum) {
    const bool two = path.q != nullptr;
    // Whole positions in 32 bits within the lanes: a narrower sampler than that always.
    constexpr std::int64_t kLaneLimit = std::int64_t{1} << 30;
    const bool lanesFit = s.width < kLaneLimit && s.height < kLaneLimit;
    const __m256d ox = _mm256_set1_pd(path.ox), oy = _mm256_set1_pd(path.oy);
    const __m256d ax = _mm256_set1_pd(path.ax), ay = _mm256_set1_pd(path.ay);
    const __m256d bx = _mm256_set1_pd(path.bx), by = _mm256_set1_pd(path.by);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d cornerX = _mm256_set1_pd(static_cast<double>(s.x)),
                  cornerY = _mm256_set1_pd(static_cast<double>(s.y));
    const __m256d zero = _mm256_setzero_pd();
    const __m256d lastX = _mm256_set1_pd(static_cast<double>(s.width - 1));
    const __m256d lastY = _mm256_set1_pd(static_cast<double>(s.height - 1));
    const __m256d minusOne = _mm256_set1_pd(-1.0);
    const __m256d width = _mm256_set1_pd(static_cast<double>(s.width));
    const __m256d height = _mm256_set1_pd(static_cast<double>(s.height));
    const __m256i laneIndex = _mm256_set_epi64x(3, 2, 1, 0);
    // Rows of fewer floats than 2^31 either way, so a row's offset is one 32-bit product in
    // each 64-bit lane.
    const bool strideFits = std::abs(s.stride) < (std::int64_t{1} << 31);
    const __m256i stride = _mm256_set1_epi64x(s.stride);
    __m256d total = _mm256_loadu_pd(sum);
    for (std::int64_t i = 0; i < path.count; i += 4) {
        const int live = static_cast<int>(std::min<std::int64_t>(4, path.count - i));
        // The lanes past the path's end read nothing and count as inside (a whole run loads
        // its factors plainly).
        const bool whole = live == 4;
        const __m256i liveMask = _mm256_cmpgt_epi64(_mm256_set1_epi64x(live), laneIndex);
        const __m256d p = whole ? _mm256_loadu_pd(path.p + i) : _mm256_maskload_pd(path.p + i, liveMask);
        __m256d px = _mm256_add_pd(ox, _mm256_mul_pd(ax, p));
        __m256d py = _mm256_add_pd(oy, _mm256_mul_pd(ay, p));
        if (two) {
            const __m256d q = whole ? _mm256_loadu_pd(path.q + i) : _mm256_maskload_pd(path.q + i, liveMask);
            px = _mm256_add_pd(px, _mm256_mul_pd(bx, q));
            py = _mm256_add_pd(py, _mm256_mul_pd(by, q));
        }
        // Less half a pixel, then from the sampler's corner (exact for a whole corner).
        const __m256d rx = _mm256_sub_pd(_mm256_sub_pd(px, half), cornerX);
        const __m256d ry = _mm256_sub_pd(_mm256_sub_pd(py, half), cornerY);
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(rx, zero, _CMP_GE_OQ), _mm256_cmp_pd(rx, lastX, _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(ry, zero, _CMP_GE_OQ), _mm256_cmp_pd(ry, lastY, _CMP_LT_OQ)));
        // Points whose four pixels all lie beyond the sampler read nothing: zeros, as alone
        // (asked only of a run not wholly inside).
        const int liveBits = (1 << live) - 1;
        const int insideBits = _mm256_movemask_pd(inside) & liveBits;
        int beyondBits = 0;
        if (insideBits != liveBits) {
            const __m256d beyond = _mm256_or_pd(
                _mm256_or_pd(_mm256_cmp_pd(rx, minusOne, _CMP_LT_OQ), _mm256_cmp_pd(rx, width, _CMP_GE_OQ)),
                _mm256_or_pd(_mm256_cmp_pd(ry, minusOne, _CMP_LT_OQ), _mm256_cmp_pd(ry, height, _CMP_GE_OQ)));
            beyondBits = _mm256_movemask_pd(beyond) & liveBits;
        }
        __m256 c[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        if (lanesFit && strideFits && (insideBits | beyondBits) == liveBits) {
            const __m256d x0 = _mm256_floor_pd(rx), y0 = _mm256_floor_pd(ry);
            const __m128 fx = _mm256_cvtpd_ps(_mm256_sub_pd(rx, x0));
            alignas(16) float fy[4];
            _mm_store_ps(fy, _mm256_cvtpd_ps(_mm256_sub_pd(ry, y0)));
            // The weights across of all four, 1 − fx then fx, and each pixel pair's offset, in
            // lanes rather than a sample at a time.
            const __m256 across = _mm256_set_m128(fx, _mm_sub_ps(_mm_set1_ps(1), fx));
            alignas(32) std::int64_t offset[4];
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(offset),
                _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(y0)), stride),
                                 _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(x0)), 2)));
            const float* pixels = s.pixels.data();
            if (insideBits == 0xF) {
                // Unrolled, the four in registers.
                for (int j = 0; j < 4; ++j) {
                    c[j] = sampleOfRun(pixels + offset[j], s.stride, fy[j], across, j);
                }
            } else {
                for (int j = 0; j < live; ++j) {
                    if ((insideBits >> j) & 1) {
                        c[j] = sampleOfRun(pixels + offset[j], s.stride, fy[j], across, j);
                    }
                }
            }
        } else {
            alignas(32) double rxs[4], rys[4];
            _mm256_store_pd(rxs, rx);
            _mm256_store_pd(rys, ry);
            for (int j = 0; j < live; ++j) {
                c[j] = sampleEightAnywhere(s, rxs[j], rys[j]);
            }
        }
        const __m256 run = _mm256_add_ps(_mm256_add_ps(c[0], c[1]), _mm256_add_ps(c[2], c[3]));
        const __m128 pixel = _mm_add_ps(_mm256_castps256_ps128(run), _mm256_extractf128_ps(run, 1));
        total = _mm256_add_pd(total, _mm256_cvtps_pd(pixel));
    }
    _mm256_storeu_pd(sum, total);
}
#endif

} // namespace

void addBilinearPath(const Sampler& s, const BilinearPath& path, double* sum, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return addPathEight(s, path, sum);
    }
#endif
    static_cast<void>(width);
    addPathReference(s, path, sum);
}

} // namespace ci::detail
