// PixelGrid: lines one device pixel wide on the page-pixel boundaries, laid over the drawn
// page pixels at high zooms. They multiply what lies under them by alpha: invisible at 1,
// strongest at 0.7. Main thread.
#pragma once

#include <QRectF>
#include <QSize>

class QPainter;

namespace corvalo {

class PixelGrid {
public:
    // backingScale: device pixels per point.
    PixelGrid(double alpha, double backingScale) : m_alpha(alpha), m_backingScale(backingScale) {}

    // The grid of an image of `pixels` shown over `pageRect`, within `drawn` (whose corner
    // lies on a pixel boundary), in widget coordinates.
    void paint(QPainter& painter, const QRectF& pageRect, QSize pixels, const QRectF& drawn) const;

private:
    double m_alpha;
    double m_backingScale;
};

} // namespace corvalo
