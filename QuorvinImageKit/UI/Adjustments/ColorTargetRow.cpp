/*
 * Builds three colour target buttons and passes their two kinds of event, a define click and a
 * picked colour, to callbacks given by the owning pane. Clicks arrive through a callback on the
 * button, colours through notifications from its colour well, and both are tagged with the target
 * before they leave the row. build() has to run before button() or show() can reach any button,
 * and the destructor ends the observations that build() started.
 */
#include "QuorvinImageKit/UI/Adjustments/ColorTargetRow.hpp"

#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"

#include <QHBoxLayout>

#include <any>
#include <string>
#include <utility>

namespace qik::ui {

namespace {

// The positions here decide the slots in m_buttons, and button() returns those slots by fixed
// index, so both must keep the order black, gray, white.
constexpr std::array<ToneColorTarget, 3> colorRowTargets{ToneColorTarget::black, ToneColorTarget::gray,
                                                         ToneColorTarget::white};

} // namespace

ColorTargetRow::~ColorTargetRow() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (auto& token : m_observations) {
        // Tokens stay unset if build() never ran, hence the check.
        if (token.isValid()) {
            center.removeObserver(token);
        }
    }
}

QHBoxLayout* ColorTargetRow::build(QWidget* parent, Define define, Take take) {
    auto* row = new QHBoxLayout;
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (std::size_t i = 0; i < colorRowTargets.size(); ++i) {
        const ToneColorTarget target = colorRowTargets[i];
        auto* button = new ColorTargetButton(target, parent);
        m_buttons[i] = button;
        button->onDefinePoint = [define, target] { define(target); };
        // Observing this one well as the sender lets the handler carry its target along, with no
        // need to work out later which button posted.
        const void* object = button->colorButton();
        m_observations[i] = center.addObserver(
            ColorButton::colorDidChangeNotification, object, [take, target](const fnd::Notification& n) {
                const auto entry = n.userInfo.find(std::string(colorUserInfoKey));
                if (entry == n.userInfo.end()) {
                    return;
                }
                // The pointer form of any_cast gives null for an entry of another type instead of
                // throwing, so such a notice is ignored.
                if (const auto* color = std::any_cast<qic::PixelRGBA32>(&entry->second)) {
                    take(target, *color);
                }
            });
        row->addWidget(button);
    }
    row->addStretch(1);
    return row;
}

ColorTargetButton* ColorTargetRow::button(ToneColorTarget target) const {
    switch (target) {
    case ToneColorTarget::black:
        return m_buttons[0];
    case ToneColorTarget::gray:
        return m_buttons[1];
    case ToneColorTarget::white:
        return m_buttons[2];
    case ToneColorTarget::none:
        break;
    }
    return nullptr;
}

// Passing ToneColorTarget::none as `armed` matches no button and so disarms all three. Buttons
// that are not built or already destroyed are skipped.
void ColorTargetRow::show(ToneColorTarget armed, const ToneTargetColors& colors) {
    for (const auto& [target, color] :
         {std::pair{ToneColorTarget::black, colors.black}, std::pair{ToneColorTarget::gray, colors.gray},
          std::pair{ToneColorTarget::white, colors.white}}) {
        if (auto* button = this->button(target)) {
            button->setDefining(armed == target);
            button->colorButton()->setColor(color);
        }
    }
}

} // namespace qik::ui
