/*
 * Builds a two-by-two tile into a texture brush that repeats over whatever area is filled.
 */
#include "CorvaloApp/Canvas/Overlays/Checkerboard.hpp"

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace corvalo {

QColor Checkerboard::pageLightColor() { return QColor::fromRgbF(0.85f, 0.85f, 0.85f); }

QColor Checkerboard::pageWhiteColor() { return Qt::white; }

Checkerboard::Checkerboard(const QColor& light, const QColor& white, double side, QPointF origin) {
    // Two squares a side, stretched to the squares' size.
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixelColor(0, 0, light);
    checker.setPixelColor(1, 1, light);
    checker.setPixelColor(1, 0, white);
    checker.setPixelColor(0, 1, white);
    m_brush = QBrush(checker);
    // The scale acts before the shift, so origin stays unscaled: with side 8 and origin (3, 5) the
    // first light square spans x 3 to 11.
    m_brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()).scale(side, side));
}

void Checkerboard::fill(QPainter& painter, const QRectF& area) const { painter.fillRect(area, m_brush); }

} // namespace corvalo
