#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr double kKnobSide = 2 * LevelsSlider::knobRadius;
constexpr double kSlotCornerRadius = 1.5;
constexpr double kMinGamma = 0.01;
constexpr double kMaxGamma = 9.99;

// Edges on whole device pixels, as the slot and knobs are drawn.
QRectF aligned(const QRectF& r) {
    return QRectF(QPointF(std::round(r.left()), std::round(r.top())),
                  QPointF(std::round(r.right()), std::round(r.bottom())));
}

} // namespace

LevelsSlider::LevelsSlider(QWidget* parent) : QWidget(parent) { setMinimumHeight(static_cast<int>(kKnobSide)); }

void LevelsSlider::setSlotWidth(double width) {
    m_slotWidth = width;
    update();
}

void LevelsSlider::store(double& field, double value) {
    if (value != field) {
        field = value;
        update();
    }
}

void LevelsSlider::setBlackValue(double value) {
    const double upper = m_hasGrayKnob ? std::nextafter(m_whiteValue, -1.0) : 1.0;
    store(m_blackValue, value < 0 ? 0 : std::min(value, upper));
}

void LevelsSlider::setWhiteValue(double value) {
    const double lower = m_hasGrayKnob ? std::nextafter(m_blackValue, 2.0) : 0.0;
    store(m_whiteValue, value < lower ? lower : std::min(value, 1.0));
}

void LevelsSlider::setGrayValue(double value) {
    // NaN (a knob dragged over a vanished range) keeps the value.
    if (std::isnan(value)) {
        return;
    }
    store(m_grayValue, value < kMinGamma ? kMinGamma : std::min(value, kMaxGamma));
}

QRectF LevelsSlider::slotRect() const {
    const QRectF bounds = rect();
    return aligned(QRectF(bounds.left() + knobRadius, bounds.center().y() - m_slotWidth / 2, bounds.width() - kKnobSide,
                          m_slotWidth));
}

QRectF LevelsSlider::knobRect(double centerX) const {
    return aligned(QRectF(centerX - knobRadius, slotRect().center().y() - knobRadius, kKnobSide, kKnobSide));
}

double LevelsSlider::grayKnobPosition() const {
    const double w = slotRect().width();
    const double xb = w * m_blackValue, xw = w * m_whiteValue;
    const double h = (xb - xw) / 2;
    const double p = xw + h + h * std::log10(m_grayValue);
    return p < xb ? xb : (p > xw ? xw : p);
}

void LevelsSlider::setGrayKnobPosition(double position) {
    const double w = slotRect().width();
    const double xb = w * m_blackValue, xw = w * m_whiteValue;
    const double d = xb - xw;
    const double t = ((position - xw) - d / 2) / d;
    setGrayValue(std::pow(10.0, 2 * t));
}

void LevelsSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF slot = slotRect();
    QLinearGradient ramp(slot.topLeft(), slot.topRight());
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
    painter.setBrush(ramp);
    painter.drawRoundedRect(slot, kSlotCornerRadius, kSlotCornerRadius);

    const auto knob = [&](double centerX, const QColor& fill, bool pressed) {
        const QRectF r = knobRect(centerX).adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setPen(QPen(pressed ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark), 1));
        painter.setBrush(fill);
        painter.drawEllipse(r);
    };
    const double w = slot.width();
    knob(slot.left() + w * m_blackValue, Qt::black, m_trackedKnob == Knob::black);
    if (m_hasGrayKnob) {
        knob(slot.left() + grayKnobPosition(), QColor(128, 128, 128), m_trackedKnob == Knob::gray);
    }
    knob(slot.left() + w * m_whiteValue, Qt::white, m_trackedKnob == Knob::white);
}

void LevelsSlider::mousePressEvent(QMouseEvent* event) {
    m_mouseDownPoint = event->position();
    const QRectF slot = slotRect();
    const double w = slot.width();
    if (knobRect(slot.left() + w * m_whiteValue).contains(m_mouseDownPoint)) {
        m_trackedKnob = Knob::white;
        m_originalKnobPosition = w * m_whiteValue;
    } else if (knobRect(slot.left() + w * m_blackValue).contains(m_mouseDownPoint)) {
        m_trackedKnob = Knob::black;
        m_originalKnobPosition = w * m_blackValue;
    } else if (m_hasGrayKnob && knobRect(slot.left() + grayKnobPosition()).contains(m_mouseDownPoint)) {
        m_trackedKnob = Knob::gray;
        m_originalKnobPosition = grayKnobPosition();
    } else {
        return;
    }
    update();
    if (onDragBegan) {
        onDragBegan();
    }
}

void LevelsSlider::mouseMoveEvent(QMouseEvent* event) {
    const double dx = event->position().x() - m_mouseDownPoint.x();
    const double w = slotRect().width();
    switch (m_trackedKnob) {
    case Knob::black:
        setBlackValue((m_originalKnobPosition + dx) / w);
        break;
    case Knob::white:
        setWhiteValue((m_originalKnobPosition + dx) / w);
        break;
    case Knob::gray:
        setGrayKnobPosition(m_originalKnobPosition + dx);
        break;
    case Knob::none:
        return;
    }
    if (onAction) {
        onAction();
    }
}

void LevelsSlider::mouseReleaseEvent(QMouseEvent*) {
    const bool wasDragging = m_trackedKnob != Knob::none;
    m_trackedKnob = Knob::none;
    update();
    if (wasDragging && onDragEnded) {
        onDragEnded();
    }
}

} // namespace qik::ui
