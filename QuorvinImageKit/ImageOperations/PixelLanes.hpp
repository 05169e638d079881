// Rows of interleaved premultiplied RGBA turned into planes, one pixel a lane, for row
// kernels that do per pixel what their one-pixel form does (see Platform/ci/Lanes.hpp: the
// same operations give the same bits; eight-lane vectors never cross a call). x86-64 only.
#pragma once

#include "Platform/ci/Lanes.hpp"

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qik::pixellanes {

using ci::lanes::F4;
using ci::lanes::F8;

template <typename V>
using LaneMask = typename ci::lanes::Traits<V>::Mask;

template <typename V>
[[gnu::always_inline]] inline V laneSplat(float v) {
    return V{} + v;
}
// std::min and std::max as they choose.
template <typename V>
[[gnu::always_inline]] inline V laneMin(V a, V b) {
    return b < a ? b : a;
}
template <typename V>
[[gnu::always_inline]] inline V laneMax(V a, V b) {
    return a < b ? b : a;
}
template <typename V>
[[gnu::always_inline]] inline V laneClamp01(V v) {
    const V kept = v < 0 ? V{} : (1 < v ? laneSplat<V>(1) : v);
    return v != v ? V{} : kept;
}

template <typename V>
struct PixelLanes {
    V r, g, b, a;
};

// kWidth<V> interleaved pixels from p into planes, and back.
template <typename V>
[[gnu::always_inline]] inline PixelLanes<V> loadPixelLanes(const float* p) {
    using ci::lanes::load;
    if constexpr (ci::lanes::kWidth<V> == 4) {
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
    using ci::lanes::store;
    if constexpr (ci::lanes::kWidth<V> == 4) {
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

} // namespace qik::pixellanes

#pragma GCC diagnostic pop
#endif
