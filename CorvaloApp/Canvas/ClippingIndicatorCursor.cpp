#include "CorvaloApp/Canvas/ClippingIndicatorCursor.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace corvalo {
namespace {

constexpr double kSide = 16;

} // namespace

QImage clippingIndicatorImage(double scale) {
    const int pixels = static_cast<int>(std::ceil(kSide * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow comes down from the top and turns right onto the bar it clips to.
    QPainterPath arrow;
    arrow.moveTo(4, 2);
    arrow.lineTo(4, 10);
    arrow.lineTo(11, 10);
    QPainterPath head;
    head.moveTo(10, 7);
    head.lineTo(13.5, 10);
    head.lineTo(10, 13);
    head.closeSubpath();
    const auto stroke = [&](const QColor& color, double width) {
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arrow);
        painter.setBrush(color);
        painter.drawPath(head);
        painter.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
    };
    stroke(Qt::white, 3.5);
    stroke(Qt::black, 1.5);
    return image;
}

const QCursor& clippingIndicatorCursor() {
    // A function's static is made once, whoever asks first; later askers wait for it.
    static const QCursor cursor = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double scale = screen ? screen->devicePixelRatio() : 1;
        // The hot spot is in points: half the picture's size (its side is even, so exact).
        return QCursor(QPixmap::fromImage(clippingIndicatorImage(scale)), static_cast<int>(kSide * 0.5),
                       static_cast<int>(kSide * 0.5));
    }();
    return cursor;
}

} // namespace corvalo
