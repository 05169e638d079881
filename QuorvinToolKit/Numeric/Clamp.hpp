// Clamping and smoothing of values.
#pragma once

#include <concepts>

namespace qtk {

// min when x < min, else max when x > max, else x. Tested in that order, so min wins when
// min > max and x < min (std::clamp leaves that case undefined).
template <std::totally_ordered T>
[[nodiscard]] constexpr T clamp(const T& x, const T& min, const T& max) {
    if (x < min) {
        return min;
    }
    if (x > max) {
        return max;
    }
    return x;
}

// The Hermite step: t = (x − edge0) / (edge1 − edge0) limited to 0...1, then t·t·(3 − 2t).
template <std::floating_point T>
[[nodiscard]] constexpr T smoothStep(T edge0, T edge1, T x) {
    T t = (x - edge0) / (edge1 - edge0);
    if (t < 0) {
        t = 0;
    } else if (t > 1) {
        t = 1;
    }
    return t * t * (3 - 2 * t);
}

} // namespace qtk
