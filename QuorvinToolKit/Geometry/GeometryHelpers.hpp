// Operators and derived values of the geometry types shared by every framework.
//
// The arithmetic operators live in namespace cg so that they are found with the types;
// the named helpers are free functions of qtk. Scalars of any floating-point type are
// converted to double first. "Top" is the side of greater y (coordinates count from the
// bottom-left).
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <concepts>

namespace cg {

// Point with a scalar: each coordinate combined with it.
template <std::floating_point S>
[[nodiscard]] constexpr Point operator+(Point p, S s) {
    return {p.x + static_cast<double>(s), p.y + static_cast<double>(s)};
}
template <std::floating_point S>
[[nodiscard]] constexpr Point operator-(Point p, S s) {
    return {p.x - static_cast<double>(s), p.y - static_cast<double>(s)};
}
template <std::floating_point S>
[[nodiscard]] constexpr Point operator*(Point p, S s) {
    return {p.x * static_cast<double>(s), p.y * static_cast<double>(s)};
}
template <std::floating_point S>
[[nodiscard]] constexpr Point operator/(Point p, S s) {
    return {p.x / static_cast<double>(s), p.y / static_cast<double>(s)};
}

// Point moved by a vector.
[[nodiscard]] constexpr Point operator+(Point p, Vector v) { return {p.x + v.dx, p.y + v.dy}; }
[[nodiscard]] constexpr Point operator-(Point p, Vector v) { return {p.x - v.dx, p.y - v.dy}; }
constexpr Point& operator+=(Point& p, Vector v) { return p = p + v; }
constexpr Point& operator-=(Point& p, Vector v) { return p = p - v; }
// The vector from b to a.
[[nodiscard]] constexpr Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
// The vector of the coordinate sums.
[[nodiscard]] constexpr Vector operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

[[nodiscard]] constexpr Vector operator+(Vector a, Vector b) { return {a.dx + b.dx, a.dy + b.dy}; }
[[nodiscard]] constexpr Vector operator-(Vector a, Vector b) { return {a.dx - b.dx, a.dy - b.dy}; }
[[nodiscard]] constexpr Vector operator-(Vector v) { return {-v.dx, -v.dy}; }
constexpr Vector& operator+=(Vector& a, Vector b) { return a = a + b; }
constexpr Vector& operator-=(Vector& a, Vector b) { return a = a - b; }
template <std::floating_point S>
[[nodiscard]] constexpr Vector operator*(Vector v, S s) {
    return {v.dx * static_cast<double>(s), v.dy * static_cast<double>(s)};
}
template <std::floating_point S>
[[nodiscard]] constexpr Vector operator/(Vector v, S s) {
    return {v.dx / static_cast<double>(s), v.dy / static_cast<double>(s)};
}
template <std::floating_point S>
constexpr Vector& operator*=(Vector& v, S s) {
    return v = v * s;
}
template <std::floating_point S>
constexpr Vector& operator/=(Vector& v, S s) {
    return v = v / s;
}

[[nodiscard]] constexpr Size operator+(Size a, Size b) { return {a.width + b.width, a.height + b.height}; }
[[nodiscard]] constexpr Size operator-(Size a, Size b) { return {a.width - b.width, a.height - b.height}; }
template <std::floating_point S>
[[nodiscard]] constexpr Size operator*(Size a, S s) {
    return {a.width * static_cast<double>(s), a.height * static_cast<double>(s)};
}

// The standardised rectangle with its minimum corner and its size scaled.
template <std::floating_point S>
[[nodiscard]] Rect operator*(const Rect& r, S s) {
    const double k = static_cast<double>(s);
    return {r.minX() * k, r.minY() * k, r.width() * k, r.height() * k};
}

} // namespace cg

namespace qtk {

[[nodiscard]] constexpr cg::Point makePoint(cg::Vector v) { return {v.dx, v.dy}; }
[[nodiscard]] constexpr cg::Vector makeVector(cg::Point p) { return {p.x, p.y}; }

// Each coordinate to the nearest whole number, halves away from zero.
[[nodiscard]] cg::Point integral(cg::Point p);
// Each coordinate rounded down.
[[nodiscard]] cg::Point floored(cg::Point p);
// Each coordinate rounded down, plus 0.5: the centre of the pixel holding the point.
[[nodiscard]] cg::Point centeredOnPixel(cg::Point p);
// Each coordinate limited to the standardised rectangle's span (minimum tested first).
[[nodiscard]] cg::Point clamped(cg::Point p, const cg::Rect& rect);

// Each component to the nearest whole number, halves away from zero.
[[nodiscard]] cg::Vector integral(cg::Vector v);
[[nodiscard]] double length(cg::Vector v);
// The vector divided by its length; (0, 0) for the zero vector.
[[nodiscard]] cg::Vector normalized(cg::Vector v);
[[nodiscard]] constexpr double dotProduct(cg::Vector a, cg::Vector b) { return a.dx * b.dx + a.dy * b.dy; }
[[nodiscard]] double angleRadians(cg::Vector v);
[[nodiscard]] double angleDegrees(cg::Vector v);
// Equal sign bits in both components (−0 counts as negative) and dy′·dx == dx′·dy exactly.
[[nodiscard]] bool hasSameDirection(cg::Vector v, cg::Vector other);

// Each side rounded up.
[[nodiscard]] cg::Size integral(cg::Size s);
// Scaled up or down to fit `max` with its proportions kept.
[[nodiscard]] cg::Size resizedProportionally(cg::Size s, cg::Size max);

[[nodiscard]] constexpr cg::Rect unitSquare() { return {0, 0, 1, 1}; }
[[nodiscard]] inline cg::Point center(const cg::Rect& r) { return {r.midX(), r.midY()}; }
[[nodiscard]] inline cg::Point topLeft(const cg::Rect& r) { return {r.minX(), r.maxY()}; }
[[nodiscard]] inline cg::Point topCenter(const cg::Rect& r) { return {r.midX(), r.maxY()}; }
[[nodiscard]] inline cg::Point topRight(const cg::Rect& r) { return {r.maxX(), r.maxY()}; }
[[nodiscard]] inline cg::Point bottomLeft(const cg::Rect& r) { return {r.minX(), r.minY()}; }
[[nodiscard]] inline cg::Point bottomCenter(const cg::Rect& r) { return {r.midX(), r.minY()}; }
[[nodiscard]] inline cg::Point bottomRight(const cg::Rect& r) { return {r.maxX(), r.minY()}; }

// The shear a = 1, b = tan(verticalSkew), c = tan(horizontalSkew), d = 1 (radians).
[[nodiscard]] cg::AffineTransform skewTransform(double horizontalSkew, double verticalSkew);
// The skew applied first, then `t`.
[[nodiscard]] cg::AffineTransform skewedBy(const cg::AffineTransform& t, double horizontal, double vertical);

} // namespace qtk
