// Text the tool panels share: numbers in the user's locale, placeholders filled in order,
// lengths in inches given in another unit, and titles as menu items and buttons show them.
#pragma once

#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik::ui {

// A decimal number in the user's locale; none when it is not finite or the formatter cannot
// be made.
[[nodiscard]] std::optional<std::string> formatDecimal(double value, int minFraction, int maxFraction);
// Fills the format's placeholders ("%@", "%d" or "%i") in order.
[[nodiscard]] std::string fillPlaceholders(std::string format, std::string_view placeholder,
                                           const std::vector<std::string>& values);
// A length in inches in `unit`; percent, pixels and inches give the inches.
[[nodiscard]] double inchesInUnit(double inches, ImageSizeUnit unit);
// A title as the text of a menu item, menu, tool button or check box: those read a lone '&'
// as the mark of the next letter's shortcut and hide it, so a literal one is doubled.
[[nodiscard]] QString itemText(QString title);

} // namespace qik::ui
