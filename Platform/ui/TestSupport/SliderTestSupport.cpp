/*
 * Rebuilds the slider's style option from its public getters, because QSlider's own method for
 * filling one is protected, and asks the style for the handle's rectangle.
 */
#include "Platform/ui/TestSupport/SliderTestSupport.hpp"

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace ui::test {

QPoint sliderKnobCenter(const QSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    // With tracking off, the position runs ahead of the value during a drag, so both are passed
    // on.
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.upsideDown = slider.invertedAppearance();
    option.rect = slider.rect();
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

} // namespace ui::test
