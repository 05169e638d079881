/*
 * Paints a background box whose style decides between a filled rounded rectangle and a plain fill
 * with separator lines. Colours are read from the palette at each paint, so only the style is
 * stored.
 */
#include "QuorvinToolKit/UI/Details/DetailBox.hpp"

#include "QuorvinToolKit/UI/Support/Colors.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace qtk::ui {

std::optional<DetailBox::Style> DetailBox::styleFromRawValue(int raw) {
    // Checked before the cast, which would otherwise yield a Style without an enumerator. A new
    // style must widen this range.
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<Style>(raw);
}

DetailBox::DetailBox(QWidget* parent, Style style) : QWidget(parent), m_style(style) {}

void DetailBox::setBoxStyle(Style style) {
    m_style = style;
    update();
}

void DetailBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor fill = detailViewColor(palette());
    if (m_style == Style::rounded) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(rounded, fill);
        return;
    }
    painter.fillRect(rect().intersected(event->rect()), fill);
    // Lines along the top and bottom only: the sides fall outside the bounds.
    painter.setPen(QPen(separatorColor(palette()), 1));
    // With a width of 100 the sides lie at x -1.5 and 100.5, both out of sight. With a height of
    // 50 the lines at y 0.5 and 49.5 fill the first and last pixel rows.
    painter.drawRect(QRectF(-1.5, 0.5, width() + 2, height() - 1));
}

} // namespace qtk::ui
