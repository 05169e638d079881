// A slider whose track maps onto a value range in two linear halves around a chosen centre
// value: the left half runs from min to center, the right half from center to max.
//
// Positions are fractions 0 … 1 of the track; for a QSlider they are its value within its
// own range. min < center < max is a precondition (a programming error otherwise), as is a
// slider range that is not empty.
#pragma once

class QSlider;

namespace qtk::ui {

// min + (center − min) · 2p for p ≤ 0.5, else center + (max − center) · 2(p − 0.5).
[[nodiscard]] double centeredValue(double position, double min, double center, double max);
// The position of a value; not clamped.
[[nodiscard]] double centeredPosition(double value, double min, double center, double max);

[[nodiscard]] double doubleValue(const QSlider& slider, double min, double center, double max);
// Moves the slider to the value's position (the slider keeps within its own range).
void setDoubleValue(QSlider& slider, double value, double min, double center, double max);

} // namespace qtk::ui
