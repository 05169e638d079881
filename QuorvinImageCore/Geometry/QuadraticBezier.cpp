/*
 * Evaluates quadratic Bezier curves, derives the control point for a curve through three points,
 * and estimates curve length without integrating.
 */
#include "QuorvinImageCore/Geometry/QuadraticBezier.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cmath>

namespace qic {

cg::Point pointOnQuadraticBezierCurve(cg::Point p0, cg::Point p1, cg::Point c, double t) {
    // The negated test also stops NaN.
    if (!(t >= 0.0 && t <= 1.0)) {
        QTK_FATAL("Bezier parameter outside 0...1.");
    }
    const double u = 1.0 - t;
    const double a = u * u;
    const double b = 2.0 * t * u;
    const double d = t * t;
    return {a * p0.x + b * c.x + d * p1.x, a * p0.y + b * c.y + d * p1.y};
}

QuadraticBezierCurve quadraticBezierCurveThroug3Points(cg::Point p0, cg::Point p1, cg::Point p2, double t) {
    if (!(t > 0.0 && t < 1.0)) {
        QTK_FATAL("Bezier parameter outside the open range 0...1.");
    }
    const double u = 1.0 - t;
    // Nonzero because t lies strictly inside the range. Through (0, 0), (1, 1), (2, 0) at t = 0.5
    // it is 0.5, giving control point (1, 2).
    const double denominator = 2.0 * t * u;
    const cg::Point control{(p1.x - u * u * p0.x - t * t * p2.x) / denominator,
                            (p1.y - u * u * p0.y - t * t * p2.y) / denominator};
    return {p0, p2, control};
}

double approximateLengthOfQuadraticBezierCurve(cg::Point p0, cg::Point p1, cg::Point c) {
    // For (0, 0), (6, 0) and control (3, 4): (6 + 5 + 5) / 2 = 8.
    return (std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(c.x - p0.x, c.y - p0.y) +
            std::hypot(p1.x - c.x, p1.y - c.y)) /
           2.0;
}

} // namespace qic
