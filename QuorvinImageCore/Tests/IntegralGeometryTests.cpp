/*
 * Checks the whole-number point, size, vector and rectangle types, and the quadratic curve
 * helpers, against values worked out by hand. Two kinds of failure are kept apart: a
 * floating-point value that does not fit in 64 bits throws an error that callers can catch, while
 * integer arithmetic that overflows ends the process. The rectangle cases build on conversions
 * that widen to whole pixels, and the curve cases feed a solved curve back into the evaluator.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/Geometry/QuadraticBezier.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qic;

// Points drop the fraction, sizes round up, vectors round to nearest with halves away from zero,
// and rectangles grow outwards to whole edges. Swapping one rule for another would shift pixels by
// one, so the inputs are chosen to tell the rules apart: 0.5 becomes 1 in a vector but 0 in its
// truncating form.
TEST(IntegralGeometry, ConversionsFromFloatingPointRoundEachTheirWay) {
    EXPECT_EQ(IntegralPoint(cg::Point{-0.5, 1.999}), IntegralPoint(0, 1));
    EXPECT_EQ(IntegralPoint(cg::Point{2.7, -2.7}), IntegralPoint(2, -2));
    EXPECT_EQ(IntegralPoint::truncating(-0.5, 1.999), IntegralPoint(0, 1));
    EXPECT_EQ(IntegralSize(cg::Size{0.0001, -0.5}), IntegralSize(1, 0));
    // Rounding up also holds below zero, so -2.9 becomes -2, not -3.
    EXPECT_EQ(IntegralSize(cg::Size{2.1, -2.9}), IntegralSize(3, -2));
    EXPECT_EQ(IntegralVector(cg::Vector{0.5, -1.5}), IntegralVector(1, -2));
    EXPECT_EQ(IntegralVector(cg::Vector{2.5, -2.5}), IntegralVector(3, -3));
    EXPECT_EQ(IntegralVector(cg::Vector{2.49, -0.49}), IntegralVector(2, 0));
    EXPECT_EQ(IntegralVector::truncating(0.5, -1.5), IntegralVector(0, -1));

    EXPECT_EQ(IntegralRect(cg::Rect(0.5, 0.5, 1, 1)), IntegralRect(0, 0, 2, 2));
    // The negative size is resolved first: x runs from 1 to 3 and y from 3 to 4.
    EXPECT_EQ(IntegralRect(cg::Rect(3, 4, -2, -1)), IntegralRect(1, 3, 2, 1));
    // A height of zero can still grow: y -0.5 lies between -1 and 0, which gives a height of 1.
    EXPECT_EQ(IntegralRect(cg::Rect(-1.5, -0.5, 1, 0)), IntegralRect(-2, -1, 2, 1));
    EXPECT_EQ(IntegralRect(cg::Rect(10, 20, 30, 40)), IntegralRect(10, 20, 30, 40));
}

TEST(IntegralGeometry, UnrepresentableComponentsAreRefused) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Runs the conversion inside the try block and returns true only for a parameterError.
    // Finishing normally, or throwing an ImageCoreError with another code, returns false, and
    // exceptions of other types escape and fail the test.
    const auto refused = [](auto make) {
        try {
            make();
        } catch (const ImageCoreError& error) {
            return error.code() == ImageCoreErrorCode::parameterError;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { (void)IntegralPoint(cg::Point{nan, 0}); }));
    EXPECT_TRUE(refused([&] { (void)IntegralPoint(cg::Point{0, inf}); }));
    EXPECT_TRUE(refused([&] { (void)IntegralSize(cg::Size{-inf, 0}); }));
    EXPECT_TRUE(refused([&] { (void)IntegralVector(cg::Vector{9.3e18, 0}); }));
    // This is 2 to the power 63, one more than the largest 64-bit integer. A range check against
    // that maximum converted to double would let it through, because the maximum itself rounds up
    // to this value.
    EXPECT_TRUE(refused([&] { (void)IntegralPoint(cg::Point{9223372036854775808.0, 0}); }));
    EXPECT_TRUE(refused([&] { (void)IntegralVector::truncating(0, nan); }));
    EXPECT_TRUE(refused([&] { (void)IntegralRect(cg::Rect::null()); }));
    EXPECT_TRUE(refused([&] { (void)IntegralRect(cg::Rect::infinite()); }));
    // The lower bound is not symmetric: minus 2 to the power 63 is the smallest 64-bit integer and
    // is accepted.
    EXPECT_EQ(IntegralPoint(cg::Point{-9223372036854775808.0, 0}).x, std::numeric_limits<std::int64_t>::min());
}

TEST(IntegralGeometry, ConversionsToFloatingPoint) {
    EXPECT_EQ(IntegralPoint(-3, 4).cgPoint(), (cg::Point{-3, 4}));
    EXPECT_EQ(IntegralSize(5, -6).cgSize(), (cg::Size{5, -6}));
    EXPECT_EQ(IntegralVector(7, 8).cgVector(), (cg::Vector{7, 8}));
    EXPECT_EQ(IntegralRect(1, 2, 3, 4).cgRect(), cg::Rect(1, 2, 3, 4));
    // Only the origin moves, to (1 - 1, 2 + 10); the size stays 3 by 4.
    EXPECT_EQ(offset(cg::Rect(1, 2, 3, 4), IntegralVector(-1, 10)), cg::Rect(0, 12, 3, 4));
    EXPECT_EQ(translation(IntegralVector(5, -6)), cg::AffineTransform::translation(5, -6));
}

TEST(IntegralGeometry, Arithmetic) {
    const IntegralPoint a(5, 7);
    const IntegralPoint b(2, 10);
    EXPECT_EQ(a - b, IntegralVector(3, -3));
    // The difference of two points leads from the right operand to the left one, so adding it to b
    // gives a again.
    EXPECT_EQ(b + (a - b), a);
    EXPECT_EQ(a - IntegralVector(1, 1), IntegralPoint(4, 6));
    EXPECT_EQ(IntegralVector(1, 2) + IntegralVector(3, 4), IntegralVector(4, 6));
    EXPECT_EQ(IntegralVector(1, 2) - IntegralVector(3, 4), IntegralVector(-2, -2));
    EXPECT_EQ(-IntegralVector(1, -2), IntegralVector(-1, 2));
    EXPECT_EQ(IntegralVector(3, -4).squaredLength(), 25);

    IntegralPoint p = a;
    p += IntegralVector(1, 2);
    EXPECT_EQ(p, IntegralPoint(6, 9));
    p -= IntegralVector(6, 9);
    EXPECT_EQ(p, IntegralPoint::zero());
    IntegralVector v(1, 1);
    v += IntegralVector(2, 3);
    v -= IntegralVector(1, 0);
    EXPECT_EQ(v, IntegralVector(2, 4));
    EXPECT_EQ(IntegralRect(), IntegralRect::zero());
    EXPECT_EQ(IntegralSize(), IntegralSize::zero());
}

TEST(IntegralGeometryDeathTest, OverflowIsAProgrammingError) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    EXPECT_DEATH((void)(IntegralVector(big, 0) + IntegralVector(1, 0)), "overflows");
    // The smallest integer has no positive counterpart in 64 bits, so even a negation can
    // overflow.
    EXPECT_DEATH((void)(-IntegralVector(std::numeric_limits<std::int64_t>::min(), 0)), "overflows");
    EXPECT_DEATH((void)IntegralVector(big, 0).squaredLength(), "overflows");
}

TEST(IntegralGeometry, RectangleEdgesWithNegativeSizes) {
    // A negative width makes the rectangle extend to the left of its origin, from x 2 to x 5. The
    // edges, width() and height() all report this resolved form.
    const IntegralRect r(5, 5, -3, 2);
    EXPECT_EQ(r.minX(), 2);
    EXPECT_EQ(r.maxX(), 5);
    EXPECT_EQ(r.minY(), 5);
    EXPECT_EQ(r.maxY(), 7);
    EXPECT_EQ(r.width(), 3);
    EXPECT_EQ(r.height(), 2);
    EXPECT_FALSE(r.isEmpty());
    EXPECT_EQ(r.standardized(), IntegralRect(2, 5, 3, 2));

    struct Case {
        IntegralRect rect;
        IntegralPoint point;
        bool contained;
    };
    // Minimum edges belong to the rectangle and maximum edges do not, so r holds x 2 to 4 and y 5
    // to 6. With a width or height of zero, not even the origin is contained.
    const Case cases[] = {
        {r, {2, 5}, true},
        {r, {2, 6}, true},
        {r, {5, 5}, false},
        {r, {5, 6}, false},
        {r, {4, 7}, false},
        {r, {1, 5}, false},
        {IntegralRect(0, 0, 0, 10), {0, 0}, false},
        {IntegralRect(0, 0, 0, -10), {0, -5}, false},
        {IntegralRect(0, 0, 4, 0), {0, 0}, false},
        {IntegralRect(0, 0, 1, 1), {0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.contains(c.point), c.contained) << c.point.x << ',' << c.point.y;
    }
    EXPECT_TRUE(IntegralRect(0, 0, 0, 10).isEmpty());
    EXPECT_TRUE(IntegralRect(3, 3, 7, 0).isEmpty());
}

TEST(QuadraticBezier, CurvePoints) {
    const cg::Point p0{0, 0};
    const cg::Point p1{10, 0};
    const cg::Point c{5, 10};
    EXPECT_EQ(pointOnQuadraticBezierCurve(p0, p1, c, 0), p0);
    EXPECT_EQ(pointOnQuadraticBezierCurve(p0, p1, c, 1), p1);
    // The control point comes last in the arguments and weighs one half at t 0.5: x is 0.25 * 10 +
    // 0.5 * 5 = 5 and y is 0.5 * 10 = 5.
    EXPECT_EQ(pointOnQuadraticBezierCurve(p0, p1, c, 0.5), (cg::Point{5, 5}));

    const cg::Point middle{3, 4};
    const cg::Point end{10, 1};
    const double d1 = std::hypot(middle.x - p0.x, middle.y - p0.y);
    const double d2 = std::hypot(end.x - middle.x, end.y - middle.y);
    // Places the middle point by its share of the two chords: 5 / (5 + 7.616), about 0.396. It has
    // to lie strictly between 0 and 1, since the control point has no influence at either end.
    const double t = d1 / (d1 + d2);
    const QuadraticBezierCurve curve = quadraticBezierCurveThroug3Points(p0, middle, end, t);
    EXPECT_EQ(curve.p0, p0);
    EXPECT_EQ(curve.p1, end);
    // Evaluating at the same t must return to the middle point, apart from rounding error.
    const cg::Point back = pointOnQuadraticBezierCurve(curve.p0, curve.p1, curve.c, t);
    EXPECT_NEAR(back.x, middle.x, 1e-12);
    EXPECT_NEAR(back.y, middle.y, 1e-12);

    // The estimate is the mean of the chord and the two legs through the control point. Here the
    // control point lies on the chord, so both are 10 and the result is exact.
    EXPECT_DOUBLE_EQ(approximateLengthOfQuadraticBezierCurve({0, 0}, {6, 8}, {3, 4}), 10.0);
    EXPECT_DOUBLE_EQ(approximateLengthOfQuadraticBezierCurve({0, 0}, {2, 0}, {1, 1}), (2 + 2 * std::sqrt(2.0)) / 2);
}

} // namespace
