// ColorSampler: picks a colour from the screen. A 121 × 121 loupe window follows the pointer
// (blank cursor, mouse and keyboard grabbed) in a local event loop until a click or Return
// (Enter alike) takes the colour under the loupe, Escape or the program losing the focus ends
// with none, or, in the Option-key mode, the modifiers stop being exactly Alt. Any other key
// beeps and sampling goes on. Where the loupe may look is LoupeView's business (on Wayland only
// our own windows). Main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <optional>

class QEvent;
class QWidget;

namespace qik::ui {

class ColorSampler {
public:
    enum class Step { keepSampling, beepAndKeepSampling, takeColor, cancel };

    // What one event does to a running sampling.
    [[nodiscard]] static Step stepFor(const QEvent& event, bool endsWhenOptionKeyIsReleased);

    // The colour in `colorSpace`, or none when cancelled or unconvertible. Returns when
    // sampling has ended.
    [[nodiscard]] static std::optional<qic::PixelRGBA32> sampleScreenColor(const cg::ColorSpace& colorSpace,
                                                                           bool endsWhenOptionKeyIsReleased);
    // The loupe window while sampling runs, else none.
    [[nodiscard]] static QWidget* samplerWindow();
};

} // namespace qik::ui
