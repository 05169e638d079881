#include "Platform/ci/AffineSampling_p.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Format.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#pragma GCC diagnostic ignored "-Wpsabi" // wide vectors never cross a call (see Lanes.hpp)

namespace ci::detail {

namespace {

// ---- The reference: one sample at a time.

// Hands add(k, x, y, w) the taps k of a linear sample at (qx, qy) that lie inside r, in the
// order of their weights: the pixels whose centres surround the point, weighed by their distances,
// w = (1 − wx)·(1 − wy), wx·(1 − wy), (1 − wx)·wy, wx·wy.
template <typename Add>
void affineLinearTaps(const IRect& r, double qx, double qy, Add add) {
    const double u = qx - 0.5, v = qy - 0.5;
    const double fu = std::floor(u), fv = std::floor(v);
    if (!(fu >= static_cast<double>(r.x - 1) && fu < static_cast<double>(r.maxX()) &&
          fv >= static_cast<double>(r.y - 1) && fv < static_cast<double>(r.maxY()))) {
        return;
    }
    const auto x0 = static_cast<std::int64_t>(fu), y0 = static_cast<std::int64_t>(fv);
    const auto wx = static_cast<float>(u - fu), wy = static_cast<float>(v - fv);
    const float w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
    const std::int64_t xs[4] = {x0, x0 + 1, x0, x0 + 1}, ys[4] = {y0, y0, y0 + 1, y0 + 1};
    for (int k = 0; k < 4; ++k) {
        if (xs[k] >= r.x && xs[k] < r.maxX() && ys[k] >= r.y && ys[k] < r.maxY()) {
            add(k, xs[k], ys[k], w[k]);
        }
    }
}

// Adds the sample at (qx, qy) to acc; a tap of weight zero is left out.
void affineAddSample(const Buffer& src, Sampling sampling, double qx, double qy, float* acc) {
    const IRect& r = src.rect;
    if (sampling == Sampling::nearest) {
        const double fx = std::floor(qx), fy = std::floor(qy);
        // Written so that a position that is not a number reads nothing.
        if (!(fx >= static_cast<double>(r.x) && fy >= static_cast<double>(r.y) && fx < static_cast<double>(r.maxX()) &&
              fy < static_cast<double>(r.maxY()))) {
            return;
        }
        const float* p = src.at(static_cast<std::int64_t>(fx), static_cast<std::int64_t>(fy));
        for (int c = 0; c < 4; ++c) {
            acc[c] += p[c];
        }
        return;
    }
    affineLinearTaps(r, qx, qy, [&](int, std::int64_t x, std::int64_t y, float w) {
        if (w == 0) {
            return;
        }
        const float* p = src.at(x, y);
        for (int c = 0; c < 4; ++c) {
            acc[c] += w * p[c];
        }
    });
}

// Output pixel (x, y) into o: the mean of its samples.
void affineReferencePixel(const AffineSampling& s, const Buffer& src, std::int64_t x, std::int64_t y, float* o) {
    const cg::AffineTransform& m = s.inverse;
    const int nx = s.samplesX, ny = s.samplesY;
    float acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const double px = static_cast<double>(x) + (i + 0.5) / nx;
            const double py = static_cast<double>(y) + (j + 0.5) / ny;
            const double qx = m.a * px + m.c * py + m.tx;
            const double qy = m.b * px + m.d * py + m.ty;
            affineAddSample(src, s.sampling, qx, qy, acc);
        }
    }
    if (nx * ny == 1) {
        std::memcpy(o, acc, sizeof acc);
        return;
    }
    const float weight = 1.0f / static_cast<float>(nx * ny);
    for (int c = 0; c < 4; ++c) {
        o[c] = acc[c] * weight;
    }
}

void affineReferenceRows(const AffineSampling& s, const Buffer& src, const Buffer& out) {
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        float* o = out.row(y).data();
        for (std::int64_t x = out.rect.x; x < out.rect.maxX(); ++x, o += 4) {
            affineReferencePixel(s, src, x, y, o);
        }
    }
}

// 8-bit levels: each tap's weight carries the level's 1/255, w' = w · (1/255), so a sample
// costs one product a tap as with floats, and the taps are added a row pair at a time,
// (w'0·t0 + w'2·t2) + (w'1·t1 + w'3·t3); a tap outside the source is level 0. The levels are
// exact in float; the roundings differ from the float path's by a few units in the last place.
// 16-bit levels go the same way with 1/65535.
constexpr float kAffineUnit8 = 1.0f / 255;
constexpr float kAffineUnit16 = 1.0f / 65535;

// Where r, g, b and a sit in a pixel of the rows; 16-bit levels are in RGBA order.
std::array<std::size_t, 4> affineLevelOrder(const ByteRows& rows) { return levelPositions(rows.order); }
std::array<std::size_t, 4> affineLevelOrder(const UnormRows&) { return {0, 1, 2, 3}; }
constexpr float affineLevelUnit(const ByteRows&) { return kAffineUnit8; }
constexpr float affineLevelUnit(const UnormRows&) { return kAffineUnit16; }

template <typename Rows>
void affineLevelReferencePixel(const AffineSampling& s, const Rows& src, std::int64_t x, std::int64_t y, float* o) {
    const cg::AffineTransform& m = s.inverse;
    const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
    const std::array<std::size_t, 4> order = affineLevelOrder(src);
    const float unit = affineLevelUnit(src);
    float terms[4][4] = {};
    affineLinearTaps(src.rect, m.a * px + m.c * py + m.tx, m.b * px + m.d * py + m.ty,
                     [&](int k, std::int64_t tx, std::int64_t ty, float w) {
                         const auto* p = src.at(tx, ty);
                         const float weight = w * unit;
                         for (std::size_t c = 0; c < 4; ++c) {
                             terms[k][c] = weight * static_cast<float>(p[order[c]]);
                         }
                     });
    for (int c = 0; c < 4; ++c) {
        o[c] = (terms[0][c] + terms[2][c]) + (terms[1][c] + terms[3][c]);
    }
}

template <typename Rows>
void affineLevelReferenceRows(const AffineSampling& s, const Rows& src, const Buffer& out) {
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        float* o = out.row(y).data();
        for (std::int64_t x = out.rect.x; x < out.rect.maxX(); ++x, o += 4) {
            affineLevelReferencePixel(s, src, x, y, o);
        }
    }
}

// One channel of opaque grey: a tap inside adds w·g to the grey and w·1 = w to alpha, as the
// reference adds the pixel (g, g, g, 1); a tap of weight zero is left out.
void affineGreyReferencePixel(const AffineSampling& s, const GreyRows& src, std::int64_t x, std::int64_t y, float* o) {
    const cg::AffineTransform& m = s.inverse;
    const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
    float grey = 0, alpha = 0;
    affineLinearTaps(src.rect, m.a * px + m.c * py + m.tx, m.b * px + m.d * py + m.ty,
                     [&](int, std::int64_t tx, std::int64_t ty, float w) {
                         if (w == 0) {
                             return;
                         }
                         grey += w * *src.at(tx, ty);
                         alpha += w;
                     });
    o[0] = o[1] = o[2] = grey;
    o[3] = alpha;
}

void affineGreyReferenceRows(const AffineSampling& s, const GreyRows& src, const Buffer& out) {
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        float* o = out.row(y).data();
        for (std::int64_t x = out.rect.x; x < out.rect.maxX(); ++x, o += 4) {
            affineGreyReferencePixel(s, src, x, y, o);
        }
    }
}

#if defined(__x86_64__)

// ---- The row kernels: positions four pixels at a time, weights and taps a vector at a time.

typedef double D4 __attribute__((vector_size(32)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));
using lanes::F4;
using lanes::F8;
using lanes::I4;
using lanes::I8;

// Positions below this in magnitude convert to 32-bit integers exactly.
constexpr double kAffineExactRange = 0x1p30;

// The lanes of a group of N pixels: four with four-lane pixels, eight with eight.
template <int N>
struct AffineLanes {
    using F = F4;
    using I = I4;
    using U = U4;
};
template <>
struct AffineLanes<8> {
    using F = F8;
    using I = I8;
    using U = U8;
};

// N neighbouring pixels of a row, a lane each: the source pixel of the first tap, where it
// lies in the source (in floats from its first), and the weight of each tap.
template <int N>
struct AffineGroup {
    using F = typename AffineLanes<N>::F;
    using I = typename AffineLanes<N>::I;
    I x0, y0, ok; // ok: the position converted exactly
    I offset;
    F w[4];
    I inside;      // per pixel: converted exactly, every tap inside the source
    bool interior; // every pixel inside
    bool nonZero;  // no weight of the group is zero
};

// Four lanes, or the two halves of eight.
template <typename T, typename H>
[[gnu::always_inline]] inline T affineJoin(const H* halves) {
    if constexpr (sizeof(T) == sizeof(H)) {
        return halves[0];
    } else {
        return __builtin_shufflevector(halves[0], halves[1], 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// The reference's positions and weights for the pixels x … x + N − 1 of the row whose
// centre has the products cy = c·py and dy = d·py. floor comes from truncation, one down
// where the truncation went up: exact within kAffineExactRange. The source's pixels lie four
// elements apart, its rows stride elements.
template <int N>
[[gnu::always_inline]] inline AffineGroup<N> affineGroup(const AffineSampling& s, const IRect& r, std::int64_t stride,
                                                         double x, double cy, double dy) {
    using F = typename AffineLanes<N>::F;
    using I = typename AffineLanes<N>::I;
    using U = typename AffineLanes<N>::U;
    const cg::AffineTransform& m = s.inverse;
    const bool linear = s.sampling == Sampling::linear;
    I4 iu[N / 4], iv[N / 4], ok[N / 4];
    F4 wx[N / 4], wy[N / 4];
    for (int h = 0; h < N / 4; ++h) {
        const D4 px = (x + 4 * h) + D4{0.5, 1.5, 2.5, 3.5};
        const D4 qx = m.a * px + cy + m.tx;
        const D4 qy = m.b * px + dy + m.ty;
        const D4 u = linear ? qx - 0.5 : qx, v = linear ? qy - 0.5 : qy;
        const auto inRange =
            (u > -kAffineExactRange) & (u < kAffineExactRange) & (v > -kAffineExactRange) & (v < kAffineExactRange);
        const D4 su = inRange ? u : D4{}, sv = inRange ? v : D4{};
        I4 tu = __builtin_convertvector(su, I4), tv = __builtin_convertvector(sv, I4);
        tu += __builtin_convertvector(__builtin_convertvector(tu, D4) > su, I4);
        tv += __builtin_convertvector(__builtin_convertvector(tv, D4) > sv, I4);
        iu[h] = tu, iv[h] = tv, ok[h] = __builtin_convertvector(inRange, I4);
        if (linear) {
            wx[h] = __builtin_convertvector(su - __builtin_convertvector(tu, D4), F4);
            wy[h] = __builtin_convertvector(sv - __builtin_convertvector(tv, D4), F4);
        }
    }
    const auto x0 = static_cast<std::int32_t>(r.x), y0 = static_cast<std::int32_t>(r.y);
    const auto x1 = static_cast<std::int32_t>(r.maxX()), y1 = static_cast<std::int32_t>(r.maxY());
    AffineGroup<N> g;
    g.x0 = affineJoin<I>(iu), g.y0 = affineJoin<I>(iv), g.ok = affineJoin<I>(ok);
    I interior;
    if (linear) {
        const F fx = affineJoin<F>(wx), fy = affineJoin<F>(wy);
        g.w[0] = (1 - fx) * (1 - fy), g.w[1] = fx * (1 - fy), g.w[2] = (1 - fx) * fy, g.w[3] = fx * fy;
        g.nonZero = lanes::all((g.w[0] != 0) & (g.w[1] != 0) & (g.w[2] != 0) & (g.w[3] != 0));
        interior = (g.x0 >= x0) & (g.x0 < x1 - 1) & (g.y0 >= y0) & (g.y0 < y1 - 1);
    } else {
        interior = (g.x0 >= x0) & (g.x0 < x1) & (g.y0 >= y0) & (g.y0 < y1);
    }
    // Unsigned: the lanes of pixels that are not interior may wrap; they are not used.
    const U offset = (reinterpret_cast<U>(g.y0) - static_cast<std::uint32_t>(y0)) * static_cast<std::uint32_t>(stride) +
                     ((reinterpret_cast<U>(g.x0) - static_cast<std::uint32_t>(x0)) << 2);
    g.offset = reinterpret_cast<I>(offset);
    g.inside = g.ok & interior;
    g.interior = lanes::all(g.inside);
    return g;
}

// Pixel j of a group that is not interior throughout: whether all its taps are inside the
// source (as the group found), or none (it is transparent); otherwise the reference samples it.
enum class AffinePixelKind { interior, outside, edge };
template <int N>
[[gnu::always_inline]] inline AffinePixelKind affinePixelKind(const AffineGroup<N>& g, const IRect& r, bool linear,
                                                              int j) {
    if (g.inside[j]) {
        return AffinePixelKind::interior;
    }
    if (!g.ok[j]) {
        return AffinePixelKind::edge;
    }
    const std::int64_t x = g.x0[j], y = g.y0[j], reach = linear ? 1 : 0;
    if (x + reach < r.x || x >= r.maxX() || y + reach < r.y || y >= r.maxY()) {
        return AffinePixelKind::outside;
    }
    return AffinePixelKind::edge;
}

// Lane J of w (and J + 1 for two pixels) over each pixel's four lanes.
template <typename V, int J, typename W>
[[gnu::always_inline]] inline V affineSpread(W w) {
    if constexpr (lanes::kWidth<V> == 4) {
        return __builtin_shufflevector(w, w, J, J, J, J);
    } else {
        return __builtin_shufflevector(w, w, J, J, J, J, J + 1, J + 1, J + 1, J + 1);
    }
}

// The source pixel at offset + delta for pixel J of the group (and J + 1 for two pixels).
template <typename V, int J, typename O>
[[gnu::always_inline]] inline V affineTap(const float* base, O offset, std::ptrdiff_t delta) {
    if constexpr (lanes::kWidth<V> == 4) {
        return lanes::load<F4>(base + offset[J] + delta);
    } else {
        return __builtin_shufflevector(lanes::load<F4>(base + offset[J] + delta),
                                       lanes::load<F4>(base + offset[J + 1] + delta), 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

// acc = Σk w(k)·tap(k) from zero, in the order of k; a tap of weight zero is left out (it
// would turn acc into NaN where the tap is not finite) unless the weights have none.
template <typename V, bool Masked, typename Weight, typename Tap>
[[gnu::always_inline]] inline V affineLinearSum(Weight weight, Tap tap) {
    V acc{};
    for (int k = 0; k < 4; ++k) {
        const V w = weight(k);
        const V term = w * tap(k);
        if constexpr (Masked) {
            acc = w != 0 ? acc + term : acc;
        } else {
            acc = acc + term;
        }
    }
    return acc;
}

// Pixels J … of an interior group.
template <typename V, int J, bool Masked, int N>
[[gnu::always_inline]] inline void affineLinearPixels(const float* base, std::ptrdiff_t stride, const AffineGroup<N>& g,
                                                      float* o) {
    const std::ptrdiff_t delta[4] = {0, 4, stride, stride + 4};
    lanes::store(o + 4 * J,
                 affineLinearSum<V, Masked>([&](int k) { return affineSpread<V, J>(g.w[k]); },
                                            [&](int k) { return affineTap<V, J>(base, g.offset, delta[k]); }));
}

// Pixels J, J + P, … of the group, P the pixels a vector holds.
template <typename V, bool Masked, int N, int J = 0>
[[gnu::always_inline]] inline void affineLinearGroup(const float* base, std::ptrdiff_t stride, const AffineGroup<N>& g,
                                                     float* o) {
    if constexpr (J < N) {
        affineLinearPixels<V, J, Masked>(base, stride, g, o);
        affineLinearGroup<V, Masked, N, J + static_cast<int>(lanes::kWidth<V> / 4)>(base, stride, g, o);
    }
}

// Nearest: 0 + the pixel, as the reference adds it.
template <typename V, int N, int J = 0>
[[gnu::always_inline]] inline void affineNearestGroup(const float* base, const AffineGroup<N>& g, float* o) {
    if constexpr (J < N) {
        lanes::store(o + 4 * J, V{} + affineTap<V, J>(base, g.offset, 0));
        affineNearestGroup<V, N, J + static_cast<int>(lanes::kWidth<V> / 4)>(base, g, o);
    }
}

// One interior pixel j of a group whose other pixels are not all interior, as the group's
// kernels take it.
template <int N>
[[gnu::always_inline]] inline void affineInteriorPixel(const Buffer& src, Sampling sampling, const AffineGroup<N>& g,
                                                       int j, float* o) {
    const float* p = src.data + g.offset[j];
    if (sampling == Sampling::nearest) {
        lanes::store(o, F4{} + lanes::load<F4>(p));
        return;
    }
    const std::ptrdiff_t delta[4] = {0, 4, src.stride, src.stride + 4};
    lanes::store(o, affineLinearSum<F4, true>([&](int k) { return F4{} + g.w[k][j]; },
                                              [&](int k) { return lanes::load<F4>(p + delta[k]); }));
}

// The pixels of a group at (x, y) that is not interior throughout, each as its kind is sampled.
template <int N>
[[gnu::always_inline]] inline void affineMixedGroup(const AffineSampling& s, const Buffer& src, const AffineGroup<N>& g,
                                                    bool linear, std::int64_t x, std::int64_t y, float* o) {
    for (int j = 0; j < N; ++j) {
        switch (affinePixelKind(g, src.rect, linear, j)) {
        case AffinePixelKind::interior:
            affineInteriorPixel(src, s.sampling, g, j, o + 4 * j);
            break;
        case AffinePixelKind::outside:
            std::memset(o + 4 * j, 0, 4 * sizeof(float));
            break;
        case AffinePixelKind::edge:
            affineReferencePixel(s, src, x + j, y, o + 4 * j);
            break;
        }
    }
}

template <typename V>
[[gnu::always_inline]] inline void affineRowsLanes(const AffineSampling& s, const Buffer& src, const Buffer& out) {
    constexpr int n = static_cast<int>(lanes::kWidth<V>);
    const cg::AffineTransform& m = s.inverse;
    const bool linear = s.sampling == Sampling::linear;
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const double cy = m.c * py, dy = m.d * py;
        float* o = out.row(y).data();
        std::int64_t x = out.rect.x;
        for (; x + n <= out.rect.maxX(); x += n, o += 4 * n) {
            const AffineGroup<n> g = affineGroup<n>(s, src.rect, src.stride, static_cast<double>(x), cy, dy);
            if (g.interior) {
                if (!linear) {
                    affineNearestGroup<V>(src.data, g, o);
                } else if (g.nonZero) {
                    affineLinearGroup<V, false>(src.data, src.stride, g, o);
                } else {
                    affineLinearGroup<V, true>(src.data, src.stride, g, o);
                }
                continue;
            }
            affineMixedGroup(s, src, g, linear, x, y, o);
        }
        for (; x < out.rect.maxX(); ++x, o += 4) {
            affineReferencePixel(s, src, x, y, o);
        }
    }
}

// ---- The row kernel of 8-bit and 16-bit levels (linear, AVX2): the float kernels' positions
// and weights for eight pixels, then a pixel at a time the two taps of each row as one vector.

// The levels of two neighbouring pixels, r g b a r g b a.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 affineLevelPair(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 affineLevelPair(const std::uint16_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

// The products of one pixel whose four taps are inside, p its first: top the weights (w'0, w'1)
// of its upper taps over four lanes each, bottom (w'2, w'3); lanes 0–3 of the result hold
// w'0·t0 + w'2·t2, lanes 4–7 w'1·t1 + w'3·t3.
template <typename Level>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 affineLevelTerms(const Level* p, std::ptrdiff_t stride,
                                                                           __m256 top, __m256 bottom) {
    return _mm256_add_ps(_mm256_mul_ps(top, affineLevelPair(p)), _mm256_mul_ps(bottom, affineLevelPair(p + stride)));
}

// The pixel of affineLevelTerms: its halves added; order puts the components in place.
template <typename Level>
[[gnu::target("avx2"), gnu::always_inline]] inline void
affineLevelPixel(const Level* p, std::ptrdiff_t stride, __m256 top, __m256 bottom, __m128i order, float* o) {
    const __m256 sum = affineLevelTerms(p, stride, top, bottom);
    _mm_storeu_ps(o, _mm_permutevar_ps(_mm_add_ps(_mm256_castps256_ps128(sum), _mm256_extractf128_ps(sum, 1)), order));
}

// Pixels J and J + 1 of the group's half whose weights lie in lanes 0–3 of upper (w'0) and
// 4–7 (w'1), and of lower (w'2, w'3), p and q their first taps: each lane of a half holds the
// same pixel's weight, so an in-lane broadcast spreads it, and the two pixels' halves are added
// in one vector, lower half + upper half as for one pixel; order (twice) puts the components
// in place.
template <int J, typename Level>
[[gnu::target("avx2"), gnu::always_inline]] inline void affineLevelPixelsOfHalf(const Level* p, const Level* q,
                                                                                std::ptrdiff_t stride, __m256 upper,
                                                                                __m256 lower, __m256i order, float* o) {
    constexpr int first = J * 0x55, second = (J + 1) * 0x55;
    const __m256 a = affineLevelTerms(p, stride, _mm256_permute_ps(upper, first), _mm256_permute_ps(lower, first));
    const __m256 b = affineLevelTerms(q, stride, _mm256_permute_ps(upper, second), _mm256_permute_ps(lower, second));
    const __m256 sum = _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
    _mm256_storeu_ps(o, _mm256_permutevar_ps(sum, order));
}

// The linear sampling of eight neighbouring pixels of a row, as affineGroup<8> works it out
// (the same products, sums and floors, so the same positions and weights), in registers.
struct AffineLevelGroup {
    __m256i offset;  // of each pixel's first tap
    __m256 w[4];     // w'0 … w'3
    unsigned inside; // bit j: pixel j's position converted exactly and its taps inside
    unsigned ok;     // bit j: its position converted exactly
    __m256i x0, y0;
};

[[gnu::target("avx2"), gnu::always_inline]] inline AffineLevelGroup
affineLevelGroup(const cg::AffineTransform& m, const IRect& r, std::int64_t stride, double x, double cy, double dy,
                 float levelUnit) {
    __m128i iu[2], iv[2];
    __m128 wx[2], wy[2];
    unsigned ok = 0;
    const __m256d range = _mm256_set1_pd(kAffineExactRange), low = _mm256_set1_pd(-kAffineExactRange);
    for (int h = 0; h < 2; ++h) {
        const __m256d px = _mm256_add_pd(_mm256_set1_pd(x + 4 * h), _mm256_setr_pd(0.5, 1.5, 2.5, 3.5));
        const __m256d qx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.a), px), _mm256_set1_pd(cy)),
                                         _mm256_set1_pd(m.tx));
        const __m256d qy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.b), px), _mm256_set1_pd(dy)),
                                         _mm256_set1_pd(m.ty));
        const __m256d u = _mm256_sub_pd(qx, _mm256_set1_pd(0.5)), v = _mm256_sub_pd(qy, _mm256_set1_pd(0.5));
        const __m256d inRange =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(u, low, _CMP_GT_OQ), _mm256_cmp_pd(u, range, _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GT_OQ), _mm256_cmp_pd(v, range, _CMP_LT_OQ)));
        ok |= static_cast<unsigned>(_mm256_movemask_pd(inRange)) << (4 * h);
        const __m256d fu = _mm256_floor_pd(u), fv = _mm256_floor_pd(v);
        iu[h] = _mm256_cvttpd_epi32(fu), iv[h] = _mm256_cvttpd_epi32(fv);
        wx[h] = _mm256_cvtpd_ps(_mm256_sub_pd(u, fu)), wy[h] = _mm256_cvtpd_ps(_mm256_sub_pd(v, fv));
    }
    AffineLevelGroup g;
    g.x0 = _mm256_set_m128i(iu[1], iu[0]), g.y0 = _mm256_set_m128i(iv[1], iv[0]);
    const __m256i rx = _mm256_set1_epi32(static_cast<std::int32_t>(r.x));
    const __m256i ry = _mm256_set1_epi32(static_cast<std::int32_t>(r.y));
    const __m256i interior = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpgt_epi32(g.x0, _mm256_sub_epi32(rx, _mm256_set1_epi32(1))),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(r.maxX() - 1)), g.x0)),
        _mm256_and_si256(_mm256_cmpgt_epi32(g.y0, _mm256_sub_epi32(ry, _mm256_set1_epi32(1))),
                         _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(r.maxY() - 1)), g.y0)));
    g.ok = ok;
    g.inside = ok & static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(interior)));
    // Lanes of pixels that are not inside may wrap; they are not used.
    g.offset = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_sub_epi32(g.y0, ry), _mm256_set1_epi32(static_cast<std::int32_t>(stride))),
        _mm256_slli_epi32(_mm256_sub_epi32(g.x0, rx), 2));
    const __m256 fx = _mm256_set_m128(wx[1], wx[0]), fy = _mm256_set_m128(wy[1], wy[0]);
    const __m256 one = _mm256_set1_ps(1), unit = _mm256_set1_ps(levelUnit);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    g.w[0] = _mm256_mul_ps(_mm256_mul_ps(gx, gy), unit);
    g.w[1] = _mm256_mul_ps(_mm256_mul_ps(fx, gy), unit);
    g.w[2] = _mm256_mul_ps(_mm256_mul_ps(gx, fy), unit);
    g.w[3] = _mm256_mul_ps(_mm256_mul_ps(fx, fy), unit);
    return g;
}

template <typename Rows>
[[gnu::target("avx2")]] void affineLevelRowsEight(const AffineSampling& s, const Rows& src, const Buffer& out) {
    constexpr int n = 8;
    const cg::AffineTransform& m = s.inverse;
    const std::ptrdiff_t stride = src.stride;
    const IRect& r = src.rect;
    const std::array<std::size_t, 4> from = affineLevelOrder(src);
    const __m128i order = _mm_setr_epi32(static_cast<int>(from[0]), static_cast<int>(from[1]),
                                         static_cast<int>(from[2]), static_cast<int>(from[3]));
    const __m256i orders = _mm256_set_m128i(order, order);
    // Where the taps of the output row kAhead rows on lie from this row's: the source's rows come
    // from memory while the rows before them are sampled (a rotation reads them aslant, which
    // the processor's own prefetching follows poorly).
    constexpr int kAhead = 8;
    const std::ptrdiff_t ahead = static_cast<std::ptrdiff_t>(std::lround(kAhead * m.d)) * stride +
                                 4 * static_cast<std::ptrdiff_t>(std::lround(kAhead * m.c));
    const bool prefetches = std::abs(kAhead * m.c) < 64 && std::abs(kAhead * m.d) < 64;
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const double cy = m.c * py, dy = m.d * py;
        float* o = out.row(y).data();
        std::int64_t x = out.rect.x;
        for (; x + n <= out.rect.maxX(); x += n, o += 4 * n) {
            const AffineLevelGroup g =
                affineLevelGroup(m, r, stride, static_cast<double>(x), cy, dy, affineLevelUnit(src));
            alignas(32) std::int32_t offset[n];
            _mm256_store_si256(reinterpret_cast<__m256i*>(offset), g.offset);
            if (g.inside == 0xFF) {
                if (prefetches) {
                    // A hint only: an address beyond the source faults nothing.
                    constexpr auto size = static_cast<std::ptrdiff_t>(sizeof(*src.data));
                    const auto later = reinterpret_cast<std::uintptr_t>(src.data) +
                                       static_cast<std::uintptr_t>((offset[0] + ahead) * size);
                    _mm_prefetch(reinterpret_cast<const char*>(later), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(later + static_cast<std::uintptr_t>(stride * size)),
                                 _MM_HINT_T0);
                    if constexpr (size > 1) {
                        // Eight pixels of 16-bit levels span two lines of a row.
                        _mm_prefetch(reinterpret_cast<const char*>(later + 64), _MM_HINT_T0);
                        _mm_prefetch(
                            reinterpret_cast<const char*>(later + static_cast<std::uintptr_t>(stride * size) + 64),
                            _MM_HINT_T0);
                    }
                }
                // Pixels 0–3 take lanes 0–3 of the weights, pixels 4–7 lanes 4–7.
                const __m256 upper0 = _mm256_permute2f128_ps(g.w[0], g.w[1], 0x20);
                const __m256 lower0 = _mm256_permute2f128_ps(g.w[2], g.w[3], 0x20);
                const __m256 upper1 = _mm256_permute2f128_ps(g.w[0], g.w[1], 0x31);
                const __m256 lower1 = _mm256_permute2f128_ps(g.w[2], g.w[3], 0x31);
                const auto* base = src.data;
                affineLevelPixelsOfHalf<0>(base + offset[0], base + offset[1], stride, upper0, lower0, orders, o);
                affineLevelPixelsOfHalf<2>(base + offset[2], base + offset[3], stride, upper0, lower0, orders, o + 8);
                affineLevelPixelsOfHalf<0>(base + offset[4], base + offset[5], stride, upper1, lower1, orders, o + 16);
                affineLevelPixelsOfHalf<2>(base + offset[6], base + offset[7], stride, upper1, lower1, orders, o + 24);
                continue;
            }
            alignas(32) float weights[4][n];
            alignas(32) std::int32_t x0[n], y0[n];
            for (int k = 0; k < 4; ++k) {
                _mm256_store_ps(weights[k], g.w[k]);
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(x0), g.x0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(y0), g.y0);
            for (int j = 0; j < n; ++j) {
                if ((g.inside >> j) & 1) {
                    affineLevelPixel(src.data + offset[j], stride,
                                     _mm256_set_m128(_mm_set1_ps(weights[1][j]), _mm_set1_ps(weights[0][j])),
                                     _mm256_set_m128(_mm_set1_ps(weights[3][j]), _mm_set1_ps(weights[2][j])), order,
                                     o + 4 * j);
                } else if (((g.ok >> j) & 1) &&
                           (x0[j] + 1 < r.x || x0[j] >= r.maxX() || y0[j] + 1 < r.y || y0[j] >= r.maxY())) {
                    std::memset(o + 4 * j, 0, 4 * sizeof(float)); // every tap outside
                } else {
                    affineLevelReferencePixel(s, src, x + j, y, o + 4 * j);
                }
            }
        }
        for (; x < out.rect.maxX(); ++x, o += 4) {
            affineLevelReferencePixel(s, src, x, y, o);
        }
    }
}

// ---- The row kernel of opaque grey (linear, AVX2): the float kernel's positions and weights
// for eight pixels; where the eight lie side by side in the source (a shift), one channel of
// each tap is summed and alpha is the sum of the weights, else the four-channel kernel runs.

// Red of the eight pixels from p, in the order 0 2 4 6 | 1 3 5 7 (in-lane shuffles only).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 affineGreyTaps(const float* p) {
    const __m256 t0 = _mm256_shuffle_ps(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 t1 = _mm256_shuffle_ps(_mm256_loadu_ps(p + 16), _mm256_loadu_ps(p + 24), _MM_SHUFFLE(2, 0, 2, 0));
    return _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
}

// The reference's sum of a pixel's taps, from zero in the order of k, a tap of weight zero left
// out when Masked; alpha the same sum of the weights (each tap's alpha is 1, and w·1 is w).
template <bool Masked>
[[gnu::target("avx2"), gnu::always_inline]] inline void affineGreySums(const __m256* w, const __m256* t, __m256& grey,
                                                                       __m256& alpha) {
    grey = _mm256_setzero_ps(), alpha = _mm256_setzero_ps();
    for (int k = 0; k < 4; ++k) {
        const __m256 g = _mm256_add_ps(grey, _mm256_mul_ps(w[k], t[k]));
        const __m256 a = _mm256_add_ps(alpha, w[k]);
        if constexpr (Masked) {
            const __m256 keep = _mm256_cmp_ps(w[k], _mm256_setzero_ps(), _CMP_NEQ_UQ);
            grey = _mm256_blendv_ps(grey, g, keep), alpha = _mm256_blendv_ps(alpha, a, keep);
        } else {
            grey = g, alpha = a;
        }
    }
}

// Grey, grey, grey, alpha of eight pixels whose sums lie in the order 0 2 4 6 | 1 3 5 7.
[[gnu::target("avx2"), gnu::always_inline]] inline void affineGreyStore(__m256 grey, __m256 alpha, float* o) {
    // Lanes j of each half hold pixels 2j and 2j + 1.
    _mm256_storeu_ps(o, _mm256_blend_ps(_mm256_permute_ps(grey, 0x00), _mm256_permute_ps(alpha, 0x00), 0x88));
    _mm256_storeu_ps(o + 8, _mm256_blend_ps(_mm256_permute_ps(grey, 0x55), _mm256_permute_ps(alpha, 0x55), 0x88));
    _mm256_storeu_ps(o + 16, _mm256_blend_ps(_mm256_permute_ps(grey, 0xAA), _mm256_permute_ps(alpha, 0xAA), 0x88));
    _mm256_storeu_ps(o + 24, _mm256_blend_ps(_mm256_permute_ps(grey, 0xFF), _mm256_permute_ps(alpha, 0xFF), 0x88));
}

// Eight pixels side by side whose taps are inside, p the first tap of the first: grey, grey,
// grey, alpha each.
template <bool Masked>
[[gnu::target("avx2"), gnu::always_inline]] inline void affineGreyRun(const float* p, std::ptrdiff_t stride,
                                                                      const F8* weights, float* o) {
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256 w[4], t[4];
    for (int k = 0; k < 4; ++k) {
        w[k] = _mm256_permutevar8x32_ps(weights[k], order);
    }
    t[0] = affineGreyTaps(p), t[1] = affineGreyTaps(p + 4);
    t[2] = affineGreyTaps(p + stride), t[3] = affineGreyTaps(p + stride + 4);
    __m256 grey, alpha;
    affineGreySums<Masked>(w, t, grey, alpha);
    affineGreyStore(grey, alpha, o);
}

// The same from one channel, p the first tap's grey: the taps are four loads of eight
// neighbours, summed in the pixels' own order and put in the store's order after.
template <bool Masked>
[[gnu::target("avx2"), gnu::always_inline]] inline void affineGreyPlaneRun(const float* p, std::ptrdiff_t stride,
                                                                           const F8* weights, float* o) {
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256 w[4];
    for (int k = 0; k < 4; ++k) {
        w[k] = weights[k];
    }
    const __m256 t[4] = {_mm256_loadu_ps(p), _mm256_loadu_ps(p + 1), _mm256_loadu_ps(p + stride),
                         _mm256_loadu_ps(p + stride + 1)};
    __m256 grey, alpha;
    affineGreySums<Masked>(w, t, grey, alpha);
    affineGreyStore(_mm256_permutevar8x32_ps(grey, order), _mm256_permutevar8x32_ps(alpha, order), o);
}

// Inside AVX2 code an eight-lane mask is tested here: passing it to the plain lanes helper
// would hand a 256-bit vector across a change of instruction set.
[[gnu::target("avx2"), gnu::always_inline]] inline bool allOfEight(I8 m) {
    return _mm256_movemask_ps(reinterpret_cast<__m256>(m)) == 0xFF;
}

// Eight pixels from x of a row of a shift, whose vertical weight is fy: their first tap's column
// and their four weights, when the taps of all eight lie side by side inside the source.
struct AffineShiftedGroup {
    std::int32_t column;
    F8 w[4];
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool affineShiftedGroup(const cg::AffineTransform& m, const IRect& r,
                                                                           std::int64_t x, double cy, F8 fy,
                                                                           AffineShiftedGroup& g) {
    __m256d u[2];
    for (int h = 0; h < 2; ++h) {
        const D4 px = (static_cast<double>(x) + 4 * h) + D4{0.5, 1.5, 2.5, 3.5};
        u[h] = (m.a * px + cy + m.tx) - 0.5;
    }
    const __m256d fu0 = _mm256_floor_pd(u[0]), fu1 = _mm256_floor_pd(u[1]);
    const double first = fu0[0], last = fu1[3];
    if (!(first >= static_cast<double>(r.x) && last < static_cast<double>(r.maxX() - 1))) {
        return false;
    }
    const I8 x0 = __builtin_shufflevector(__builtin_convertvector(D4(fu0), I4), __builtin_convertvector(D4(fu1), I4), 0,
                                          1, 2, 3, 4, 5, 6, 7);
    if (!allOfEight(x0 == x0[0] + I8{0, 1, 2, 3, 4, 5, 6, 7})) {
        return false;
    }
    const F8 fx = __builtin_shufflevector(__builtin_convertvector(D4(u[0] - fu0), F4),
                                          __builtin_convertvector(D4(u[1] - fu1), F4), 0, 1, 2, 3, 4, 5, 6, 7);
    g.column = x0[0];
    g.w[0] = (1 - fx) * (1 - fy), g.w[1] = fx * (1 - fy), g.w[2] = (1 - fx) * fy, g.w[3] = fx * fy;
    return true;
}

[[gnu::target("avx2"), gnu::flatten]] void affineGreyRowsEight(const AffineSampling& s, const Buffer& src,
                                                               const Buffer& out) {
    constexpr int n = 8;
    const cg::AffineTransform& m = s.inverse;
    const IRect& r = src.rect;
    const I8 sideBySide = {0, 4, 8, 12, 16, 20, 24, 28};
    // A shift keeps a row's vertical position and weight for all its pixels: the group's
    // products and sums are the same with b·px = ±0 and d = 1, so only the horizontal ones are
    // worked out a group at a time, by the same operations.
    const bool shift = m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1;
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const double cy = m.c * py, dy = m.d * py;
        float* o = out.row(y).data();
        std::int64_t x = out.rect.x;
        const double v = m.b * (static_cast<double>(x) + 0.5) + dy + m.ty - 0.5;
        const double fv = std::floor(v);
        const bool rowInside = shift && fv >= static_cast<double>(r.y) && fv < static_cast<double>(r.maxY() - 1);
        const std::ptrdiff_t rowOffset = rowInside ? (static_cast<std::int64_t>(fv) - r.y) * src.stride : 0;
        const F8 fy = F8{} + static_cast<float>(v - fv);
        for (; x + n <= out.rect.maxX(); x += n, o += 4 * n) {
            AffineShiftedGroup shifted;
            if (rowInside && affineShiftedGroup(m, r, x, cy, fy, shifted)) {
                const F8* w = shifted.w;
                const float* p = src.data + rowOffset + 4 * (shifted.column - r.x);
                if (allOfEight((w[0] != 0) & (w[1] != 0) & (w[2] != 0) & (w[3] != 0))) {
                    affineGreyRun<false>(p, src.stride, w, o);
                } else {
                    affineGreyRun<true>(p, src.stride, w, o);
                }
                continue;
            }
            const AffineGroup<n> g = affineGroup<n>(s, src.rect, src.stride, static_cast<double>(x), cy, dy);
            if (g.interior && allOfEight(g.offset == g.offset[0] + sideBySide)) {
                if (g.nonZero) {
                    affineGreyRun<false>(src.data + g.offset[0], src.stride, g.w, o);
                } else {
                    affineGreyRun<true>(src.data + g.offset[0], src.stride, g.w, o);
                }
                continue;
            }
            if (g.interior) {
                if (g.nonZero) {
                    affineLinearGroup<F8, false>(src.data, src.stride, g, o);
                } else {
                    affineLinearGroup<F8, true>(src.data, src.stride, g, o);
                }
                continue;
            }
            affineMixedGroup(s, src, g, true, x, y, o);
        }
        for (; x < out.rect.maxX(); ++x, o += 4) {
            affineReferencePixel(s, src, x, y, o);
        }
    }
}

// A shift of one channel of grey: each row's vertical position once, eight pixels' horizontal
// positions and weights at a time by the four-channel kernel's operations; the pixels whose taps
// leave the source, and any other transform, through the reference.
[[gnu::target("avx2"), gnu::flatten]] void affineGreyPlaneRowsEight(const AffineSampling& s, const GreyRows& src,
                                                                    const Buffer& out) {
    constexpr int n = 8;
    const cg::AffineTransform& m = s.inverse;
    const IRect& r = src.rect;
    if (!(m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1)) {
        affineGreyReferenceRows(s, src, out);
        return;
    }
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const double cy = m.c * py, dy = m.d * py;
        float* o = out.row(y).data();
        std::int64_t x = out.rect.x;
        const double v = m.b * (static_cast<double>(x) + 0.5) + dy + m.ty - 0.5;
        const double fv = std::floor(v);
        const bool rowInside = fv >= static_cast<double>(r.y) && fv < static_cast<double>(r.maxY() - 1);
        const std::ptrdiff_t rowOffset = rowInside ? (static_cast<std::int64_t>(fv) - r.y) * src.stride : 0;
        const F8 fy = F8{} + static_cast<float>(v - fv);
        for (; rowInside && x + n <= out.rect.maxX(); x += n, o += 4 * n) {
            AffineShiftedGroup shifted;
            if (!affineShiftedGroup(m, r, x, cy, fy, shifted)) {
                for (int j = 0; j < n; ++j) {
                    affineGreyReferencePixel(s, src, x + j, y, o + 4 * j);
                }
                continue;
            }
            const F8* w = shifted.w;
            const float* p = src.data + rowOffset + (shifted.column - r.x);
            if (allOfEight((w[0] != 0) & (w[1] != 0) & (w[2] != 0) & (w[3] != 0))) {
                affineGreyPlaneRun<false>(p, src.stride, w, o);
            } else {
                affineGreyPlaneRun<true>(p, src.stride, w, o);
            }
        }
        for (; x < out.rect.maxX(); ++x, o += 4) {
            affineGreyReferencePixel(s, src, x, y, o);
        }
    }
}

void affineRowsFour(const AffineSampling& s, const Buffer& src, const Buffer& out) { affineRowsLanes<F4>(s, src, out); }
[[gnu::target("avx2"), gnu::flatten]] void affineRowsEight(const AffineSampling& s, const Buffer& src,
                                                           const Buffer& out) {
    affineRowsLanes<F8>(s, src, out);
}

// The kernels compare coordinates and address the source in 32 bits.
bool affineFitsLanes(const IRect& src, std::int64_t stride, const IRect& out) {
    constexpr auto limit = static_cast<std::int64_t>(kAffineExactRange);
    const auto fits = [&](const IRect& r) {
        return r.x > -limit && r.y > -limit && r.maxX() < limit && r.maxY() < limit;
    };
    return fits(src) && fits(out) && std::abs(stride) * src.h < limit;
}

#endif

} // namespace

void affineSampleRows(const AffineSampling& s, const Buffer& src, const Buffer& out, lanes::Width width) {
#if defined(__x86_64__)
    if (width != lanes::Width::reference && s.samplesX == 1 && s.samplesY == 1 &&
        affineFitsLanes(src.rect, src.stride, out.rect)) {
        if (width == lanes::Width::eight && s.opaqueGrey && s.sampling == Sampling::linear) {
            affineGreyRowsEight(s, src, out);
        } else if (width == lanes::Width::eight) {
            affineRowsEight(s, src, out);
        } else {
            affineRowsFour(s, src, out);
        }
        return;
    }
#endif
    affineReferenceRows(s, src, out);
}

bool affineSamplesGrey(const AffineSampling& s) {
    return s.opaqueGrey && s.sampling == Sampling::linear && s.samplesX == 1 && s.samplesY == 1;
}

void affineSampleGrey(const AffineSampling& s, const GreyRows& src, const Buffer& out, lanes::Width width) {
    if (!affineSamplesGrey(s)) {
        CI_FATAL("The one-channel sampler takes linear samples of opaque grey, one a pixel.");
    }
#if defined(__x86_64__)
    if (width == lanes::Width::eight && affineFitsLanes(src.rect, src.stride, out.rect)) {
        affineGreyPlaneRowsEight(s, src, out);
        return;
    }
#endif
    affineGreyReferenceRows(s, src, out);
}

bool affineSamplesBytes(const AffineSampling& s) {
    return s.sampling == Sampling::linear && s.samplesX == 1 && s.samplesY == 1;
}

namespace {

template <typename Rows>
void affineSampleLevels(const AffineSampling& s, const Rows& src, const Buffer& out, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight && affineFitsLanes(src.rect, src.stride, out.rect)) {
        affineLevelRowsEight(s, src, out);
        return;
    }
#endif
    affineLevelReferenceRows(s, src, out);
}

} // namespace

void affineSampleBytes(const AffineSampling& s, const ByteRows& src, const Buffer& out, lanes::Width width) {
    affineSampleLevels(s, src, out, width);
}

void affineSampleUnorm(const AffineSampling& s, const UnormRows& src, const Buffer& out, lanes::Width width) {
    if (!affineSamplesBytes(s)) {
        CI_FATAL("The 16-bit sampler takes linear samples, one a pixel.");
    }
    affineSampleLevels(s, src, out, width);
}

} // namespace ci::detail
