/*
 * Picks each colour's light or dark variant from the given palette alone.
 */
#include "QuorvinToolKit/UI/Support/Colors.hpp"

namespace qtk::ui {

namespace {

// Lightness runs from 0 to 255, so 128 splits it in half.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

} // namespace

QColor detailViewColor(const QPalette& palette) { return isDark(palette) ? QColor(50, 50, 52) : QColor(228, 228, 230); }

QColor separatorColor(const QPalette& palette) {
    return isDark(palette) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
}

} // namespace qtk::ui
