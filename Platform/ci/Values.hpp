// Plain values handed to filters and kernels: colours, vectors and the parameter dictionary.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <any>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace ci {

// A colour in device RGB, not premultiplied; components are not clamped (+infinity is
// a valid component and survives a render into a float destination).
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    [[nodiscard]] static constexpr Color black() { return {0, 0, 0, 1}; }
    [[nodiscard]] static constexpr Color white() { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color clear() { return {0, 0, 0, 0}; }
    friend bool operator==(const Color&, const Color&) = default;
};

// The colour premultiplied in double as kernels and constant images are given it: an opaque
// colour keeps its components as they are and a clear one is all zero, so no 0·∞ makes a NaN.
[[nodiscard]] constexpr Color premultiplied(const Color& c) {
    const auto pre = [&](double v) { return c.alpha == 1 ? v : (c.alpha == 0 ? 0 : v * c.alpha); };
    return {pre(c.red), pre(c.green), pre(c.blue), c.alpha};
}
// The straight colour of a premultiplied one: each component over the alpha; a clear colour
// is all zero.
[[nodiscard]] constexpr Color straightened(const Color& c) {
    return c.alpha != 0 ? Color{c.red / c.alpha, c.green / c.alpha, c.blue / c.alpha, c.alpha} : Color::clear();
}
// premultiplied(c) in single precision, as a working pixel.
[[nodiscard]] constexpr std::array<float, 4> premultipliedFloats(const Color& c) {
    const Color p = premultiplied(c);
    return {static_cast<float>(p.red), static_cast<float>(p.green), static_cast<float>(p.blue),
            static_cast<float>(p.alpha)};
}

// A vector of any number of components; missing components read as 0.
class Vector {
public:
    Vector() = default;
    Vector(std::initializer_list<double> values) : m_values(values) {}
    explicit Vector(std::vector<double> values) : m_values(std::move(values)) {}
    [[nodiscard]] static Vector fromRect(const cg::Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
    [[nodiscard]] static Vector fromPoint(const cg::Point& p) { return {p.x, p.y}; }

    [[nodiscard]] std::size_t count() const { return m_values.size(); }
    [[nodiscard]] double at(std::size_t i) const { return i < m_values.size() ? m_values[i] : 0; }
    [[nodiscard]] double x() const { return at(0); }
    [[nodiscard]] double y() const { return at(1); }
    [[nodiscard]] double z() const { return at(2); }
    [[nodiscard]] double w() const { return at(3); }
    [[nodiscard]] cg::Rect rect() const { return {at(0), at(1), at(2), at(3)}; }
    [[nodiscard]] cg::Point point() const { return {at(0), at(1)}; }
    friend bool operator==(const Vector&, const Vector&) = default;

private:
    std::vector<double> m_values;
};

// Filter parameters and processor-kernel arguments by key. Values are std::any so that
// callers can pass their own types (a cache object, an enumeration) to their kernels.
using Parameters = std::map<std::string, std::any, std::less<>>;

} // namespace ci
