// ColorWellPair: a colour well and the inline chooser beside it, as the Photo Filter and
// Black & White panes show one colour of their filter. Whatever colour either control posts
// goes to `onColor`; show() sets both from the model (their posts of that colour come back
// through onColor and the filter ignores the unchanged value). The controls belong to the
// widget tree they are placed in; the pair only observes them. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <QPointer>

#include <functional>

namespace qik::ui {

class ColorWellPair {
public:
    ColorWellPair() = default;
    ~ColorWellPair();
    ColorWellPair(const ColorWellPair&) = delete;
    ColorWellPair& operator=(const ColorWellPair&) = delete;

    // Makes both controls (unparented) and starts observing them.
    void make(std::function<void(const qic::PixelRGBA32&)> onColor);
    [[nodiscard]] ColorButton* colorButton() const { return m_button; }
    [[nodiscard]] ColorControl* colorControl() const { return m_control; }
    void show(const qic::PixelRGBA32& color, int bitDepth, const cg::ColorSpace& space);

    // The "Color" entry of a control's notice, when it holds a colour.
    [[nodiscard]] static std::optional<qic::PixelRGBA32> color(const fnd::Notification& notification);

private:
    QPointer<ColorButton> m_button;
    QPointer<ColorControl> m_control;
    fnd::ObserverToken m_buttonObservation;
    fnd::ObserverToken m_controlObservation;
};

} // namespace qik::ui
