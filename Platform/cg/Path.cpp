/*
 * Builds vector paths as a list of elements, measures and transforms them, and uses Qt to compute
 * stroke outlines. Shapes and appended paths all go through the basic move, line, curve and close
 * methods, which keep the current point, the subpath start and the after-close flag in step with
 * the list. Lines, curves and closes are dropped until a first move, so a path that isn't empty
 * starts with a move element. Stroking converts the path to a QPainterPath, lets Qt trace the
 * outline and converts the result back.
 */
#include "Platform/cg/Path.hpp"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

#include "Platform/cg/QtBridge_p.hpp"

namespace cg {

// Tells how many leading entries of points have a meaning for the type. usedPoints(), addPath()
// and transformed() rely on it to leave the remaining slots alone, so a new element type needs its
// own case here.
int PathElement::pointCount() const {
    switch (type) {
    case PathElementType::moveToPoint:
    case PathElementType::addLineToPoint:
        return 1;
    case PathElementType::addQuadCurveToPoint:
        return 2;
    case PathElementType::addCurveToPoint:
        return 3;
    case PathElementType::closeSubpath:
        break;
    }
    return 0;
}

// Unused slots don't take part, so leftover values in them can't make equal elements differ. Equal
// types have equal point counts, which is why std::equal needs no end for the second range.
bool operator==(const PathElement& a, const PathElement& b) {
    if (a.type != b.type) {
        return false;
    }
    const auto pa = a.usedPoints();
    const auto pb = b.usedPoints();
    return std::equal(pa.begin(), pa.end(), pb.begin());
}

Path Path::rect(const Rect& r) {
    Path path;
    path.addRect(r);
    return path;
}

Path Path::ellipse(const Rect& r) {
    Path path;
    path.addEllipse(r);
    return path;
}

Path Path::roundedRect(const Rect& r, double cornerWidth, double cornerHeight) {
    Path path;
    path.addRoundedRect(r, cornerWidth, cornerHeight);
    return path;
}

// Clearing m_afterClose matters: if it stayed set, the next line would insert a second move and
// closeSubpath() would ignore the new subpath.
void Path::moveTo(Point p) {
    m_elements.push_back({PathElementType::moveToPoint, {p}});
    m_current = p;
    m_subpathStart = p;
    m_afterClose = false;
}

// Must run before a line or curve is stored. Move A, line B, close, line C is therefore kept as
// move A, line B, close, move A, line C.
void Path::beginImplicitSubpath() {
    if (m_afterClose && m_subpathStart) {
        // An explicit move keeps every subpath self-contained for whoever walks the path.
        moveTo(*m_subpathStart);
    }
}

void Path::addLineTo(Point p) {
    if (!m_current) {
        return;
    }
    beginImplicitSubpath();
    m_elements.push_back({PathElementType::addLineToPoint, {p}});
    m_current = p;
}

void Path::addQuadCurveTo(Point control, Point end) {
    if (!m_current) {
        return;
    }
    beginImplicitSubpath();
    m_elements.push_back({PathElementType::addQuadCurveToPoint, {control, end}});
    m_current = end;
}

void Path::addCurveTo(Point control1, Point control2, Point end) {
    if (!m_current) {
        return;
    }
    beginImplicitSubpath();
    m_elements.push_back({PathElementType::addCurveToPoint, {control1, control2, end}});
    m_current = end;
}

// The flag stays set until the next moveTo(), direct or implicit, so a repeated close adds
// nothing.
void Path::closeSubpath() {
    if (!m_current || m_afterClose) {
        return;
    }
    m_elements.push_back({PathElementType::closeSubpath, {}});
    m_current = m_subpathStart;
    m_afterClose = true;
}

// The fourth side has no line element of its own, since the close supplies it; a rectangle is five
// elements.
void Path::addRect(const Rect& rect) {
    if (rect.isNull()) {
        return;
    }
    const Rect r = rect.standardized();
    moveTo({r.minX(), r.minY()});
    addLineTo({r.maxX(), r.minY()});
    addLineTo({r.maxX(), r.maxY()});
    addLineTo({r.minX(), r.maxY()});
    closeSubpath();
}

namespace {

// The control-point distance of a quarter circle of radius 1 drawn as one cubic curve.
constexpr double kappa = 0.55228474983079339840;

} // namespace

// Each curve covers a quarter, with control points kappa times the radius away from its ends. For
// a rectangle at (0, 0) of 20 by 10 the centre is (10, 5), and the first curve runs from (20, 5)
// by (20, 7.76) and (15.52, 10) to (10, 10). The last curve ends on the same expression as the
// opening move, so the close adds no visible side.
void Path::addEllipse(const Rect& rect) {
    if (rect.isNull()) {
        return;
    }
    const Rect r = rect.standardized();
    const double cx = r.midX();
    const double cy = r.midY();
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    const double kx = rx * kappa;
    const double ky = ry * kappa;
    moveTo({cx + rx, cy});
    addCurveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    addCurveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    addCurveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    addCurveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void Path::addRoundedRect(const Rect& rect, double cornerWidth, double cornerHeight) {
    if (rect.isNull()) {
        return;
    }
    const Rect r = rect.standardized();
    // A radius that is NaN or infinite counts as 0; it isn't clamped to half the side.
    const double cw = std::isfinite(cornerWidth) ? std::clamp(cornerWidth, 0.0, r.width() / 2) : 0.0;
    const double ch = std::isfinite(cornerHeight) ? std::clamp(cornerHeight, 0.0, r.height() / 2) : 0.0;
    // One zero radius is enough to make all corners square, even if the other is positive.
    if (cw == 0 || ch == 0) {
        addRect(r);
        return;
    }
    const double kx = cw * kappa;
    const double ky = ch * kappa;
    const double x0 = r.minX();
    const double x1 = r.maxX();
    const double y0 = r.minY();
    const double y1 = r.maxY();
    // Starts just after the corner at (x0, y0) and goes counterclockwise with y up. For a 100 by
    // 50 rectangle at the origin with radii of 10, the first side ends at (90, 0) and the corner
    // curves by (95.52, 0) and (100, 4.48) to (100, 10). At the largest radii the side lines
    // shrink to zero length but are still stored.
    moveTo({x0 + cw, y0});
    addLineTo({x1 - cw, y0});
    addCurveTo({x1 - cw + kx, y0}, {x1, y0 + ch - ky}, {x1, y0 + ch});
    addLineTo({x1, y1 - ch});
    addCurveTo({x1, y1 - ch + ky}, {x1 - cw + kx, y1}, {x1 - cw, y1});
    addLineTo({x0 + cw, y1});
    addCurveTo({x0 + cw - kx, y1}, {x0, y1 - ch + ky}, {x0, y1 - ch});
    addLineTo({x0, y0 + ch});
    addCurveTo({x0, y0 + ch - ky}, {x0 + cw - kx, y0}, {x0 + cw, y0});
    closeSubpath();
}

// Replays the elements through the public methods instead of copying the list, so this path's
// current point, subpath start and close flag end up as if the caller had made the same calls.
void Path::addPath(const Path& other, const AffineTransform& transform) {
    for (const PathElement& e : other.m_elements) {
        std::array<Point, 3> p = e.points;
        for (int i = 0; i < e.pointCount(); ++i) {
            p[static_cast<std::size_t>(i)] = cg::apply(transform, p[static_cast<std::size_t>(i)]);
        }
        switch (e.type) {
        case PathElementType::moveToPoint:
            moveTo(p[0]);
            break;
        case PathElementType::addLineToPoint:
            addLineTo(p[0]);
            break;
        case PathElementType::addQuadCurveToPoint:
            addQuadCurveTo(p[0], p[1]);
            break;
        case PathElementType::addCurveToPoint:
            addCurveTo(p[0], p[1], p[2]);
            break;
        case PathElementType::closeSubpath:
            closeSubpath();
            break;
        }
    }
}

std::optional<Point> Path::currentPoint() const { return m_current; }

void Path::apply(const std::function<void(const PathElement&)>& visit) const {
    for (const PathElement& e : m_elements) {
        visit(e);
    }
}

namespace {

// Collects points into a growing box. It starts inside out, so the first finite point sets all
// four edges.
struct Bounds {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // The edges are still inverted when no point was added, which gives the null rectangle; a
    // single point gives a rectangle of zero size at that point.
    [[nodiscard]] Rect rect() const { return x0 > x1 ? Rect::null() : Rect(x0, y0, x1 - x0, y1 - y0); }
};

Point quadAt(Point p0, Point c, Point p1, double t) {
    const double u = 1 - t;
    return {u * u * p0.x + 2 * u * t * c.x + t * t * p1.x, u * u * p0.y + 2 * u * t * c.y + t * t * p1.y};
}

Point cubicAt(Point p0, Point c1, Point c2, Point p1, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p1.x, a * p0.y + b * c1.y + c * c2.y + d * p1.y};
}

// Parameters in (0, 1) where one coordinate of a cubic has a zero derivative.
template <class Out>
void cubicExtrema(double p0, double c1, double c2, double p1, Out out) {
    // B'(t)/3 = a·t² + b·t + c
    const double a = -p0 + 3 * c1 - 3 * c2 + p1;
    const double b = 2 * (p0 - 2 * c1 + c2);
    const double c = c1 - p0;
    auto take = [&](double t) {
        if (t > 0 && t < 1) {
            out(t);
        }
    };
    // With almost no quadratic term the derivative is a straight line with at most one root.
    // Coordinates 0, 1, 1, 0 give a = 0, b = -2, c = 1, hence t = 0.5. Dividing by 2a below would
    // be unusable here.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12) {
            take(-c / b);
        }
        return;
    }
    // A negative value means the derivative has no real root, so the coordinate runs one way and
    // its ends are its extremes. For 0, 2, -1, 1 the terms are a = 10, b = -10, c = 2, the
    // discriminant is 20, and t is about 0.72 and 0.28.
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return;
    }
    const double s = std::sqrt(disc);
    take((-b + s) / (2 * a));
    take((-b - s) / (2 * a));
}

} // namespace

Rect Path::boundingBox() const {
    Bounds bounds;
    for (const PathElement& e : m_elements) {
        for (const Point& p : e.usedPoints()) {
            bounds.add(p);
        }
    }
    return bounds.rect();
}

// Adds each segment's end point and then the interior points where x or y turns around. Control
// points only feed the calculation, so this box can be smaller than boundingBox().
Rect Path::pathBoundingBox() const {
    Bounds bounds;
    Point current;
    for (const PathElement& e : m_elements) {
        switch (e.type) {
        case PathElementType::moveToPoint:
        case PathElementType::addLineToPoint:
            bounds.add(e.points[0]);
            current = e.points[0];
            break;
        case PathElementType::addQuadCurveToPoint: {
            const Point c = e.points[0];
            const Point end = e.points[1];
            bounds.add(end);
            for (int axis = 0; axis < 2; ++axis) {
                const double p0 = axis == 0 ? current.x : current.y;
                const double pc = axis == 0 ? c.x : c.y;
                const double p1 = axis == 0 ? end.x : end.y;
                const double denominator = p0 - 2 * pc + p1;
                // A denominator near zero means the control coordinate lies midway between the
                // ends. The coordinate then changes evenly and has no interior turning point.
                if (std::abs(denominator) > 1e-12) {
                    // Root of the quadratic's derivative. Coordinates 0, 1, 0 give -1 / -2 = 0.5,
                    // where the curve reaches 0.5, half the control's height.
                    const double t = (p0 - pc) / denominator;
                    if (t > 0 && t < 1) {
                        bounds.add(quadAt(current, c, end, t));
                    }
                }
            }
            current = end;
            break;
        }
        case PathElementType::addCurveToPoint: {
            const Point c1 = e.points[0];
            const Point c2 = e.points[1];
            const Point end = e.points[2];
            bounds.add(end);
            // Captures current by reference, so current may move to the new end only after both
            // axes have been searched.
            auto addAt = [&](double t) { bounds.add(cubicAt(current, c1, c2, end, t)); };
            cubicExtrema(current.x, c1.x, c2.x, end.x, addAt);
            cubicExtrema(current.y, c1.y, c2.y, end.y, addAt);
            current = end;
            break;
        }
        // current needn't return to the subpath start, because a line or curve after a close is
        // always preceded by a stored move.
        case PathElementType::closeSubpath:
            break;
        }
    }
    return bounds.rect();
}

Path Path::transformed(const AffineTransform& transform) const {
    Path path = *this;
    for (PathElement& e : path.m_elements) {
        for (int i = 0; i < e.pointCount(); ++i) {
            e.points[static_cast<std::size_t>(i)] = cg::apply(transform, e.points[static_cast<std::size_t>(i)]);
        }
    }
    // The saved points must be mapped too, or elements added to the result would continue from
    // untransformed positions.
    if (path.m_current) {
        path.m_current = cg::apply(transform, *path.m_current);
    }
    if (path.m_subpathStart) {
        path.m_subpathStart = cg::apply(transform, *path.m_subpathStart);
    }
    return path;
}

namespace detail {

// Stored moves after each close mean the result doesn't depend on where Qt puts its current point
// after closing.
QPainterPath toQPainterPath(const Path& path, FillRule rule) {
    QPainterPath out;
    out.setFillRule(rule == FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const PathElement& e : path.elements()) {
        const auto& p = e.points;
        switch (e.type) {
        case PathElementType::moveToPoint:
            out.moveTo(p[0].x, p[0].y);
            break;
        case PathElementType::addLineToPoint:
            out.lineTo(p[0].x, p[0].y);
            break;
        case PathElementType::addQuadCurveToPoint:
            out.quadTo(p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case PathElementType::addCurveToPoint:
            out.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case PathElementType::closeSubpath:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

// Qt has no close element and stores quadratic curves as cubics, so closes are inferred and
// quadratics don't come back. A rectangle sent through both conversions returns with an explicit
// fourth line before its close.
Path fromQPainterPath(const QPainterPath& qpath) {
    Path path;
    const int count = qpath.elementCount();
    Point start;
    Point last;
    // Treats a subpath as closed when its last point equals its first. It has to run before each
    // new move and once after the loop, since the final subpath has no move following it.
    auto finishSubpath = [&] {
        if (path.currentPoint() && last == start) {
            path.closeSubpath();
        }
    };
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = qpath.elementAt(i);
        const Point p{e.x, e.y};
        switch (e.type) {
        case QPainterPath::MoveToElement:
            finishSubpath();
            path.moveTo(p);
            start = p;
            last = p;
            break;
        case QPainterPath::LineToElement:
            path.addLineTo(p);
            last = p;
            break;
        case QPainterPath::CurveToElement:
            // Qt spreads a cubic over three elements: the first control point here, then two data
            // elements with the second control point and the end. Skipping two keeps the loop from
            // visiting them again.
            if (i + 2 < count) {
                const QPainterPath::Element c2 = qpath.elementAt(i + 1);
                const QPainterPath::Element end = qpath.elementAt(i + 2);
                path.addCurveTo(p, {c2.x, c2.y}, {end.x, end.y});
                last = {end.x, end.y};
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    finishSubpath();
    return path;
}

} // namespace detail

namespace {

// The dash pattern in Qt's units (multiples of the line width), or none for a solid line.
std::optional<QList<qreal>> qtDashPattern(const StrokeStyle& style, double width) {
    if (style.dashLengths.empty()) {
        return std::nullopt;
    }
    bool anyPositive = false;
    for (double d : style.dashLengths) {
        if (!std::isfinite(d) || d < 0) {
            return std::nullopt;
        }
        anyPositive = anyPositive || d > 0;
    }
    // All-zero lengths would make a pattern that never advances.
    if (!anyPositive) {
        return std::nullopt;
    }
    QList<qreal> pattern;
    // Entries alternate dash and gap, so an odd list is written out twice to come out even.
    // Lengths 6, 3, 2 at width 2 become 3, 1.5, 1, 3, 1.5, 1, where the second 3 is a gap.
    const int repeats = style.dashLengths.size() % 2 == 1 ? 2 : 1;
    for (int r = 0; r < repeats; ++r) {
        for (double d : style.dashLengths) {
            pattern.append(d / width);
        }
    }
    return pattern;
}

} // namespace

namespace detail {

// The line width Qt measures dashes in; a zero-width (hairline) stroke counts as 1.
double dashUnit(double lineWidth) { return lineWidth > 0 ? lineWidth : 1.0; }

// Unlike strokedOutline(), this also serves zero-width strokes, whose dash lengths pass through
// undivided.
std::optional<QList<qreal>> dashPatternFor(const StrokeStyle& style) {
    return qtDashPattern(style, dashUnit(style.lineWidth));
}

} // namespace detail

Path Path::strokedOutline(const StrokeStyle& style) const {
    // Written as a negated comparison so that NaN is rejected as well. The check also protects the
    // divisions by the width below.
    if (!(style.lineWidth > 0) || !std::isfinite(style.lineWidth) || m_elements.empty()) {
        return {};
    }
    QPainterPathStroker stroker;
    stroker.setWidth(style.lineWidth);
    stroker.setCapStyle(style.lineCap == LineCap::round    ? Qt::RoundCap
                        : style.lineCap == LineCap::square ? Qt::SquareCap
                                                           : Qt::FlatCap);
    stroker.setJoinStyle(style.lineJoin == LineJoin::round   ? Qt::RoundJoin
                         : style.lineJoin == LineJoin::bevel ? Qt::BevelJoin
                                                             : Qt::SvgMiterJoin);
    // A miter is never shorter than the line width, so limits under 1 are raised to 1. A
    // non-finite limit falls back to 10, the default in StrokeStyle.
    stroker.setMiterLimit(std::isfinite(style.miterLimit) ? std::max(style.miterLimit, 1.0) : 10.0);
    if (const auto pattern = qtDashPattern(style, style.lineWidth)) {
        stroker.setDashPattern(*pattern);
        if (std::isfinite(style.dashPhase)) {
            // Qt counts the offset in line widths, like the pattern: a phase of 3 at width 2
            // becomes 1.5.
            stroker.setDashOffset(style.dashPhase / style.lineWidth);
        }
    }
    return detail::fromQPainterPath(stroker.createStroke(detail::toQPainterPath(*this)));
}

} // namespace cg
