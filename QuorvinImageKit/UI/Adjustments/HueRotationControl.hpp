// HueRotationControl: the hue ring of the Hue & Saturation pane. The outer ring is the hue
// circle turned by hueRotationAngle (dragging it turns it); the inner disc shows the whole
// hue circle, or, while a range is edited, the circle faint with the range's hues at full
// strength, its four bounds as radial lines with knobs and its three bands as wedges that can
// be dragged; in colorize mode the disc is the colorize hue.
//
// Geometry is in the control's own coordinates with y up (Qt's y flipped): centre C, radius
// R = min(width, height) / 2 − 6; hue h lies in the direction 90 − h degrees (0 at the top,
// clockwise). Every drag step posts didChangeNotification (object: the control) after the
// control updated its angle or range; the owner's assignments post nothing. A key pressed
// while dragging beeps. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"

#include "Platform/cg/ColorSpace.hpp"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string_view>

class QLabel;

namespace qik::ui {

class HueRotationControl final : public QWidget {
public:
    static constexpr std::string_view didChangeNotification =
        "com.quorvin-it.QuorvinImageKit.HueRotationControlDidChangeNotification";
    using Range = HueSaturationFilter::FuzzyColorRange;
    // Hit testing follows this order.
    enum class ControlPart {
        none,
        lowerOuterKnob,
        lowerInnerKnob,
        upperInnerKnob,
        upperOuterKnob,
        lowerRangeArea,
        coreRangeArea,
        upperRangeArea,
        hueRim,
    };
    static constexpr double knobRadius = 8;

    explicit HueRotationControl(QWidget* parent = nullptr);

    [[nodiscard]] double hueRotationAngle() const { return m_hueRotationAngle; }
    // A different angle redraws the ring.
    void setHueRotationAngle(double degrees);
    // Each bound is kept reduced into [0, 360); a different range redraws and shows its
    // text in the range label (hidden without a range).
    [[nodiscard]] const std::optional<Range>& colorRange() const { return m_colorRange; }
    void setColorRange(const std::optional<Range>& range);
    [[nodiscard]] bool isInColorizingMode() const { return m_isInColorizingMode; }
    void setInColorizingMode(bool colorizing);
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }
    void setColorSpace(const cg::ColorSpace& space);
    void setRangeLabel(QLabel* label);
    [[nodiscard]] QLabel* rangeLabel() const { return m_rangeLabel; }

    // "%.f °/%.f ° to %.f °/%.f °" of the four bounds.
    [[nodiscard]] static QString rangeText(const Range& range);
    // x brought onto the arc from m to M (degrees; the arc may wrap past 360): x itself
    // (raised by 360 on a wrapping arc) inside, else the nearer end (m on a tie).
    [[nodiscard]] static double clampAngle(double x, double from, double to);

    // Geometry, y up.
    [[nodiscard]] QPointF center() const;
    [[nodiscard]] double radius() const;
    [[nodiscard]] QRectF wheelRect() const;
    [[nodiscard]] QRectF innerRect() const;
    // The outline of a knob or wedge, none (empty) for the rim, `none` or without a range.
    [[nodiscard]] QPainterPath path(ControlPart part) const;
    [[nodiscard]] ControlPart controlPart(const QPointF& point) const;
    // Pointer angle about the centre, counterclockwise from the x axis, degrees.
    [[nodiscard]] double pointerAngle(const QPointF& point) const;
    [[nodiscard]] ControlPart trackedItem() const { return m_trackedItem; }

    [[nodiscard]] QSize sizeHint() const override { return {180, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QPointF yUp(const QPointF& widgetPoint) const;
    [[nodiscard]] QRect widgetRect(const QRectF& yUpRect) const;
    void trackHueRotation(double angle);
    void trackRange(double angle);
    void didChange();
    [[nodiscard]] QImage hueWheel(bool masked) const;

    QPointer<QLabel> m_rangeLabel;
    double m_hueRotationAngle = 0;
    cg::ColorSpace m_colorSpace = cg::ColorSpace::deviceRGB();
    std::optional<Range> m_colorRange;
    bool m_isInColorizingMode = false;
    ControlPart m_trackedItem = ControlPart::none;
    bool m_isTracking = false;
    double m_trackingStartAngle = 0;
    double m_hueRotationAngleBeforeTracking = 0;
    Range m_rangeBeforeTracking;
};

} // namespace qik::ui
