// The core framework's vector path: subpaths of points with cubic Bezier handles, plus the
// line attributes used to stroke it. Built point by point, converted to and from cg::Path,
// transformed, snapped to the pixel grid, simplified and drawn into a bitmap context.
//
// A segment from point A to point B is straight when A's outgoing handle equals A's
// position and B's incoming handle equals B's position; otherwise it is the cubic with
// control points A's outgoing and B's incoming handle. A closed subpath is closed by a
// straight line back to its first point. The last subpath is the current one, to which the
// building operations add points; it may be empty.
//
// Plain value (copies are independent), any thread. Coordinates are user space, y up.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Path.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qic {

class Path {
public:
    struct Point {
        cg::Point position;
        // first: the incoming handle (second control point of the curve ending here);
        // second: the outgoing handle (first control point of the curve starting here).
        std::pair<cg::Point, cg::Point> controlPoint;

        Point() = default;
        // A corner point: both handles at the position.
        explicit Point(cg::Point p) : position(p), controlPoint(p, p) {}
        Point(cg::Point p, std::pair<cg::Point, cg::Point> controlPoints) : position(p), controlPoint(controlPoints) {}

        [[nodiscard]] bool isCorner() const {
            return controlPoint.first == position && controlPoint.second == position;
        }
        [[nodiscard]] Point transformed(const cg::AffineTransform& transform) const;

        friend bool operator==(const Point&, const Point&) = default;
    };

    struct Subpath {
        std::vector<Point> points;
        bool isClosed = false;

        // The list of the points' positions, as "[(0.0, 0.0), (1.5, 2.0)]".
        [[nodiscard]] std::string debugDescription() const;

        friend bool operator==(const Subpath&, const Subpath&) = default;
    };

    double lineWidth = 1.0;
    cg::LineCap lineCap = cg::LineCap::butt;
    cg::LineJoin lineJoin = cg::LineJoin::miter;
    double miterLimit = 10.0;
    std::vector<Subpath> subpaths;

    // One empty, open subpath.
    Path();
    // One open subpath holding a corner point at the position.
    explicit Path(cg::Point position);
    // Converted element by element: a quadratic curve becomes the equivalent cubic (handles
    // two thirds of the way from each end towards the control point); lines and curves
    // before any move are ignored. An empty path gives no subpath at all. Line attributes
    // take their defaults.
    explicit Path(const cg::Path& path);
    Path(double lineWidth, cg::LineCap lineCap, cg::LineJoin lineJoin, double miterLimit,
         std::vector<Subpath> subpaths);

    // One closed subpath of four corner points, from the minimum corner counterclockwise;
    // no subpath for the null rectangle.
    [[nodiscard]] static Path rect(const cg::Rect& rect);
    // The ellipse inscribed in the rectangle: one closed subpath of cubic curves.
    [[nodiscard]] static Path ellipseIn(const cg::Rect& rect);
    // One open subpath of corner points in order; it is not closed.
    [[nodiscard]] static Path polygonPoints(std::span<const cg::Point> points);

    // Building operations on the current subpath. Each throws
    // ImageCoreError(internalInconsistency) and leaves the path unchanged when the path has
    // no subpath at all; lineTo, curveTo and closeSubPath also when the current subpath is
    // empty (moveTo must come first).
    void append(const Point& point);
    void moveTo(cg::Point position);
    void lineTo(cg::Point position);
    void curveTo(cg::Point position, cg::Point controlPoint1, cg::Point controlPoint2);
    // Marks the current subpath closed and starts a new empty, open current subpath.
    void closeSubPath();

    // True when no subpath holds a point.
    [[nodiscard]] bool isEmpty() const;
    // The smallest rectangle holding every position and handle; the zero rectangle for a
    // path without points.
    [[nodiscard]] cg::Rect bounds() const;

    void transform(const cg::AffineTransform& transform);
    [[nodiscard]] Path transformed(const cg::AffineTransform& transform) const;
    // Each point moves so that its position is rounded down to whole numbers; handles move
    // with it.
    void floorPoints();
    // Each point moves so that its position is the centre of its pixel (floor + 0.5);
    // handles move with it.
    void centerPoints();
    // Drops every point that lies on the straight run from its predecessor to its
    // successor in the same direction. Only for subpaths of corner points: a curve point
    // throws ImageCoreError(parameterError) and leaves the path unchanged. Closed flags are
    // kept.
    void removeCollinearPoints();

    // A move per subpath with points, lines for straight segments, cubics otherwise, and a
    // close for each closed subpath (an empty closed subpath gives a close only). The
    // closing segment is always straight.
    [[nodiscard]] cg::Path cgPath() const;

    friend bool operator==(const Path&, const Path&) = default;
};

// Drawing into a bitmap context. `add` sets the context's line width, cap, join and miter
// limit from the path (they stay set afterwards) and adds the converted path to the
// context's current path.
void add(cg::BitmapContext& context, const Path& path);
// As `add`, then strokes the context's path.
void stroke(cg::BitmapContext& context, const Path& path);
// As `add`, then fills the context's path with the non-zero winding rule.
void fill(cg::BitmapContext& context, const Path& path);
// The selection outline: with antialiasing off, the path stroked in black, then again in
// white dashed 6 on, 6 off starting `phase` into the pattern. The graphics state is saved
// and restored around it.
void selectionStroke(cg::BitmapContext& context, const Path& path, double phase);

} // namespace qic
