// Checkerboard: what shows through where the canvas shows transparency (a transparent page,
// a layer canvas or a mask): light grey and white squares, the top-left one light grey with
// a corner on the page's top-left. Main thread.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace corvalo {

class Checkerboard {
public:
    // The squares' colours in the page's space, to be shown as the display shows the page.
    [[nodiscard]] static QColor pageLightColor();
    [[nodiscard]] static QColor pageWhiteColor();

    // The squares in the display's colours (pageLightColor() and pageWhiteColor() converted),
    // `side` points a side, with a corner at `origin` (widget coordinates).
    Checkerboard(const QColor& light, const QColor& white, double side, QPointF origin);

    void fill(QPainter& painter, const QRectF& area) const;

private:
    QBrush m_brush;
};

} // namespace corvalo
