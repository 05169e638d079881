// Floating-point geometry with the platform's rectangle semantics: the null rectangle
// (an empty set, origin at +infinity), the infinite rectangle, rectangles of negative size
// whose edges are taken after standardising. Coordinates count from the bottom-left.
//
// Choices where the platform documents nothing, relied on by the dirty-region code:
// - every non-null rectangle contains the null rectangle (it is the empty set), and the
//   null rectangle contains nothing, not even itself;
// - integral() leaves the null and the infinite rectangle unchanged and otherwise rounds
//   the standardised minimum corner down and the maximum corner up, empty rectangles too.
#pragma once

#include <cmath>
#include <limits>
#include <string>

namespace cg {

struct Point {
    double x = 0;
    double y = 0;
    static constexpr Point zero() { return {}; }
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    static constexpr Size zero() { return {}; }
    friend bool operator==(const Size&, const Size&) = default;
};

struct Vector {
    double dx = 0;
    double dy = 0;
    friend bool operator==(const Vector&, const Vector&) = default;
};

struct AffineTransform;

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    [[nodiscard]] static constexpr Rect null() {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, 0, 0};
    }
    [[nodiscard]] static constexpr Rect infinite() {
        constexpr double big = std::numeric_limits<double>::max();
        return {-big / 2, -big / 2, big, big};
    }
    [[nodiscard]] static constexpr Rect zero() { return {}; }

    [[nodiscard]] bool isNull() const {
        return (std::isinf(origin.x) && origin.x > 0) || (std::isinf(origin.y) && origin.y > 0);
    }
    [[nodiscard]] bool isInfinite() const { return *this == infinite(); }
    // Null, or zero width or height. A negative size is not empty.
    [[nodiscard]] bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    [[nodiscard]] double minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    [[nodiscard]] double maxX() const { return size.width < 0 ? origin.x : origin.x + size.width; }
    [[nodiscard]] double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] double minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    [[nodiscard]] double maxY() const { return size.height < 0 ? origin.y : origin.y + size.height; }
    [[nodiscard]] double midY() const { return origin.y + size.height / 2; }
    [[nodiscard]] double width() const { return std::abs(size.width); }
    [[nodiscard]] double height() const { return std::abs(size.height); }

    [[nodiscard]] Rect standardized() const;
    [[nodiscard]] Rect integral() const;
    [[nodiscard]] Rect unionWith(const Rect& other) const;
    // The overlap; the null rectangle when the two do not meet. Rectangles that only touch
    // meet in a rectangle of zero width or height.
    [[nodiscard]] Rect intersection(const Rect& other) const;
    // Whether the interiors overlap: touching rectangles do not intersect.
    [[nodiscard]] bool intersects(const Rect& other) const;
    // Half-open: the maximum edges lie outside.
    [[nodiscard]] bool contains(const Point& point) const;
    [[nodiscard]] bool contains(const Rect& other) const;
    // Negative insets grow the rectangle; an inset past the middle gives the null rectangle.
    [[nodiscard]] Rect insetBy(double dx, double dy) const;
    [[nodiscard]] Rect offsetBy(double dx, double dy) const;
    [[nodiscard]] Rect applying(const AffineTransform& t) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    [[nodiscard]] static constexpr AffineTransform identity() { return {}; }
    [[nodiscard]] static constexpr AffineTransform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    [[nodiscard]] static constexpr AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    [[nodiscard]] static AffineTransform rotation(double radians);

    [[nodiscard]] bool isIdentity() const { return *this == identity(); }
    // This transform followed by the other.
    [[nodiscard]] AffineTransform concatenating(const AffineTransform& other) const;
    // The translation (scale, rotation) applied first, then this transform.
    [[nodiscard]] AffineTransform translatedBy(double tx, double ty) const;
    [[nodiscard]] AffineTransform scaledBy(double sx, double sy) const;
    [[nodiscard]] AffineTransform rotatedBy(double radians) const;
    // A singular transform is returned unchanged, as the platform does.
    [[nodiscard]] AffineTransform inverted() const;
    [[nodiscard]] double determinant() const { return a * d - b * c; }

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

[[nodiscard]] Point apply(const AffineTransform& t, const Point& p);
[[nodiscard]] Size apply(const AffineTransform& t, const Size& s);

[[nodiscard]] std::string toString(const Rect& r);

} // namespace cg
