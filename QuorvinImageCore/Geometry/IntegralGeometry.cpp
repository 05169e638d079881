/*
 * Moves geometry between floating point and 64-bit integers and does exact integer arithmetic on
 * it. Every conversion inwards first rounds in the way its type asks for and then passes through
 * checkedInteger, which throws on values it cannot hold. Sums, differences and products go through
 * integralAdd, subtract and multiply, which end the program instead of wrapping. Compound
 * assignments and rectangle edges are built on these, so they inherit the same checks. Encoding
 * and decoding rely on position alone, so both sides must keep the same order.
 */
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cmath>

namespace qic {

namespace {

constexpr std::string_view overflowMessage = "Integral geometry overflows 64 bits.";

// A rounded value as a 64-bit integer; not finite or outside [−2^63, 2^63) is refused,
// since the plain conversion would be undefined.
std::int64_t checkedInteger(double rounded) {
    constexpr double lowest = -9223372036854775808.0; // −2^63
    // Written as a negated range test because NaN fails both comparisons and so is refused too.
    // The upper bound is -lowest, exactly 2^63, since the largest 64-bit integer, 2^63 − 1, has no
    // exact double.
    if (!(rounded >= lowest && rounded < -lowest)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return static_cast<std::int64_t>(rounded);
}

std::int64_t integralAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // The builtin reports overflow through its return value, where a plain signed addition would
    // be undefined.
    if (__builtin_add_overflow(a, b, &r)) {
        QTK_FATAL(overflowMessage);
    }
    return r;
}

std::int64_t subtract(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) {
        QTK_FATAL(overflowMessage);
    }
    return r;
}

std::int64_t multiply(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        QTK_FATAL(overflowMessage);
    }
    return r;
}

// Negates through subtract because −2^63 has no positive counterpart; that value ends the program.
std::int64_t absolute(std::int64_t v) { return v < 0 ? subtract(0, v) : v; }

} // namespace

IntegralPoint::IntegralPoint(const cg::Point& point)
    : x(checkedInteger(std::trunc(point.x))), y(checkedInteger(std::trunc(point.y))) {}

IntegralPoint IntegralPoint::truncating(double x, double y) { return IntegralPoint(cg::Point{x, y}); }

cg::Point IntegralPoint::cgPoint() const { return {static_cast<double>(x), static_cast<double>(y)}; }

IntegralPoint& IntegralPoint::operator+=(const IntegralVector& v) { return *this = *this + v; }
IntegralPoint& IntegralPoint::operator-=(const IntegralVector& v) { return *this = *this - v; }

// A width of 1.2 becomes 2, and −1.5 becomes −1.
IntegralSize::IntegralSize(const cg::Size& size)
    : width(checkedInteger(std::ceil(size.width))), height(checkedInteger(std::ceil(size.height))) {}

cg::Size IntegralSize::cgSize() const { return {static_cast<double>(width), static_cast<double>(height)}; }

IntegralVector::IntegralVector(const cg::Vector& vector)
    : dx(checkedInteger(std::round(vector.dx))), dy(checkedInteger(std::round(vector.dy))) {}

IntegralVector IntegralVector::truncating(double dx, double dy) {
    // −1.7 gives −1 here, while the cg::Vector constructor gives −2.
    return {checkedInteger(std::trunc(dx)), checkedInteger(std::trunc(dy))};
}

cg::Vector IntegralVector::cgVector() const { return {static_cast<double>(dx), static_cast<double>(dy)}; }

// Exact, with no square root: (3, 4) gives 25. A component beyond about 3.04 billion in magnitude
// already overflows when squared.
std::int64_t IntegralVector::squaredLength() const { return integralAdd(multiply(dx, dx), multiply(dy, dy)); }

IntegralVector& IntegralVector::operator+=(const IntegralVector& v) { return *this = *this + v; }
IntegralVector& IntegralVector::operator-=(const IntegralVector& v) { return *this = *this - v; }

IntegralRect::IntegralRect(const cg::Rect& rect) {
    if (rect.isNull() || rect.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // Rounding outwards has to happen on the whole rectangle: truncating the origin and taking the
    // ceiling of the size separately could miss the far edge. From x = 0.5 with width 2, the edges
    // 0.5 and 2.5 become 0 and 3, so the width is 3, not 2.
    const cg::Rect integral = rect.integral();
    origin = IntegralPoint(integral.origin);
    size = IntegralSize(integral.size);
}

cg::Rect IntegralRect::cgRect() const { return {origin.cgPoint(), size.cgSize()}; }

// With origin 10 and width −4, minX is 6 and maxX is 10; with width 0 both are the origin.
std::int64_t IntegralRect::minX() const { return size.width > 0 ? origin.x : integralAdd(origin.x, size.width); }
std::int64_t IntegralRect::maxX() const { return size.width > 0 ? integralAdd(origin.x, size.width) : origin.x; }
std::int64_t IntegralRect::minY() const { return size.height > 0 ? origin.y : integralAdd(origin.y, size.height); }
std::int64_t IntegralRect::maxY() const { return size.height > 0 ? integralAdd(origin.y, size.height) : origin.y; }
std::int64_t IntegralRect::width() const { return absolute(size.width); }
std::int64_t IntegralRect::height() const { return absolute(size.height); }

// Equality compares the stored fields, so rectangles covering the same area but held with
// different signs match only once both are standardised.
IntegralRect IntegralRect::standardized() const { return {{minX(), minY()}, {width(), height()}}; }

bool IntegralRect::contains(const IntegralPoint& p) const {
    if (isEmpty()) {
        return false;
    }
    return minX() <= p.x && p.x < maxX() && minY() <= p.y && p.y < maxY();
}

IntegralVector operator-(const IntegralPoint& a, const IntegralPoint& b) {
    return {subtract(a.x, b.x), subtract(a.y, b.y)};
}
IntegralVector operator+(const IntegralVector& a, const IntegralVector& b) {
    return {integralAdd(a.dx, b.dx), integralAdd(a.dy, b.dy)};
}
IntegralVector operator-(const IntegralVector& a, const IntegralVector& b) {
    return {subtract(a.dx, b.dx), subtract(a.dy, b.dy)};
}
IntegralVector operator-(const IntegralVector& v) { return {subtract(0, v.dx), subtract(0, v.dy)}; }
IntegralPoint operator+(const IntegralPoint& p, const IntegralVector& v) {
    return {integralAdd(p.x, v.dx), integralAdd(p.y, v.dy)};
}
IntegralPoint operator-(const IntegralPoint& p, const IntegralVector& v) {
    // Subtracts directly instead of adding −v: for p.x = −1 and dx = −2^63 the result 2^63 − 1
    // fits, though negating dx would overflow.
    return {subtract(p.x, v.dx), subtract(p.y, v.dy)};
}

void IntegralPoint::encode(fnd::Encoder& encoder) const {
    auto c = encoder.unkeyedContainer();
    c.encode(x);
    c.encode(y);
}

IntegralPoint IntegralPoint::decode(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    const auto x = c.decode<std::int64_t>();
    const auto y = c.decode<std::int64_t>();
    return {x, y};
}

void IntegralSize::encode(fnd::Encoder& encoder) const {
    auto c = encoder.unkeyedContainer();
    c.encode(width);
    c.encode(height);
}

IntegralSize IntegralSize::decode(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    const auto width = c.decode<std::int64_t>();
    const auto height = c.decode<std::int64_t>();
    return {width, height};
}

void IntegralVector::encode(fnd::Encoder& encoder) const {
    auto c = encoder.unkeyedContainer();
    c.encode(dx);
    c.encode(dy);
}

IntegralVector IntegralVector::decode(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    const auto dx = c.decode<std::int64_t>();
    const auto dy = c.decode<std::int64_t>();
    return {dx, dy};
}

void IntegralRect::encode(fnd::Encoder& encoder) const {
    auto c = encoder.unkeyedContainer();
    // Both parts are written as held, so a negative size survives the round trip.
    c.encode(origin);
    c.encode(size);
}

IntegralRect IntegralRect::decode(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    const auto origin = c.decode<IntegralPoint>();
    const auto size = c.decode<IntegralSize>();
    return {origin, size};
}

cg::Rect offset(const cg::Rect& rect, const IntegralVector& by) {
    // Doubles hold integers exactly only up to 2^53 in magnitude; larger offsets may be rounded
    // here.
    return rect.offsetBy(static_cast<double>(by.dx), static_cast<double>(by.dy));
}

cg::AffineTransform translation(const IntegralVector& by) {
    return cg::AffineTransform::translation(static_cast<double>(by.dx), static_cast<double>(by.dy));
}

} // namespace qic
