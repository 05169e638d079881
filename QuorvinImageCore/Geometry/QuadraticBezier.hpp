// Quadratic Bezier helpers of the brush engine's stroke smoothing. p0 is the start point, p1
// the end point, c the control point. The parameter ranges are preconditions the callers
// guarantee; outside them the program ends.
#pragma once

#include "Platform/cg/Geometry.hpp"

namespace qic {

// (1 − t)²·p0 + 2t(1 − t)·c + t²·p1, for t in [0, 1].
[[nodiscard]] cg::Point pointOnQuadraticBezierCurve(cg::Point p0, cg::Point p1, cg::Point c, double t);

struct QuadraticBezierCurve {
    cg::Point p0;
    cg::Point p1;
    cg::Point c;
    friend bool operator==(const QuadraticBezierCurve&, const QuadraticBezierCurve&) = default;
};

// The curve from p0 to p2 that passes through p1 at parameter t, for t strictly inside
// (0, 1): control point (p1 − u²·p0 − t²·p2) / (2t·u) with u = 1 − t.
[[nodiscard]] QuadraticBezierCurve quadraticBezierCurveThroug3Points(cg::Point p0, cg::Point p1, cg::Point p2,
                                                                     double t);

// The mean of the chord and the control polygon: (|p1 − p0| + |c − p0| + |p1 − c|) / 2.
[[nodiscard]] double approximateLengthOfQuadraticBezierCurve(cg::Point p0, cg::Point p1, cg::Point c);

} // namespace qic
