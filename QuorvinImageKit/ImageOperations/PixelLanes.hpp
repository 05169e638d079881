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

// The planes of whole pixels: Platform/ci/Lanes.hpp's.
using ci::lanes::loadPixelLanes;
using ci::lanes::PixelLanes;
using ci::lanes::storePixelLanes;

} // namespace qik::pixellanes

#pragma GCC diagnostic pop
#endif
