/*
 * Computes rectangles from their edges and composes affine maps. Rect methods settle the null
 * rectangle before any arithmetic, because subtracting its infinite edges would give NaN; the edge
 * arithmetic then uses minX() to maxY(), which allow for negative sizes. Transforms treat a point
 * as a row vector, so in a product the left factor acts first.
 */
#include "Platform/cg/Geometry.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace cg {

Rect Rect::standardized() const {
    if (isNull()) {
        return *this;
    }
    return {minX(), minY(), width(), height()};
}

Rect Rect::integral() const {
    if (isNull() || isInfinite()) {
        return *this;
    }
    // Edges are rounded, not the size: (0.5, 1.2, 2, 2) spans x 0.5 to 2.5 and y 1.2 to 3.2, and
    // becomes (0, 1, 3, 3).
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    const double x1 = std::ceil(maxX());
    const double y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) {
        return other.standardized();
    }
    if (other.isNull()) {
        return standardized();
    }
    if (isInfinite() || other.isInfinite()) {
        return infinite();
    }
    // An empty rectangle that is not null still counts by its position: (0, 0, 2, 2) with (5, 5,
    // 0, 0) gives (0, 0, 5, 5).
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    const double x1 = std::max(maxX(), other.maxX());
    const double y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) {
        return null();
    }
    if (isInfinite()) {
        return other.standardized();
    }
    if (other.isInfinite()) {
        return standardized();
    }
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    // Strictly less, so rectangles that share an edge keep it: (0, 0, 2, 2) and (2, 0, 2, 2) give
    // (2, 0, 0, 2), which intersects() then treats as empty.
    if (x1 < x0 || y1 < y0) {
        return null();
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

bool Rect::contains(const Point& p) const {
    if (isNull()) {
        return false;
    }
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const {
    if (isNull()) {
        return false;
    }
    if (other.isNull()) {
        return true;
    }
    if (isInfinite()) {
        return true;
    }
    return minX() <= other.minX() && minY() <= other.minY() && other.maxX() <= maxX() && other.maxY() <= maxY();
}

Rect Rect::insetBy(double dx, double dy) const {
    if (isNull() || isInfinite()) {
        return *this;
    }
    const Rect r = standardized();
    const double w = r.size.width - 2 * dx;
    const double h = r.size.height - 2 * dy;
    // Insetting (0, 0, 10, 10) by 5 on both axes leaves (5, 5, 0, 0); by 6, w is -2 and the result
    // is null.
    if (w < 0 || h < 0) {
        return null();
    }
    return {r.origin.x + dx, r.origin.y + dy, w, h};
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull() || isInfinite()) {
        return *this;
    }
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::applying(const AffineTransform& t) const {
    if (isNull() || isInfinite() || t.isIdentity()) {
        return isNull() || isInfinite() ? *this : standardized();
    }
    // The result is the box around the four moved corners: a quarter turn takes (0, 0, 2, 1) to
    // about (-1, 0, 1, 2). At slanted angles the box is larger than the turned shape, so applying
    // the inverse does not restore the rectangle.
    const std::array<Point, 4> corners{apply(t, Point{minX(), minY()}), apply(t, Point{maxX(), minY()}),
                                       apply(t, Point{minX(), maxY()}), apply(t, Point{maxX(), maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

AffineTransform AffineTransform::rotation(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& o) const {
    // Order matters: scale(2, 2) concatenated with translation(3, 0) sends x = 1 to 5; the reverse
    // order sends it to 8.
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::translatedBy(double x, double y) const {
    return translation(x, y).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const { return scale(sx, sy).concatenating(*this); }

AffineTransform AffineTransform::rotatedBy(double radians) const { return rotation(radians).concatenating(*this); }

AffineTransform AffineTransform::inverted() const {
    const double det = determinant();
    // The caller gets no sign that nothing was inverted; where that matters, determinant() has to
    // be tested beforehand.
    if (det == 0 || !std::isfinite(det)) {
        return *this;
    }
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

Point apply(const AffineTransform& t, const Point& p) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// A size is a difference of points, so tx and ty are left out; a rotation can make a component
// negative.
Size apply(const AffineTransform& t, const Size& s) {
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

std::string toString(const Rect& r) {
    if (r.isNull()) {
        return "(null)";
    }
    if (r.isInfinite()) {
        return "(infinite)";
    }
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "(%g, %g, %g, %g)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return buffer;
}

} // namespace cg
