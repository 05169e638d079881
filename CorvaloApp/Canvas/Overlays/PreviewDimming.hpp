// PreviewDimming: while a page shows a preview extent, what lies outside it (the page, its
// border and the canvas background alike) keeps a quarter of itself. Main thread.
#pragma once

#include <QColor>
#include <QRect>
#include <QRectF>

class QPainter;

namespace corvalo {

class PreviewDimming {
public:
    // background: the canvas's background colour, which the dimming lays over the rest.
    explicit PreviewDimming(const QColor& background) : m_background(background) {}

    // Dims the exposed area outside `preview` (widget coordinates).
    void paint(QPainter& painter, const QRectF& preview, const QRect& exposed) const;

private:
    QColor m_background;
};

} // namespace corvalo
