// The named colours of the utility framework's views, for the light and the dark look
// (chosen by the palette's window colour).
#pragma once

#include <QColor>
#include <QPalette>

namespace qtk::ui {

// "DetailView": the background of detail sections and detail boxes.
[[nodiscard]] QColor detailViewColor(const QPalette& palette);
// Thin separator lines.
[[nodiscard]] QColor separatorColor(const QPalette& palette);

} // namespace qtk::ui
