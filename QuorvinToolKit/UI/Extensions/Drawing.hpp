// Small drawing helpers: the accent-coloured gradient of the colour controls and drawing an
// image the way an item view's image cell does.
#pragma once

#include <QGradientStops>
#include <QRectF>

class QImage;
class QPainter;
class QWidget;

namespace qtk::ui {

// Two colours evenly spaced: the accent (highlight) colour, then that colour blended 0.33
// of the way towards white. Built anew on every call, from the application's palette.
[[nodiscard]] QGradientStops controlAccentGradient();

// How the image's background is styled: emphasized is a selected row.
enum class BackgroundStyle { normal, emphasized, raised, lowered };

// Draws the image centred in the rectangle, scaled down proportionally to fit and never
// up; on an emphasized background in the selected look of the view's style.
void drawImage(QPainter& painter, const QImage& image, const QRectF& rect, BackgroundStyle style,
               const QWidget* view = nullptr);

} // namespace qtk::ui
