// The quadrilateral of handle-based tools, the shared cursors and the view's derived
// conversions.
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qiktest {
namespace {

using qik::FourPointsRect;
using ToolPart = FourPointsRect::Part;

// Absolute tolerance of 1e-9, because rotated corners carry rounding from sine and cosine. Both
// checks are non-fatal, so a wrong x does not hide a wrong y.
void expectPoint(cg::Point actual, cg::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(FourPointsRectTest, HitTestsHandlesBeforeTheInside) {
    // With a reach of 5, the handle at (50, 100) covers x 45 to 55 and y 95 to 105. The lower
    // bounds count and the upper ones do not, so adjoining handle squares never both claim a
    // shared edge. (95, 3) hits the bottom right corner for the same reason: its x lies exactly on
    // that handle's minimum.
    const FourPointsRect square(cg::Rect{{0, 0}, {100, 100}});
    const struct {
        cg::Point point;
        ToolPart part;
    } cases[] = {
        {{50, 50}, ToolPart::inside},           {{200, 50}, ToolPart::outside},
        {{50, 95}, ToolPart::topMiddle}, // the square's minimum edge belongs to it
        {{50, 105}, ToolPart::outside},  // its maximum edge does not
        {{100, 100}, ToolPart::topRightCorner}, {{0, 0}, ToolPart::bottomLeftCorner},
        {{-5, 50}, ToolPart::leftMiddle},       {{104.9, 47}, ToolPart::rightMiddle},
        {{50, -5}, ToolPart::bottomMiddle},     {{95, 3}, ToolPart::bottomRightCorner},
    };
    for (const auto& c : cases) {
        // The streamed point tells which row failed, since all rows share this one line.
        EXPECT_EQ(square.hitTest(c.point, 5), c.part) << c.point.x << ", " << c.point.y;
    }
    // Where squares overlap, an edge middle wins over a corner.
    EXPECT_EQ(FourPointsRect(cg::Rect{{0, 0}, {6, 6}}).hitTest({3, 6}, 5), ToolPart::topMiddle);
}

TEST(FourPointsRectTest, MakesCornersFromRectanglesOriginsAndCentres) {
    // A negative width is normalised when a rectangle is given: x 10 with width -10 becomes the
    // span 0 to 10, so the left corner lands on 0.
    const FourPointsRect standardised(cg::Rect{{10, 0}, {-10, 5}});
    expectPoint(standardised.bottomLeft, {0, 0});
    expectPoint(standardised.topRight, {10, 5});
    // Origin and size are taken literally instead. Left stays at 10 and right becomes 10 - 10 = 0,
    // which leaves the quadrilateral mirrored.
    const FourPointsRect asGiven({10, 0}, cg::Size{-10, 5});
    expectPoint(asGiven.bottomLeft, {10, 0});
    expectPoint(asGiven.bottomRight, {0, 0});
    const auto centred = FourPointsRect::centered({5, 5}, {4, 2});
    expectPoint(centred.bottomLeft, {3, 4});
    expectPoint(centred.topRight, {7, 6});
}

TEST(FourPointsRectTest, RotatedSquareKeepsItsSidesAndGrowsItsEnclosure) {
    // An eighth of a turn about the centre leaves the sides 10 long, while the enclosing rectangle
    // grows to the diagonal, about 14.14. Width and height are therefore edge lengths, not extents
    // along the axes.
    const auto turned = FourPointsRect(cg::Rect{{0, 0}, {10, 10}}).rotated(std::numbers::pi / 4, {5, 5});
    const cg::Rect e = turned.enclosingRect();
    EXPECT_NEAR(e.midX(), 5, 1e-9);
    EXPECT_NEAR(e.midY(), 5, 1e-9);
    EXPECT_NEAR(e.width(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(e.height(), 10 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(turned.width(), 10, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);
    expectPoint(turned.middle(), {5, 5});
    EXPECT_TRUE(turned.contains({5, 5}));
    // This point lies in the unrotated square and in the enclosing rectangle, but not in the
    // diamond. The diamond holds points whose x and y distances from the centre add up to at most
    // about 7.07, and here they add up to 9. A test against the enclosure alone would wrongly
    // accept it.
    EXPECT_FALSE(turned.contains({0.5, 0.5}));
    const auto same = turned.transformed(cg::AffineTransform::identity());
    expectPoint(same.topLeft, turned.topLeft);
    const auto moved = turned.offset(2, -1);
    expectPoint(moved.bottomRight, {turned.bottomRight.x + 2, turned.bottomRight.y - 1});
}

TEST(FourPointsRectTest, IntegralRoundsOutwardAlongEachEdge) {
    const FourPointsRect r({0.2, 0.3}, {10.6, 0.3}, {10.6, 9.4}, {0.2, 9.4});
    const auto i = r.integral();
    expectPoint(i.bottomLeft, {0, 0});
    expectPoint(i.bottomRight, {11, 0});
    expectPoint(i.topRight, {11, 10});
    expectPoint(i.topLeft, {0, 10});
    // Flipped in y: bottom is the larger y and rounds up.
    const FourPointsRect flipped({0.2, 9.4}, {10.6, 9.4}, {10.6, 0.3}, {0.2, 0.3});
    // Which side rounds up follows from comparing the coordinates, not from the corner's name: 9.4
    // goes up to 10 although it is called bottom, and 0.3 goes down to 0 although it is called
    // top.
    EXPECT_EQ(flipped.integral().bottomLeft.y, 10);
    EXPECT_EQ(flipped.integral().topLeft.y, 0);
}

TEST(FourPointsRectTest, ResizeCursorsFollowTheHandles) {
    // A square in y-down coordinates, as the tools ask in page space.
    const FourPointsRect square(cg::Rect{{0, 0}, {100, 100}});
    EXPECT_FALSE(square.cursor(ToolPart::inside));
    EXPECT_FALSE(square.cursor(ToolPart::outside));
    const auto upDown = qik::Cursor::system(qik::Cursor::Shape::resizeUpDown);
    const auto leftRight = qik::Cursor::system(qik::Cursor::Shape::resizeLeftRight);
    EXPECT_EQ(square.cursor(ToolPart::topMiddle), upDown);
    EXPECT_EQ(square.cursor(ToolPart::bottomMiddle), upDown);
    EXPECT_EQ(square.cursor(ToolPart::leftMiddle), leftRight);
    EXPECT_EQ(square.cursor(ToolPart::rightMiddle), leftRight);
    // Up (smaller y) and right of the centre: 45 degrees.
    EXPECT_EQ(square.cursor(ToolPart::bottomRightCorner), qik::resizeNorthEastSouthWestCursor());
    // The corner named top right has the larger y, so on a y-down page it is drawn below the
    // centre and takes the other diagonal.
    EXPECT_EQ(square.cursor(ToolPart::topRightCorner), qik::resizeNorthWestSouthEastCursor());
}

TEST(ToolCursorTest, RotationCursorFollowsTheAngle) {
    const double pi = std::numbers::pi;
    // Addresses are compared, so the lookup must return the very same shared cursor object as the
    // named accessor; an equal copy would fail.
    EXPECT_EQ(&qik::rotateCursor(pi / 4), &qik::rotateCursorNorthEast());
    EXPECT_EQ(&qik::rotateCursor(pi), &qik::rotateCursorWest());
    EXPECT_EQ(&qik::rotateCursor(-pi / 2), &qik::rotateCursorSouth());
    EXPECT_EQ(&qik::rotateCursor(2 * pi), &qik::rotateCursorEast());
    EXPECT_EQ(&qik::rotateCursor(0), &qik::rotateCursorEast());
    // 67.5 degrees is exactly halfway between north-east (45) and north (90), and the tie goes to
    // the larger angle. Full turns and negative angles wrap first: 360 degrees is east and -90 is
    // south.
    EXPECT_EQ(&qik::rotateCursor(67.5 * pi / 180), &qik::rotateCursorNorth());
    EXPECT_EQ(&qik::rotateCursor(pi / 2), &qik::rotateCursorNorth());
    EXPECT_EQ(&qik::rotateCursor(3 * pi / 4), &qik::rotateCursorNorthWest());
    EXPECT_EQ(&qik::rotateCursor(5 * pi / 4), &qik::rotateCursorSouthWest());
    EXPECT_EQ(&qik::rotateCursor(7 * pi / 4), &qik::rotateCursorSouthEast());
    EXPECT_EQ(qik::moveCursor().imageName, "MoveCursor");
    EXPECT_EQ(qik::moveCursor().hotSpot, (cg::Point{4, 4}));
    EXPECT_EQ(qik::rotateCursorNorth().hotSpot, (cg::Point{10, 10}));
}

TEST(ImageKitViewTest, DerivedConversionsFollowThePageRectangle) {
    TestView view;
    // Without a page every conversion returns its argument.
    expectPoint(view.convertPointToPage({12, 34}), {12, 34});
    // A 50 by 40 page shown in a 100 by 80 rectangle gives a scale of 2. The y axis flips, so page
    // y 0 maps to 20 + 80 = 100 and page y 40 maps to 100 - 80 = 20.
    view.shownPage = qik::Page::make();
    view.shownPage->setSize({50, 40});
    view.pageRect = {{10, 20}, {100, 80}};
    // The page's top-left corner is the page rectangle's top-left in the y-up view.
    expectPoint(view.convertPointFromPage({0, 0}), {10, 100});
    const auto corners = view.convertFourPointsRectFromPage(FourPointsRect(cg::Rect{{0, 0}, {50, 40}}));
    // Corners keep their page names through the conversion, so the bottom left one has the larger
    // y in the view. Converting back relies on that to return (50, 40) as the top right.
    expectPoint(corners.bottomLeft, {10, 100});
    expectPoint(corners.topRight, {110, 20});
    expectPoint(view.convertFourPointsRectToPage(corners).topRight, {50, 40});
    const auto t = view.pageToViewTransform();
    EXPECT_NEAR(t.a, 2, 1e-12);
    EXPECT_NEAR(t.d, -2, 1e-12);
    // A constant colour image has no finite extent, so it is cropped to 5 by 5 first; at scale 2
    // that becomes 10 wide.
    const ci::Image image = ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped({{0, 0}, {5, 5}});
    const cg::Rect converted = view.convertImageFromPage(image, false).extent();
    EXPECT_NEAR(converted.width(), 10, 1e-9);

    // Within 8 × the backing scale of the handle, in view points.
    EXPECT_TRUE(qik::isPointNearHandle(view, {18, 100}, {0, 0}));
    EXPECT_FALSE(qik::isPointNearHandle(view, {18.5, 100}, {0, 0}));
    view.backing = 2;
    EXPECT_TRUE(qik::isPointNearHandle(view, {26, 100}, {0, 0}));
    // At backing scale 2, edges snap to half points. The right edge 0.2 + 10.1 = 10.3 is 20.6
    // pixels, which rounds to 21, or 10.5 points. Rounding the width by itself would give 20.2,
    // then 20, and so 10.
    const cg::Rect aligned = view.centerScanRect({{0.2, 0.3}, {10.1, 4.6}});
    EXPECT_EQ(aligned, (cg::Rect{{0, 0.5}, {10.5, 4.5}}));
}

} // namespace
} // namespace qiktest
