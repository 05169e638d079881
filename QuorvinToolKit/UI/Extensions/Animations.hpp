// Attention animations: a scale pulse ("throb") of a view or of a whole window and a
// horizontal shake of a view. They are drawn over the view from a snapshot, so the view's
// own geometry never changes and it ends as it was. Nothing happens when the user asked for
// less motion (ui::reduceMotion). Main thread only.
#pragma once

#include <QVariantAnimation>

#include <vector>

class QWidget;

namespace qtk::ui {

inline constexpr int throbDurationMilliseconds = 330;
inline constexpr int shakeDurationMilliseconds = 250;

// The scales of a view `width` points wide: (w + 5) / w, (w − 5) / w, (w + 2.5) / w,
// (w − 2.5) / w, 1, evenly spaced in time.
[[nodiscard]] std::vector<double> throbScales(double width);
// The horizontal offsets of a shake, in points: −5, 5, −2.5, 2.5, 0.
[[nodiscard]] std::vector<double> shakeOffsets();

// The running animation (it deletes itself and its overlay when done), or null when motion
// is reduced or the view cannot be drawn.
QVariantAnimation* throb(QWidget& view);
QVariantAnimation* shake(QWidget& view);
// Pulses a snapshot of the top-level window in a borderless overlay 16 points larger on
// every side, which closes when the pulse ends. Null without a shown window.
QVariantAnimation* throbWindow(QWidget& window);

} // namespace qtk::ui
