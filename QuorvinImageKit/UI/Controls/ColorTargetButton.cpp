#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace qik::ui {

ColorTargetButton::ColorTargetButton(ToneColorTarget target, QWidget* parent) : ColorButton(parent), m_target(target) {
    std::vector<Segment> segments(3);
    segments[colorSegment].usesFullHeightSeparator = true;
    segments[colorSegment].isDraggable = true;
    segments[colorSegment].action = [this] { toggleColorControl(); };
    segments[chooserSegment].action = [this] { toggleColorControl(); };
    segments[samplerSegment].image = QIcon(eyedropperPixmap(target));
    segments[samplerSegment].action = [this] { definePointButtonClicked(); };
    installSegments(std::move(segments));
}

void ColorTargetButton::toggleColorControl() {
    // Never the owner's: the target's clicks always reach the chooser.
    const auto owner = std::move(onToggleColorControl);
    onToggleColorControl = nullptr;
    ColorButton::toggleColorControl();
    onToggleColorControl = owner;
}

void ColorTargetButton::definePointButtonClicked() {
    if (onDefinePoint) {
        onDefinePoint();
    }
}

bool ColorTargetButton::isDefining() const { return segments()[samplerSegment].isSelected; }

void ColorTargetButton::setDefining(bool defining) {
    if (segment(samplerSegment).isSelected != defining) {
        segment(samplerSegment).isSelected = defining;
        updateSegment(samplerSegment);
    }
}

QPixmap eyedropperPixmap(ToneColorTarget target) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pipette from the upper right down to its tip at the lower left.
    QPainterPath body;
    body.moveTo(1.5, 14.5);
    body.lineTo(3, 11);
    body.lineTo(10, 4);
    body.lineTo(12, 6);
    body.lineTo(5, 13);
    body.closeSubpath();
    QColor fill = Qt::black;
    if (target == ToneColorTarget::gray) {
        fill = QColor(128, 128, 128);
    } else if (target == ToneColorTarget::white) {
        fill = Qt::white;
    }
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(fill);
    painter.drawPath(body);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QRectF(10, 1.5, 4.5, 4.5));
    return pixmap;
}

QIcon channelIcon(const QString& name) {
    const bool edited = name.endsWith(QStringLiteral("Edited"));
    const QString base = edited ? name.chopped(6) : name;
    std::vector<QColor> colors;
    if (base == QStringLiteral("AllChannelIcon")) {
        colors = {QColor(230, 60, 50), QColor(50, 190, 70), QColor(40, 110, 240)};
    } else if (base == QStringLiteral("RedChannelIcon")) {
        colors = {QColor(230, 60, 50)};
    } else if (base == QStringLiteral("GreenChannelIcon")) {
        colors = {QColor(50, 190, 70)};
    } else if (base == QStringLiteral("BlueChannelIcon")) {
        colors = {QColor(40, 110, 240)};
    } else {
        return {};
    }
    QPixmap pixmap(22, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double step = colors.size() > 1 ? 4.0 : 0.0;
    const double start = 11 - step * static_cast<double>(colors.size() - 1) / 2;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        QColor c = colors[i];
        c.setAlphaF(colors.size() > 1 ? 0.8f : 1.0f);
        painter.setBrush(c);
        painter.drawEllipse(QPointF(start + step * static_cast<double>(i), 8), 5, 5);
    }
    if (edited) {
        // A small filled dot at the lower right: this channel has been changed.
        painter.setBrush(QColor(255, 204, 0));
        painter.setPen(QPen(QColor(60, 60, 60), 0.75));
        painter.drawEllipse(QPointF(19, 13), 2.5, 2.5);
    }
    return QIcon(pixmap);
}

const std::array<QString, 4>& channelIconBases() {
    static const std::array<QString, 4> bases{QStringLiteral("AllChannelIcon"), QStringLiteral("RedChannelIcon"),
                                              QStringLiteral("GreenChannelIcon"), QStringLiteral("BlueChannelIcon")};
    return bases;
}

SegmentedControl* makeChannelChooser(QWidget* parent) {
    auto* chooser = new SegmentedControl({{QString(), 0}, {QString(), 1}, {QString(), 2}, {QString(), 3}},
                                         SegmentedControl::Mode::selectOne, parent);
    const std::array<const char*, 4> tips{"RGB", "Red", "Green", "Blue"};
    for (int i = 0; i < 4; ++i) {
        const auto at = static_cast<std::size_t>(i);
        chooser->button(i)->setIcon(channelIcon(channelIconBases()[at]));
        chooser->button(i)->setIconSize(QSize(22, 16));
        chooser->button(i)->setToolTip(QString::fromStdString(localizedString(tips[at])));
    }
    return chooser;
}

} // namespace qik::ui
