#include "CorvaloApp/Canvas/Overlays/PreviewDimming.hpp"

#include <QPainter>
#include <QRegion>

namespace corvalo {

void PreviewDimming::paint(QPainter& painter, const QRectF& preview, const QRect& exposed) const {
    // A quarter of what lies outside the preview stays: the background laid over it at three
    // quarters gives exactly that, whatever the pixel's own coverage.
    QColor veil = m_background;
    veil.setAlphaF(0.75F);
    const QRegion outside = QRegion(exposed) - QRegion(preview.toRect());
    for (const QRect& r : outside) {
        painter.fillRect(r, veil);
    }
}

} // namespace corvalo
