// The pointer over the band of a layer row where an Option-click clips the layer to the one
// below: one cursor for the whole application, made at its first use and kept for the life
// of the process, its hot spot the centre of its picture. The canvas never shows it; the
// layer panel does. Main thread (cursors are pixmaps).
#pragma once

#include <QCursor>
#include <QImage>

namespace corvalo {

// The picture: a bent arrow into a bar, black with a white rim, 16 × 16 points at `scale`
// device pixels per point.
[[nodiscard]] QImage clippingIndicatorImage(double scale = 1);
[[nodiscard]] const QCursor& clippingIndicatorCursor();

} // namespace corvalo
