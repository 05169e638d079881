/*
 * Lays the grid as thin filled strips, first the columns and then the rows, with the painter's
 * clip and blend mode restored afterwards.
 */
#include "CorvaloApp/Canvas/Overlays/PixelGrid.hpp"

#include <QColor>
#include <QPainter>

namespace corvalo {

void PixelGrid::paint(QPainter& painter, const QRectF& pageRect, QSize pixels, const QRectF& drawn) const {
    const double s = m_backingScale > 0 ? m_backingScale : 1.0;
    // A page 800 points wide showing 100 pixels gives a step of 8 points; both sizes must be
    // positive for the loops to advance.
    const double perPixelX = pageRect.width() / pixels.width();
    const double perPixelY = pageRect.height() / pixels.height();
    painter.save();
    painter.setClipRect(drawn, Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QColor tint =
        QColor::fromRgbF(static_cast<float>(m_alpha), static_cast<float>(m_alpha), static_cast<float>(m_alpha));
    // Starting at the drawn corner keeps lines on pixel boundaries only while that corner is on
    // one.
    for (double x = drawn.left(); x < drawn.right(); x += perPixelX) {
        painter.fillRect(QRectF(x, drawn.top(), 1 / s, drawn.height()), tint);
    }
    for (double y = drawn.top(); y < drawn.bottom(); y += perPixelY) {
        painter.fillRect(QRectF(drawn.left(), y, drawn.width(), 1 / s), tint);
    }
    painter.restore();
}

} // namespace corvalo
