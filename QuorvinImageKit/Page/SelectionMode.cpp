/*
 * Turns stored numbers into selection modes and modes into display names.
 */
#include "QuorvinImageKit/Page/SelectionMode.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

std::optional<SelectionMode> selectionMode(std::int64_t rawValue) {
    // Tested before the cast, so no unnamed mode gets out; a new mode must widen this range.
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<SelectionMode>(rawValue);
}

std::string localizedName(SelectionMode mode) {
    switch (mode) {
    case SelectionMode::newSelection:
        return localizedString("New Selection Mask");
    case SelectionMode::add:
        return localizedString("Add to Selection Mask");
    case SelectionMode::subtract:
        return localizedString("Subtract from Selection Mask");
    case SelectionMode::intersect:
        return localizedString("Intersect with Selection Mask");
    }
    // Reached only by a value that matches no enumerator.
    return {};
}

} // namespace qik
