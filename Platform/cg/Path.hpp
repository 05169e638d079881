// Vector paths with the platform's elements: move, line, quadratic curve, cubic curve, close.
// A Path is a plain value (copies are independent); any thread. Coordinates are user space,
// y up.
//
// As on the platform, a line or curve with no current point and a close of no subpath are
// ignored; after a close the current point is the closed subpath's start, and a line or
// curve added then begins a new subpath there.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Platform/cg/Geometry.hpp"

namespace cg {

enum class PathElementType { moveToPoint, addLineToPoint, addQuadCurveToPoint, addCurveToPoint, closeSubpath };

struct PathElement {
    PathElementType type = PathElementType::moveToPoint;
    // The first pointCount() entries are used: the end point comes last; control points
    // come first.
    std::array<Point, 3> points{};

    [[nodiscard]] int pointCount() const;
    [[nodiscard]] std::span<const Point> usedPoints() const {
        return std::span<const Point>(points.data(), static_cast<std::size_t>(pointCount()));
    }
    friend bool operator==(const PathElement& a, const PathElement& b);
};

// Raw values as the platform's.
enum class LineCap { butt = 0, round = 1, square = 2 };
enum class LineJoin { miter = 0, round = 1, bevel = 2 };
enum class FillRule { winding, evenOdd };

// How a path is stroked. Dash lengths alternate painted and unpainted lengths in user space,
// starting `dashPhase` into the pattern; an odd count repeats the pattern twice, and a
// pattern with a negative length or none above zero draws solid lines.
struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dashLengths;
    double dashPhase = 0;

    friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

class Path {
public:
    Path() = default;

    // Move to the minimum corner, lines to the other three corners counterclockwise (y up),
    // close. A null rectangle gives an empty path.
    [[nodiscard]] static Path rect(const Rect& rect);
    // Four cubic curves from (maxX, midY) counterclockwise, then close.
    [[nodiscard]] static Path ellipse(const Rect& rect);
    // Corner radii are clamped to 0 … half the width and height.
    [[nodiscard]] static Path roundedRect(const Rect& rect, double cornerWidth, double cornerHeight);

    void moveTo(Point p);
    void addLineTo(Point p);
    void addQuadCurveTo(Point control, Point end);
    void addCurveTo(Point control1, Point control2, Point end);
    void closeSubpath();
    void addRect(const Rect& rect);
    void addEllipse(const Rect& rect);
    void addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight);
    void addPath(const Path& other, const AffineTransform& transform = AffineTransform::identity());

    [[nodiscard]] bool isEmpty() const { return m_elements.empty(); }
    [[nodiscard]] std::optional<Point> currentPoint() const;
    [[nodiscard]] std::span<const PathElement> elements() const { return m_elements; }
    // The element walk, in order; quadratic curves are reported as quadratic curves.
    void apply(const std::function<void(const PathElement&)>& visit) const;

    // The smallest rectangle holding every point, control points included; the null
    // rectangle for an empty path.
    [[nodiscard]] Rect boundingBox() const;
    // The smallest rectangle holding the path's outline itself (curves at their extrema).
    [[nodiscard]] Rect pathBoundingBox() const;

    [[nodiscard]] Path transformed(const AffineTransform& transform) const;
    // The outline that stroking with `style` would paint, as a path to fill with the
    // winding rule. A line width of 0 or less, or a non-finite one, gives an empty path.
    [[nodiscard]] Path strokedOutline(const StrokeStyle& style) const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    void beginImplicitSubpath();
    std::vector<PathElement> m_elements;
    std::optional<Point> m_current;
    std::optional<Point> m_subpathStart;
    bool m_afterClose = false;
};

} // namespace cg
