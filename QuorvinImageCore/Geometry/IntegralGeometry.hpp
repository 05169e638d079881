// Integer geometry of pixel rasters: IntegralPoint, IntegralSize, IntegralVector and
// IntegralRect, all with signed 64-bit components. Coordinates count from the bottom-left,
// as in the floating-point geometry of Platform/cg.
//
// Conversions from floating point round each in their own way: a point truncates toward
// zero, a size takes the ceiling, a vector from cg::Vector rounds halves away from zero
// (from two numbers it truncates), a rectangle is first made integral (standardised,
// minimum corner down, maximum corner up). A component that is not finite or does not fit
// in 64 bits after rounding throws ImageCoreError(parameterError); a null or infinite
// rectangle is such a case. Arithmetic overflow is a programming error and ends the program.
//
// Persisted (keyed coding) as unkeyed lists of integers, never with keys: a point [x, y], a
// size [width, height], a vector [dx, dy], a rectangle [[x, y], [width, height]]. Decoding
// errors of the coder (a missing element, another type) pass through unchanged.
//
// Plain values, any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>

namespace fnd {
class Encoder;
class Decoder;
} // namespace fnd

namespace qic {

struct IntegralVector;

struct IntegralPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;

    constexpr IntegralPoint() = default;
    constexpr IntegralPoint(std::int64_t x, std::int64_t y) : x(x), y(y) {}
    // Truncation toward zero.
    explicit IntegralPoint(const cg::Point& point);
    [[nodiscard]] static IntegralPoint truncating(double x, double y);

    [[nodiscard]] static constexpr IntegralPoint zero() { return {}; }
    [[nodiscard]] cg::Point cgPoint() const;

    IntegralPoint& operator+=(const IntegralVector& v);
    IntegralPoint& operator-=(const IntegralVector& v);

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static IntegralPoint decode(const fnd::Decoder& decoder);

    friend bool operator==(const IntegralPoint&, const IntegralPoint&) = default;
};

struct IntegralSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    constexpr IntegralSize() = default;
    constexpr IntegralSize(std::int64_t width, std::int64_t height) : width(width), height(height) {}
    // Ceiling of each side, for either sign.
    explicit IntegralSize(const cg::Size& size);

    [[nodiscard]] static constexpr IntegralSize zero() { return {}; }
    [[nodiscard]] cg::Size cgSize() const;

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static IntegralSize decode(const fnd::Decoder& decoder);

    friend bool operator==(const IntegralSize&, const IntegralSize&) = default;
};

struct IntegralVector {
    std::int64_t dx = 0;
    std::int64_t dy = 0;

    constexpr IntegralVector() = default;
    constexpr IntegralVector(std::int64_t dx, std::int64_t dy) : dx(dx), dy(dy) {}
    // Rounds each component to the nearest integer, halves away from zero.
    explicit IntegralVector(const cg::Vector& vector);
    // Truncation toward zero, unlike the cg::Vector conversion.
    [[nodiscard]] static IntegralVector truncating(double dx, double dy);

    [[nodiscard]] static constexpr IntegralVector zero() { return {}; }
    [[nodiscard]] cg::Vector cgVector() const;
    [[nodiscard]] std::int64_t squaredLength() const;

    IntegralVector& operator+=(const IntegralVector& v);
    IntegralVector& operator-=(const IntegralVector& v);

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static IntegralVector decode(const fnd::Decoder& decoder);

    friend bool operator==(const IntegralVector&, const IntegralVector&) = default;
};

// A rectangle whose size may be negative along either axis; its edges are taken as if
// standardised. Empty only when a side is 0.
struct IntegralRect {
    IntegralPoint origin;
    IntegralSize size;

    constexpr IntegralRect() = default;
    constexpr IntegralRect(IntegralPoint origin, IntegralSize size) : origin(origin), size(size) {}
    constexpr IntegralRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height)
        : origin(x, y), size(width, height) {}
    // The smallest integral rectangle that contains `rect`, standardised.
    explicit IntegralRect(const cg::Rect& rect);

    [[nodiscard]] static constexpr IntegralRect zero() { return {}; }
    [[nodiscard]] cg::Rect cgRect() const;

    [[nodiscard]] std::int64_t minX() const;
    [[nodiscard]] std::int64_t maxX() const;
    [[nodiscard]] std::int64_t minY() const;
    [[nodiscard]] std::int64_t maxY() const;
    [[nodiscard]] std::int64_t width() const;
    [[nodiscard]] std::int64_t height() const;
    // A negative size is not empty.
    [[nodiscard]] bool isEmpty() const { return size.width == 0 || size.height == 0; }
    [[nodiscard]] IntegralRect standardized() const;
    // Half-open: the maximum edges lie outside; an empty rectangle contains nothing.
    [[nodiscard]] bool contains(const IntegralPoint& point) const;

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static IntegralRect decode(const fnd::Decoder& decoder);

    friend bool operator==(const IntegralRect&, const IntegralRect&) = default;
};

// From the second point to the first.
[[nodiscard]] IntegralVector operator-(const IntegralPoint& a, const IntegralPoint& b);
[[nodiscard]] IntegralVector operator+(const IntegralVector& a, const IntegralVector& b);
[[nodiscard]] IntegralVector operator-(const IntegralVector& a, const IntegralVector& b);
[[nodiscard]] IntegralVector operator-(const IntegralVector& v);
[[nodiscard]] IntegralPoint operator+(const IntegralPoint& p, const IntegralVector& v);
[[nodiscard]] IntegralPoint operator-(const IntegralPoint& p, const IntegralVector& v);

// The rectangle moved by (dx, dy).
[[nodiscard]] cg::Rect offset(const cg::Rect& rect, const IntegralVector& by);
// The pure translation by (dx, dy).
[[nodiscard]] cg::AffineTransform translation(const IntegralVector& by);

} // namespace qic
