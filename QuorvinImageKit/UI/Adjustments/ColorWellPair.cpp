/*
 * Keeps two colour controls on the same colour and funnels the changes they post into one
 * callback. make() creates and observes them, show() pushes a colour with its bit depth and colour
 * space into both, and the destructor stops observing. The controls are held by QPointer, so the
 * pair can outlive them.
 */
#include "QuorvinImageKit/UI/Adjustments/ColorWellPair.hpp"

namespace qik::ui {

ColorWellPair::~ColorWellPair() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (m_buttonObservation.isValid()) {
        center.removeObserver(m_buttonObservation);
    }
    if (m_controlObservation.isValid()) {
        center.removeObserver(m_controlObservation);
    }
}

std::optional<qic::PixelRGBA32> ColorWellPair::color(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(colorUserInfoKey);
    if (it == notification.userInfo.end()) {
        return std::nullopt;
    }
    // An entry of another type yields null here, so a malformed notice ends as nullopt and never
    // reaches onColor.
    if (const auto* color = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        return *color;
    }
    return std::nullopt;
}

void ColorWellPair::make(std::function<void(const qic::PixelRGBA32&)> onColor) {
    // Neither control has a parent yet; the caller has to place both in a widget tree, which then
    // owns them.
    m_button = new ColorButton;
    m_control = new ColorControl;
    auto& center = fnd::NotificationCenter::defaultCenter();
    // One handler serves both controls, because the receiver needs the colour and not which
    // control it came from.
    const auto handler = [onColor](const fnd::Notification& notification) {
        if (const auto c = color(notification)) {
            onColor(*c);
        }
    };
    m_buttonObservation = center.addObserver(ColorButton::colorDidChangeNotification, m_button.data(), handler);
    m_controlObservation = center.addObserver(ColorControl::colorDidChangeNotification, m_control.data(), handler);
}

void ColorWellPair::show(const qic::PixelRGBA32& color, int bitDepth, const cg::ColorSpace& space) {
    // Null before make() and again once the widget tree has destroyed the control; the other
    // control is still updated.
    if (m_button) {
        m_button->setColor(color);
        m_button->setBitDepth(bitDepth);
        m_button->setColorSpace(space);
        m_button->update();
    }
    if (m_control) {
        m_control->setColor(color);
        m_control->setBitDepth(bitDepth);
        m_control->setColorSpace(space);
    }
}

} // namespace qik::ui
