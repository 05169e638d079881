// Geometry computed y-up (origin at the bottom left, y growing upwards) meets a widget's y-down
// coordinates here, once: points, rectangles and painter transforms for a view of a given height.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace ui {

// The same point in the other convention; the flip is its own inverse.
[[nodiscard]] inline QPointF flippedPoint(QPointF point, double viewHeight) {
    return {point.x(), viewHeight - point.y()};
}

[[nodiscard]] inline QRectF flippedRect(const QRectF& rect, double viewHeight) {
    return {rect.x(), viewHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

// What a painter concatenates to draw y-up geometry into the view.
[[nodiscard]] inline QTransform yUpToView(double viewHeight) { return {1, 0, 0, -1, 0, viewHeight}; }

} // namespace ui
