#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/BlendRows_p.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace ci::detail {

namespace {

using InRow = std::span<const float>;
using OutRow = std::span<float>;

// The mixing functions are written once for a float (the reference) and for vectors of
// lanes; both arms of every choice are pure, so computing both changes no result.
template <typename T>
[[gnu::always_inline]] inline T sqrtOf(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return std::sqrt(v);
    } else {
        return lanes::sqrt(v);
    }
}
template <typename T>
[[gnu::always_inline]] inline T absOf(T v) {
    if constexpr (std::is_same_v<T, float>) {
        return std::abs(v);
    } else {
        return lanes::abs(v);
    }
}

// A product in which a zero factor wins, even against an infinity.
template <typename T>
[[gnu::always_inline]] inline T term(T m, T v) {
    return m == 0 ? T{} : m * v;
}

template <typename T>
[[gnu::always_inline]] inline T screen(T b, T s) {
    return b + s - b * s;
}
// B = Cs ≤ 0.5 ? Cb·2Cs : screen(Cb, 2Cs − 1).
template <typename T>
[[gnu::always_inline]] inline T hardLight(T b, T s) {
    return s <= 0.5f ? b * 2 * s : screen(b, 2 * s - 1);
}
// Soft light, the W3C compositing definition:
//   Cs ≤ 0.5: Cb − (1 − 2Cs)·Cb·(1 − Cb)
//   else:     Cb + (2Cs − 1)·(D(Cb) − Cb), D(Cb) = Cb ≤ 0.25 ? ((16Cb − 12)·Cb + 4)·Cb : √Cb.
template <typename T>
[[gnu::always_inline]] inline T softLight(T b, T s) {
    const T low = b - (1 - 2 * s) * b * (1 - b);
    const T root = sqrtOf(b < 0 ? T{} : b); // std::max(b, 0)
    const T d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : root;
    const T high = b + (2 * s - 1) * (d - b);
    return s <= 0.5f ? low : high;
}

// B(Cb, Cs) of each mode.
struct Darken { // min(Cb, Cs)
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return s < b ? s : b;
    }
};
struct Multiply { // Cb·Cs
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return b * s;
    }
};
struct Lighten { // max(Cb, Cs)
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return b < s ? s : b;
    }
};
struct Screen { // Cb + Cs − Cb·Cs
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return screen(b, s);
    }
};
struct Overlay { // hard light with the layers swapped
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return hardLight(s, b);
    }
};
struct SoftLight {
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return softLight(b, s);
    }
};
struct HardLight {
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return hardLight(b, s);
    }
};
struct Difference { // |Cb − Cs|
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return absOf(b - s);
    }
};
struct Exclusion { // Cb + Cs − 2·Cb·Cs
    template <typename T>
    [[gnu::always_inline]] T operator()(T b, T s) const {
        return b + s - 2 * b * s;
    }
};

// ---- The references: one pixel at a time.

template <typename B>
void separableReference(InRow fg, InRow bg, OutRow out, B mode) {
    for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float sa = fg[i + 3], da = bg[i + 3];
        const float rs = sa > 0 ? 1 / sa : 0, rd = da > 0 ? 1 / da : 0;
        float o[4];
        for (int c = 0; c < 3; ++c) {
            const float s = fg[i + c], d = bg[i + c];
            const float cs = s * rs, cb = d * rd;
            o[c] = term(1 - da, s) + term(1 - sa, d) + sa * da * mode(cb, cs);
        }
        o[3] = sa + da - sa * da;
        std::copy(o, o + 4, out.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void sourceOverReference(InRow fg, InRow bg, OutRow out) {
    for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float k = 1 - fg[i + 3];
        for (int c = 0; c < 4; ++c) {
            out[i + c] = fg[i + c] + term(k, bg[i + c]);
        }
    }
}

// Dca' = Sca·Da + Dca·(1 − Sa); Da' = Da.
void sourceAtopReference(InRow fg, InRow bg, OutRow out) {
    for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float da = bg[i + 3], k = 1 - fg[i + 3];
        for (int c = 0; c < 3; ++c) {
            out[i + c] = term(da, fg[i + c]) + term(k, bg[i + c]);
        }
        out[i + 3] = da;
    }
}

template <bool divide>
void alphaReference(OutRow pixels, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= pixels.size(); i += 4) {
        const float a = pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            float& v = pixels[i + static_cast<std::size_t>(c)];
            if constexpr (divide) {
                v = a == 1 ? v : (a > 0 ? v / a : 0);
            } else {
                v = a == 1 ? v : (a == 0 ? 0 : v * a);
            }
        }
    }
}

void multiplyCompositingReference(InRow fg, InRow bg, OutRow out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = term(fg[i], bg[i]);
    }
}

void colorClampReference(const ColorClampRange& r, OutRow pixels) {
    const auto& mn = r.min;
    const auto& mx = r.max;
    const bool clearStaysClear = mn[3] <= 0 && mx[3] >= 0;
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        float* q = &pixels[i];
        const float a = q[3];
        // A premultiplied colour lies in [min·a, max·a] exactly when its straight colour lies
        // in [min, max], so such pixels stay as they are (the round trip through division
        // would only add rounding). NaN fails every comparison and takes the full path.
        if (a > 0) {
            const bool inside = a >= mn[3] && a <= mx[3] && q[0] >= mn[0] * a && q[0] <= mx[0] * a &&
                                q[1] >= mn[1] * a && q[1] <= mx[1] * a && q[2] >= mn[2] * a && q[2] <= mx[2] * a;
            if (inside) {
                continue;
            }
        } else if (a == 0 && clearStaysClear) {
            // A clear pixel stays clear: its colours are multiplied by alpha 0.
            q[0] = q[1] = q[2] = 0;
            continue;
        }
        unpremultipliedPixels(pixels.subspan(i, 4), [&](float* c) {
            for (std::size_t k = 0; k < 4; ++k) {
                c[k] = std::isnan(c[k]) ? mn[k] : std::clamp(c[k], mn[k], mx[k]);
            }
        });
    }
}

// Plain: no sign bit (no −0), 0 ≤ c ≤ a ≤ 1, and a 0 or normal. NaN fails a comparison.
bool isPlain(const float* p) {
    if ((std::bit_cast<std::uint32_t>(p[0]) | std::bit_cast<std::uint32_t>(p[1]) | std::bit_cast<std::uint32_t>(p[2]) |
         std::bit_cast<std::uint32_t>(p[3])) >>
        31) {
        return false;
    }
    const float a = p[3];
    return a <= 1 && (a == 0 || a >= std::numeric_limits<float>::min()) && p[0] <= a && p[1] <= a && p[2] <= a;
}

std::size_t plainReference(InRow pixels, std::size_t from = 0) {
    std::size_t i = from;
    while (i + 4 <= pixels.size() && isPlain(&pixels[i])) {
        i += 4;
    }
    return i / 4;
}

void colorMatrixReference(const std::array<float, 20>& m, OutRow pixels) {
    unpremultipliedPixels(pixels, [&](float* c) {
        float o[4];
        for (std::size_t i = 0; i < 4; ++i) {
            o[i] = term(m[4 * i], c[0]) + term(m[4 * i + 1], c[1]) + term(m[4 * i + 2], c[2]) +
                   term(m[4 * i + 3], c[3]) + m[16 + i];
        }
        std::copy(o, o + 4, c);
    });
}

#if defined(__x86_64__)

// ---- The same in lanes, whole vectors first and the rest through the reference.

template <typename V>
[[gnu::always_inline]] inline V splat(float v) {
    return V{} + v;
}
// Four floats a pixel, repeated over the vector.
template <typename V>
[[gnu::always_inline]] inline V pixelVector(float a, float b, float c, float d) {
    V v{};
    for (std::size_t i = 0; i < lanes::kWidth<V>; i += 4) {
        v[i] = a, v[i + 1] = b, v[i + 2] = c, v[i + 3] = d;
    }
    return v;
}

// The lanes of the plain pixels of a vector set.
template <typename V>
[[gnu::always_inline]] inline typename lanes::Traits<V>::Mask plainMask(V q) {
    using M = typename lanes::Traits<V>::Mask;
    const V a = lanes::alphas(q);
    return (reinterpret_cast<M>(q) >= 0) & (q <= lanes::withAlpha(a, splat<V>(1))) &
           ((a == 0) | (a >= splat<V>(std::numeric_limits<float>::min())));
}

// Whether each pixel of a set in planes is plain, lane by lane.
template <typename V>
[[gnu::always_inline]] inline typename lanes::Traits<V>::Mask plainPlanes(const lanes::PixelLanes<V>& q) {
    using M = typename lanes::Traits<V>::Mask;
    const M signs =
        reinterpret_cast<M>(q.r) | reinterpret_cast<M>(q.g) | reinterpret_cast<M>(q.b) | reinterpret_cast<M>(q.a);
    return (signs >= 0) & (q.r <= q.a) & (q.g <= q.a) & (q.b <= q.a) & (q.a <= 1) &
           ((q.a == 0) | (q.a >= splat<V>(std::numeric_limits<float>::min())));
}

// Pixels in planes, kWidth<V> of them a step: each alpha's reciprocal and products are worked
// out once for its pixel rather than in all four of its lanes, and the mode's arithmetic runs
// on the three colours alone. Told to, it also finds whether every pixel of out is plain, from
// the results in registers.
template <typename V, bool findPlain, typename B>
[[gnu::always_inline]] inline bool separableLanes(InRow fg, InRow bg, OutRow out, B mode) {
    using M = typename lanes::Traits<V>::Mask;
    constexpr std::size_t step = 4 * lanes::kWidth<V>;
    M plain = M{} - 1;
    const auto stretch = [&](auto fgOpaque, auto bgOpaque, std::size_t i) {
        for (; i + step <= out.size(); i += step) {
            const lanes::PixelLanes<V> s = lanes::loadOwnOrderLanes<V>(&fg[i]), d = lanes::loadOwnOrderLanes<V>(&bg[i]);
            if ((fgOpaque && !lanes::all(s.a == 1)) || (bgOpaque && !lanes::all(d.a == 1))) {
                break;
            }
            const V rs = lanes::alphaReciprocals<decltype(fgOpaque)::value>(s.a),
                    rd = lanes::alphaReciprocals<decltype(bgOpaque)::value>(d.a);
            const V ks = 1 - s.a, kd = 1 - d.a, both = s.a * d.a;
            const auto colour = [&](V sc, V dc) { return term(kd, sc) + term(ks, dc) + both * mode(dc * rd, sc * rs); };
            const lanes::PixelLanes<V> result{colour(s.r, d.r), colour(s.g, d.g), colour(s.b, d.b), s.a + d.a - both};
            if constexpr (findPlain) {
                plain &= plainPlanes(result);
            }
            lanes::storeOwnOrderLanes(&out[i], result);
        }
        return i;
    };
    const std::size_t i = lanes::inOpaqueStretches<V>(fg.data(), bg.data(), out.size(), stretch);
    separableReference(fg.subspan(i), bg.subspan(i), out.subspan(i), mode);
    return findPlain && lanes::all(plain) && 4 * plainReference(out, i) == out.size();
}

template <typename V>
[[gnu::always_inline]] inline void sourceAtopLanes(InRow fg, InRow bg, OutRow out) {
    constexpr std::size_t w = lanes::kWidth<V>;
    std::size_t i = 0;
    for (; i + w <= out.size(); i += w) {
        const V s = lanes::load<V>(&fg[i]), d = lanes::load<V>(&bg[i]);
        const V da = lanes::alphas(d);
        lanes::store(&out[i], lanes::withAlpha(term(da, s) + term(1 - lanes::alphas(s), d), da));
    }
    sourceAtopReference(fg.subspan(i), bg.subspan(i), out.subspan(i));
}

// Opaque vectors, the most common, are left untouched: a = 1 keeps the colour either way.
template <typename V, bool divide>
[[gnu::always_inline]] inline void alphaLanes(OutRow pixels) {
    constexpr std::size_t w = lanes::kWidth<V>;
    std::size_t i = 0;
    for (; i + w <= pixels.size(); i += w) {
        const V v = lanes::load<V>(&pixels[i]);
        const V a = lanes::alphas(v);
        if (lanes::all(a == 1)) {
            continue;
        }
        V c;
        if constexpr (divide) {
            c = a == 1 ? v : (a > 0 ? v / a : V{});
        } else {
            c = a == 1 ? v : (a == 0 ? V{} : v * a);
        }
        lanes::store(&pixels[i], lanes::withAlpha(c, a));
    }
    alphaReference<divide>(pixels, i);
}

template <typename V, bool findPlain = false>
[[gnu::always_inline]] inline bool sourceOverLanes(InRow fg, InRow bg, OutRow out) {
    using M = typename lanes::Traits<V>::Mask;
    constexpr std::size_t w = lanes::kWidth<V>;
    M plain = M{} - 1;
    std::size_t i = 0;
    for (; i + w <= out.size(); i += w) {
        const V s = lanes::load<V>(&fg[i]), d = lanes::load<V>(&bg[i]);
        const V result = s + term(1 - lanes::alphas(s), d);
        if constexpr (findPlain) {
            plain &= plainMask(result);
        }
        lanes::store(&out[i], result);
    }
    sourceOverReference(fg.subspan(i), bg.subspan(i), out.subspan(i));
    return findPlain && lanes::all(plain) && 4 * plainReference(out, i) == out.size();
}

template <typename V>
[[gnu::always_inline]] inline void multiplyCompositingLanes(InRow fg, InRow bg, OutRow out) {
    constexpr std::size_t w = lanes::kWidth<V>;
    std::size_t i = 0;
    for (; i + w <= out.size(); i += w) {
        lanes::store(&out[i], term(lanes::load<V>(&fg[i]), lanes::load<V>(&bg[i])));
    }
    multiplyCompositingReference(fg.subspan(i), bg.subspan(i), out.subspan(i));
}

// Every lane of a pixel's four set, in all four.
template <typename M>
[[gnu::always_inline]] inline M wholePixel(M m) {
    return lanes::channel<0>(m) & lanes::channel<1>(m) & lanes::channel<2>(m) & lanes::channel<3>(m);
}

// Vectors whose every pixel is inside are left alone; the others take the reference's three
// cases in lanes, a pixel at a time: inside kept, clear made clear, the rest clamped on
// straight colour and premultiplied again. Told to, it also finds whether every pixel is plain
// afterwards. Under a range that keeps plain pixels, a row's first plain vectors (a blend of
// plain layers leaves most rows wholly plain) are known to stay as they are from the plain test
// alone.
template <typename V, bool findPlain>
[[gnu::always_inline]] inline bool colorClampLanes(const ColorClampRange& r, OutRow pixels) {
    using M = typename lanes::Traits<V>::Mask;
    constexpr std::size_t w = lanes::kWidth<V>;
    const V lo = pixelVector<V>(r.min[0], r.min[1], r.min[2], r.min[3]);
    const V hi = pixelVector<V>(r.max[0], r.max[1], r.max[2], r.max[3]);
    const bool clearStaysClear = r.min[3] <= 0 && r.max[3] >= 0;
    const V one = splat<V>(1);
    M plain = M{} - 1;
    std::size_t i = 0;
    if (keepsPlainPixels(r)) {
        // The plain vectors a row starts with stay as they are; a test in every vector would
        // cost a row of varying alpha more than it saves.
        while (i + w <= pixels.size() && lanes::all(plainMask(lanes::load<V>(&pixels[i])))) {
            i += w;
        }
    }
    for (; i + w <= pixels.size(); i += w) {
        V q = lanes::load<V>(&pixels[i]);
        const V a = lanes::alphas(q);
        const V scale = lanes::withAlpha(a, one);
        const M inside = (a > 0) & (q >= lo * scale) & (q <= hi * scale);
        if (!lanes::all(inside)) {
            // NaN fails every comparison: such a channel is taken as the range's minimum.
            V c = lanes::withAlpha(a != 1 ? (a > 0 ? q / a : V{}) : q, q);
            c = c != c ? lo : (c < lo ? lo : (hi < c ? hi : c));
            const V na = lanes::alphas(c);
            const V clamped = lanes::withAlpha(na == 1 ? c : (na == 0 ? V{} : c * na), na);
            const V cleared = lanes::withAlpha(V{}, q);
            const M clear = clearStaysClear ? (a == 0) : M{};
            q = wholePixel(inside) ? q : (clear ? cleared : clamped);
            lanes::store(&pixels[i], q);
        }
        if constexpr (findPlain) {
            plain &= plainMask(q);
        }
    }
    colorClampReference(r, pixels.subspan(i));
    return findPlain && lanes::all(plain) && 4 * plainReference(pixels, i) == pixels.size();
}

template <typename V>
[[gnu::always_inline]] inline std::size_t plainLanes(InRow pixels) {
    constexpr std::size_t w = lanes::kWidth<V>;
    std::size_t i = 0;
    for (; i + w <= pixels.size() && lanes::all(plainMask(lanes::load<V>(&pixels[i]))); i += w) {
    }
    // The vector that failed, or the rest, pixel by pixel.
    return plainReference(pixels, i);
}

// `diagonal`: every coefficient off the diagonal is zero (an opacity, a per-channel gain), and
// each output is its one term plus zeros, which only turns −0 into +0, then the bias. A row
// starts with its pixels taken as opaque (every pixel of an opaque layer), which keep their
// colour without a division, until a vector is not.
template <typename V, bool diagonal>
[[gnu::always_inline]] inline void colorMatrixVectors(const std::array<float, 20>& m, OutRow pixels) {
    constexpr std::size_t w = lanes::kWidth<V>;
    // Column j holds, in the lane of output component i, the coefficient of input j.
    V column[4];
    for (std::size_t j = 0; j < 4; ++j) {
        column[j] = pixelVector<V>(m[j], m[4 + j], m[8 + j], m[12 + j]);
    }
    const V gain = pixelVector<V>(m[0], m[5], m[10], m[15]);
    const V bias = pixelVector<V>(m[16], m[17], m[18], m[19]);
    const auto stretch = [&](auto opaque, std::size_t i) {
        for (; i + w <= pixels.size(); i += w) {
            const V q = lanes::load<V>(&pixels[i]);
            const V a = lanes::alphas(q);
            if (opaque && !lanes::all(a == 1)) {
                break;
            }
            V c = q;
            if constexpr (!decltype(opaque)::value) {
                c = lanes::withAlpha(a != 1 ? (a > 0 ? q / a : V{}) : q, q);
            }
            V o;
            if constexpr (diagonal) {
                o = (term(gain, c) + V{}) + bias;
            } else {
                o = term(column[0], lanes::channel<0>(c)) + term(column[1], lanes::channel<1>(c)) +
                    term(column[2], lanes::channel<2>(c)) + term(column[3], lanes::channel<3>(c)) + bias;
            }
            const V na = lanes::alphas(o);
            lanes::store(&pixels[i], lanes::withAlpha(na == 1 ? o : (na == 0 ? V{} : o * na), na));
        }
        return i;
    };
    const std::size_t i = stretch(std::false_type{}, stretch(std::true_type{}, 0));
    colorMatrixReference(m, pixels.subspan(i));
}

bool isDiagonal(const std::array<float, 20>& m) {
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            if (i != j && m[4 * i + j] != 0) {
                return false;
            }
        }
    }
    return true;
}

template <typename V>
[[gnu::always_inline]] inline void colorMatrixLanes(const std::array<float, 20>& m, OutRow pixels) {
    if (isDiagonal(m)) {
        colorMatrixVectors<V, true>(m, pixels);
    } else {
        colorMatrixVectors<V, false>(m, pixels);
    }
}

template <bool findPlain, typename B>
bool separableFour(InRow fg, InRow bg, OutRow out, B mode) {
    return separableLanes<lanes::F4, findPlain>(fg, bg, out, mode);
}
template <bool findPlain, typename B>
[[gnu::target("avx2"), gnu::flatten]] bool separableEight(InRow fg, InRow bg, OutRow out, B mode) {
    return separableLanes<lanes::F8, findPlain>(fg, bg, out, mode);
}
[[gnu::target("avx2"), gnu::flatten]] void sourceOverEight(InRow fg, InRow bg, OutRow out) {
    sourceOverLanes<lanes::F8>(fg, bg, out);
}
[[gnu::target("avx2"), gnu::flatten]] bool sourceOverPlainEight(InRow fg, InRow bg, OutRow out) {
    return sourceOverLanes<lanes::F8, true>(fg, bg, out);
}
[[gnu::target("avx2"), gnu::flatten]] void sourceAtopEight(InRow fg, InRow bg, OutRow out) {
    sourceAtopLanes<lanes::F8>(fg, bg, out);
}
template <bool divide>
[[gnu::target("avx2"), gnu::flatten]] void alphaEight(OutRow pixels) {
    alphaLanes<lanes::F8, divide>(pixels);
}
[[gnu::target("avx2"), gnu::flatten]] void multiplyCompositingEight(InRow fg, InRow bg, OutRow out) {
    multiplyCompositingLanes<lanes::F8>(fg, bg, out);
}
[[gnu::target("avx2"), gnu::flatten]] void colorClampEight(const ColorClampRange& r, OutRow pixels) {
    colorClampLanes<lanes::F8, false>(r, pixels);
}
[[gnu::target("avx2"), gnu::flatten]] bool colorClampPlainEight(const ColorClampRange& r, OutRow pixels) {
    return colorClampLanes<lanes::F8, true>(r, pixels);
}
[[gnu::target("avx2"), gnu::flatten]] std::size_t plainEight(InRow pixels) { return plainLanes<lanes::F8>(pixels); }
[[gnu::target("avx2"), gnu::flatten]] void colorMatrixEight(const std::array<float, 20>& m, OutRow pixels) {
    colorMatrixLanes<lanes::F8>(m, pixels);
}

#endif

template <bool findPlain, typename B>
bool separable(lanes::Width width, InRow fg, InRow bg, OutRow out, B mode) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return separableEight<findPlain>(fg, bg, out, mode);
    }
    if (width == lanes::Width::four) {
        return separableFour<findPlain>(fg, bg, out, mode);
    }
#endif
    separableReference(fg, bg, out, mode);
    return findPlain && 4 * plainReference(out) == out.size();
}

template <bool findPlain>
bool separableRow(SeparableBlend mode, InRow fg, InRow bg, OutRow out, lanes::Width width) {
    switch (mode) {
    case SeparableBlend::darken:
        return separable<findPlain>(width, fg, bg, out, Darken{});
    case SeparableBlend::multiply:
        return separable<findPlain>(width, fg, bg, out, Multiply{});
    case SeparableBlend::lighten:
        return separable<findPlain>(width, fg, bg, out, Lighten{});
    case SeparableBlend::screen:
        return separable<findPlain>(width, fg, bg, out, Screen{});
    case SeparableBlend::overlay:
        return separable<findPlain>(width, fg, bg, out, Overlay{});
    case SeparableBlend::softLight:
        return separable<findPlain>(width, fg, bg, out, SoftLight{});
    case SeparableBlend::hardLight:
        return separable<findPlain>(width, fg, bg, out, HardLight{});
    case SeparableBlend::difference:
        return separable<findPlain>(width, fg, bg, out, Difference{});
    case SeparableBlend::exclusion:
        return separable<findPlain>(width, fg, bg, out, Exclusion{});
    }
    return false;
}

} // namespace

void separableBlendRow(SeparableBlend mode, InRow fg, InRow bg, OutRow out, lanes::Width width) {
    separableRow<false>(mode, fg, bg, out, width);
}

bool separableBlendRowIsPlain(SeparableBlend mode, InRow fg, InRow bg, OutRow out, lanes::Width width) {
    return separableRow<true>(mode, fg, bg, out, width);
}

void sourceOverRow(InRow fg, InRow bg, OutRow out, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return sourceOverEight(fg, bg, out);
    }
    if (width == lanes::Width::four) {
        sourceOverLanes<lanes::F4>(fg, bg, out);
        return;
    }
#endif
    sourceOverReference(fg, bg, out);
}

bool sourceOverRowIsPlain(InRow fg, InRow bg, OutRow out, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return sourceOverPlainEight(fg, bg, out);
    }
    if (width == lanes::Width::four) {
        return sourceOverLanes<lanes::F4, true>(fg, bg, out);
    }
#endif
    sourceOverReference(fg, bg, out);
    return 4 * plainReference(out) == out.size();
}

template <bool divide>
void alphaRow(OutRow pixels, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return alphaEight<divide>(pixels);
    }
    if (width == lanes::Width::four) {
        return alphaLanes<lanes::F4, divide>(pixels);
    }
#endif
    alphaReference<divide>(pixels);
}

void unpremultiplyRow(OutRow pixels, lanes::Width width) { alphaRow<true>(pixels, width); }
void premultiplyRow(OutRow pixels, lanes::Width width) { alphaRow<false>(pixels, width); }

void sourceAtopRow(InRow fg, InRow bg, OutRow out, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return sourceAtopEight(fg, bg, out);
    }
    if (width == lanes::Width::four) {
        return sourceAtopLanes<lanes::F4>(fg, bg, out);
    }
#endif
    sourceAtopReference(fg, bg, out);
}

void multiplyCompositingRow(InRow fg, InRow bg, OutRow out, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return multiplyCompositingEight(fg, bg, out);
    }
    if (width == lanes::Width::four) {
        return multiplyCompositingLanes<lanes::F4>(fg, bg, out);
    }
#endif
    multiplyCompositingReference(fg, bg, out);
}

void colorClampRow(const ColorClampRange& range, OutRow pixels, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return colorClampEight(range, pixels);
    }
    if (width == lanes::Width::four) {
        colorClampLanes<lanes::F4, false>(range, pixels);
        return;
    }
#endif
    colorClampReference(range, pixels);
}

bool colorClampRowIsPlain(const ColorClampRange& range, OutRow pixels, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return colorClampPlainEight(range, pixels);
    }
    if (width == lanes::Width::four) {
        return colorClampLanes<lanes::F4, true>(range, pixels);
    }
#endif
    colorClampReference(range, pixels);
    return 4 * plainReference(pixels) == pixels.size();
}

bool keepsPlainPixels(const ColorClampRange& range) {
    for (std::size_t k = 0; k < 4; ++k) {
        if (!(range.min[k] <= 0 && range.max[k] >= 1)) {
            return false;
        }
    }
    return true;
}

std::size_t plainPixels(InRow pixels, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return plainEight(pixels);
    }
    if (width == lanes::Width::four) {
        return plainLanes<lanes::F4>(pixels);
    }
#endif
    return plainReference(pixels);
}

std::size_t unplainPixels(InRow pixels) {
    std::size_t i = 0;
    while (i + 4 <= pixels.size() && !isPlain(&pixels[i])) {
        i += 4;
    }
    return i / 4;
}

void colorMatrixRow(const std::array<float, 20>& m, OutRow pixels, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return colorMatrixEight(m, pixels);
    }
    if (width == lanes::Width::four) {
        return colorMatrixLanes<lanes::F4>(m, pixels);
    }
#endif
    colorMatrixReference(m, pixels);
}

} // namespace ci::detail

namespace ci {

void premultiplyRow(std::span<float> pixels) { detail::premultiplyRow(pixels); }
void unpremultiplyRow(std::span<float> pixels) { detail::unpremultiplyRow(pixels); }
void sourceAtopRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    detail::sourceAtopRow(fg, bg, out);
}
void sourceOverRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    detail::sourceOverRow(fg, bg, out);
}
void colorMatrixRow(const std::array<float, 20>& m, std::span<float> pixels) { detail::colorMatrixRow(m, pixels); }

} // namespace ci
