/*
 * Draws a hue ring with an inner disc and turns mouse drags on them into a rotation angle or a
 * four-bound hue range. A press hit-tests the point and records the pointer angle together with
 * the angle or range at that moment; each move then computes the new value from that record,
 * stores it through the public setters and posts one notice. Hit testing and the drawing of the
 * knobs share path(), so what is seen is what can be grabbed. Mouse points pass through yUp()
 * first, since the geometry has y up.
 */
#include "QuorvinImageKit/UI/Adjustments/HueRotationControl.hpp"

#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/CoreFilters/QICColorWheelFilters.hpp"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace qik::ui {

namespace {

using Part = HueRotationControl::ControlPart;
using Range = HueRotationControl::Range;

// The inner disc's radius as a share of the ring's. In a control of 180 by 180 the ring's radius
// is 84 and the disc's 50.4.
constexpr double kInnerFraction = 0.6;
constexpr double kDegree = std::numbers::pi / 180;

double reduced(double a) { return hueAngle(a); }

// Counterclockwise for positive degrees, which holds only with y up.
QPointF rotated(const QPointF& p, double degrees) {
    const double t = degrees * kDegree;
    return {p.x() * std::cos(t) - p.y() * std::sin(t), p.x() * std::sin(t) + p.y() * std::cos(t)};
}

// Points of an arc (counterclockwise, y up) from `start` sweeping `sweep` degrees.
void appendArc(QPainterPath& path, const QPointF& centre, double r, double start, double sweep) {
    // Steps of at most 5 degrees, and at least 8 of them: a sweep of 90 gives 18, a sweep of 10
    // still gives 8. The first lineTo joins the arc to the path's current point, so a wedge has to
    // move to the centre beforehand.
    const int steps = std::max(8, static_cast<int>(std::ceil(sweep / 5)));
    for (int i = 0; i <= steps; ++i) {
        const double t = (start + sweep * i / steps) * kDegree;
        path.lineTo(centre + QPointF(r * std::cos(t), r * std::sin(t)));
    }
}

// The bounds reduced into [0, 360), then made non-decreasing.
Range unwrappedReduced(const Range& r) { return r.normalized().unwrapped(); }

} // namespace

HueRotationControl::HueRotationControl(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends no moves while no button is down, and the open-hand cursor over
    // the ring would not appear.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void HueRotationControl::setHueRotationAngle(double degrees) {
    if (degrees == m_hueRotationAngle) {
        return;
    }
    m_hueRotationAngle = degrees;
    // The angle shows only within the wheel, so the repaint is limited to it; the margin for the
    // rim is added in widgetRect().
    update(widgetRect(wheelRect()));
}

void HueRotationControl::setColorRange(const std::optional<Range>& range) {
    if (!range && !m_colorRange) {
        return;
    }
    std::optional<Range> stored;
    if (range) {
        // Normalized before the comparison, so a range that differs only by full turns counts as
        // equal and neither repaints nor touches the label.
        stored = range->normalized();
        if (m_colorRange && *m_colorRange == *stored) {
            return;
        }
    }
    m_colorRange = stored;
    update();
    if (m_rangeLabel) {
        if (m_colorRange) {
            m_rangeLabel->setText(rangeText(*m_colorRange));
            m_rangeLabel->show();
        } else {
            m_rangeLabel->hide();
        }
    }
}

void HueRotationControl::setInColorizingMode(bool colorizing) {
    if (colorizing != m_isInColorizingMode) {
        m_isInColorizingMode = colorizing;
        update();
    }
}

void HueRotationControl::setColorSpace(const cg::ColorSpace& space) {
    m_colorSpace = space;
    update();
}

void HueRotationControl::setRangeLabel(QLabel* label) {
    // The label is held by a QPointer and not owned. It is brought in line with the current range
    // at once, because setColorRange() does nothing for an equal range.
    m_rangeLabel = label;
    if (m_rangeLabel) {
        m_rangeLabel->setVisible(m_colorRange.has_value());
        if (m_colorRange) {
            m_rangeLabel->setText(rangeText(*m_colorRange));
        }
    }
}

QString HueRotationControl::rangeText(const Range& range) {
    const QLocale locale;
    // No decimals, in the user's number format. Bounds 315, 345, 15 and 45 read "315 °/345 ° to 15
    // °/45 °".
    const auto n = [&](double v) { return locale.toString(v, 'f', 0); };
    return QString("%1 °/%2 ° to %3 °/%4 °")
        .arg(n(range.lowerOuter), n(range.lowerInner), n(range.upperInner), n(range.upperOuter));
}

double HueRotationControl::clampAngle(double x, double from, double to) {
    double m = reduced(from), upper = reduced(to);
    x = reduced(x);
    // The arc passes 0. From 300 to 20 it becomes 300 to 380, and an x of 10 becomes 370 and lies
    // inside. The result can therefore exceed 360; setColorRange() reduces it again.
    if (upper < m) {
        upper += 360;
        if (x < reduced(to)) {
            x += 360;
        }
    }
    if (m <= x && x <= upper) {
        return x;
    }
    // Distances measured round the circle, from x up to the start and from the end up to x. On the
    // arc 300 to 380, an x of 200 is 100 before the start and 180 past the end, so 300 wins. An x
    // of exactly 20 was not raised, but its distance to the end reduces to 0 and gives 380.
    const double dLow = reduced(m - x), dHigh = reduced(x - upper);
    return dHigh < dLow ? upper : m;
}

QPointF HueRotationControl::center() const { return {width() / 2.0, height() / 2.0}; }

// Zero or negative when the shorter side is 12 or less; paintEvent() then draws nothing.
double HueRotationControl::radius() const { return std::min(width(), height()) / 2.0 - 6; }

QRectF HueRotationControl::wheelRect() const {
    const double r = radius();
    return {center().x() - r, center().y() - r, 2 * r, 2 * r};
}

QRectF HueRotationControl::innerRect() const {
    const double r = radius() * kInnerFraction;
    return {center().x() - r, center().y() - r, 2 * r, 2 * r};
}

QPainterPath HueRotationControl::path(ControlPart part) const {
    QPainterPath p;
    if (!m_colorRange || part == Part::none || part == Part::hueRim) {
        return p;
    }
    const Range& r = *m_colorRange;
    const double inner = radius() * kInnerFraction;
    const QPointF c = center();
    const auto knob = [&](double bound, double start) {
        // A half disc on the bound's radius line, its centre on the inner circle.
        const double turn = 450 - bound;
        for (int i = 0; i <= 24; ++i) {
            const double t = (start + 180.0 * i / 24) * kDegree;
            const QPointF q = c + rotated({inner + knobRadius * std::cos(t), knobRadius * std::sin(t)}, turn);
            if (i == 0) {
                p.moveTo(q);
            } else {
                p.lineTo(q);
            }
        }
        p.closeSubpath();
    };
    // The arc starts at the end bound because it is swept counterclockwise. From hue 330 to 20 it
    // starts at 430, the direction of 20, and sweeps reduced(−310) = 50 degrees to the direction
    // of 330.
    const auto wedge = [&](double a, double b) {
        p.moveTo(c);
        appendArc(p, c, inner, 450 - b, reduced(b - a));
        p.closeSubpath();
    };
    // A start of 0 puts the half disc on the side of the smaller hues, 180 on that of the larger.
    // The outer knobs thus bulge away from the range and the inner ones into its core, and two
    // knobs on the same bound lie on opposite sides of the line, where each can still be grabbed.
    switch (part) {
    case Part::lowerOuterKnob:
        knob(r.lowerOuter, 0);
        break;
    case Part::lowerInnerKnob:
        knob(r.lowerInner, 180);
        break;
    case Part::upperInnerKnob:
        knob(r.upperInner, 0);
        break;
    case Part::upperOuterKnob:
        knob(r.upperOuter, 180);
        break;
    case Part::lowerRangeArea:
        wedge(r.lowerOuter, r.lowerInner);
        break;
    case Part::coreRangeArea:
        wedge(r.lowerInner, r.upperInner);
        break;
    case Part::upperRangeArea:
        wedge(r.upperInner, r.upperOuter);
        break;
    case Part::none:
    case Part::hueRim:
        break;
    }
    return p;
}

HueRotationControl::ControlPart HueRotationControl::controlPart(const QPointF& point) const {
    // Knobs come before the bands because their halves overlap them, and both before the rim
    // because a knob reaches past the inner circle. Without a range the paths are empty, so the
    // inner disc hits nothing.
    for (const Part part : {Part::lowerOuterKnob, Part::lowerInnerKnob, Part::upperInnerKnob, Part::upperOuterKnob,
                            Part::lowerRangeArea, Part::coreRangeArea, Part::upperRangeArea}) {
        if (path(part).contains(point)) {
            return part;
        }
    }
    const QPointF d = point - center();
    const double distance = std::hypot(d.x(), d.y());
    const double r = radius();
    return distance > r * kInnerFraction && distance < r + knobRadius ? Part::hueRim : Part::none;
}

// Takes a y-up point. The result jumps by 360 where the pointer crosses the left half of the x
// axis; the drag code reduces its angles, so the jump does no harm there.
double HueRotationControl::pointerAngle(const QPointF& point) const {
    const QPointF d = point - center();
    return std::atan2(d.y(), d.x()) / kDegree;
}

QPointF HueRotationControl::yUp(const QPointF& widgetPoint) const {
    return {widgetPoint.x(), height() - widgetPoint.y()};
}

QRect HueRotationControl::widgetRect(const QRectF& r) const {
    // The top edge in Qt's coordinates is the far edge in y-up ones. The 4 pixels added on each
    // side cover the rim, which is 3 wide outside the wheel.
    return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()).toAlignedRect().adjusted(-4, -4, 4, 4);
}

void HueRotationControl::didChange() { fnd::NotificationCenter::defaultCenter().post(didChangeNotification, this); }

void HueRotationControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = yUp(event->position());
    // Stored even when nothing was hit, so trackedItem() tells of the last left press and not of a
    // running drag; m_isTracking does that.
    m_trackedItem = controlPart(p);
    m_trackingStartAngle = pointerAngle(p);
    if (m_trackedItem == Part::none) {
        return;
    }
    if (m_trackedItem == Part::hueRim) {
        m_hueRotationAngleBeforeTracking = m_hueRotationAngle;
        setCursor(Qt::ClosedHandCursor);
        m_isTracking = true;
    } else if (m_colorRange) {
        // Unwrapped, so that the band widths taken from it in trackRange() do not come out
        // negative: 330, 345, 15, 30 is kept as 330, 345, 375, 390.
        m_rangeBeforeTracking = unwrappedReduced(*m_colorRange);
        m_isTracking = true;
    }
}

void HueRotationControl::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = yUp(event->position());
    if (!m_isTracking) {
        setCursor(controlPart(p) == Part::hueRim ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    const double a = pointerAngle(p);
    if (m_trackedItem == Part::hueRim) {
        trackHueRotation(a);
    } else {
        trackRange(a);
    }
    // Posted after the setter has run, so an observer reads the new angle or range. It is sent for
    // a move that changed nothing as well.
    didChange();
}

void HueRotationControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_isTracking) {
        m_isTracking = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void HueRotationControl::keyPressEvent(QKeyEvent* event) {
    // Keys are swallowed while a drag runs; otherwise they take Qt's usual way.
    if (m_isTracking) {
        systemBeep();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HueRotationControl::trackHueRotation(double angle) {
    // Counterclockwise dragging raises the angle: 350 at the press and 20 degrees of drag give
    // 370, reduced to 10.
    setHueRotationAngle(reduced(m_hueRotationAngleBeforeTracking + (angle - m_trackingStartAngle)));
}

void HueRotationControl::trackRange(double angle) {
    // Every step is measured from the range at the press, so knobs never pass their
    // neighbours and dragged bands keep their widths.
    const double d = angle - m_trackingStartAngle;
    // Hue runs against the pointer angle, so the bounds below subtract d. A pointer going from 105
    // to 95 has d = −10 and moves a bound of 345 to 355.
    const Range& s = m_rangeBeforeTracking;
    const double wL = s.lowerInner - s.lowerOuter, wU = s.upperOuter - s.upperInner;
    // Changes one bound of the current range and stores it through setColorRange(), which reduces
    // it and updates the label. The press starts a knob or band drag only when there is a range to
    // dereference here.
    const auto write = [this](double Range::*field, double value) {
        Range r = *m_colorRange;
        r.*field = value;
        setColorRange(r);
    };
    switch (m_trackedItem) {
    case Part::lowerOuterKnob:
        // The free arc of an outer bound runs through the hues outside the range, from the upper
        // outer bound round to the lower inner one; that of an inner bound lies between its two
        // neighbours.
        write(&Range::lowerOuter, clampAngle(s.lowerOuter - d, s.upperOuter, s.lowerInner));
        break;
    case Part::lowerInnerKnob:
        write(&Range::lowerInner, clampAngle(s.lowerInner - d, s.lowerOuter, s.upperInner));
        break;
    case Part::upperInnerKnob:
        write(&Range::upperInner, clampAngle(s.upperInner - d, s.lowerInner, s.upperOuter));
        break;
    case Part::upperOuterKnob:
        write(&Range::upperOuter, clampAngle(s.upperOuter - d, s.upperInner, s.lowerOuter));
        break;
    case Part::lowerRangeArea: {
        // The inner edge is clamped and the outer one follows at the old width. Adding wL to the
        // limit stops the outer edge at the upper outer bound. With 330, 345, 375, 390 and d = −10
        // the band moves to 340 and 355.
        const double v = clampAngle(s.lowerInner - d, s.upperOuter + wL, s.upperInner);
        write(&Range::lowerInner, v);
        write(&Range::lowerOuter, v - wL);
        break;
    }
    case Part::coreRangeArea:
        // The whole range turns, so no neighbour can be passed and nothing is clamped. Values
        // outside 0 to 360 are reduced on storing.
        write(&Range::lowerOuter, s.lowerOuter - d);
        write(&Range::lowerInner, s.lowerInner - d);
        write(&Range::upperInner, s.upperInner - d);
        write(&Range::upperOuter, s.upperOuter - d);
        break;
    case Part::upperRangeArea: {
        // The mirror image of the lower band: here the limit is lowered by wU, so that the outer
        // edge stops at the lower outer bound.
        const double v = clampAngle(s.upperInner - d, s.lowerInner, s.lowerOuter - wU);
        write(&Range::upperInner, v);
        write(&Range::upperOuter, v + wU);
        break;
    }
    case Part::none:
    case Part::hueRim:
        break;
    }
}

// Renders anew on each call; nothing is cached. The picture stays transparent if the filter yields
// no image.
QImage HueRotationControl::hueWheel(bool masked) const {
    const double r = radius();
    const int side = std::max(1, static_cast<int>(std::ceil(2 * r)));
    QImage picture(side, side, QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    qic::QICHueWheelFilter wheel;
    wheel.setInputRadius(r);
    wheel.setInputCenter(ci::Vector{r, r});
    wheel.setInputColorSpace(m_colorSpace);
    auto image = wheel.outputImage();
    if (!image) {
        return picture;
    }
    if (masked && m_colorRange) {
        // The mask gets its four bounds in non-decreasing order, also for a range that passes hue
        // 0.
        const Range u = unwrappedReduced(*m_colorRange);
        image = qik_hueMask(*image, ci::Vector{u.lowerOuter, u.lowerInner, u.upperInner, u.upperOuter});
    }
    // One context, made at the first call and shared by all controls.
    static const ci::Context context;
    const double s = static_cast<double>(side);
    context.render(*image, {0, 0, s, s},
                   ci::RenderDestination::memory(picture.bits(), side, side,
                                                 static_cast<std::size_t>(picture.bytesPerLine()), ci::Format::RGBA8));
    return picture;
}

void HueRotationControl::paintEvent(QPaintEvent* event) {
    const double r = radius();
    if (r <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor rim = palette().color(QPalette::Window).lightness() < 128 ? QColor(Qt::lightGray) : QColor(Qt::white);
    const QPointF c(width() / 2.0, height() / 2.0); // the centre in widget coordinates
    const double inner = r * kInnerFraction;
    const QRectF wheel(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const QRectF disc(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    const QRect dirty = event->rect();

    // The ring: the hue circle turned counterclockwise, on a rim 3 wide.
    if (dirty.intersects(wheel.toAlignedRect())) {
        // Two ellipses in one path under the default odd-even fill leave the disc as a hole, so
        // neither the fill nor the turned wheel gets into it.
        QPainterPath ring;
        ring.addEllipse(wheel.adjusted(-3, -3, 3, 3));
        ring.addEllipse(disc);
        painter.save();
        painter.fillPath(ring, rim);
        painter.setClipPath(ring);
        painter.translate(c);
        // Positive degrees turn clockwise in Qt's y-down coordinates, hence the minus sign.
        painter.rotate(-m_hueRotationAngle);
        painter.drawImage(QRectF(-r, -r, 2 * r, 2 * r), hueWheel(false));
        painter.restore();
    }
    QPainterPath discPath;
    discPath.addEllipse(disc);
    if (!m_isInColorizingMode) {
        painter.save();
        painter.setClipPath(discPath);
        if (m_colorRange) {
            // The circle is laid down faint first, then the masked one at full opacity on top of
            // it, so hues outside the range remain visible.
            painter.setOpacity(0.2);
            painter.drawImage(wheel, hueWheel(false));
            painter.setOpacity(1);
            painter.drawImage(wheel, hueWheel(true));
        } else {
            painter.drawImage(wheel, hueWheel(false));
        }
        painter.restore();
    } else {
        painter.fillPath(discPath, QColor::fromHsvF(static_cast<float>(reduced(m_hueRotationAngle) / 360), 1, 1));
        painter.setPen(QPen(Qt::black, 0.5));
        // Whole pixels plus a half centre the thin line on a pixel column instead of smearing it
        // over two.
        painter.drawLine(QPointF(std::floor(c.x()) + 0.5, std::floor(c.y() - inner) + 0.5),
                         QPointF(std::floor(c.x()) + 0.5, std::floor(c.y() - r) + 0.5));
    }
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc);
    if (m_isInColorizingMode) {
        // A marker on the top of the ring, pointing inwards.
        const QPointF top(c.x(), c.y() - r);
        const QPointF marker[3] = {top, top + QPointF(-7, -7), top + QPointF(7, -7)};
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::white);
        painter.drawPolygon(marker, 3);
    }
    if (m_colorRange) {
        // Bounds and knobs are drawn in the y-up coordinates they are defined in.
        painter.save();
        painter.translate(0, height());
        painter.scale(1, -1);
        const QPointF cu = center();
        const Range& range = *m_colorRange;
        const double bounds[4] = {range.lowerOuter, range.lowerInner, range.upperInner, range.upperOuter};
        for (int i = 0; i < 4; ++i) {
            QPen pen(Qt::black, 0.5);
            // The outer bounds are dashed, the inner ones solid.
            if (i == 0 || i == 3) {
                pen.setDashPattern({12, 12});
            }
            painter.setPen(pen);
            painter.drawLine(cu, cu + rotated({inner, 0}, 450 - bounds[i]));
        }
        painter.setPen(QPen(QColor(90, 90, 90), 0.5));
        painter.setBrush(QColor(245, 245, 245));
        for (const Part knob :
             {Part::lowerOuterKnob, Part::lowerInnerKnob, Part::upperInnerKnob, Part::upperOuterKnob}) {
            painter.drawPath(path(knob));
        }
        painter.restore();
    }
    // The hub comes last to cover the point where the bound lines meet.
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    painter.drawEllipse(c, 6, 6);
}

} // namespace qik::ui
