// The checkerboard that stands for transparency behind previews, wells and swatches: a tile
// of four squares, light grey top left and bottom right, white in the other two. Drawn with
// the painter's own composition mode, so a caller that draws "source" replaces what is there.
// Main thread (painters and brushes of the screen).
#pragma once

#include <QBrush>
#include <QRectF>

class QPainter;

namespace qik::ui {

// One tile filling `rect`: white, then the two grey quarters.
void drawTransparencyPattern(QPainter& painter, const QRectF& rect);
// A brush of 16-point tiles (8-point squares), made anew on every call.
[[nodiscard]] QBrush transparencyPattern();
// The same with 8-point tiles (4-point squares), for small swatches.
[[nodiscard]] QBrush smallTransparencyPattern();

} // namespace qik::ui
