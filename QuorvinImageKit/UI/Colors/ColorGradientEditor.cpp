#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qik::ui {

namespace {

constexpr int kMarker = 8;

ColorGradientEditor::AuxiliaryControlMaker& auxiliaryRessourceManagementControlMaker() {
    static ColorGradientEditor::AuxiliaryControlMaker maker;
    return maker;
}

QColor gradientEditorQColor(const qic::PixelRGBA32& c, double alpha) {
    return QColor::fromRgbF(std::clamp(c.red(), 0.0f, 1.0f), std::clamp(c.green(), 0.0f, 1.0f),
                            std::clamp(c.blue(), 0.0f, 1.0f), static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
}

} // namespace

ColorGradientEditor::ColorGradientEditor(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(sizeHint().height());
    if (const auto& maker = auxiliaryRessourceManagementControlMaker()) {
        m_auxiliaryRessourceManagementControl = maker(*this);
        if (m_auxiliaryRessourceManagementControl) {
            m_auxiliaryRessourceManagementControl->setParent(this);
        }
    }
}

void ColorGradientEditor::setAuxiliaryRessourceManagementControlMaker(AuxiliaryControlMaker maker) {
    auxiliaryRessourceManagementControlMaker() = std::move(maker);
}

void ColorGradientEditor::takeGradientFromUser(const qic::ColorGradient& gradient) {
    setGradient(gradient);
    if (m_delegate) {
        m_delegate->gradientEditorDidChangeGradient(*this);
    }
}

void ColorGradientEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* control = m_auxiliaryRessourceManagementControl) {
        const QSize size = control->sizeHint();
        control->setGeometry(width() - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void ColorGradientEditor::setGradient(const qic::ColorGradient& gradient) {
    m_gradient = gradient;
    update();
}

QRect ColorGradientEditor::barRect() const {
    const int control =
        m_auxiliaryRessourceManagementControl ? m_auxiliaryRessourceManagementControl->sizeHint().width() + 4 : 0;
    return rect().adjusted(kMarker, kMarker + 2, -kMarker - control, -kMarker - 2);
}

double ColorGradientEditor::locationAt(int x) const {
    const QRect bar = barRect();
    return std::clamp(static_cast<double>(x - bar.left()) / std::max(1, bar.width() - 1), 0.0, 1.0);
}

void ColorGradientEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect bar = barRect();
    for (int y = bar.top(); y <= bar.bottom(); y += 6) {
        for (int x = bar.left(); x <= bar.right(); x += 6) {
            const bool dark = ((x - bar.left()) / 6 + (y - bar.top()) / 6) % 2;
            p.fillRect(QRect(x, y, 6, 6).intersected(bar), dark ? QColor(204, 204, 204) : Qt::white);
        }
    }
    for (int x = bar.left(); x <= bar.right(); ++x) {
        const double t = locationAt(x);
        p.setPen(gradientEditorQColor(m_gradient.colorAtLocation(t), m_gradient.opacityAtLocation(t)));
        p.drawLine(x, bar.top(), x, bar.bottom());
    }
    p.setPen(isEnabled() ? palette().color(QPalette::Dark) : palette().color(QPalette::Mid));
    p.drawRect(bar);
    const auto marker = [&](double location, bool below, const QColor& fill) {
        const double x = bar.left() + location * (bar.width() - 1);
        const double tip = below ? bar.bottom() + 1 : bar.top() - 1;
        const double base = below ? tip + kMarker : tip - kMarker;
        QPainterPath path;
        path.moveTo(x, tip);
        path.lineTo(x - kMarker / 2.0, base);
        path.lineTo(x + kMarker / 2.0, base);
        path.closeSubpath();
        p.fillPath(path, fill);
        p.drawPath(path);
    };
    for (const auto& stop : m_gradient.colorStops()) {
        marker(stop.location(), true, gradientEditorQColor(stop.color(), 1));
    }
    for (const auto& stop : m_gradient.opacityStops()) {
        const int level = static_cast<int>(std::lround(255 * (1 - std::clamp(stop.opacity(), 0.0, 1.0))));
        marker(stop.location(), false, QColor(level, level, level));
    }
}

void ColorGradientEditor::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) {
        return;
    }
    const QRect bar = barRect();
    const QPointF pos = event->position();
    const bool opacity = pos.y() < bar.top();
    const bool color = pos.y() > bar.bottom();
    if (!opacity && !color) {
        return;
    }
    const auto near = [&](double location) {
        return std::fabs(bar.left() + location * (bar.width() - 1) - pos.x()) <= kMarker / 2.0 + 1;
    };
    if (color) {
        const auto& stops = m_gradient.colorStops();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (near(stops[i].location())) {
                m_drag = Drag{false, static_cast<std::int64_t>(i)};
                return;
            }
        }
    } else {
        const auto& stops = m_gradient.opacityStops();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (near(stops[i].location())) {
                m_drag = Drag{true, static_cast<std::int64_t>(i)};
                return;
            }
        }
    }
}

void ColorGradientEditor::mouseMoveEvent(QMouseEvent* event) {
    if (!m_drag) {
        return;
    }
    const double location = locationAt(static_cast<int>(std::lround(event->position().x())));
    if (m_drag->opacity) {
        m_gradient.changeLocationOfOpacityStop(m_drag->index, location);
    } else {
        m_gradient.changeLocationOfColorStop(m_drag->index, location);
    }
    update();
    if (m_delegate) {
        m_delegate->gradientEditorDidChangeGradient(*this);
    }
}

void ColorGradientEditor::mouseReleaseEvent(QMouseEvent*) { m_drag.reset(); }

} // namespace qik::ui
