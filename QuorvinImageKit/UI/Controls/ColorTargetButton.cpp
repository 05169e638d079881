#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace qik::ui {

ColorTargetButton::ColorTargetButton(ToneColorTarget target, QWidget* parent) : QWidget(parent), m_target(target) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_define = new QToolButton(this);
    m_define->setCheckable(true);
    m_define->setIcon(QIcon(eyedropperPixmap(target)));
    m_define->setIconSize(QSize(16, 16));
    m_color = new ColorButton(this);
    layout->addWidget(m_define);
    layout->addWidget(m_color);
    // The mark follows the adjustment, not the click.
    connect(m_define, &QToolButton::clicked, this, [this] {
        m_define->setChecked(!m_define->isChecked());
        if (onDefinePoint) {
            onDefinePoint();
        }
    });
}

bool ColorTargetButton::isDefining() const { return m_define->isChecked(); }

void ColorTargetButton::setDefining(bool defining) {
    if (m_define->isChecked() != defining) {
        m_define->setChecked(defining);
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
