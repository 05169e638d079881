/*
 * Derives each measure, path and hit test of the wheel from one centred square that the
 * constructor fits into the bounds. Shapes are laid out unrotated, with the pure-hue corner
 * pointing right, and hueRotation then turns them, so drawing and hit tests agree. Two pairs are
 * inverses and must change together: hueRotation with hueAt, and knobCenter with
 * saturationValueAt.
 */
#include "Verdasel/TriangleWheelGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace verdasel {

namespace {

constexpr double kHalfRoot3 = 0.866025403784439;
constexpr double kRoot3 = 1.732050807568878;

QPainterPath band(QPointF centre, double outer, double inner) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(centre, outer, outer);
    if (inner > 0) {
        path.addEllipse(centre, inner, inner);
    }
    return path;
}

} // namespace

float normalisedHue(float hue) {
    // fmod keeps the sign: 725 gives 5, but -30 stays -30 and needs the added turn to become 330.
    float h = std::fmod(hue, 360.0f);
    if (h < 0) {
        h += 360.0f;
    }
    // A tiny negative remainder plus 360 rounds to 360 in single precision.
    return h >= 360.0f ? 0.0f : h;
}

WheelHSV normalisedHSV(WheelHSV hsv) {
    return {normalisedHue(hsv.hue), std::clamp(hsv.saturation, 0.0f, 1.0f), std::clamp(hsv.value, 0.0f, 1.0f)};
}

TriangleWheelGeometry::TriangleWheelGeometry(const QRectF& bounds, bool hasInspector) {
    QRectF area = bounds;
    if (hasInspector) {
        area.setY(area.y() + inspectorStrip);
        area.setHeight(std::max(0.0, bounds.height() - inspectorStrip));
    }
    area.adjust(wheelMargin, wheelMargin, -wheelMargin, -wheelMargin);
    // An even side keeps the radius whole. Bounds of 168 × 215 with the strip leave 152 × 153, so
    // the side is 152, the radius 76, the ring width 15 and the triangle radius 58.
    const double s = std::max(0.0, 2 * std::floor(std::min(area.width(), area.height()) / 2));
    m_wheel = QRectF(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
}

double TriangleWheelGeometry::ringWidth() const { return std::ceil(side() * 0.095238095238095); }

// Equals the rim's inner radius, so the corners touch the rim at any hue. It goes negative on a
// tiny wheel: side 0 gives -3.
double TriangleWheelGeometry::triangleRadius() const { return radius() - ringInset - ringWidth(); }

QPainterPath TriangleWheelGeometry::rimPath() const {
    return band(centre(), radius(), radius() - ringWidth() - ringInset);
}

QPainterPath TriangleWheelGeometry::ringPath() const {
    return band(centre(), radius() - ringInset, radius() - ringWidth());
}

std::array<QPointF, 3> TriangleWheelGeometry::trianglePoints() const {
    const QPointF c = centre();
    const double t = triangleRadius();
    return {QPointF(c.x() - t / 2, c.y() + kHalfRoot3 * t), QPointF(c.x() - t / 2, c.y() - kHalfRoot3 * t),
            QPointF(c.x() + t, c.y())};
}

QPainterPath TriangleWheelGeometry::trianglePath() const {
    const auto p = trianglePoints();
    QPainterPath path(p[0]);
    path.lineTo(p[1]);
    path.lineTo(p[2]);
    path.lineTo(p[0]);
    path.closeSubpath();
    return path;
}

QTransform TriangleWheelGeometry::hueRotation(float hue) const {
    const QPointF c = centre();
    QTransform t;
    t.translate(c.x(), c.y());
    // Hue 0 turns by 450, which ends straight up; hue 90 turns by 360 and stays pointing right.
    t.rotate(450.0 - static_cast<double>(hue));
    t.translate(-c.x(), -c.y());
    return t;
}

QPainterPath TriangleWheelGeometry::hueKnobPath(float hue) const {
    // The tip lies 3 inside the wheel's edge and the base 4 outside it, within wheelMargin.
    const QPointF at = centre() + QPointF(radius() - ringInset, 0);
    QPainterPath path(at);
    path.lineTo(at + QPointF(knobSize, knobSize));
    path.lineTo(at + QPointF(knobSize, -knobSize));
    path.closeSubpath();
    return hueRotation(hue).map(path);
}

QPointF TriangleWheelGeometry::knobCenter(const WheelHSV& hsv) const {
    const double t = triangleRadius();
    // a runs from the black corner (-t at value 0) to the opposite edge (t/2 at value 1); b runs
    // along that edge from white to pure hue and shrinks to 0 at black.
    const double a = t * (1.5 * hsv.value - 1);
    const double b = kRoot3 * t * hsv.value * (hsv.saturation - 0.5);
    const QPointF offset(a / 2 + kHalfRoot3 * b, b / 2 - kHalfRoot3 * a);
    return hueRotation(hsv.hue).map(centre() + offset);
}

QRectF TriangleWheelGeometry::knobRect(const WheelHSV& hsv) const {
    const QPointF k = knobCenter(hsv);
    return {k.x() - knobSize, k.y() - knobSize, 2 * knobSize, 2 * knobSize};
}

QRectF TriangleWheelGeometry::triangleSquare() const {
    const double t = triangleRadius();
    return {centre().x() - t, centre().y() - t, 2 * t, 2 * t};
}

float TriangleWheelGeometry::hueAt(QPointF point) const {
    const QPointF c = centre();
    // The result spans 270 to 630: straight up gives 360, which normalisedHue turns into 0.
    return static_cast<float>(std::atan2(point.y() - c.y(), point.x() - c.x()) * (-180.0 / 3.141592653589793) + 450.0);
}

std::pair<float, float> TriangleWheelGeometry::saturationValueAt(QPointF point, float hue) const {
    const QPointF q = hueRotation(hue).inverted().map(point);
    const double dx = q.x() - centre().x();
    const double dy = q.y() - centre().y();
    const double t = triangleRadius();
    if (t <= 0) {
        return {1.0f, 0.0f};
    }
    const double value = (t + dx / 2 - kHalfRoot3 * dy) / (1.5 * t);
    // All saturations meet in the black corner, where the division would be by zero. The centre
    // gives value 2/3 and saturation 0.5.
    const double saturation = value == 0 ? 1.0 : 0.5 + (kHalfRoot3 * dx + 0.5 * dy) / (kRoot3 * t * value);
    return {static_cast<float>(saturation), static_cast<float>(value)};
}

bool TriangleWheelGeometry::isInKnob(QPointF point, const WheelHSV& hsv) const {
    const QPointF k = knobCenter(hsv);
    return std::hypot(point.x() - k.x(), point.y() - k.y()) <= knobSize;
}

bool TriangleWheelGeometry::isInHueArea(QPointF point, float hue) const {
    // The arrow juts out past the rim, so it needs its own test.
    return hueKnobPath(hue).contains(point) || rimPath().contains(point);
}

bool TriangleWheelGeometry::isInTriangle(QPointF point, float hue) const {
    return hueRotation(hue).map(trianglePath()).contains(point);
}

} // namespace verdasel
