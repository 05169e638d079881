// The user's wish for less motion. Qt carries it as the style's animation duration: a
// platform theme or style that turns widget animations off answers 0 for
// QStyle::SH_Widget_Animation_Duration, and views then skip their own animations too.
#pragma once

class QWidget;

namespace ui {

// True when animations of the widget (or of the application's style without one) should be
// skipped or made immediate.
[[nodiscard]] bool reduceMotion(const QWidget* widget = nullptr);

} // namespace ui
