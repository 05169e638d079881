/*
 * Builds, edits and draws outlines held as subpaths of points, where a point carries the handle of
 * the segment arriving at it (controlPoint.first) and of the one leaving it (controlPoint.second).
 * The building calls extend the last subpath, so a start point must be set before a line or curve.
 * Drawing goes through one helper that copies the line style to the context and converts the
 * points to a cg::Path; the constructor from cg::Path does the reverse conversion.
 */
#include "QuorvinImageCore/Paths/Path.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace qic {

namespace {

constexpr double selectionDashLength = 6.0;

// Raised by the building calls when there is no subpath, or no point in it, to continue from.
[[noreturn]] void throwInconsistency() { throw ImageCoreError(ImageCoreErrorCode::internalInconsistency); }

// Shortest round-trip form, always with a fractional part or exponent ("2.0", "0.25").
std::string debugNumber(double value) {
    std::array<char, 32> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
    // Infinity and NaN stay bare words, and "1e+20" already has its exponent; only text such as
    // "2" gets the suffix.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

cg::Point offsetBy(cg::Point p, double dx, double dy) { return {p.x + dx, p.y + dy}; }

// Moves the point so that its position becomes `target`, handles alongside.
Path::Point movedTo(const Path::Point& point, cg::Point target) {
    // The handles shift by the same offset, which keeps the tangents: position (1.4, 2.6) with a
    // handle at (2.4, 2.6), moved to (1, 2), puts that handle at (2, 2).
    const double dx = target.x - point.position.x;
    const double dy = target.y - point.position.y;
    return Path::Point(target,
                       {offsetBy(point.controlPoint.first, dx, dy), offsetBy(point.controlPoint.second, dx, dy)});
}

// The point two thirds of the way from `from` towards `towards`.
cg::Point twoThirds(cg::Point from, cg::Point towards) {
    return {from.x + (towards.x - from.x) * 2.0 / 3.0, from.y + (towards.y - from.y) * 2.0 / 3.0};
}

// Appends a cubic to the subpath as curveTo does; the subpath holds at least one point.
void appendCurve(Path::Subpath& subpath, cg::Point position, cg::Point controlPoint1, cg::Point controlPoint2) {
    // A cubic is split over two points: its first handle belongs to the point before it. The new
    // point's leaving handle sits on its own position until a later curve sets it.
    subpath.points.back().controlPoint.second = controlPoint1;
    subpath.points.emplace_back(position, std::pair{controlPoint2, position});
}

// Only the two handles that face this segment matter, and the comparison is exact.
bool isStraight(const Path::Point& from, const Path::Point& to) {
    return from.controlPoint.second == from.position && to.controlPoint.first == to.position;
}

} // namespace

Path::Point Path::Point::transformed(const cg::AffineTransform& transform) const {
    return Point(cg::apply(transform, position),
                 {cg::apply(transform, controlPoint.first), cg::apply(transform, controlPoint.second)});
}

std::string Path::Subpath::debugDescription() const {
    std::string text = "[";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += "(" + debugNumber(points[i].position.x) + ", " + debugNumber(points[i].position.y) + ")";
    }
    return text + "]";
}

// One empty subpath is there from the start, so that append() and moveTo() have a place to put a
// point.
Path::Path() : subpaths(1) {}

Path::Path(cg::Point position) : subpaths{Subpath{{Point(position)}, false}} {}

Path::Path(double lineWidth, cg::LineCap lineCap, cg::LineJoin lineJoin, double miterLimit,
           std::vector<Subpath> subpaths)
    : lineWidth(lineWidth), lineCap(lineCap), lineJoin(lineJoin), miterLimit(miterLimit),
      subpaths(std::move(subpaths)) {}

Path::Path(const cg::Path& path) {
    // The subpath being built; it holds a value only between a move and the next close, so lines
    // and curves outside that span add nothing.
    std::optional<Subpath> current;
    for (const cg::PathElement& element : path.elements()) {
        const auto& p = element.points;
        switch (element.type) {
        case cg::PathElementType::moveToPoint:
            if (current) {
                subpaths.push_back(std::move(*current));
            }
            current = Subpath{{Point(p[0])}, false};
            break;
        case cg::PathElementType::addLineToPoint:
            if (current) {
                current->points.emplace_back(p[0]);
            }
            break;
        case cg::PathElementType::addQuadCurveToPoint:
            // The exact cubic of a quadratic: each handle two thirds of the way from its end
            // towards the control point.
            if (current) {
                const cg::Point start = current->points.back().position;
                // From (0, 0) to (6, 0) with control point (3, 3) the handles become (2, 2) and
                // (4, 2).
                appendCurve(*current, p[1], twoThirds(start, p[0]), twoThirds(p[1], p[0]));
            }
            break;
        case cg::PathElementType::addCurveToPoint:
            if (current) {
                appendCurve(*current, p[2], p[0], p[1]);
            }
            break;
        case cg::PathElementType::closeSubpath:
            if (current) {
                current->isClosed = true;
                subpaths.push_back(std::move(*current));
                // Without the reset, the moved-from subpath would be stored a second time by the
                // next move or at the end.
                current.reset();
            }
            break;
        }
    }
    if (current) {
        subpaths.push_back(std::move(*current));
    }
}

Path Path::rect(const cg::Rect& rect) { return Path(cg::Path::rect(rect)); }

Path Path::ellipseIn(const cg::Rect& rect) { return Path(cg::Path::ellipse(rect)); }

// The polygon is left open; no points give a path with one empty subpath.
Path Path::polygonPoints(std::span<const cg::Point> points) {
    Subpath subpath;
    subpath.points.reserve(points.size());
    for (const cg::Point& p : points) {
        subpath.points.emplace_back(p);
    }
    Path path;
    path.subpaths = {std::move(subpath)};
    return path;
}

void Path::append(const Point& point) {
    if (subpaths.empty()) {
        throwInconsistency();
    }
    subpaths.back().points.push_back(point);
}

// Fills the empty subpath that the default constructor or closeSubPath() leaves; otherwise it
// starts another and leaves the previous one open.
void Path::moveTo(cg::Point position) {
    if (subpaths.empty()) {
        throwInconsistency();
    }
    if (subpaths.back().points.empty()) {
        subpaths.back().points.emplace_back(position);
    } else {
        subpaths.push_back(Subpath{{Point(position)}, false});
    }
}

// The last point's leaving handle is not touched, so the segment is straight only if that handle
// lies on its point.
void Path::lineTo(cg::Point position) {
    if (subpaths.empty() || subpaths.back().points.empty()) {
        throwInconsistency();
    }
    subpaths.back().points.emplace_back(position);
}

void Path::curveTo(cg::Point position, cg::Point controlPoint1, cg::Point controlPoint2) {
    if (subpaths.empty() || subpaths.back().points.empty()) {
        throwInconsistency();
    }
    appendCurve(subpaths.back(), position, controlPoint1, controlPoint2);
}

// The fresh subpath has no point yet, so lineTo(), curveTo() or a second close throws until
// moveTo() or append() supplies one.
void Path::closeSubPath() {
    if (subpaths.empty() || subpaths.back().points.empty()) {
        throwInconsistency();
    }
    subpaths.back().isClosed = true;
    subpaths.emplace_back();
}

// Also true when there are no subpaths at all.
bool Path::isEmpty() const {
    return std::ranges::all_of(subpaths, [](const Subpath& s) { return s.points.empty(); });
}

// The box holds the handles too, so it can be larger than the curve: (0, 0) to (6, 0) with handles
// (2, 2) and (4, 2) peaks at y = 1.5, yet the height is 2. Line width is not counted.
cg::Rect Path::bounds() const {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    auto include = [&](cg::Point p) {
        if (!any) {
            // The first point seeds the box; starting from the zeros would pull the origin into
            // it.
            minX = maxX = p.x;
            minY = maxY = p.y;
            any = true;
            return;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    };
    for (const Subpath& subpath : subpaths) {
        for (const Point& point : subpath.points) {
            include(point.position);
            include(point.controlPoint.first);
            include(point.controlPoint.second);
        }
    }
    if (!any) {
        return cg::Rect::zero();
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Only the points change: lineWidth keeps its value even when the transform scales.
void Path::transform(const cg::AffineTransform& transform) {
    for (Subpath& subpath : subpaths) {
        for (Point& point : subpath.points) {
            point = point.transformed(transform);
        }
    }
}

Path Path::transformed(const cg::AffineTransform& transform) const {
    Path copy = *this;
    copy.transform(transform);
    return copy;
}

void Path::floorPoints() {
    for (Subpath& subpath : subpaths) {
        for (Point& point : subpath.points) {
            // Rounds towards negative infinity, so -0.5 becomes -1. The handles move along and
            // need not land on whole numbers.
            point = movedTo(point, {std::floor(point.position.x), std::floor(point.position.y)});
        }
    }
}

void Path::centerPoints() {
    for (Subpath& subpath : subpaths) {
        for (Point& point : subpath.points) {
            // Moves to the middle of the unit cell that holds the point: 3.7 becomes 3.5 and 4.0
            // becomes 4.5.
            point = movedTo(point, {std::floor(point.position.x) + 0.5, std::floor(point.position.y) + 0.5});
        }
    }
}

void Path::removeCollinearPoints() {
    // Only positions survive the rebuild below, so handles would be lost. All subpaths are checked
    // before the first is changed, which leaves the path untouched when this throws.
    const bool allCorners = std::ranges::all_of(subpaths, [](const Subpath& s) {
        return std::ranges::all_of(s.points, [](const Point& p) { return p.isCorner(); });
    });
    if (!allCorners) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    for (Subpath& subpath : subpaths) {
        std::vector<cg::Point> kept;
        kept.reserve(subpath.points.size());
        for (const Point& point : subpath.points) {
            const cg::Point p = point.position;
            if (kept.size() >= 2) {
                const cg::Point a = kept[kept.size() - 2];
                const cg::Point b = kept.back();
                // Drops the middle point of a straight run: (0, 0), (1, 0), (2, 0), (2, 1) becomes
                // (0, 0), (2, 0), (2, 1). The first and last points of a subpath stay, as the run
                // across the closing seam is not tested.
                if (qtk::hasSameDirection(cg::Vector{b.x - a.x, b.y - a.y}, cg::Vector{p.x - b.x, p.y - b.y})) {
                    kept.pop_back();
                }
            }
            kept.push_back(p);
        }
        std::vector<Point> simplified;
        simplified.reserve(kept.size());
        for (const cg::Point& p : kept) {
            simplified.emplace_back(p);
        }
        subpath.points = std::move(simplified);
    }
}

// The arriving handle of a subpath's first point and the leaving handle of its last are not used,
// since no segment between stored points meets them.
cg::Path Path::cgPath() const {
    cg::Path path;
    for (const Subpath& subpath : subpaths) {
        // The empty subpath left by closeSubPath() therefore adds nothing.
        if (!subpath.points.empty()) {
            path.moveTo(subpath.points.front().position);
            for (std::size_t i = 1; i < subpath.points.size(); ++i) {
                const Point& previous = subpath.points[i - 1];
                const Point& point = subpath.points[i];
                if (isStraight(previous, point)) {
                    path.addLineTo(point.position);
                } else {
                    path.addCurveTo(previous.controlPoint.second, point.controlPoint.first, point.position);
                }
            }
        }
        if (subpath.isClosed) {
            path.closeSubpath();
        }
    }
    return path;
}

// The style stays set on the context afterwards; callers that need the old one must save the state
// around this.
void add(cg::BitmapContext& context, const Path& path) {
    context.setLineWidth(path.lineWidth);
    context.setLineCap(path.lineCap);
    context.setLineJoin(path.lineJoin);
    context.setMiterLimit(path.miterLimit);
    context.addPath(path.cgPath());
}

void stroke(cg::BitmapContext& context, const Path& path) {
    add(context, path);
    context.strokePath();
}

void fill(cg::BitmapContext& context, const Path& path) {
    add(context, path);
    // By the winding rule an inner subpath cuts a hole only if it runs against the outer one.
    context.fillPath(cg::FillRule::winding);
}

// Strokes solid black, then white dashes over it, so black shows in the gaps. Saving the state
// keeps the colours, dash and antialiasing setting from reaching later drawing.
void selectionStroke(cg::BitmapContext& context, const Path& path, double phase) {
    const cg::ColorSpace gray = cg::ColorSpace::deviceGray();
    context.saveGState();
    context.setShouldAntialias(false);
    add(context, path);
    context.setStrokeColor(cg::Color::gray(gray, 0.0, 1.0));
    context.strokePath();
    context.setStrokeColor(cg::Color::gray(gray, 1.0, 1.0));
    // Dash and gap are equal, so the pattern repeats every 12 units: phases 0 and 12 look the
    // same.
    constexpr std::array<double, 2> dash{selectionDashLength, selectionDashLength};
    context.setLineDash(phase, dash);
    // Stroking uses up the context's current path, so it is added again for the second pass.
    add(context, path);
    context.strokePath();
    context.restoreGState();
}

} // namespace qic
