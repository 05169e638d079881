// Page-size presets: the settings that the size dialogs and the new-page window save and
// take over, stored under PageSizesPresetsIdentifier. Every value is a string, a number, one
// space and a suffix: "Width" and "Height" in a length unit ("1024 px", "21.0 cm"), and
// "Resolution" in pixels per inch or per centimetre ("72.0 px/in"). Plain values, any thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qik {

inline constexpr double centimetersPerInch = 2.54;

// Units per inch of a length unit (inches to picas); 0 for percent and pixels.
[[nodiscard]] double unitsPerInch(ImageSizeUnit unit);
// A pixel count at a resolution (pixels per inch) as a length, and back; pixels stay pixels.
[[nodiscard]] double lengthFromPixels(double pixels, ImageSizeUnit unit, double resolution);
[[nodiscard]] double pixelsFromLength(double length, ImageSizeUnit unit, double resolution);
// "px", "in", "cm", "mm", "pt", "pc"; none for percent.
[[nodiscard]] std::optional<std::string_view> presetSuffix(ImageSizeUnit unit);
[[nodiscard]] std::optional<ImageSizeUnit> unitForPresetSuffix(std::string_view suffix);

// A side within 1 ... 32767 pixels and a resolution within 1 ... 30000 pixels per inch, an
// infinite or too large value giving the limit.
[[nodiscard]] std::int64_t clampedSide(double pixels);
[[nodiscard]] double clampedResolution(double pixelsPerInch);

// The shortest text that reads back as the same double, with at least one fraction digit
// ("72.0", "14.222222222222221").
[[nodiscard]] std::string presetNumberText(double value);

// One value of a preset: its number when the first word is wholly a finite number, and its
// suffix (the second word) when there is one.
struct PresetValue {
    std::optional<double> number;
    std::optional<std::string> suffix;
};
[[nodiscard]] PresetValue readPresetValue(std::string_view text);

// What a preset asks of a size dialog, as far as it can be read. The width's suffix chooses
// the unit (an unknown one pixels; none leaves the unit alone); an unreadable number keeps the
// dialog's current pixel value of that side, and an unreadable resolution number the current
// resolution.
struct PageSizePreset {
    std::optional<ImageSizeUnit> sizeUnit;
    double widthPixels = 0;
    double heightPixels = 0;
    // Only when the preset has a "Resolution" string; in pixels per inch, clamped.
    std::optional<double> resolution;
    std::optional<ResolutionUnit> resolutionUnit;
};
// None when "Width" or "Height" is missing or not a string (the dialogs beep). The lengths
// convert at the preset's resolution when `useResolution` is set and it has one, else at
// `currentResolution`.
[[nodiscard]] std::optional<PageSizePreset> readPageSizePreset(const fnd::plist::Dictionary& settings,
                                                               double currentWidth, double currentHeight,
                                                               double currentResolution, bool useResolution);

} // namespace qik
