// Whole pixels in vector lanes, for row kernels over premultiplied float RGBA that are written
// once and built for two widths: four lanes (one pixel; the baseline x86-64 processor) and
// eight lanes (two pixels; AVX2, chosen at run time as the convolution is). A kernel does in
// every lane what its one-pixel reference does for that component, in the same order and with
// the same operations (AVX2 alone does not fuse multiply and add), so every width gives the
// reference's bits, NaN and infinities included. Both arms of a choice are computed; a
// division by zero in the unused arm raises nothing (exceptions stay masked).
//
// Functions taking eight-lane vectors pass them in registers only inside AVX2 code: each
// width's entry point is flattened, so none of them is called across that boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ci::lanes {

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef std::int32_t I8 __attribute__((vector_size(32)));

template <typename V>
struct Traits;
template <>
struct Traits<F4> {
    using Mask = I4;
    static constexpr Mask isAlpha{0, 0, 0, -1};
};
template <>
struct Traits<F8> {
    using Mask = I8;
    static constexpr Mask isAlpha{0, 0, 0, -1, 0, 0, 0, -1};
};

// Floats in a vector of V.
template <typename V>
inline constexpr std::size_t kWidth = sizeof(V) / sizeof(float);

// Any vector type from or to unaligned memory (float lanes, and the double sums or integer
// counts some kernels keep beside them).
template <typename V>
[[gnu::always_inline]] inline V load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename V>
[[gnu::always_inline]] inline void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
// Component k of each pixel, in all four lanes of that pixel. Constant indices, which both
// compilers take (a mask vector is GCC's alone) and turn into the same single permute.
template <int K, typename V>
[[gnu::always_inline]] inline V channel(V v) {
    if constexpr (kWidth<V> == 4) {
        return __builtin_shufflevector(v, v, K, K, K, K);
    } else {
        return __builtin_shufflevector(v, v, K, K, K, K, K + 4, K + 4, K + 4, K + 4);
    }
}
template <typename V>
[[gnu::always_inline]] inline V alphas(V v) {
    return channel<3>(v);
}
// The colour lanes from c, the alpha lanes from a.
template <typename V>
[[gnu::always_inline]] inline V withAlpha(V c, V a) {
    return Traits<V>::isAlpha ? a : c;
}
// Every lane of the mask set.
[[gnu::always_inline]] inline bool all(I4 m) { return __builtin_ia32_movmskps(reinterpret_cast<F4>(m)) == 0xF; }
// The eight-lane forms work on halves: a target-specific builtin cannot be inlined into the
// generic kernels that call it before they are inlined into their AVX2 entry point.
[[gnu::always_inline]] inline bool all(I8 m) { return all(I4{m[0], m[1], m[2], m[3]} & I4{m[4], m[5], m[6], m[7]}); }
// 1 / a where a > 0, else 0, for alphas in every lane of their pixel (alphas()); with `opaque`
// the alphas are known to be 1, and 1 needs no division (which costs more than the rest of a
// blend's arithmetic) to be exact.
template <bool opaque, typename V>
[[gnu::always_inline]] inline V alphaReciprocals(V a) {
    if constexpr (opaque) {
        return V{} + 1;
    } else {
        return a > 0 ? 1 / a : V{};
    }
}
// Runs a two-layer row kernel over a row of `floats` in stretches: run(fgOpaque, bgOpaque, i)
// (std::bool_constant) does the vectors from float i on while each alpha it takes as 1 is 1
// in every lane, and returns where it stopped. The row starts with both taken as opaque; at the
// first vector that is not, the layer still opaque there keeps that form, and the rest of the
// row takes the form that divides for both. A test in every vector of a row of varying alpha
// costs more than the division it would save, so each is dropped at its first failure.
template <typename V, typename Run>
[[gnu::always_inline]] inline std::size_t inOpaqueStretches(const float* fg, const float* bg, std::size_t floats,
                                                            Run run) {
    using Yes = std::true_type;
    using No = std::false_type;
    std::size_t i = run(Yes{}, Yes{}, std::size_t{0});
    if (i + kWidth < V >> floats) {
        return i;
    }
    if (all(alphas(load<V>(fg + i)) == 1)) {
        i = run(Yes{}, No{}, i);
    } else if (all(alphas(load<V>(bg + i)) == 1)) {
        i = run(No{}, Yes{}, i);
    }
    return run(No{}, No{}, i);
}
template <typename V>
struct PixelLanes {
    V r, g, b, a;
};

// kWidth<V> interleaved pixels from p into planes, and back.
template <typename V>
[[gnu::always_inline]] inline PixelLanes<V> loadPixelLanes(const float* p) {
    if constexpr (kWidth<V> == 4) {
        const V p0 = load<V>(p), p1 = load<V>(p + 4), p2 = load<V>(p + 8), p3 = load<V>(p + 12);
        const V rg01 = __builtin_shufflevector(p0, p1, 0, 4, 1, 5), ba01 = __builtin_shufflevector(p0, p1, 2, 6, 3, 7);
        const V rg23 = __builtin_shufflevector(p2, p3, 0, 4, 1, 5), ba23 = __builtin_shufflevector(p2, p3, 2, 6, 3, 7);
        return {__builtin_shufflevector(rg01, rg23, 0, 1, 4, 5), __builtin_shufflevector(rg01, rg23, 2, 3, 6, 7),
                __builtin_shufflevector(ba01, ba23, 0, 1, 4, 5), __builtin_shufflevector(ba01, ba23, 2, 3, 6, 7)};
    } else {
        const V p0 = load<V>(p), p1 = load<V>(p + 8), p2 = load<V>(p + 16), p3 = load<V>(p + 24);
        const V rg0 = __builtin_shufflevector(p0, p1, 0, 4, 8, 12, 1, 5, 9, 13);
        const V ba0 = __builtin_shufflevector(p0, p1, 2, 6, 10, 14, 3, 7, 11, 15);
        const V rg1 = __builtin_shufflevector(p2, p3, 0, 4, 8, 12, 1, 5, 9, 13);
        const V ba1 = __builtin_shufflevector(p2, p3, 2, 6, 10, 14, 3, 7, 11, 15);
        return {__builtin_shufflevector(rg0, rg1, 0, 1, 2, 3, 8, 9, 10, 11),
                __builtin_shufflevector(rg0, rg1, 4, 5, 6, 7, 12, 13, 14, 15),
                __builtin_shufflevector(ba0, ba1, 0, 1, 2, 3, 8, 9, 10, 11),
                __builtin_shufflevector(ba0, ba1, 4, 5, 6, 7, 12, 13, 14, 15)};
    }
}

template <typename V>
[[gnu::always_inline]] inline void storePixelLanes(float* p, const PixelLanes<V>& v) {
    if constexpr (kWidth<V> == 4) {
        const V rg01 = __builtin_shufflevector(v.r, v.g, 0, 4, 1, 5),
                ba01 = __builtin_shufflevector(v.b, v.a, 0, 4, 1, 5);
        const V rg23 = __builtin_shufflevector(v.r, v.g, 2, 6, 3, 7),
                ba23 = __builtin_shufflevector(v.b, v.a, 2, 6, 3, 7);
        store(p, __builtin_shufflevector(rg01, ba01, 0, 1, 4, 5));
        store(p + 4, __builtin_shufflevector(rg01, ba01, 2, 3, 6, 7));
        store(p + 8, __builtin_shufflevector(rg23, ba23, 0, 1, 4, 5));
        store(p + 12, __builtin_shufflevector(rg23, ba23, 2, 3, 6, 7));
    } else {
        const V rg0 = __builtin_shufflevector(v.r, v.g, 0, 8, 1, 9, 2, 10, 3, 11);
        const V ba0 = __builtin_shufflevector(v.b, v.a, 0, 8, 1, 9, 2, 10, 3, 11);
        const V rg1 = __builtin_shufflevector(v.r, v.g, 4, 12, 5, 13, 6, 14, 7, 15);
        const V ba1 = __builtin_shufflevector(v.b, v.a, 4, 12, 5, 13, 6, 14, 7, 15);
        store(p, __builtin_shufflevector(rg0, ba0, 0, 1, 8, 9, 2, 3, 10, 11));
        store(p + 8, __builtin_shufflevector(rg0, ba0, 4, 5, 12, 13, 6, 7, 14, 15));
        store(p + 16, __builtin_shufflevector(rg1, ba1, 0, 1, 8, 9, 2, 3, 10, 11));
        store(p + 24, __builtin_shufflevector(rg1, ba1, 4, 5, 12, 13, 6, 7, 14, 15));
    }
}

// The same planes with the pixels in an order of their own (for eight lanes 0, 2, 4, 6 in the
// low half and 1, 3, 5, 7 in the high one), which shuffles within each half only, for kernels
// that work on each pixel alone: storeOwnOrderLanes puts every pixel back where it came from.
template <typename V>
[[gnu::always_inline]] inline PixelLanes<V> loadOwnOrderLanes(const float* p) {
    if constexpr (kWidth<V> == 4) {
        return loadPixelLanes<V>(p);
    } else {
        const V p0 = load<V>(p), p1 = load<V>(p + 8), p2 = load<V>(p + 16), p3 = load<V>(p + 24);
        const V t0 = __builtin_shufflevector(p0, p1, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t1 = __builtin_shufflevector(p0, p1, 2, 10, 3, 11, 6, 14, 7, 15);
        const V t2 = __builtin_shufflevector(p2, p3, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t3 = __builtin_shufflevector(p2, p3, 2, 10, 3, 11, 6, 14, 7, 15);
        return {__builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15),
                __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13),
                __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15)};
    }
}
template <typename V>
[[gnu::always_inline]] inline void storeOwnOrderLanes(float* p, const PixelLanes<V>& v) {
    if constexpr (kWidth<V> == 4) {
        storePixelLanes(p, v);
    } else {
        const V u0 = __builtin_shufflevector(v.r, v.g, 0, 8, 1, 9, 4, 12, 5, 13);
        const V u1 = __builtin_shufflevector(v.r, v.g, 2, 10, 3, 11, 6, 14, 7, 15);
        const V u2 = __builtin_shufflevector(v.b, v.a, 0, 8, 1, 9, 4, 12, 5, 13);
        const V u3 = __builtin_shufflevector(v.b, v.a, 2, 10, 3, 11, 6, 14, 7, 15);
        store(p, __builtin_shufflevector(u0, u2, 0, 1, 8, 9, 4, 5, 12, 13));
        store(p + 8, __builtin_shufflevector(u0, u2, 2, 3, 10, 11, 6, 7, 14, 15));
        store(p + 16, __builtin_shufflevector(u1, u3, 0, 1, 8, 9, 4, 5, 12, 13));
        store(p + 24, __builtin_shufflevector(u1, u3, 2, 3, 10, 11, 6, 7, 14, 15));
    }
}

[[gnu::always_inline]] inline F4 sqrt(F4 v) { return __builtin_ia32_sqrtps(v); }
[[gnu::always_inline]] inline F8 sqrt(F8 v) {
    const F4 lo = sqrt(F4{v[0], v[1], v[2], v[3]}), hi = sqrt(F4{v[4], v[5], v[6], v[7]});
    return F8{lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]};
}
// |v|: the sign bit cleared, as std::abs does (also of NaN).
template <typename V>
[[gnu::always_inline]] inline V abs(V v) {
    using M = typename Traits<V>::Mask;
    return reinterpret_cast<V>(reinterpret_cast<M>(v) & 0x7FFFFFFF);
}

} // namespace ci::lanes

#pragma GCC diagnostic pop
#endif

namespace ci::lanes {

// The widths a row kernel may run at: one pixel at a time through the plain reference, four
// lanes, or eight.
enum class Width { reference, four, eight };

// The widest this processor runs: eight with AVX2, else four (reference off x86-64).
[[nodiscard]] Width widest();

// Whether the processor also runs sixteen float lanes (AVX-512 F and DQ), for the few kernels
// with a form of their own at that width; false off x86-64.
[[nodiscard]] bool hasSixteenLanes();

} // namespace ci::lanes
