// The controls the fill panes share, the fill layer's and the fill and stroke filters': the
// number fields of a pattern's and a gradient's placement, and the colour wells of a colour
// fill with the colour their change notices carry.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace qik::ui {

class ColorButton;
class ColorControl;

// A number as the fields show it: up to ten significant digits.
[[nodiscard]] QString fillFieldText(double value);
// The field text's number; none for text that is not a finite one.
[[nodiscard]] std::optional<double> fillFieldNumber(const QString& text);
// A right-aligned number field, 80 pixels wide at most.
[[nodiscard]] QLineEdit* fillNumberField(QWidget* parent, bool readOnly = false);

// The colour panel: the colour button at its top left, the colour control below it across the
// panel's width.
struct FillColorWells {
    QWidget* panel = nullptr;
    ColorButton* button = nullptr;
    ColorControl* control = nullptr;
};
[[nodiscard]] FillColorWells fillColorWells(QWidget* parent);

// The colour a well's change notice carries, in 8-bit components; none for a notice without one.
[[nodiscard]] std::optional<qic::PixelRGBA32> fillNotifiedColor(const fnd::Notification& notification);

} // namespace qik::ui
