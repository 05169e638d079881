/*
 * Checks the geometry helpers against small values worked out by hand, for points, vectors, sizes,
 * rectangles, affine transforms and vectors of three components. Rectangles of negative size
 * appear in several tests and are expected to be standardised to a positive size first. The y axis
 * points up, so the top edge of a rectangle is the one with the larger y. Tests with a table of
 * cases run them in one loop and use SCOPED_TRACE to name the case that failed.
 */
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"
#include "QuorvinToolKit/Geometry/IntegralAlignment.hpp"
#include "QuorvinToolKit/Geometry/Vector3Helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using cg::Point;
using cg::Rect;
using cg::Size;
using cg::Vector;

TEST(PointHelpers, RoundingAndClamping) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would
    // give 2 and -2.
    EXPECT_EQ(qtk::integral(Point{2.5, -2.5}), (Point{3, -3}));
    EXPECT_EQ(qtk::integral(Point{2.4, -2.6}), (Point{2, -3}));
    EXPECT_EQ(qtk::floored(Point{2.7, -0.2}), (Point{2, -1}));
    // The result is the floor plus one half: 2.7 gives 2 + 0.5, and -0.2 gives -1 + 0.5.
    EXPECT_EQ(qtk::centeredOnPixel(Point{2.7, -0.2}), (Point{2.5, -0.5}));
    // A rectangle of negative size is standardised first.
    const Rect r{10, 10, -10, 5};
    // Standardised, r covers x 0 to 10 and y 10 to 15, so -3 is raised to 0 and 20 is lowered to
    // 15.
    EXPECT_EQ(qtk::clamped(Point{-3, 20}, r), (Point{0, 15}));
    EXPECT_EQ(qtk::clamped(Point{12, 12}, r), (Point{10, 12}));
    EXPECT_EQ(qtk::clamped(Point{5, 0}, r), (Point{5, 10}));
}

TEST(PointHelpers, Operators) {
    Point p{1, 2};
    EXPECT_EQ(p + 1.0, (Point{2, 3}));
    EXPECT_EQ(p - 1.0f, (Point{0, 1}));
    EXPECT_EQ(p * 2.0, (Point{2, 4}));
    EXPECT_EQ(p / 2.0, (Point{0.5, 1}));
    EXPECT_EQ((p + Vector{1, 1}), (Point{2, 3}));
    EXPECT_EQ((p - Vector{1, 1}), (Point{0, 1}));
    EXPECT_EQ((Point{5, 5} - p), (Vector{4, 3}));
    // The sum of two points, like their difference, is a Vector and not a Point.
    EXPECT_EQ((Point{5, 5} + p), (Vector{6, 7}));
    p += Vector{2, 2};
    p -= Vector{1, 0};
    EXPECT_EQ(p, (Point{2, 4}));
    EXPECT_EQ(qtk::makePoint(Vector{3, 4}), (Point{3, 4}));
    EXPECT_EQ(qtk::makeVector(Point{3, 4}), (Vector{3, 4}));
}

TEST(VectorHelpers, ArithmeticLengthAndAngles) {
    Vector v{3, 4};
    EXPECT_DOUBLE_EQ(qtk::length(v), 5);
    EXPECT_EQ(qtk::normalized(v), (Vector{0.6, 0.8}));
    // A zero vector comes back as it is; dividing by its length would give NaN.
    EXPECT_EQ(qtk::normalized(Vector{0, 0}), (Vector{0, 0}));
    EXPECT_DOUBLE_EQ(qtk::dotProduct(v, Vector{2, -1}), 2);
    EXPECT_EQ(-v, (Vector{-3, -4}));
    EXPECT_EQ((v + Vector{1, 1}), (Vector{4, 5}));
    EXPECT_EQ((v - Vector{1, 1}), (Vector{2, 3}));
    EXPECT_EQ(v * 2.0, (Vector{6, 8}));
    EXPECT_EQ(v / 2.0f, (Vector{1.5, 2}));
    // The four steps take (3, 4) to (6, 8), (1.5, 2), (2.5, 2) and at last (2.5, 1).
    v *= 2.0;
    v /= 4.0;
    v += Vector{1, 0};
    v -= Vector{0, 1};
    EXPECT_EQ(v, (Vector{2.5, 1}));
    EXPECT_EQ(qtk::integral(Vector{-0.5, 1.49}), (Vector{-1, 1}));
    EXPECT_DOUBLE_EQ(qtk::angleRadians(Vector{0, 1}), M_PI / 2);
    EXPECT_DOUBLE_EQ(qtk::angleDegrees(Vector{-1, 0}), 180);
    EXPECT_DOUBLE_EQ(qtk::angleDegrees(Vector{1, -1}), -45);
}

// The comparison has no tolerance and minds the sign of zero: (1, 0) and (1, -0.0) count as
// different, as do (1, 2) and (1, 2.0000001). Two zero vectors count as the same direction.
TEST(VectorHelpers, SameDirection) {
    struct Case {
        Vector a, b;
        bool same;
    };
    for (const Case c : {Case{{1, 2}, {2, 4}, true}, Case{{1, 2}, {-1, -2}, false}, Case{{1, 0}, {5, 0}, true},
                         Case{{1, 0}, {1, -0.0}, false}, Case{{0, 0}, {0, 0}, true},
                         Case{{1, 2}, {1, 2.0000001}, false}, Case{{-3, 1}, {-6, 2}, true}}) {
        SCOPED_TRACE(testing::Message() << c.a.dx << "," << c.a.dy << " vs " << c.b.dx << "," << c.b.dy);
        EXPECT_EQ(qtk::hasSameDirection(c.a, c.b), c.same);
    }
}

TEST(SizeHelpers, ArithmeticAndProportionalResize) {
    EXPECT_EQ((Size{1, 2} + Size{3, 4}), (Size{4, 6}));
    EXPECT_EQ((Size{1, 2} - Size{3, 4}), (Size{-2, -2}));
    EXPECT_EQ((Size{1, 2} * 1.5), (Size{1.5, 3}));
    // Sizes round up and not to the nearest, so 1.1 becomes 2 and -1.5 becomes -1.
    EXPECT_EQ(qtk::integral(Size{1.1, -1.5}), (Size{2, -1}));
    // The smaller ratio scales both sides: min(50 / 200, 50 / 100) is 0.25, which turns 200 by 100
    // into 50 by 25.
    EXPECT_EQ(qtk::resizedProportionally(Size{200, 100}, Size{50, 50}), (Size{50, 25}));
    // A size that already fits is enlarged: min(50 / 10, 50 / 20) is 2.5.
    EXPECT_EQ(qtk::resizedProportionally(Size{10, 20}, Size{50, 50}), (Size{25, 50}));
    EXPECT_EQ(qtk::resizedProportionally(Size{10, 10}, Size{40, 20}), (Size{20, 20}));
}

TEST(RectHelpers, CornersCentreAndScale) {
    const Rect r{10, 20, -4, 6}; // standardised: x 6...10, y 20...26
    EXPECT_EQ(qtk::unitSquare(), (Rect{0, 0, 1, 1}));
    // Origin and size are both scaled, starting from the standardised form: 6, 20, 4, 6 becomes
    // 12, 40, 8, 12.
    EXPECT_EQ(r * 2.0, (Rect{12, 40, 8, 12}));
    EXPECT_EQ(qtk::topLeft(r), (Point{6, 26}));
    EXPECT_EQ(qtk::topRight(r), (Point{10, 26}));
    EXPECT_EQ(qtk::bottomLeft(r), (Point{6, 20}));
    EXPECT_EQ(qtk::bottomRight(r), (Point{10, 20}));
    const Rect s{0, 0, 4, 2};
    EXPECT_EQ(qtk::center(s), (Point{2, 1}));
    EXPECT_EQ(qtk::topCenter(s), (Point{2, 2}));
    EXPECT_EQ(qtk::bottomCenter(s), (Point{2, 0}));
}

// On each axis two of the three measures minimum, maximum and size are rounded, and the rectangle
// follows from those two. Outward lowers a minimum and raises a maximum or a size; inward does the
// opposite.
TEST(RectHelpers, IntegralWithAlignment) {
    using A = qtk::AlignmentOptions;
    struct Case {
        const char* name;
        Rect in;
        A options;
        Rect out;
    };
    // In "all inward", x runs from 0.2 to 2.7 and shrinks to 1 to 2, while y runs from 0.7 to 3.3
    // and shrinks to 1 to 3. In "maximum and size", the right edge 2.6 goes inward to 2 and the
    // width 2.2 outward to 3, so x starts at 2 - 3 = -1.
    const Case cases[] = {
        {"all outward", {0.2, 0.7, 1.5, 1.1}, A::alignAllEdgesOutward, {0, 0, 2, 2}},
        {"all inward", {0.2, 0.7, 2.5, 2.6}, A::alignAllEdgesInward, {1, 1, 1, 2}},
        {"inward past each other gives zero size", {0.2, 0.2, 0.5, 0.5}, A::alignAllEdgesInward, {1, 1, 0, 0}},
        {"nearest rounds halves up", {0.5, 1.5, 1.0, 1.0}, A::alignAllEdgesNearest, {1, 2, 1, 1}},
        {"flipped nearest rounds y halves down",
         {0.5, 1.5, 1.0, 1.0},
         A::alignAllEdgesNearest | A::alignRectFlipped,
         {1, 1, 1, 1}},
        {"minimum and size",
         {0.4, 0.6, 2.2, 2.2},
         A::alignMinXOutward | A::alignWidthInward | A::alignMinYNearest | A::alignHeightOutward,
         {0, 1, 2, 3}},
        {"maximum and size",
         {0.4, 0.6, 2.2, 2.2},
         A::alignMaxXInward | A::alignWidthOutward | A::alignMaxYOutward | A::alignHeightNearest,
         {-1, 1, 3, 2}},
        {"negative size is standardised", {2.5, 2.5, -2, -2}, A::alignAllEdgesOutward, {0, 0, 3, 3}},
        {"null unchanged", Rect::null(), A::alignAllEdgesOutward, Rect::null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qtk::integral(c.in, c.options), c.out);
    }
}

TEST(RectHelpersDeathTest, AlignmentNeedsTwoMeasuresPerAxis) {
    using A = qtk::AlignmentOptions;
    // alignAllEdgesOutward already rounds the minimum x, so adding alignMinXInward gives that one
    // measure two directions.
    EXPECT_DEATH((void)qtk::integral(Rect{0, 0, 1, 1}, A::alignMinXInward | A::alignAllEdgesOutward), "more than one");
    // Here y has its two measures but x has only the minimum.
    EXPECT_DEATH((void)qtk::integral(Rect{0, 0, 1, 1}, A::alignMinXInward | A::alignMinYInward | A::alignMaxYInward),
                 "exactly two");
}

TEST(TransformHelpers, Skew) {
    const cg::AffineTransform skew = qtk::skewTransform(M_PI / 4, 0);
    // The tangent of 45 degrees is 1 and lands in c, the factor by which y is added to x.
    EXPECT_DOUBLE_EQ(skew.c, 1.0);
    EXPECT_EQ(skew.b, 0.0);
    EXPECT_EQ(skew.a, 1.0);
    EXPECT_EQ(skew.d, 1.0);
    // The skew applies first, then the translation.
    const cg::AffineTransform t = qtk::skewedBy(cg::AffineTransform::translation(10, 0), M_PI / 4, 0);
    // The skew takes (0, 2) to (2, 2), and the translation then moves it to (12, 2).
    const Point p = cg::apply(t, Point{0, 2});
    EXPECT_NEAR(p.x, 12, 1e-12);
    EXPECT_NEAR(p.y, 2, 1e-12);
    const cg::AffineTransform s = qtk::skewedBy(cg::AffineTransform::scale(2, 2), 0, std::atan(0.5));
    // The tangent of the angle is 0.5, so (2, 0) skews to (2, 1) and is then doubled to (4, 2).
    const Point q = cg::apply(s, Point{2, 0});
    EXPECT_NEAR(q.x, 4, 1e-12);
    EXPECT_NEAR(q.y, 2, 1e-12);
}

// The shape of the image layer's vector: any number of components, missing ones 0.
class ImageVector {
public:
    ImageVector(std::initializer_list<double> values) : m_values(values) {}
    double x() const { return at(0); }
    double y() const { return at(1); }
    double z() const { return at(2); }
    std::size_t count() const { return m_values.size(); }

private:
    double at(std::size_t i) const { return i < m_values.size() ? m_values[i] : 0; }
    std::vector<double> m_values;
};

TEST(Vector3Helpers, NormalisedDotAndCross) {
    // The length is 7, since 4 + 9 + 36 = 49.
    const ImageVector n = qtk::normalized(ImageVector{2, 3, 6});
    EXPECT_DOUBLE_EQ(n.x(), 2.0 / 7);
    EXPECT_DOUBLE_EQ(n.y(), 3.0 / 7);
    EXPECT_DOUBLE_EQ(n.z(), 6.0 / 7);
    EXPECT_EQ(n.count(), 3u);
    const ImageVector zero = qtk::normalized(ImageVector{0, 0, 0});
    EXPECT_EQ(zero.x(), 0);
    EXPECT_EQ(zero.z(), 0);
    EXPECT_DOUBLE_EQ(qtk::dot(ImageVector{1, 2, 3}, ImageVector{4, -5, 6}), 12);
    const ImageVector c = qtk::cross(ImageVector{1, 0, 0}, ImageVector{0, 1, 0});
    EXPECT_EQ(c.x(), 0);
    EXPECT_EQ(c.y(), 0);
    EXPECT_EQ(c.z(), 1);
    // The components are 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    const ImageVector d = qtk::cross(ImageVector{1, 2, 3}, ImageVector{4, 5, 6});
    EXPECT_EQ(d.x(), -3);
    EXPECT_EQ(d.y(), 6);
    EXPECT_EQ(d.z(), -3);
}

} // namespace
