/*
 * Reads the animation duration from the widget's style, or the application's without a widget;
 * lacking any style, the answer is false.
 */
#include "Platform/ui/Accessibility.hpp"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace ui {

bool reduceMotion(const QWidget* widget) {
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style && style->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, widget) == 0;
}

} // namespace ui
