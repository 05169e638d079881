/*
 * Takes its colours and its selected look from the current palette and style on each call and
 * keeps nothing between calls, so a theme change shows at the next drawing.
 */
#include "QuorvinToolKit/UI/Extensions/Drawing.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace qtk::ui {

QGradientStops controlAccentGradient() {
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const QColor white(255, 255, 255, accent.alpha());
    const QColor accentRGB = accent.toRgb();
    constexpr double fraction = 0.33;
    // Each channel moves 0.33 of its distance to white: 0 becomes 0.33 and 1 stays 1. The accent's
    // alpha is carried over unblended.
    const QColor blended = QColor::fromRgbF(
        static_cast<float>(accentRGB.redF() + (white.redF() - accentRGB.redF()) * fraction),
        static_cast<float>(accentRGB.greenF() + (white.greenF() - accentRGB.greenF()) * fraction),
        static_cast<float>(accentRGB.blueF() + (white.blueF() - accentRGB.blueF()) * fraction), accentRGB.alphaF());
    return {{0.0, accent}, {1.0, blended}};
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& rect, BackgroundStyle style, const QWidget* view) {
    if (image.isNull() || rect.isEmpty()) {
        return;
    }
    QSizeF size = image.deviceIndependentSize();
    // Only an image too large on either side is scaled: 64 by 32 in a 16 by 16 rectangle becomes
    // 16 by 8, while 8 by 8 stays as it is.
    if (size.width() > rect.width() || size.height() > rect.height()) {
        size.scale(rect.size(), Qt::KeepAspectRatio);
    }
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    QPixmap pixmap = QPixmap::fromImage(image);
    // The raised and lowered styles draw like normal.
    if (style == BackgroundStyle::emphasized) {
        const QStyle* qstyle = view ? view->style() : QApplication::style();
        QStyleOption option;
        option.palette = view ? view->palette() : QApplication::palette();
        pixmap = qstyle->generatedIconPixmap(QIcon::Selected, pixmap, &option);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

} // namespace qtk::ui
