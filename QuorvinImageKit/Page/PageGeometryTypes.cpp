/*
 * Converts raw integers into the enums of the page geometry commands, giving nothing for a number
 * without an enumerator, and supplies the localized labels of the size units.
 */
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

std::optional<ImageSizeUnit> imageSizeUnit(int rawValue) {
    // The limits mirror the first and last enumerators, percent and picas, and must move with
    // them; the cast itself checks nothing.
    if (rawValue < 0 || rawValue > 6) {
        return std::nullopt;
    }
    return static_cast<ImageSizeUnit>(rawValue);
}

std::string abbreviation(ImageSizeUnit unit) {
    switch (unit) {
    case ImageSizeUnit::percent:
        return localizedString("%");
    case ImageSizeUnit::pixels:
        return localizedString("Pixels");
    case ImageSizeUnit::inches:
        return localizedString("in.");
    case ImageSizeUnit::centimeters:
        return localizedString("cm");
    case ImageSizeUnit::millimeters:
        return localizedString("mm");
    case ImageSizeUnit::points:
        return localizedString("Points");
    case ImageSizeUnit::picas:
        return localizedString("Picas");
    }
    // Reached only by a value that matches no enumerator, such as one made by an unchecked cast.
    return {};
}

std::optional<ResolutionUnit> resolutionUnit(int rawValue) {
    if (rawValue < 0 || rawValue > 1) {
        return std::nullopt;
    }
    return static_cast<ResolutionUnit>(rawValue);
}

std::optional<PageTrimmingMode> pageTrimmingMode(int rawValue) {
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<PageTrimmingMode>(rawValue);
}

} // namespace qik
