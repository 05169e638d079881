// Normalisation, dot and cross products of three-component image vectors (light
// directions, surface normals). Written over any vector type with x(), y(), z() and a
// constructor from three components, so the image layer's vector type needs no link to
// this framework. Components past the third are ignored; the results have three.
#pragma once

#include <cmath>
#include <concepts>

namespace qtk {

template <typename V>
concept ThreeComponentVector = requires(const V& v) {
    { v.x() } -> std::convertible_to<double>;
    { v.y() } -> std::convertible_to<double>;
    { v.z() } -> std::convertible_to<double>;
    V{0.0, 0.0, 0.0};
};

// Each component times 1 / √(x² + y² + z²); the zero vector stays zero rather than NaN.
template <ThreeComponentVector V>
[[nodiscard]] V normalized(const V& v) {
    const double x = v.x(), y = v.y(), z = v.z();
    const double squared = x * x + y * y + z * z;
    if (squared == 0) {
        return V{0.0, 0.0, 0.0};
    }
    const double k = 1 / std::sqrt(squared);
    return V{x * k, y * k, z * k};
}

template <ThreeComponentVector V>
[[nodiscard]] double dot(const V& lhs, const V& rhs) {
    return lhs.x() * rhs.x() + lhs.y() * rhs.y() + lhs.z() * rhs.z();
}

template <ThreeComponentVector V>
[[nodiscard]] V cross(const V& lhs, const V& rhs) {
    return V{lhs.y() * rhs.z() - lhs.z() * rhs.y(), lhs.z() * rhs.x() - lhs.x() * rhs.z(),
             lhs.x() * rhs.y() - lhs.y() * rhs.x()};
}

} // namespace qtk
