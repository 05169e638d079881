// Where a widget test takes hold of a slider with the real mouse. Main thread only.
#pragma once

#include <QPoint>

class QSlider;

namespace ui::test {

// The middle of the slider's knob where its style draws it now, in the slider's coordinates:
// where a press of the mouse takes hold of it.
QPoint sliderKnobCenter(const QSlider& slider);

} // namespace ui::test
