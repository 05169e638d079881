#include "Platform/ci/AffineSampling_p.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC diagnostic ignored "-Wpsabi" // wide vectors never cross a call (see Lanes.hpp)

namespace ci::detail {

namespace {

// ---- The reference: one sample at a time.

// Adds the sample at (qx, qy) to acc. Linear: the pixels whose centres surround the point,
// weighed by their distances, w = (1 − wx)·(1 − wy), wx·(1 − wy), (1 − wx)·wy, wx·wy.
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
        if (w[k] == 0 || xs[k] < r.x || xs[k] >= r.maxX() || ys[k] < r.y || ys[k] >= r.maxY()) {
            continue;
        }
        const float* p = src.at(xs[k], ys[k]);
        for (int c = 0; c < 4; ++c) {
            acc[c] += w[k] * p[c];
        }
    }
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
// where the truncation went up: exact within kAffineExactRange.
template <int N>
[[gnu::always_inline]] inline AffineGroup<N> affineGroup(const AffineSampling& s, const Buffer& src, double x,
                                                         double cy, double dy) {
    using F = typename AffineLanes<N>::F;
    using I = typename AffineLanes<N>::I;
    using U = typename AffineLanes<N>::U;
    const cg::AffineTransform& m = s.inverse;
    const IRect& r = src.rect;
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
    const U offset =
        (reinterpret_cast<U>(g.y0) - static_cast<std::uint32_t>(y0)) * static_cast<std::uint32_t>(src.stride) +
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
            const AffineGroup<n> g = affineGroup<n>(s, src, static_cast<double>(x), cy, dy);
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
            for (int j = 0; j < n; ++j) {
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
        for (; x < out.rect.maxX(); ++x, o += 4) {
            affineReferencePixel(s, src, x, y, o);
        }
    }
}

void affineRowsFour(const AffineSampling& s, const Buffer& src, const Buffer& out) { affineRowsLanes<F4>(s, src, out); }
[[gnu::target("avx2"), gnu::flatten]] void affineRowsEight(const AffineSampling& s, const Buffer& src,
                                                           const Buffer& out) {
    affineRowsLanes<F8>(s, src, out);
}

// The kernels compare coordinates and address the source in 32 bits.
bool affineFitsLanes(const Buffer& src, const Buffer& out) {
    constexpr auto limit = static_cast<std::int64_t>(kAffineExactRange);
    const auto fits = [&](const IRect& r) {
        return r.x > -limit && r.y > -limit && r.maxX() < limit && r.maxY() < limit;
    };
    return fits(src.rect) && fits(out.rect) && src.stride * src.rect.h < limit;
}

#endif

} // namespace

void affineSampleRows(const AffineSampling& s, const Buffer& src, const Buffer& out, lanes::Width width) {
#if defined(__x86_64__)
    if (width != lanes::Width::reference && s.samplesX == 1 && s.samplesY == 1 && affineFitsLanes(src, out)) {
        if (width == lanes::Width::eight) {
            affineRowsEight(s, src, out);
        } else {
            affineRowsFour(s, src, out);
        }
        return;
    }
#endif
    affineReferenceRows(s, src, out);
}

} // namespace ci::detail
