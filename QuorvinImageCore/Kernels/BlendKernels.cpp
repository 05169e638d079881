/*
 * Blends rows of premultiplied RGBA floats with the modes that need their own kernel, and
 * dissolves one row over another by noise. A row call picks the mode, then the widest allowed
 * loop; vector loops take whole vectors and hand the remaining pixels to the one-pixel loop. Each
 * loop divides colour by alpha, mixes, and composites the mix with the uncovered parts of both
 * layers. A second set of functions computes the same modes one pixel at a time with ordinary
 * branches. Input and output rows run in step, four floats to a pixel.
 */
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Lanes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qic {

namespace {

// m·v with 0·∞ taken as 0, so an opaque layer hides +∞ below it.
template <typename T>
[[gnu::always_inline]] inline T term(T m, T v) {
    // For vectors the comparison and the choice work lane by lane, so one pixel's zero weight does
    // not affect its neighbour. A zero weight also drops a NaN in v.
    return m == 0 ? T{} : m * v;
}

// Luminance weights of the non-separable modes.
constexpr float kR = 0.3f, kG = 0.59f, kBlendB = 0.11f;

// The weights add up to 1, so adding the same amount to all three channels raises the luminance by
// that amount. setLum depends on this.
inline float lum(const float* c) { return kR * c[0] + kG * c[1] + kBlendB * c[2]; }

// ---- Fast forms: branch-free mixing functions B(Cb, Cs) ----
//
// Written once for a float and for vectors of lanes (Platform/ci/Lanes.hpp); the helpers
// choose as std::min, std::max and std::clamp do, so both give the same bits.

template <typename T>
[[gnu::always_inline]] inline T lesser(T a, T b) { // std::min(a, b)
    // The order of the arguments matters: if either is NaN the comparison fails and a is returned,
    // so lesser(1, NaN) is 1.
    return b < a ? b : a;
}
template <typename T>
[[gnu::always_inline]] inline T greater(T a, T b) { // std::max(a, b)
    return a < b ? b : a;
}
template <typename T>
[[gnu::always_inline]] inline T zero() {
    return T{};
}
template <typename T>
[[gnu::always_inline]] inline T one() {
    // Adding a scalar to a zero vector spreads it over all lanes; for a float it is simply 1.
    return T{} + 1.0f;
}

// For Cb 0.8 and Cs 0.5, (1 - 0.8)/0.5 is 0.4 and the result 0.6. The quotient is computed even
// where it is not chosen, so a divisor of 1 stands in when the source is 0 or less.
struct ColorBurn {
    // B = Cb ≥ 1 ? 1 : Cs ≤ 0 ? 0 : 1 − min(1, (1 − Cb)/Cs)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        const T q = 1 - lesser(one<T>(), (1 - b) / (s > 0 ? s : one<T>()));
        // The backdrop is tested first, so white stays white even under a black source.
        return b >= 1 ? one<T>() : (s <= 0 ? zero<T>() : q);
    }
};
// 0.7 and 0.6 give 0.3, while 0.3 and 0.4 would give -0.3 and are held at 0. Inputs up to 1 cannot
// push the sum above 1, so there is no upper clamp.
struct LinearBurn {
    // B = max(0, Cb + Cs − 1)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        return greater(zero<T>(), b + s - 1);
    }
};
// For Cb 0.3 and Cs 0.4 the result is 0.3/0.6 = 0.5. A black backdrop is decided before a white
// source, so it stays black under white.
struct ColorDodge {
    // B = Cb ≤ 0 ? 0 : Cs ≥ 1 ? 1 : min(1, Cb/(1 − Cs))
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        const T q = lesser(one<T>(), b / (s < 1 ? 1 - s : one<T>()));
        return b <= 0 ? zero<T>() : (s >= 1 ? one<T>() : q);
    }
};
struct LinearDodge {
    // B = min(1, Cb + Cs)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        return lesser(one<T>(), b + s);
    }
};
// A source channel this close to 0 or 1 counts as the end of its range in vivid light. The
// source arrives premultiplied and is divided by its alpha again, which leaves a full channel
// under a partial alpha (an anti-aliased edge, a layer's opacity) a few ulps short of 1; half
// an 8-bit step is what a stored 0 or 255 may differ by after that round trip.
constexpr float kVividLightEnd = 0.5f / 255;

struct VividLight {
    // B = Cs ≤ 0.5 ? burn(Cb, 2Cs) : dodge(Cb, 2Cs − 1), where the source decides first at
    // its ends, as the PSD editor's composites show: burn(·, 0) = 0, dodge(·, 1) = 1; then
    // burn(1, t) = 1, dodge(0, t) = 0, else 1 − min(1, (1 − Cb)/t) and min(1, Cb/(1 − t)).
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        // A source of 0.25 gives t = 0.5, so Cb 0.8 burns to 1 - 0.2/0.5 = 0.6. A source of 0.75
        // gives u = 0.5, so Cb 0.2 dodges to 0.2/0.5 = 0.4.
        const T t = 2 * s, u = 2 * s - 1;
        // The end test comes before the backdrop test, the reverse of ColorBurn: a source of 0.001
        // gives 0 even over white. The divisor guard is still needed, since t may be 0 in a lane
        // whose quotient is discarded.
        const T burn = s <= kVividLightEnd
                           ? zero<T>()
                           : (b >= 1 ? one<T>() : 1 - lesser(one<T>(), (1 - b) / (t > 0 ? t : one<T>())));
        const T dodge = s >= 1 - kVividLightEnd
                            ? one<T>()
                            : (b <= 0 ? zero<T>() : lesser(one<T>(), b / (u < 1 ? 1 - u : one<T>())));
        return s <= 0.5f ? burn : dodge;
    }
};
// A source of 0.5 leaves the backdrop as it is. Cb 0.4 with Cs 0.9 reaches 1.2 and is cut to 1; Cb
// 0.4 with Cs 0.2 falls to -0.2 and becomes 0.
struct LinearLight {
    // B = clamp(Cb + 2Cs − 1, 0, 1)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        const T v = b + 2 * s - 1; // std::clamp(v, 0, 1)
        return v < 0 ? zero<T>() : (1 < v ? one<T>() : v);
    }
};
struct PinLight {
    // B = Cs ≤ 0.5 ? min(Cb, 2Cs) : max(Cb, 2Cs − 1)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        const T lo = lesser(b, 2 * s), hi = greater(b, 2 * s - 1);
        return s <= 0.5f ? lo : hi;
    }
};
struct HardMix {
    // B = Cb > 0 and Cb + Cs ≥ 1 ? 1 : 0: a black backdrop stays black even under white, as
    // in the PSD editor's composites.
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        // The single ampersand joins the two comparisons without a branch, for bools and for lane
        // masks alike.
        return ((b > 0) & (b + s >= 1)) ? one<T>() : zero<T>();
    }
};
struct Subtract {
    // B = max(0, Cb − Cs)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        return greater(zero<T>(), b - s);
    }
};
// Cb 0.3 over Cs 0.6 gives 0.5, and a backdrop brighter than the source gives 1. A black source
// skips the quotient and turns any backdrop above 0 white.
struct Divide {
    // B = Cs ≤ 0 ? (Cb > 0 ? 1 : 0) : min(1, Cb/Cs)
    template <typename T>
    [[gnu::always_inline]] static T mix(T b, T s) {
        const T q = lesser(one<T>(), b / (s > 0 ? s : one<T>()));
        return s <= 0 ? (b > 0 ? one<T>() : zero<T>()) : q;
    }
};

template <typename M>
void separableRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    // Works on whole pixels only; fewer than four trailing floats are left unwritten.
    for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
        const float sa = fg[i + 3], da = bg[i + 3];
        // A transparent pixel gets reciprocal 0, and term then makes its colour 0 instead of
        // dividing by zero. Its share of the result vanishes anyway, because sada is 0.
        const float rs = sa > 0 ? 1 / sa : 0.0f, rd = da > 0 ? 1 / da : 0.0f;
        const float sada = sa * da;
        float o[4];
        for (int c = 0; c < 3; ++c) {
            const float s = fg[i + c], d = bg[i + c];
            // The three parts are source alone, backdrop alone, and the mix where both cover. In
            // linear dodge, a source of 0.4 at alpha 0.5 (colour 0.8) over an opaque 0.5 gives 0 +
            // 0.25 + 0.5 * min(1, 1.3) = 0.75.
            o[c] = term(1 - da, s) + term(1 - sa, d) + term(sada, M::mix(term(rd, d), term(rs, s)));
        }
        o[3] = sa + da - sada;
        out[i] = o[0], out[i + 1] = o[1], out[i + 2] = o[2], out[i + 3] = o[3];
    }
}

#if defined(__x86_64__)
// The same two pixels (or one) at a time, for any M whose mix takes whole pixel vectors; the
// floats done are returned, the rest of the row is the caller's.
template <typename V, typename M>
[[gnu::always_inline]] inline std::size_t compositedLanes(std::span<const float> fg, std::span<const float> bg,
                                                          std::span<float> out) {
    constexpr std::size_t w = ci::lanes::kWidth<V>;
    // The two flags are compile-time constants, so the loop is built separately for each
    // combination of opaque layers. It returns the index it reached, from which the caller can go
    // on with another combination.
    const auto stretch = [&](auto fgOpaque, auto bgOpaque, std::size_t i) {
        for (; i + w <= out.size(); i += w) {
            const V s = ci::lanes::load<V>(&fg[i]), d = ci::lanes::load<V>(&bg[i]);
            const V sa = ci::lanes::alphas(s), da = ci::lanes::alphas(d);
            // A stretch that assumes an opaque layer ends at the first vector with any other
            // alpha, before anything of that vector is stored.
            if ((fgOpaque && !ci::lanes::all(sa == 1)) || (bgOpaque && !ci::lanes::all(da == 1))) {
                break;
            }
            const V rs = ci::lanes::alphaReciprocals<decltype(fgOpaque)::value>(sa),
                    rd = ci::lanes::alphaReciprocals<decltype(bgOpaque)::value>(da);
            const V sada = sa * da;
            // The formula runs over the alpha lane as well, where its value has no meaning;
            // withAlpha puts the real coverage there before the store.
            const V o = term(1 - da, s) + term(1 - sa, d) + term(sada, M::mix(term(rd, d), term(rs, s)));
            ci::lanes::store(&out[i], ci::lanes::withAlpha(o, sa + da - sada));
        }
        return i;
    };
    return ci::lanes::inOpaqueStretches<V>(fg.data(), bg.data(), out.size(), stretch);
}
// The rest of the row through the loop above.
template <typename V, typename M>
[[gnu::always_inline]] inline void separableLanes(std::span<const float> fg, std::span<const float> bg,
                                                  std::span<float> out) {
    // All three rows must be advanced by the same count, which is in floats, or the remaining
    // pixels would be paired wrongly.
    const std::size_t i = compositedLanes<V, M>(fg, bg, out);
    separableRow<M>(fg.subspan(i), bg.subspan(i), out.subspan(i));
}
// Needs no target attribute, because four-float vectors are part of baseline x86-64.
template <typename M>
void separableFour(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    separableLanes<ci::lanes::F4, M>(fg, bg, out);
}
// May be entered only on a processor with AVX2. Flattening pulls the generic helpers into this
// function, so they are compiled for the same target and no wide vector is passed through a call.
template <typename M>
[[gnu::target("avx2"), gnu::flatten]] void separableEight(std::span<const float> fg, std::span<const float> bg,
                                                          std::span<float> out) {
    separableLanes<ci::lanes::F8, M>(fg, bg, out);
}
#endif

// A width other than eight or four falls to the one-pixel loop, as does every width on processors
// other than x86-64.
template <typename M>
void separableAt(ci::lanes::Width width, std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        return separableEight<M>(fg, bg, out);
    }
    if (width == ci::lanes::Width::four) {
        return separableFour<M>(fg, bg, out);
    }
#endif
    separableRow<M>(fg, bg, out);
}

// ClipColor(SetLum(C, l)) without branches: both clips are computed and selected.
inline void setLum(float* c, float l) {
    // Red (1, 0, 0) has luminance 0.3. Raised to 0.5 it becomes (1.2, 0.2, 0.2), which is over
    // range, so the scale 0.5/0.7 pulls it towards 0.5: about (1, 0.286, 0.286), whose luminance
    // is still 0.5.
    const float d = l - lum(c);
    float r = c[0] + d, g = c[1] + d, b = c[2] + d;
    const float ll = kR * r + kG * g + kBlendB * b;
    const float mn = std::min({r, g, b}), mx = std::max({r, g, b});
    // Scaling the distances from ll brings the lowest channel to exactly 0 and keeps the
    // luminance, since ll is the weighted mean of the channels.
    const float lowScale = mn < 0 ? ll / (ll - mn) : 1.0f;
    r = ll + (r - ll) * lowScale, g = ll + (g - ll) * lowScale, b = ll + (b - ll) * lowScale;
    // The low clip also moves the largest channel, so the high test must use its new value.
    // Testing mx instead could scale a colour that is already in range.
    const float mx2 = mn < 0 ? ll + (mx - ll) * lowScale : mx;
    const float highScale = mx2 > 1 ? (1 - ll) / (mx2 - ll) : 1.0f;
    c[0] = ll + (r - ll) * highScale, c[1] = ll + (g - ll) * highScale, c[2] = ll + (b - ll) * highScale;
}

// SetSat(C, s): the largest channel becomes s, the smallest 0, the middle one in scale.
inline void setSat(float* c, float s) {
    // (0.2, 0.5, 0.8) with s = 0.3 gives k = 0.5 and becomes (0, 0.15, 0.3). A grey colour has no
    // spread to scale, so k is 0 and it turns black; setLum then lifts it back to a grey.
    const float mn = std::min({c[0], c[1], c[2]}), mx = std::max({c[0], c[1], c[2]});
    const float k = mx > mn ? s / (mx - mn) : 0.0f;
    for (int i = 0; i < 3; ++i) {
        c[i] = (c[i] - mn) * k;
    }
}

inline float sat(const float* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

// The saturation is set before the luminance, because setSat moves the luminance and setLum must
// have the last word. The helpers work in place, so the source is first copied to o.
struct Hue {
    // B = SetLum(SetSat(Cs, Sat(Cb)), Lum(Cb))
    static void mix(const float* b, const float* s, float* o) {
        o[0] = s[0], o[1] = s[1], o[2] = s[2];
        setSat(o, sat(b));
        setLum(o, lum(b));
    }
};
// A grey source has saturation 0, which turns the result into a grey with the backdrop's
// luminance.
struct Saturation {
    // B = SetLum(SetSat(Cb, Sat(Cs)), Lum(Cb))
    static void mix(const float* b, const float* s, float* o) {
        o[0] = b[0], o[1] = b[1], o[2] = b[2];
        setSat(o, sat(s));
        setLum(o, lum(b));
    }
};
struct Luminosity {
    // B = SetLum(Cb, Lum(Cs))
    static void mix(const float* b, const float* s, float* o) {
        o[0] = b[0], o[1] = b[1], o[2] = b[2];
        setLum(o, lum(s));
    }
};
// One layer's colour is taken whole, never channel by channel, so no new hue appears. Equal
// luminances keep the backdrop.
struct DarkerColor {
    // B = Lum(Cs) < Lum(Cb) ? Cs : Cb
    static void mix(const float* b, const float* s, float* o) {
        const bool top = lum(s) < lum(b);
        for (int i = 0; i < 3; ++i) {
            o[i] = top ? s[i] : b[i];
        }
    }
};
struct LighterColor {
    // B = Lum(Cs) > Lum(Cb) ? Cs : Cb
    static void mix(const float* b, const float* s, float* o) {
        const bool top = lum(s) > lum(b);
        for (int i = 0; i < 3; ++i) {
            o[i] = top ? s[i] : b[i];
        }
    }
};

template <typename M>
void nonSeparableRow(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    // The bound checks only the start of a pixel, so the row length must be a multiple of four.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const float sa = fg[i + 3], da = bg[i + 3];
        const float rs = sa > 0 ? 1 / sa : 0.0f, rd = da > 0 ? 1 / da : 0.0f;
        // All three channels are divided by alpha before the mix, because luminance and saturation
        // need the complete colour, unlike the separable modes.
        const float cs[3] = {term(rs, fg[i]), term(rs, fg[i + 1]), term(rs, fg[i + 2])};
        const float cb[3] = {term(rd, bg[i]), term(rd, bg[i + 1]), term(rd, bg[i + 2])};
        float m[3];
        M::mix(cb, cs, m);
        const float sada = sa * da;
        float o[4];
        for (int c = 0; c < 3; ++c) {
            o[c] = term(1 - da, fg[i + c]) + term(1 - sa, bg[i + c]) + term(sada, m[c]);
        }
        o[3] = sa + da - sada;
        out[i] = o[0], out[i + 1] = o[1], out[i + 2] = o[2], out[i + 3] = o[3];
    }
}

#if defined(__x86_64__)
// The non-separable modes in lanes: the same operations as the loop above, in its order, on
// whole pixels (a pixel's luminance, least and greatest channel in all four of its lanes).
namespace blendLanes {

using ci::lanes::channel;

// The sum is taken in the same order as in lum, as float addition gives other last bits in another
// order.
template <typename V>
[[gnu::always_inline]] inline V lumOf(V c) {
    return kR * channel<0>(c) + kG * channel<1>(c) + kBlendB * channel<2>(c);
}
template <typename V>
[[gnu::always_inline]] inline V leastOf(V c) { // std::min({r, g, b})
    return lesser(lesser(channel<0>(c), channel<1>(c)), channel<2>(c));
}
template <typename V>
[[gnu::always_inline]] inline V greatestOf(V c) { // std::max({r, g, b})
    return greater(greater(channel<0>(c), channel<1>(c)), channel<2>(c));
}
template <typename V>
[[gnu::always_inline]] inline V setLum(V c, V l) {
    // Every intermediate here holds one value per pixel repeated in its four lanes, so the
    // selections below treat a pixel's channels alike. The alpha lane is carried along and
    // replaced by the caller.
    const V x = c + (l - lumOf(c));
    const V ll = lumOf(x);
    const V mn = leastOf(x), mx = greatestOf(x);
    // Both sides of the choice are computed in each lane; a quotient that divides by zero is
    // harmless where the lane takes 1.
    const V lowScale = mn < 0 ? ll / (ll - mn) : one<V>();
    const V low = ll + (x - ll) * lowScale;
    const V mx2 = mn < 0 ? ll + (mx - ll) * lowScale : mx;
    const V highScale = mx2 > 1 ? (1 - ll) / (mx2 - ll) : one<V>();
    return ll + (low - ll) * highScale;
}
template <typename V>
[[gnu::always_inline]] inline V setSat(V c, V s) {
    const V mn = leastOf(c), mx = greatestOf(c);
    // As in the scalar form, a grey pixel takes 0 here, and its quotient by zero is thrown away.
    const V k = mx > mn ? s / (mx - mn) : zero<V>();
    return (c - mn) * k;
}
template <typename V>
[[gnu::always_inline]] inline V satOf(V c) {
    return greatestOf(c) - leastOf(c);
}

// Takes and returns whole vectors, as compositedLanes requires of its mixing type, where the
// scalar modes of the same names write through a pointer.
struct Hue {
    template <typename V>
    [[gnu::always_inline]] static V mix(V b, V s) {
        return setLum(setSat(s, satOf(b)), lumOf(b));
    }
};
struct Saturation {
    template <typename V>
    [[gnu::always_inline]] static V mix(V b, V s) {
        return setLum(setSat(b, satOf(s)), lumOf(b));
    }
};
struct Luminosity {
    template <typename V>
    [[gnu::always_inline]] static V mix(V b, V s) {
        return setLum(b, lumOf(s));
    }
};
struct DarkerColor {
    template <typename V>
    [[gnu::always_inline]] static V mix(V b, V s) {
        // The compared luminance is the same in all lanes of a pixel, so the choice takes the
        // whole pixel from one layer.
        return lumOf(s) < lumOf(b) ? s : b;
    }
};
struct LighterColor {
    template <typename V>
    [[gnu::always_inline]] static V mix(V b, V s) {
        return lumOf(s) > lumOf(b) ? s : b;
    }
};

} // namespace blendLanes

// W and M must describe the same mode: W mixes the whole vectors and M the pixels left at the end.
template <typename W, typename M>
void nonSeparableFour(std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    const std::size_t i = compositedLanes<ci::lanes::F4, W>(fg, bg, out);
    nonSeparableRow<M>(fg.subspan(i), bg.subspan(i), out.subspan(i));
}
template <typename W, typename M>
[[gnu::target("avx2"), gnu::flatten]] void nonSeparableEight(std::span<const float> fg, std::span<const float> bg,
                                                             std::span<float> out) {
    const std::size_t i = compositedLanes<ci::lanes::F8, W>(fg, bg, out);
    nonSeparableRow<M>(fg.subspan(i), bg.subspan(i), out.subspan(i));
}

// Luminosity a component a vector, eight pixels at a time: the one-pixel loop's operations in its
// order on planes of red, green, blue and alpha, where the whole-pixel lanes above repeat each
// pixel's luminance and clips in four lanes. The rest of the row goes through those lanes. Generic,
// as the other lane kernels are, and inlined into its AVX2 entry point below: vectors never cross
// a call between code of two targets.
template <typename V>
[[gnu::always_inline]] inline ci::lanes::PixelLanes<V> luminosityOfPlanes(const ci::lanes::PixelLanes<V>& s,
                                                                          const ci::lanes::PixelLanes<V>& d) {
    const auto lumOf = [](V r, V g, V b) { return kR * r + kG * g + kBlendB * b; };
    // A division left out where no lane needs it (an alpha of 1 has 1 for its reciprocal,
    // and a scale no lane takes is 1 in every lane): the divisions cost more than the rest.
    const bool opaque = ci::lanes::all(s.a == 1) && ci::lanes::all(d.a == 1);
    const V rs = opaque ? one<V>() : ci::lanes::alphaReciprocals<false>(s.a);
    const V rd = opaque ? one<V>() : ci::lanes::alphaReciprocals<false>(d.a);
    // B = SetLum(Cb, Lum(Cs)), ClipColor folded in as setLum does it.
    const V cbr = term(rd, d.r), cbg = term(rd, d.g), cbb = term(rd, d.b);
    const V l = lumOf(term(rs, s.r), term(rs, s.g), term(rs, s.b));
    // The shift is one value per pixel. In this layout a lane is a pixel, so no luminance has to
    // be repeated across channels.
    const V shift = l - lumOf(cbr, cbg, cbb);
    const V xr = cbr + shift, xg = cbg + shift, xb = cbb + shift;
    const V ll = lumOf(xr, xg, xb);
    const V mn = lesser(lesser(xr, xg), xb), mx = greater(greater(xr, xg), xb);
    const auto low = mn < 0;
    // The comparison result is a lane mask with 0 for false, so this tests whether no pixel went
    // below 0 and the division can be left out.
    const V lowScale = ci::lanes::all(low == 0) ? one<V>() : (low ? ll / (ll - mn) : one<V>());
    const V lr = ll + (xr - ll) * lowScale, lg = ll + (xg - ll) * lowScale, lb = ll + (xb - ll) * lowScale;
    // The clipped maximum has to follow the low scale lane by lane before it is tested against 1,
    // as in setLum.
    const V mx2 = low ? ll + (mx - ll) * lowScale : mx;
    const auto high = mx2 > 1;
    const V highScale = ci::lanes::all(high == 0) ? one<V>() : (high ? (1 - ll) / (mx2 - ll) : one<V>());
    const V mr = ll + (lr - ll) * highScale, mg = ll + (lg - ll) * highScale, mb = ll + (lb - ll) * highScale;
    const V sada = s.a * d.a;
    return {term(1 - d.a, s.r) + term(1 - s.a, d.r) + term(sada, mr),
            term(1 - d.a, s.g) + term(1 - s.a, d.g) + term(sada, mg),
            term(1 - d.a, s.b) + term(1 - s.a, d.b) + term(sada, mb), s.a + d.a - sada};
}
template <typename V>
[[gnu::always_inline]] inline std::size_t luminosityPlanes(std::span<const float> fg, std::span<const float> bg,
                                                           std::span<float> out) {
    std::size_t i = 0;
    // 32 floats are eight pixels, which fill one eight-lane vector for each of the four
    // components. The count returned is in floats.
    for (; i + 32 <= out.size(); i += 32) {
        ci::lanes::storePixelLanes<V>(
            &out[i], luminosityOfPlanes<V>(ci::lanes::loadPixelLanes<V>(&fg[i]), ci::lanes::loadPixelLanes<V>(&bg[i])));
    }
    return i;
}
// The same from planes of opaque pixels, a vector of each plane at a time; how many pixels it did.
template <typename V>
[[gnu::always_inline]] inline std::size_t luminosityOpaquePlanes(OpaquePlanes fg, OpaquePlanes bg, std::size_t count,
                                                                 float* out) {
    constexpr std::size_t w = ci::lanes::kWidth<V>;
    std::size_t i = 0;
    for (; i + w <= count; i += w) {
        // An alpha of one in every lane makes luminosityOfPlanes take its opaque path, so no
        // reciprocals are computed.
        const ci::lanes::PixelLanes<V> s{ci::lanes::load<V>(fg.r + i), ci::lanes::load<V>(fg.g + i),
                                         ci::lanes::load<V>(fg.b + i), one<V>()};
        const ci::lanes::PixelLanes<V> d{ci::lanes::load<V>(bg.r + i), ci::lanes::load<V>(bg.g + i),
                                         ci::lanes::load<V>(bg.b + i), one<V>()};
        // Here i counts pixels while out is counted in floats, hence the factor 4. The return
        // value is in pixels too, unlike that of luminosityPlanes.
        ci::lanes::storePixelLanes<V>(out + 4 * i, luminosityOfPlanes<V>(s, d));
    }
    return i;
}
[[gnu::target("avx2"), gnu::flatten]] void luminosityPlanesEight(std::span<const float> fg, std::span<const float> bg,
                                                                 std::span<float> out) {
    const std::size_t i = luminosityPlanes<ci::lanes::F8>(fg, bg, out);
    // At most seven whole pixels remain; the whole-pixel lanes take pairs of them and the
    // one-pixel loop the last.
    nonSeparableEight<blendLanes::Luminosity, Luminosity>(fg.subspan(i), bg.subspan(i), out.subspan(i));
}
[[gnu::target("avx2"), gnu::flatten]] std::size_t luminosityOpaquePlanesEight(OpaquePlanes fg, OpaquePlanes bg,
                                                                              std::size_t count, float* out) {
    return luminosityOpaquePlanes<ci::lanes::F8>(fg, bg, count, out);
}
#endif

// W is the lane form of the one-pixel mode M.
template <typename W, typename M>
void nonSeparableAt(ci::lanes::Width width, std::span<const float> fg, std::span<const float> bg,
                    std::span<float> out) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        return nonSeparableEight<W, M>(fg, bg, out);
    }
    if (width == ci::lanes::Width::four) {
        return nonSeparableFour<W, M>(fg, bg, out);
    }
#endif
    nonSeparableRow<M>(fg, bg, out);
}

// ---- Reference forms: one pixel at a time, straight from the definitions ----

float referenceMix(BlendMode mode, float b, float s) {
    switch (mode) {
    case BlendMode::colorBurn:
        // The order of the two tests decides the corner where the backdrop is 1 and the source 0:
        // the result is 1.
        if (b >= 1) {
            return 1;
        }
        if (s <= 0) {
            return 0;
        }
        return 1 - std::min(1.0f, (1 - b) / s);
    case BlendMode::linearBurn:
        return b + s - 1 < 0 ? 0 : b + s - 1;
    case BlendMode::colorDodge:
        if (b <= 0) {
            return 0;
        }
        if (s >= 1) {
            return 1;
        }
        return std::min(1.0f, b / (1 - s));
    case BlendMode::linearDodge:
        return b + s > 1 ? 1 : b + s;
    case BlendMode::vividLight:
        if (s <= 0.5f) {
            if (s <= kVividLightEnd) {
                return 0;
            }
            // The recursion is one level deep, and the doubled source lies above 0 here because
            // the end of the range has already returned.
            return referenceMix(BlendMode::colorBurn, b, 2 * s);
        }
        if (s >= 1 - kVividLightEnd) {
            return 1;
        }
        // The source passed on is below 1, since values near 1 have returned above, so the dodge
        // divides by a positive number.
        return referenceMix(BlendMode::colorDodge, b, 2 * s - 1);
    case BlendMode::linearLight: {
        const float v = b + 2 * s - 1;
        return v < 0 ? 0 : (v > 1 ? 1 : v);
    }
    case BlendMode::pinLight:
        if (s <= 0.5f) {
            return b < 2 * s ? b : 2 * s;
        }
        return b > 2 * s - 1 ? b : 2 * s - 1;
    case BlendMode::hardMix:
        if (b <= 0) {
            return 0;
        }
        return b + s >= 1 ? 1 : 0;
    case BlendMode::subtract:
        return b - s < 0 ? 0 : b - s;
    case BlendMode::divide:
        if (s <= 0) {
            return b > 0 ? 1 : 0;
        }
        return std::min(1.0f, b / s);
    default:
        CI_FATAL("Not a separable kernel mode.");
    }
}

struct Rgb {
    float c[3];
};

float referenceLum(const Rgb& v) { return kR * v.c[0] + kG * v.c[1] + kBlendB * v.c[2]; }

Rgb referenceClipColor(Rgb v) {
    // The luminance is taken once and serves both clips, because moving channels towards it does
    // not change it. (-0.2, 0.5, 0.9) has l = 0.334, and the low clip scales by 0.334/0.534 to
    // about (0, 0.438, 0.688).
    const float l = referenceLum(v);
    const float n = std::min({v.c[0], v.c[1], v.c[2]});
    if (n < 0) {
        for (float& c : v.c) {
            c = l + (c - l) * l / (l - n);
        }
    }
    // Measured after the low clip, which may already have brought the largest channel below 1.
    const float x = std::max({v.c[0], v.c[1], v.c[2]});
    if (x > 1) {
        for (float& c : v.c) {
            c = l + (c - l) * (1 - l) / (x - l);
        }
    }
    return v;
}

Rgb referenceSetLum(Rgb v, float l) {
    // The difference is fixed before the loop, since the loop changes the channels it was computed
    // from.
    const float d = l - referenceLum(v);
    for (float& c : v.c) {
        c += d;
    }
    return referenceClipColor(v);
}

float referenceSat(const Rgb& v) { return std::max({v.c[0], v.c[1], v.c[2]}) - std::min({v.c[0], v.c[1], v.c[2]}); }

Rgb referenceSetSat(Rgb v, float s) {
    const float mn = std::min({v.c[0], v.c[1], v.c[2]}), mx = std::max({v.c[0], v.c[1], v.c[2]});
    // Returns black for a grey colour, which also avoids dividing by a spread of 0.
    if (mx <= mn) {
        return Rgb{{0, 0, 0}};
    }
    for (float& c : v.c) {
        c = (c - mn) * (s / (mx - mn));
    }
    return v;
}

Rgb referenceMixColor(BlendMode mode, const Rgb& b, const Rgb& s) {
    switch (mode) {
    case BlendMode::hue:
        return referenceSetLum(referenceSetSat(s, referenceSat(b)), referenceLum(b));
    case BlendMode::saturation:
        return referenceSetLum(referenceSetSat(b, referenceSat(s)), referenceLum(b));
    case BlendMode::luminosity:
        return referenceSetLum(b, referenceLum(s));
    case BlendMode::darkerColor:
        return referenceLum(s) < referenceLum(b) ? s : b;
    case BlendMode::lighterColor:
        return referenceLum(s) > referenceLum(b) ? s : b;
    default:
        CI_FATAL("Not a non-separable kernel mode.");
    }
}

bool isNonSeparable(BlendMode mode) {
    return mode == BlendMode::hue || mode == BlendMode::saturation || mode == BlendMode::luminosity ||
           mode == BlendMode::darkerColor || mode == BlendMode::lighterColor;
}

} // namespace

bool hasBlendKernel(BlendMode mode) { return blendKernelName(mode).has_value(); }

// The single list of modes that have a kernel here: hasBlendKernel answers from it, and
// blendRowReference refuses modes that it leaves out. A new mode must be added both here and in
// the switch of blendRow.
std::optional<std::string_view> blendKernelName(BlendMode mode) {
    switch (mode) {
    case BlendMode::colorBurn:
        return blendModeColorBurnKernel;
    case BlendMode::linearBurn:
        return blendModeLinearBurnKernel;
    case BlendMode::darkerColor:
        return blendModeDarkerColorKernel;
    case BlendMode::colorDodge:
        return blendModeColorDodgeKernel;
    case BlendMode::linearDodge:
        return blendModeLinearDodgeKernel;
    case BlendMode::lighterColor:
        return blendModeLighterColorKernel;
    case BlendMode::vividLight:
        return blendModeVividLightKernel;
    case BlendMode::linearLight:
        return blendModeLinearLightKernel;
    case BlendMode::pinLight:
        return blendModePinLightKernel;
    case BlendMode::hardMix:
        return blendModeHardMixKernel;
    case BlendMode::subtract:
        return blendModeSubtractKernel;
    case BlendMode::divide:
        return blendModeDivideKernel;
    case BlendMode::hue:
        return blendModeHueKernel;
    case BlendMode::saturation:
        return blendModeSaturationKernel;
    case BlendMode::luminosity:
        return blendModeLuminosityKernel;
    default:
        return std::nullopt;
    }
}

void blendRow(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    blendRow(mode, fg, bg, out, ci::lanes::widest());
}

// The width is taken as given, so the caller must not ask for eight lanes on a processor without
// AVX2. The overload without a width uses the widest one.
void blendRow(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out,
              ci::lanes::Width width) {
    switch (mode) {
    case BlendMode::colorBurn:
        return separableAt<ColorBurn>(width, fg, bg, out);
    case BlendMode::linearBurn:
        return separableAt<LinearBurn>(width, fg, bg, out);
    case BlendMode::darkerColor:
        return nonSeparableAt<blendLanes::DarkerColor, DarkerColor>(width, fg, bg, out);
    case BlendMode::colorDodge:
        return separableAt<ColorDodge>(width, fg, bg, out);
    case BlendMode::linearDodge:
        return separableAt<LinearDodge>(width, fg, bg, out);
    case BlendMode::lighterColor:
        return nonSeparableAt<blendLanes::LighterColor, LighterColor>(width, fg, bg, out);
    case BlendMode::vividLight:
        return separableAt<VividLight>(width, fg, bg, out);
    case BlendMode::linearLight:
        return separableAt<LinearLight>(width, fg, bg, out);
    case BlendMode::pinLight:
        return separableAt<PinLight>(width, fg, bg, out);
    case BlendMode::hardMix:
        return separableAt<HardMix>(width, fg, bg, out);
    case BlendMode::subtract:
        return separableAt<Subtract>(width, fg, bg, out);
    case BlendMode::divide:
        return separableAt<Divide>(width, fg, bg, out);
    case BlendMode::hue:
        return nonSeparableAt<blendLanes::Hue, Hue>(width, fg, bg, out);
    case BlendMode::saturation:
        return nonSeparableAt<blendLanes::Saturation, Saturation>(width, fg, bg, out);
    case BlendMode::luminosity:
#if defined(__x86_64__)
        // Only the eight-lane form has a separate component-wise loop for interleaved rows; the
        // other widths use the whole-pixel path.
        if (width == ci::lanes::Width::eight) {
            return luminosityPlanesEight(fg, bg, out);
        }
#endif
        return nonSeparableAt<blendLanes::Luminosity, Luminosity>(width, fg, bg, out);
    default:
        CI_FATAL("Blend mode " + std::string(name(mode)) + " has no blend kernel.");
    }
}

// Takes separate colour planes without alpha and writes interleaved pixels, so out must hold at
// least 4 * count floats.
void luminosityOfOpaquePlanes(OpaquePlanes fg, OpaquePlanes bg, std::size_t count, std::span<float> out,
                              ci::lanes::Width width) {
    std::size_t i = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        i = luminosityOpaquePlanesEight(fg, bg, count, out.data());
    } else if (width == ci::lanes::Width::four) {
        i = luminosityOpaquePlanes<ci::lanes::F4>(fg, bg, count, out.data());
    }
#endif
    if (i == count) {
        return;
    }
    // The rest as pixels, through the row loop of the same width.
    thread_local std::vector<float> pixels;
    // The buffer holds the remaining foreground pixels followed by the background ones: three
    // pixels need 24 floats, 12 for each. It is kept per thread to save allocations, and the spans
    // are taken after the resize because that may move the storage.
    pixels.resize(8 * (count - i));
    const std::span<float> s = std::span(pixels).first(4 * (count - i)), d = std::span(pixels).last(4 * (count - i));
    for (std::size_t k = i; k < count; ++k) {
        const std::size_t at = 4 * (k - i);
        // The planes carry no alpha, so 1 is written to give the row loop the same opaque pixels.
        s[at] = fg.r[k], s[at + 1] = fg.g[k], s[at + 2] = fg.b[k], s[at + 3] = 1;
        d[at] = bg.r[k], d[at + 1] = bg.g[k], d[at + 2] = bg.b[k], d[at + 3] = 1;
    }
    // The offset turns finished pixels into floats, so the output continues right after the
    // vectors already stored.
    blendRow(BlendMode::luminosity, s, d, out.subspan(4 * i, 4 * (count - i)), width);
}

void blendRowReference(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
    if (!hasBlendKernel(mode)) {
        CI_FATAL("Blend mode " + std::string(name(mode)) + " has no blend kernel.");
    }
    for (std::size_t p = 0; p < out.size(); p += 4) {
        const std::span<const float> s = fg.subspan(p, 4);
        const std::span<const float> d = bg.subspan(p, 4);
        const float sa = s[3], da = d[3];
        Rgb cs{}, cb{};
        for (int c = 0; c < 3; ++c) {
            // Colours are divided by alpha directly, where the fast forms multiply by a
            // reciprocal, so the last bits of the two may differ.
            cs.c[c] = sa > 0 ? s[c] / sa : 0;
            cb.c[c] = da > 0 ? d[c] / da : 0;
        }
        Rgb mixed{};
        if (isNonSeparable(mode)) {
            mixed = referenceMixColor(mode, cb, cs);
        } else {
            for (int c = 0; c < 3; ++c) {
                mixed.c[c] = referenceMix(mode, cb.c[c], cs.c[c]);
            }
        }
        float o[4];
        for (int c = 0; c < 3; ++c) {
            // The tests for full alpha do the work of term: without them 0 times an infinite
            // colour would give NaN. The sum below guards the mix in the same way.
            const float under = da == 1 ? 0 : (1 - da) * s[c];
            const float over = sa == 1 ? 0 : (1 - sa) * d[c];
            o[c] = under + over + (sa * da == 0 ? 0 : sa * da * mixed.c[c]);
        }
        o[3] = sa + da - sa * da;
        std::ranges::copy(o, out.subspan(p, 4).begin());
    }
}

namespace {

void dissolvePixels(std::span<const float> fg, std::span<const float> bg, std::span<const float> noise, float opacity,
                    std::span<float> out) {
    // Only the first channel of each noise pixel is read. At a combined alpha of 0.5, noise byte
    // 127 gives 127.5/256, just below 0.5, and shows; byte 128 does not, so exactly half of the
    // 256 values show.
    for (std::size_t i = 0; i < out.size(); i += 4) {
        const float sa = fg[i + 3];
        // The noise byte v stands for the middle of its 256th, so opacity 1 shows every pixel.
        const bool shows = sa > 0 && (noise[i] * 255 + 0.5f) * (1.0f / 256) < opacity * sa;
        // A shown pixel becomes fully opaque, so its colour must lose the premultiplication: 0.3
        // at alpha 0.5 is written as 0.6 with alpha 1. A hidden pixel copies the backdrop with its
        // own alpha.
        const float rs = sa > 0 ? 1 / sa : 0.0f;
        for (int c = 0; c < 3; ++c) {
            out[i + c] = shows ? fg[i + c] * rs : bg[i + c];
        }
        out[i + 3] = shows ? 1.0f : bg[i + 3];
    }
}

#if defined(__x86_64__)
template <typename V>
[[gnu::always_inline]] inline void dissolveLanes(std::span<const float> fg, std::span<const float> bg,
                                                 std::span<const float> noise, float opacity, std::span<float> out) {
    constexpr std::size_t w = ci::lanes::kWidth<V>;
    // The opacity is spread over all lanes once, outside the loop.
    const V level = V{} + opacity, one = V{} + 1.0f;
    std::size_t i = 0;
    for (; i + w <= out.size(); i += w) {
        const V s = ci::lanes::load<V>(&fg[i]), d = ci::lanes::load<V>(&bg[i]), n = ci::lanes::load<V>(&noise[i]);
        const V sa = ci::lanes::alphas(s);
        // The noise channel and the alpha are repeated across each pixel's lanes, so all four
        // lanes agree on whether the pixel shows.
        const auto shows = (sa > 0) & ((ci::lanes::channel<0>(n) * 255 + 0.5f) * (1.0f / 256) < level * sa);
        const V rs = sa > 0 ? 1 / sa : V{};
        // The second argument supplies the alpha lane: 1 for a shown pixel, otherwise the
        // backdrop's own alpha, which sits in that lane of d.
        ci::lanes::store(&out[i], ci::lanes::withAlpha(shows ? s * rs : d, shows ? one : d));
    }
    // Pixels that do not fill a vector go through the scalar loop; the noise row has to advance
    // with the others so that each pixel keeps its own threshold.
    dissolvePixels(fg.subspan(i), bg.subspan(i), noise.subspan(i), opacity, out.subspan(i));
}
[[gnu::target("avx2"), gnu::flatten]] void dissolveEight(std::span<const float> fg, std::span<const float> bg,
                                                         std::span<const float> noise, float opacity,
                                                         std::span<float> out) {
    dissolveLanes<ci::lanes::F8>(fg, bg, noise, opacity, out);
}
#endif

} // namespace

void dissolveRow(std::span<const float> fg, std::span<const float> bg, std::span<const float> noise, float opacity,
                 std::span<float> out) {
    dissolveRow(fg, bg, noise, opacity, out, ci::lanes::widest());
}

// The noise row needs four floats per pixel like the other rows. As with blending, the eight-lane
// path requires AVX2 and other processors take the scalar loop.
void dissolveRow(std::span<const float> fg, std::span<const float> bg, std::span<const float> noise, float opacity,
                 std::span<float> out, ci::lanes::Width width) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        return dissolveEight(fg, bg, noise, opacity, out);
    }
    if (width == ci::lanes::Width::four) {
        return dissolveLanes<ci::lanes::F4>(fg, bg, noise, opacity, out);
    }
#endif
    dissolvePixels(fg, bg, noise, opacity, out);
}

} // namespace qic
