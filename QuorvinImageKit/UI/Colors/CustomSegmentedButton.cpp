#include "QuorvinImageKit/UI/Colors/CustomSegmentedButton.hpp"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr double kSegmentedCornerRadius = 6.0;

QRectF contentRectYUp(QSizeF bounds, bool vibrant) {
    QRectF r(kSegmentInset, kSegmentInset, bounds.width() - 2 * kSegmentInset, bounds.height() - 2 * kSegmentInset);
    if (!vibrant) {
        r.moveTop(r.top() - 1.0);
    }
    return r;
}

// The one flip from the y-up layout into widget coordinates.
QRectF flippedRect(const QRectF& yUp, double height) {
    return {yUp.x(), height - yUp.y() - yUp.height(), yUp.width(), yUp.height()};
}

bool segmentedIsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

} // namespace

std::optional<QRectF> segmentRectYUp(std::span<const double> widths, int index, QSizeF bounds, bool vibrant) {
    if (index < 0 || static_cast<std::size_t>(index) >= widths.size()) {
        return std::nullopt;
    }
    const QRectF content = contentRectYUp(bounds, vibrant);
    double x = content.x();
    for (int j = 0; j < index; ++j) {
        x += widths[static_cast<std::size_t>(j)] + 1.0;
    }
    return QRectF(x, content.y(), widths[static_cast<std::size_t>(index)], kSegmentHeight);
}

QSizeF segmentedIntrinsicSize(std::span<const double> widths) {
    double width = -1.0;
    for (const double w : widths) {
        width += w + 1.0;
    }
    return {width, kSegmentHeight};
}

bool segmentDragStarted(QPointF press, QPointF now) {
    return std::max(std::abs(now.x() - press.x()), std::abs(now.y() - press.y())) > kSegmentDragThreshold;
}

CustomSegmentedButton::CustomSegmentedButton(QWidget* parent) : QWidget(parent), m_segments(1) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMouseTracking(false);
}

CustomSegmentedButton::~CustomSegmentedButton() = default;

void CustomSegmentedButton::setSegments(std::vector<Segment> segments) {
    m_segments = std::move(segments);
    m_trackedSegment.reset();
    updateGeometry();
    update();
}

std::vector<double> CustomSegmentedButton::widths() const {
    std::vector<double> result;
    result.reserve(m_segments.size());
    for (const auto& s : m_segments) {
        result.push_back(s.width);
    }
    return result;
}

QRectF CustomSegmentedButton::contentRect() const { return flippedRect(contentRectYUp(size(), false), height()); }

QRectF CustomSegmentedButton::segmentRect(int index) const {
    const auto w = widths();
    const auto r = segmentRectYUp(w, index, size());
    return r ? flippedRect(*r, height()) : QRectF();
}

QRectF CustomSegmentedButton::widenedSegmentRect(int index) const {
    return segmentRect(index).adjusted(-1.0, 0.0, 1.0, 0.0);
}

std::optional<int> CustomSegmentedButton::segmentAt(QPointF point) const {
    for (int i = 0; i < static_cast<int>(m_segments.size()); ++i) {
        const QRectF r = segmentRect(i);
        // Half-open on the far edges, as the layout's rectangle containment is.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) {
            return i;
        }
    }
    return std::nullopt;
}

QSize CustomSegmentedButton::sizeHint() const {
    const QSizeF s = segmentedIntrinsicSize(widths());
    return {static_cast<int>(std::ceil(std::max(0.0, s.width()) + 2 * kSegmentInset)),
            static_cast<int>(std::ceil(s.height() + 2 * kSegmentInset))};
}

void CustomSegmentedButton::drawSegment(QPainter&, int) {}

void CustomSegmentedButton::dragSegment(int, QMouseEvent*) {}

QString CustomSegmentedButton::toolTipForSegment(int index) const {
    return m_segments.at(static_cast<std::size_t>(index)).toolTip;
}

void CustomSegmentedButton::updateSegment(int index) { update(widenedSegmentRect(index).toAlignedRect()); }

void CustomSegmentedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = segmentedIsDark(pal);
    const QRectF content = contentRect();
    QPainterPath background;
    background.addRoundedRect(content, kSegmentedCornerRadius, kSegmentedCornerRadius);

    // Background: the control colour with a faint drop shadow and a border.
    p.save();
    p.fillPath(background.translated(0, 0.5), QColor(0, 0, 0, 40));
    p.fillPath(background, pal.color(QPalette::Button));
    const double line = std::max(1.0 / std::max(1.0, devicePixelRatioF()), 0.5);
    QColor separator = pal.color(QPalette::Mid);
    p.setPen(QPen(dark ? Qt::transparent : separator, line));
    p.drawRoundedRect(content.adjusted(-line / 2, -line / 2, line / 2, line / 2), kSegmentedCornerRadius + line / 2,
                      kSegmentedCornerRadius + line / 2);
    p.restore();

    p.save();
    p.setClipPath(background);
    for (std::size_t i = 1; i < m_segments.size(); ++i) {
        const QRectF r = segmentRect(static_cast<int>(i));
        const auto tall = [](const Segment& s) {
            return s.usesFullHeightSeparator || s.isActive || s.isPushed || s.isSelected;
        };
        QRectF sep(r.left() - 1.0, r.top(), 1.0, r.height());
        if (!tall(m_segments[i]) && !tall(m_segments[i - 1])) {
            sep.adjust(0, 3.0, 0, -3.0);
        }
        p.fillRect(sep, separator);
    }
    const bool key = isActiveWindow();
    for (int i = 0; i < static_cast<int>(m_segments.size()); ++i) {
        const Segment& s = m_segments[static_cast<std::size_t>(i)];
        const QRectF wide = widenedSegmentRect(i);
        const QRectF r = segmentRect(i);
        p.save();
        if (s.isActive && key) {
            QLinearGradient accent(wide.topLeft(), wide.bottomLeft());
            accent.setColorAt(0, pal.color(QPalette::Highlight).lighter(115));
            accent.setColorAt(1, pal.color(QPalette::Highlight));
            p.fillRect(wide, accent);
        } else if (s.isSelected) {
            p.fillRect(wide, pal.color(QPalette::Button).darker(125));
        }
        if (!s.image.isNull()) {
            const QIcon::Mode mode =
                !isEnabled() ? QIcon::Disabled : ((s.isActive && key) ? QIcon::Selected : QIcon::Normal);
            s.image.paint(&p, r.toAlignedRect(), Qt::AlignCenter, mode);
        }
        p.save();
        drawSegment(p, i);
        p.restore();
        if (s.isPushed) {
            p.fillRect(wide, QColor(0, 0, 0, 51));
        }
        if (s.isHighlighted) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 2.0, 2.0);
        }
        p.restore();
    }
    p.restore();
}

void CustomSegmentedButton::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) {
        return;
    }
    m_mouseDownPoint = event->position();
    const auto hit = segmentAt(m_mouseDownPoint);
    if (!hit) {
        m_trackedSegment.reset();
        update();
        return;
    }
    Segment& s = segment(*hit);
    const bool contextClick = event->button() == Qt::RightButton ||
                              (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier));
    if (s.menu && contextClick) {
        s.menu->popup(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    s.isPushed = true;
    m_trackedSegment = *hit;
    updateSegment(*hit);
}

void CustomSegmentedButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_trackedSegment) {
        return;
    }
    const int i = *m_trackedSegment;
    Segment& s = segment(i);
    const bool inside = segmentAt(event->position()) == i;
    if (s.isPushed != inside) {
        s.isPushed = inside;
        updateSegment(i);
    }
    if (s.isDraggable && segmentDragStarted(m_mouseDownPoint, event->position())) {
        s.isPushed = false;
        updateSegment(i);
        // The drag takes over the mouse: nothing more is tracked.
        m_trackedSegment.reset();
        dragSegment(i, event);
    }
}

void CustomSegmentedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_trackedSegment) {
        update();
        return;
    }
    const int i = *m_trackedSegment;
    m_trackedSegment.reset();
    segment(i).isPushed = false;
    update();
    if (segmentAt(event->position()) == i) {
        // Copied: the action may replace the segments.
        if (const auto action = segment(i).action) {
            action();
        }
    }
}

void CustomSegmentedButton::changeEvent(QEvent* event) {
    // The active segments' accent follows the window's key state.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange ||
        event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

bool CustomSegmentedButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto hit = segmentAt(help->pos());
        const QString tip = hit ? toolTipForSegment(*hit) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, segmentRect(*hit).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace qik::ui
