// What the library's sheets and rows share: where a sheet goes, the framework's texts, and
// the gradient preview over the transparency checkerboard. Main thread.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace qik::ui {

// The window a sheet opened from `widget` belongs on: its window, or, when that is a popup
// (which closes at the first click outside it), the window the popup was opened over.
[[nodiscard]] QWidget* sheetHostWindow(QWidget* widget);

// The framework's text for an English key.
[[nodiscard]] QString ressourceText(const char* key);

// The gradient from left to right over the checkerboard that stands for transparency.
void drawRessourceGradientPreview(QPainter& painter, const QRect& rect, const qic::ColorGradient& gradient);

} // namespace qik::ui
