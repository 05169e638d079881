/*
 * Describes a rectangle by four separate corners, so it can be rotated or transformed without
 * losing its shape, and tells which part of it a point hits. Middles, lengths and the enclosing
 * rectangle are computed from the corners on each call. hitTest() and cursor() both find handles
 * through location(), so they agree on where a handle is. Bottom means the smaller y of an upright
 * rectangle, which is seen at the top where y runs down.
 */
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

namespace qik {
namespace {

cg::Point midpoint(cg::Point a, cg::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

double distance(cg::Point a, cg::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Of two coordinates along one edge: the smaller rounds down and the larger up; equal
// values split, the first up and the second down.
std::pair<double, double> outward(double first, double second) {
    // 10.3 and 20.2 become 10 and 21; given the other way round they become 21 and 10. A mirrored
    // edge therefore grows outward as well.
    if (first < second) {
        return {std::floor(first), std::ceil(second)};
    }
    return {std::ceil(first), std::floor(second)};
}

// The square is half open: around 100 with tolerance 5 it takes 95 but not 105.
bool inSquare(cg::Point handle, cg::Point point, double tolerance) {
    return point.x >= handle.x - tolerance && point.x < handle.x + tolerance && point.y >= handle.y - tolerance &&
           point.y < handle.y + tolerance;
}

} // namespace

FourPointsRect::FourPointsRect(const cg::Rect& rect) {
    // A negative size is turned round first: x 10 with width -4 gives left 6 and right 10. The
    // constructor from origin and size does not do this, so there a negative width puts the right
    // corners left of the left ones.
    const cg::Rect r = rect.standardized();
    bottomLeft = {r.minX(), r.minY()};
    bottomRight = {r.maxX(), r.minY()};
    topRight = {r.maxX(), r.maxY()};
    topLeft = {r.minX(), r.maxY()};
}

FourPointsRect::FourPointsRect(cg::Point origin, cg::Size size)
    : bottomLeft(origin), bottomRight{origin.x + size.width, origin.y},
      topRight{origin.x + size.width, origin.y + size.height}, topLeft{origin.x, origin.y + size.height} {}

FourPointsRect FourPointsRect::centered(cg::Point center, cg::Size size) {
    const double left = center.x - size.width / 2;
    const double bottom = center.y - size.height / 2;
    const double right = (center.x + size.width) - size.width / 2;
    const double top = (center.y + size.height) - size.height / 2;
    // Corners go in the order bottom left, bottom right, top right, top left, here and in
    // transformed(), rotated() and offset(). Another order would make the edges cross.
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

cg::Rect FourPointsRect::enclosingRect() const {
    // All four corners are compared because after a rotation any of them can be the outermost.
    const std::array xs{bottomLeft.x, bottomRight.x, topRight.x, topLeft.x};
    const std::array ys{bottomLeft.y, bottomRight.y, topRight.y, topLeft.y};
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    return {{*minX, *minY}, {*maxX - *minX, *maxY - *minY}};
}

cg::Point FourPointsRect::middle() const { return midpoint(leftMiddle(), rightMiddle()); }
cg::Point FourPointsRect::topMiddle() const { return midpoint(topLeft, topRight); }
cg::Point FourPointsRect::leftMiddle() const { return midpoint(topLeft, bottomLeft); }
cg::Point FourPointsRect::bottomMiddle() const { return midpoint(bottomLeft, bottomRight); }
cg::Point FourPointsRect::rightMiddle() const { return midpoint(topRight, bottomRight); }
// Measured along the top edge, and the height along the left edge. They are lengths, not
// coordinate differences, so rotation keeps them.
double FourPointsRect::width() const { return distance(topLeft, topRight); }
double FourPointsRect::height() const { return distance(bottomLeft, topLeft); }

FourPointsRect FourPointsRect::integral() const {
    FourPointsRect r = *this;
    // Reads the unrounded members and writes to the copy, each coordinate once, so no step sees a
    // value already rounded.
    std::tie(r.bottomLeft.x, r.bottomRight.x) = outward(bottomLeft.x, bottomRight.x);
    std::tie(r.topLeft.x, r.topRight.x) = outward(topLeft.x, topRight.x);
    std::tie(r.bottomRight.y, r.topRight.y) = outward(bottomRight.y, topRight.y);
    std::tie(r.bottomLeft.y, r.topLeft.y) = outward(bottomLeft.y, topLeft.y);
    return r;
}

FourPointsRect FourPointsRect::transformed(const cg::AffineTransform& t) const {
    return {cg::apply(t, bottomLeft), cg::apply(t, bottomRight), cg::apply(t, topRight), cg::apply(t, topLeft)};
}

// The angle is in radians, and a positive one turns the x axis towards the y axis. About (10, 10),
// a quarter turn takes (12, 10) to (10, 12), which looks clockwise where y runs down.
FourPointsRect FourPointsRect::rotated(double angle, cg::Point origin) const {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const auto turn = [&](cg::Point p) {
        const cg::Point moved{p.x - origin.x, p.y - origin.y};
        const cg::Point turned{moved.x * c - moved.y * s, moved.x * s + moved.y * c};
        return cg::Point{turned.x + origin.x, turned.y + origin.y};
    };
    return {turn(bottomLeft), turn(bottomRight), turn(topRight), turn(topLeft)};
}

FourPointsRect FourPointsRect::offset(double dx, double dy) const {
    const auto move = [&](cg::Point p) { return cg::Point{p.x + dx, p.y + dy}; };
    return {move(bottomLeft), move(bottomRight), move(topRight), move(topLeft)};
}

bool FourPointsRect::contains(cg::Point p) const {
    // Winding number of the closed polygon about the point.
    const std::array corners{bottomLeft, bottomRight, topRight, topLeft};
    int winding = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const cg::Point a = corners[i];
        const cg::Point b = corners[(i + 1) % corners.size()];
        // Positive when the point lies to the left of the edge from a to b, with y up. Each edge
        // takes its lower end but not its upper, so a corner level with the point is not counted
        // twice. For corners (0, 0) to (10, 10) and point (5, 5), the right edge gives 50 and
        // counts one, and the left edge adds nothing: inside.
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0) {
                ++winding;
            }
        } else if (b.y <= p.y && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

FourPointsRect::Part FourPointsRect::hitTest(cg::Point point, double tolerance) const {
    // Written as a negation so that NaN is refused too.
    if (!(tolerance > 0)) {
        QTK_FATAL("FourPointsRect::hitTest needs a positive tolerance.");
    }
    // Side handles come first, so they win over corners where the squares overlap on a small
    // rectangle. Handles are tried before contains() because their squares reach past the edges.
    for (const Part part :
         {Part::topMiddle, Part::leftMiddle, Part::bottomMiddle, Part::rightMiddle, Part::topLeftCorner,
          Part::topRightCorner, Part::bottomLeftCorner, Part::bottomRightCorner}) {
        if (inSquare(location(part), point, tolerance)) {
            return part;
        }
    }
    return contains(point) ? Part::inside : Part::outside;
}

cg::Point FourPointsRect::location(Part part) const {
    switch (part) {
    case Part::topMiddle:
        return topMiddle();
    case Part::leftMiddle:
        return leftMiddle();
    case Part::bottomMiddle:
        return bottomMiddle();
    case Part::rightMiddle:
        return rightMiddle();
    case Part::topLeftCorner:
        return topLeft;
    case Part::topRightCorner:
        return topRight;
    case Part::bottomLeftCorner:
        return bottomLeft;
    case Part::bottomRightCorner:
        return bottomRight;
    case Part::inside:
    case Part::outside:
        break;
    }
    QTK_FATAL("FourPointsRect::location asked for a part that is no handle.");
}

std::optional<Cursor> FourPointsRect::cursor(Part part) const {
    if (part == Part::inside || part == Part::outside) {
        return std::nullopt;
    }
    const cg::Point handle = location(part);
    const cg::Point center = middle();
    // Negated because y runs down, so 90 degrees points up on screen. A handle 10 right and 10
    // above the centre gives 45. The cursor follows this direction, not the part's name, and so
    // stays right for rotated rectangles.
    double angle = std::fmod(-std::atan2(handle.y - center.y, handle.x - center.x) * 180 / std::numbers::pi, 360.0);
    if (angle < 0) {
        angle += 360;
    }
    if (isSideHandle(part)) {
        // A side handle within 45 degrees of the horizontal, on either side, gets the left-right
        // cursor; the rest get up-down.
        const bool leftRight = angle <= 45 || angle >= 315 || (angle >= 135 && angle <= 225);
        return Cursor::system(leftRight ? Cursor::Shape::resizeLeftRight : Cursor::Shape::resizeUpDown);
    }
    // Whole quadrants are used, so the corners of a long flat rectangle still get a diagonal
    // cursor: 10 degrees counts as north-east.
    const bool northEast = (angle > 0 && angle <= 90) || (angle > 180 && angle < 270);
    return northEast ? resizeNorthEastSouthWestCursor() : resizeNorthWestSouthEastCursor();
}

bool isSideHandle(FourPointsRect::Part part) {
    using Part = FourPointsRect::Part;
    return part == Part::topMiddle || part == Part::bottomMiddle || part == Part::leftMiddle ||
           part == Part::rightMiddle;
}

} // namespace qik
