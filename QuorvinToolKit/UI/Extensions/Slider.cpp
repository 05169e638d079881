/*
 * Converts both ways between a slider's integer value and a double on a scale of two linear halves
 * that meet at a centre. Reading turns the slider's value into a fraction of its track and then
 * into a value; writing runs the same steps backwards and rounds to the nearest slider step.
 */
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QSlider>

#include <cmath>

namespace qtk::ui {

namespace {

void checkRange(double min, double center, double max) {
    if (!(min < center && center < max)) {
        QTK_FATAL("A centred slider needs min < center < max");
    }
}

double trackLength(const QSlider& slider) {
    if (slider.maximum() <= slider.minimum()) {
        QTK_FATAL("A centred slider needs a slider range that is not empty");
    }
    // Returned as double so that the division in doubleValue keeps its fraction.
    return slider.maximum() - slider.minimum();
}

} // namespace

double centeredValue(double position, double min, double center, double max) {
    checkRange(min, center, max);
    if (position <= 0.5) {
        return min + (center - min) * 2 * position;
    }
    return center + (max - center) * 2 * (position - 0.5);
}

double centeredPosition(double value, double min, double center, double max) {
    checkRange(min, center, max);
    if (value < center) {
        return (value - min) / (center - min) * 0.5;
    }
    return (value - center) / (max - center) * 0.5 + 0.5;
}

double doubleValue(const QSlider& slider, double min, double center, double max) {
    const double position = (slider.value() - slider.minimum()) / trackLength(slider);
    return centeredValue(position, min, center, max);
}

void setDoubleValue(QSlider& slider, double value, double min, double center, double max) {
    // With min 0, center 1, max 5 and a 0 to 100 slider, value 3 gives (3 - 1) / 4 * 0.5 + 0.5 =
    // 0.75, so the slider goes to 75.
    const double position = centeredPosition(value, min, center, max);
    slider.setValue(slider.minimum() + static_cast<int>(std::lround(position * trackLength(slider))));
}

} // namespace qtk::ui
