/*
 * Checks how cg::Path records, walks, measures, transforms and strokes its outlines. Structural
 * tests flatten a path into a vector of elements, assert the sequence of kinds or its length, and
 * only then look at points. Strokes are judged by their bounds and, for dashes, by a count of
 * subpaths, which leaves the exact segments of an outline free to change.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/cg/Path.hpp"

namespace {

using cg::Path;
using cg::PathElement;
using cg::PathElementType;
using cg::Point;
using cg::Rect;

using T = PathElementType;

std::vector<PathElement> walk(const Path& path) {
    std::vector<PathElement> out;
    // Each element is copied out; the capture by reference relies on apply finishing its callbacks
    // before it returns.
    path.apply([&](const PathElement& e) { out.push_back(e); });
    return out;
}

std::vector<T> types(const Path& path) {
    std::vector<T> out;
    for (const auto& e : walk(path)) {
        out.push_back(e.type);
    }
    return out;
}

// Compares the four edges, not origin and size, so the tolerance limits how far each side may lie
// from its place.
void expectRectNear(const Rect& actual, const Rect& expected, double tolerance) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

TEST(Path, RectangleIsAMoveThreeLinesAndACloseOverFourCorners) {
    // A negative size is standardised first.
    const Path path = Path::rect({10, 20, -4, 3});
    const auto elements = walk(path);
    // An ASSERT, not an EXPECT: with fewer elements the indexing below would read past the
    // vector's end.
    ASSERT_EQ(types(path), (std::vector<T>{T::moveToPoint, T::addLineToPoint, T::addLineToPoint, T::addLineToPoint,
                                           T::closeSubpath}));
    EXPECT_EQ(elements[0].points[0], (Point{6, 20}));
    EXPECT_EQ(elements[1].points[0], (Point{10, 20}));
    EXPECT_EQ(elements[2].points[0], (Point{10, 23}));
    EXPECT_EQ(elements[3].points[0], (Point{6, 23}));
    // Closing takes the current point back to the start of the subpath, not to the last corner
    // drawn.
    EXPECT_EQ(path.currentPoint(), (Point{6, 20}));
    EXPECT_TRUE(Path::rect(Rect::null()).isEmpty());
}

TEST(Path, EllipseIsFourCubicCurvesThroughTheAxisPoints) {
    const Rect r{0, 0, 20, 10};
    const Path path = Path::ellipse(r);
    const auto elements = walk(path);
    ASSERT_EQ(types(path), (std::vector<T>{T::moveToPoint, T::addCurveToPoint, T::addCurveToPoint, T::addCurveToPoint,
                                           T::addCurveToPoint, T::closeSubpath}));
    // The walk starts at the middle of the right edge and goes towards larger y first. In a cubic
    // element points[0] and points[1] are the controls and points[2] is the end.
    EXPECT_EQ(elements[0].points[0], (Point{20, 5}));
    EXPECT_EQ(elements[1].points[2], (Point{10, 10}));
    EXPECT_EQ(elements[2].points[2], (Point{0, 5}));
    EXPECT_EQ(elements[3].points[2], (Point{10, 0}));
    EXPECT_EQ(elements[4].points[2], (Point{20, 5}));
    // The curve's midpoint lies on the ellipse within a tiny error.
    const Point p0 = elements[0].points[0];
    const auto& c = elements[1].points;
    // A cubic at t = 1/2 weighs its four points 1, 3, 3, 1 over 8.
    const Point mid{(p0.x + 3 * c[0].x + 3 * c[1].x + c[2].x) / 8, (p0.y + 3 * c[0].y + 3 * c[1].y + c[2].y) / 8};
    // Dividing by the half axes 10 and 5 maps the ellipse to the unit circle, so the distance
    // should be 1.
    const double rEllipse = std::hypot((mid.x - 10) / 10, (mid.y - 5) / 5);
    EXPECT_NEAR(rEllipse, 1.0, 3e-4);
    // The two boxes agree because the control points stay within the rectangle too.
    expectRectNear(path.boundingBox(), r, 1e-12);
    expectRectNear(path.pathBoundingBox(), r, 1e-9);
}

TEST(Path, RoundedRectangleClampsItsCorners) {
    // The vertical radius 5 exceeds half the height and is clamped to 2; the horizontal 3 fits in
    // half of 10 and stays, hence the start at (3, 0).
    const Path path = Path::roundedRect({0, 0, 10, 4}, 3, 5);
    // Eight edges and corners: a line then a curve for each side.
    ASSERT_EQ(types(path).size(), 10U);
    EXPECT_EQ(walk(path)[0].points[0], (Point{3, 0}));
    expectRectNear(path.pathBoundingBox(), {0, 0, 10, 4}, 1e-9);
    // One zero radius is enough to give the plain rectangle, with the same elements.
    EXPECT_EQ(Path::roundedRect({0, 0, 10, 4}, 0, 2), Path::rect({0, 0, 10, 4}));
}

TEST(Path, ElementWalkKeepsQuadraticCurvesAndIgnoresSegmentsWithoutACurrentPoint) {
    Path path;
    path.addLineTo({5, 5}); // no current point: ignored
    path.closeSubpath();    // no subpath: ignored
    EXPECT_TRUE(path.isEmpty());
    path.moveTo({0, 0});
    path.addQuadCurveTo({5, 10}, {10, 0});
    path.addCurveTo({12, 1}, {13, 2}, {14, 3});
    path.closeSubpath();
    path.closeSubpath();    // a second close adds nothing
    path.addLineTo({1, 1}); // starts again at the closed subpath's start
    const auto elements = walk(path);
    // The line after the close makes the path insert a move of its own, so five accepted calls
    // give six elements.
    ASSERT_EQ(types(path), (std::vector<T>{T::moveToPoint, T::addQuadCurveToPoint, T::addCurveToPoint, T::closeSubpath,
                                           T::moveToPoint, T::addLineToPoint}));
    EXPECT_EQ(elements[1].pointCount(), 2);
    EXPECT_EQ(elements[1].points[0], (Point{5, 10}));
    EXPECT_EQ(elements[1].points[1], (Point{10, 0}));
    EXPECT_EQ(elements[2].pointCount(), 3);
    EXPECT_EQ(elements[3].pointCount(), 0);
    EXPECT_EQ(elements[4].points[0], (Point{0, 0}));
    EXPECT_EQ(path.currentPoint(), (Point{1, 1}));
}

TEST(Path, BoundingBoxesWithAndWithoutControlPoints) {
    Path path;
    path.moveTo({0, 0});
    path.addQuadCurveTo({5, 10}, {10, 0});
    EXPECT_EQ(path.boundingBox(), Rect(0, 0, 10, 10));
    // At t = 1/2 the control's weight is 1/2, so the curve peaks at 10/2 = 5 while the control box
    // reaches 10.
    expectRectNear(path.pathBoundingBox(), {0, 0, 10, 5}, 1e-12);

    Path cubic;
    cubic.moveTo({0, 0});
    cubic.addCurveTo({0, 10}, {10, 10}, {10, 0});
    EXPECT_EQ(cubic.boundingBox(), Rect(0, 0, 10, 10));
    // The cubic peaks at (3·10 + 3·10)/8 = 7.5.
    expectRectNear(cubic.pathBoundingBox(), {0, 0, 10, 7.5}, 1e-12);

    EXPECT_TRUE(Path().boundingBox().isNull());
    EXPECT_TRUE(Path().pathBoundingBox().isNull());
    Path single;
    single.moveTo({3, 4});
    // A lone move gives an empty box at its point, unlike the null box of an empty path.
    EXPECT_EQ(single.boundingBox(), Rect(3, 4, 0, 0));
}

TEST(Path, TransformMovesEveryPointAndAddPathAppends) {
    // The scale applies before the translation: (1, 1) becomes (2, 3), then (7, 1).
    const auto t = cg::AffineTransform::translation(5, -2).scaledBy(2, 3);
    const Path path = Path::rect({1, 1, 2, 2}).transformed(t);
    EXPECT_EQ(path.boundingBox(), Rect(7, 1, 4, 6));
    EXPECT_EQ(walk(path)[0].points[0], (Point{7, 1}));

    Path combined = Path::rect({0, 0, 1, 1});
    // The transform touches only the added path: the ellipse moves to x from 10 to 12, and its 6
    // elements follow the rectangle's 5.
    combined.addPath(Path::ellipse({0, 0, 2, 2}), cg::AffineTransform::translation(10, 0));
    EXPECT_EQ(types(combined).size(), 11U);
    EXPECT_EQ(combined.boundingBox(), Rect(0, 0, 12, 2));
}

TEST(Path, StrokedOutlineFollowsWidthCapsJoinsAndDashes) {
    Path line;
    line.moveTo({0, 0});
    line.addLineTo({10, 0});

    struct Case {
        const char* label;
        cg::StrokeStyle style;
        Rect bounds;
    };
    // Half the width lies on each side of the line. Square and round caps also add that half at
    // both ends: 10 + 2·1 = 12 and 10 + 2·2 = 14; butt caps add nothing.
    const Case cases[] = {
        {"butt", {2, cg::LineCap::butt}, {0, -1, 10, 2}},
        {"square", {2, cg::LineCap::square}, {-1, -1, 12, 2}},
        {"round", {4, cg::LineCap::round}, {-2, -2, 14, 4}},
        // Dashes of 2 on, 3 off from phase 1: painted 0–1, 4–6, 9–10.
        {"dashed", {2, cg::LineCap::butt, cg::LineJoin::miter, 10, {2, 3}, 1}, {0, -1, 10, 2}},
        // Phase 2 puts the first gap at the start: painted 3–5, 8–10.
        {"dashed later", {2, cg::LineCap::butt, cg::LineJoin::miter, 10, {2, 3}, 2}, {3, -1, 7, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Path outline = line.strokedOutline(c.style);
        ASSERT_FALSE(outline.isEmpty());
        expectRectNear(outline.pathBoundingBox(), c.bounds, 1e-6);
    }
    // With phase 1 both ends of the line are painted, so the bounds equal those of the solid
    // stroke; only the count of subpaths, one for each dash, shows the gaps.
    const auto dashed = line.strokedOutline({2, cg::LineCap::butt, cg::LineJoin::miter, 10, {2, 3}, 1});
    int subpaths = 0;
    dashed.apply([&](const PathElement& e) { subpaths += e.type == T::moveToPoint ? 1 : 0; });
    EXPECT_EQ(subpaths, 3);

    EXPECT_TRUE(line.strokedOutline({0}).isEmpty());
    // NaN fails every ordered comparison, so a check such as width <= 0 alone would let it
    // through.
    EXPECT_TRUE(line.strokedOutline({NAN}).isEmpty());
}

TEST(Path, MiterLimitTurnsSharpMitersIntoBevels) {
    // A corner of about 11.4 degrees: its miter is about 10 line widths long.
    Path corner;
    corner.moveTo({0, 0});
    corner.addLineTo({100, 0});
    corner.addLineTo({0, 20});
    // The limit 20 is above the ratio of about 10, so the tip stays, about 10 units beyond the
    // corner at x = 100. With limit 5 it is cut, and the outline keeps within half a width, 1
    // unit, of the corner.
    const auto mitred = corner.strokedOutline({2, cg::LineCap::butt, cg::LineJoin::miter, 20});
    const auto bevelled = corner.strokedOutline({2, cg::LineCap::butt, cg::LineJoin::miter, 5});
    EXPECT_GT(mitred.pathBoundingBox().maxX(), 108);
    EXPECT_LT(bevelled.pathBoundingBox().maxX(), 102);
}

} // namespace
