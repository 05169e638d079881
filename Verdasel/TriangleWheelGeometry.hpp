// The triangle colour wheel's geometry, without widgets, y-up (origin at the bottom left), angles
// counter-clockwise: a hue ring with a rim band on both sides and, inside it, an equilateral
// saturation/value triangle (black, white and pure-hue corners) that turns with the hue so that
// hue 0 points straight up and hues grow clockwise. Everything follows from the bounds at each
// use; nothing is kept.
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <utility>

namespace verdasel {

struct WheelHSV {
    float hue = 0;        // degrees, 0 to below 360
    float saturation = 0; // 0…1
    float value = 0;      // 0…1
    friend bool operator==(const WheelHSV&, const WheelHSV&) = default;
};

// Hue brought into 0…<360 (a negative remainder gains 360).
[[nodiscard]] float normalisedHue(float hue);
// The hue normalised, saturation and value each clamped into 0…1.
[[nodiscard]] WheelHSV normalisedHSV(WheelHSV hsv);

class TriangleWheelGeometry {
public:
    static constexpr double ringInset = 3;
    static constexpr double knobSize = 7;
    static constexpr double knobShadowRadius = 1;
    static constexpr double wheelMargin = 8;
    // The strip left at the bottom for the numeric read-out.
    static constexpr double inspectorStrip = 46;

    TriangleWheelGeometry(const QRectF& bounds, bool hasInspector);

    [[nodiscard]] const QRectF& wheelRect() const { return m_wheel; }
    [[nodiscard]] double side() const { return m_wheel.width(); }
    [[nodiscard]] QPointF centre() const { return m_wheel.center(); }
    [[nodiscard]] double radius() const { return side() / 2; }
    [[nodiscard]] double ringWidth() const;
    [[nodiscard]] double triangleRadius() const;

    // The rim band (R to R − w − 3) and the hue ring (R − 3 to R − w), odd-even filled.
    [[nodiscard]] QPainterPath rimPath() const;
    [[nodiscard]] QPainterPath ringPath() const;
    // Black, white, pure hue, before the hue's rotation.
    [[nodiscard]] std::array<QPointF, 3> trianglePoints() const;
    [[nodiscard]] QPainterPath trianglePath() const;
    // Rotation about the centre by 450 − hue degrees: carries the pure-hue corner to the hue's angle.
    [[nodiscard]] QTransform hueRotation(float hue) const;
    [[nodiscard]] QPainterPath hueKnobPath(float hue) const;
    [[nodiscard]] QPointF knobCenter(const WheelHSV& hsv) const;
    [[nodiscard]] QRectF knobRect(const WheelHSV& hsv) const;
    // The square around the centre with half side t.
    [[nodiscard]] QRectF triangleSquare() const;

    // The raw hue of a point (not yet in 0…<360).
    [[nodiscard]] float hueAt(QPointF point) const;
    // Raw saturation and value of a point for a hue (outside the triangle outside 0…1); value 0
    // gives saturation 1.
    [[nodiscard]] std::pair<float, float> saturationValueAt(QPointF point, float hue) const;
    // Where a press starts a hue drag (the knob wins over the rim) or a saturation/value drag.
    [[nodiscard]] bool isInHueArea(QPointF point, float hue) const;
    [[nodiscard]] bool isInKnob(QPointF point, const WheelHSV& hsv) const;
    [[nodiscard]] bool isInTriangle(QPointF point, float hue) const;

private:
    QRectF m_wheel;
};

} // namespace verdasel
