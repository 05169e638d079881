/*
 * Paints one four-square tile, and makes both brushes by rendering that tile into a small
 * transparent image, which the brush then repeats.
 */
#include "QuorvinImageKit/UI/Extensions/TransparencyPattern.hpp"

#include <QImage>
#include <QPainter>

namespace qik::ui {

namespace {

QBrush transparencyTileBrush(int side) {
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    drawTransparencyPattern(painter, QRectF(0, 0, side, side));
    // Painting ends before the brush takes the image, so no painter is still open on the tile.
    painter.end();
    return QBrush(tile);
}

} // namespace

void drawTransparencyPattern(QPainter& painter, const QRectF& rect) {
    const QColor grey(Qt::lightGray);
    // A 16-point tile gives halves of 8: grey covers (0, 0) to (8, 8) and (8, 8) to (16, 16).
    const double halfWidth = rect.width() / 2;
    const double halfHeight = rect.height() / 2;
    painter.fillRect(rect, Qt::white);
    painter.fillRect(QRectF(rect.left(), rect.top(), halfWidth, halfHeight), grey);
    painter.fillRect(QRectF(rect.left() + halfWidth, rect.top() + halfHeight, halfWidth, halfHeight), grey);
}

QBrush transparencyPattern() { return transparencyTileBrush(16); }

QBrush smallTransparencyPattern() { return transparencyTileBrush(8); }

} // namespace qik::ui
