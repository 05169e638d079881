// Angles in degrees: normalisation, conversion to and from radians, the sines and cosines
// of the common angles as fixed constants, and clamping to an arc of the circle.
#pragma once

#include <cmath>
#include <concepts>
#include <numbers>

namespace qtk {

// The remainder of the division by 360 (sign of the value), plus 360 when negative: a
// value in [0, 360), except that a tiny negative value rounds up to 360 itself.
template <std::floating_point T>
[[nodiscard]] T normalizedDegrees(T degrees) {
    T r = std::fmod(degrees, T(360));
    if (r < 0) {
        r += 360;
    }
    return r;
}

// normalizedDegrees, less 360 above 180: a value in (−180, 180].
template <std::floating_point T>
[[nodiscard]] T normalizedDegrees180(T degrees) {
    const T d = normalizedDegrees(degrees);
    return d > 180 ? d - 360 : d;
}

template <std::floating_point T>
[[nodiscard]] constexpr T degreesToRadians(T degrees) {
    return degrees * std::numbers::pi_v<T> / 180;
}

template <std::floating_point T>
[[nodiscard]] constexpr T radiansToDegree(T radians) {
    return radians * 180 / std::numbers::pi_v<T>;
}

namespace detail {
// The decimal literal converted straight to T, not through double, so that a float
// constant is the float nearest the literal.
template <std::floating_point T>
constexpr T literal(float f, double d, long double l) {
    if constexpr (std::same_as<T, float>) {
        return f;
    } else if constexpr (std::same_as<T, double>) {
        return d;
    } else {
        return static_cast<T>(l);
    }
}
} // namespace detail

// Fifteen-digit literals, deliberately not the exactly rounded √2/2 and √3/2.
template <std::floating_point T>
inline constexpr T sin0Degrees = T(0);
template <std::floating_point T>
inline constexpr T cos0Degrees = T(1);
template <std::floating_point T>
inline constexpr T sin30Degrees = T(0.5);
template <std::floating_point T>
inline constexpr T cos30Degrees = detail::literal<T>(0.866025403784439f, 0.866025403784439, 0.866025403784439L);
template <std::floating_point T>
inline constexpr T sin45Degrees = detail::literal<T>(0.707106781186548f, 0.707106781186548, 0.707106781186548L);
template <std::floating_point T>
inline constexpr T cos45Degrees = sin45Degrees<T>;
template <std::floating_point T>
inline constexpr T sin60Degrees = cos30Degrees<T>;
template <std::floating_point T>
inline constexpr T cos60Degrees = T(0.5);
template <std::floating_point T>
inline constexpr T sin90Degrees = T(1);
template <std::floating_point T>
inline constexpr T cos90Degrees = T(0);
template <std::floating_point T>
inline constexpr T sin120Degrees = cos30Degrees<T>;
template <std::floating_point T>
inline constexpr T cos120Degrees = T(-0.5);
template <std::floating_point T>
inline constexpr T sin240Degrees = -cos30Degrees<T>;
template <std::floating_point T>
inline constexpr T cos240Degrees = T(-0.5);
template <std::floating_point T>
inline constexpr T sin300Degrees = -cos30Degrees<T>;
template <std::floating_point T>
inline constexpr T cos300Degrees = T(0.5);

// Clamps an angle to the arc from min to max, counter-clockwise; the arc may wrap through
// 0 (min 350, max 10). All three are normalised first. Inside the arc (ends included) the
// angle is returned, plus 360 where the arc wraps and the angle lies past 0, so the result
// may be 360 or more. Outside, the nearer end is returned (min on a tie), max with the
// same 360 added, and a line naming both distances goes to standard output.
[[nodiscard]] double clampAngleDegrees(double angle, double min, double max);
[[nodiscard]] float clampAngleDegrees(float angle, float min, float max);

} // namespace qtk
