/*
 * Computes rounding, clamping, vector and skew results as pure functions that take values and
 * return new ones.
 */
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <cmath>

namespace qtk {

cg::Point integral(cg::Point p) { return {std::round(p.x), std::round(p.y)}; }
cg::Point floored(cg::Point p) { return {std::floor(p.x), std::floor(p.y)}; }
// Floor, not truncation, keeps negative points in their own pixel: -1.2 gives -1.5, where
// truncation would give -0.5.
cg::Point centeredOnPixel(cg::Point p) { return {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5}; }

cg::Point clamped(cg::Point p, const cg::Rect& rect) {
    // Standardising puts the minimum below the maximum even for a negative width or height. A NaN
    // coordinate fails each comparison and passes through.
    const cg::Rect r = rect.standardized();
    cg::Point out = p;
    if (out.x < r.minX()) {
        out.x = r.minX();
    } else if (out.x > r.maxX()) {
        out.x = r.maxX();
    }
    if (out.y < r.minY()) {
        out.y = r.minY();
    } else if (out.y > r.maxY()) {
        out.y = r.maxY();
    }
    return out;
}

cg::Vector integral(cg::Vector v) { return {std::round(v.dx), std::round(v.dy)}; }
double length(cg::Vector v) { return std::hypot(v.dx, v.dy); }

cg::Vector normalized(cg::Vector v) {
    const double l = length(v);
    return l > 0 ? cg::Vector{v.dx / l, v.dy / l} : cg::Vector{0, 0};
}

double angleRadians(cg::Vector v) { return std::atan2(v.dy, v.dx); }
double angleDegrees(cg::Vector v) { return angleRadians(v) * 180 / 3.141592653589793; }

bool hasSameDirection(cg::Vector v, cg::Vector other) {
    // The products test that the vectors are parallel, and the sign bits rule out opposite ones:
    // (1, 2) and (2, 4) compare 4 with 4.
    return std::signbit(v.dx) == std::signbit(other.dx) && std::signbit(v.dy) == std::signbit(other.dy) &&
           other.dy * v.dx == other.dx * v.dy;
}

cg::Size integral(cg::Size s) { return {std::ceil(s.width), std::ceil(s.height)}; }

cg::Size resizedProportionally(cg::Size s, cg::Size max) {
    const double rw = max.width / s.width;
    const double rh = max.height / s.height;
    // The smaller ratio limits the fit: 400 x 200 into 100 x 100 has ratios 0.25 and 0.5, giving
    // 100 x 50.
    if (rw < rh) {
        return {max.width, s.height * rw};
    }
    return {s.width * rh, max.height};
}

cg::AffineTransform skewTransform(double horizontalSkew, double verticalSkew) {
    return {1, std::tan(verticalSkew), std::tan(horizontalSkew), 1, 0, 0};
}

cg::AffineTransform skewedBy(const cg::AffineTransform& t, double horizontal, double vertical) {
    return skewTransform(horizontal, vertical).concatenating(t);
}

} // namespace qtk
