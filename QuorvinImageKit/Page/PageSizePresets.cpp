/*
 * Reads page-size presets and converts between pixels and printed lengths. readPageSizePreset
 * fetches the strings, has readPresetValue split each into a number and a suffix, and settles the
 * resolution before the sides, because lengths become pixels at that resolution. All lengths pass
 * through inches, with unitsPerInch as the one table of factors. Unreadable numbers fall back to
 * the caller's current values instead of failing.
 */
#include "QuorvinImageKit/Page/PageSizePresets.hpp"

#include "QuorvinImageKit/Page/Page.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace qik {

namespace {

constexpr std::string_view pixelsPerInchSuffix = "px/in";
constexpr std::string_view pixelsPerCentimeterSuffix = "px/cm";

// Split at every space; further words are ignored by the callers.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last word is stored too. Empty text therefore gives
    // one empty word, which lets callers use front() unchecked, and two spaces in a row give an
    // empty word between them.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

const std::string* textSetting(const fnd::plist::Dictionary& settings, std::string_view key) {
    // A missing key and a value of another type both give null. The pointer leads into the
    // dictionary and is good only while that entry lives.
    const fnd::plist::Value* value = settings.find(key);
    return value ? value->getIf<std::string>() : nullptr;
}

} // namespace

double unitsPerInch(ImageSizeUnit unit) {
    switch (unit) {
    case ImageSizeUnit::inches:
        return 1;
    case ImageSizeUnit::centimeters:
        return centimetersPerInch;
    case ImageSizeUnit::millimeters:
        return 25.4;
    case ImageSizeUnit::points:
        return 72;
    case ImageSizeUnit::picas:
        return 6;
    case ImageSizeUnit::percent:
    case ImageSizeUnit::pixels:
        break;
    }
    // Zero marks a unit with no physical length; both conversions below test for it before using
    // the factor.
    return 0;
}

double lengthFromPixels(double pixels, ImageSizeUnit unit, double resolution) {
    const double k = unitsPerInch(unit);
    // 144 pixels at 72 per inch are 144 * 2.54 / 72 = 5.08 cm. The resolution must not be zero.
    return k == 0 ? pixels : pixels * k / resolution;
}

double pixelsFromLength(double length, ImageSizeUnit unit, double resolution) {
    const double k = unitsPerInch(unit);
    // 21 cm at 72 per inch give 21 / 2.54 * 72, about 595.28, left unrounded. A percentage comes
    // back unchanged, so it has to be resolved elsewhere.
    return k == 0 ? length : length / k * resolution;
}

std::optional<std::string_view> presetSuffix(ImageSizeUnit unit) {
    switch (unit) {
    case ImageSizeUnit::pixels:
        return "px";
    case ImageSizeUnit::inches:
        return "in";
    case ImageSizeUnit::centimeters:
        return "cm";
    case ImageSizeUnit::millimeters:
        return "mm";
    case ImageSizeUnit::points:
        return "pt";
    case ImageSizeUnit::picas:
        return "pc";
    case ImageSizeUnit::percent:
        break;
    }
    return std::nullopt;
}

std::optional<ImageSizeUnit> unitForPresetSuffix(std::string_view suffix) {
    // Only raw values 1 to 6 are tried, so a unit numbered outside them would not be found. A unit
    // without a suffix equals no text.
    for (int raw = 1; raw <= 6; ++raw) {
        const auto unit = static_cast<ImageSizeUnit>(raw);
        if (presetSuffix(unit) == suffix) {
            return unit;
        }
    }
    return std::nullopt;
}

std::int64_t clampedSide(double pixels) {
    const auto limit = static_cast<double>(Page::maxSize.width);
    // NaN and values out of range are settled before the cast, which is undefined for a double
    // that the integer cannot hold. Fractions are cut off: 595.28 gives 595.
    if (std::isnan(pixels) || pixels < 1) {
        return 1;
    }
    return pixels > limit ? static_cast<std::int64_t>(limit) : static_cast<std::int64_t>(pixels);
}

double clampedResolution(double pixelsPerInch) {
    if (std::isnan(pixelsPerInch) || pixelsPerInch < Page::minResolution) {
        return Page::minResolution;
    }
    return pixelsPerInch > Page::maxResolution ? Page::maxResolution : pixelsPerInch;
}

std::string presetNumberText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 72 prints as "72" and gains ".0". Text with a point or an exponent stays as it is, as do
    // infinity and NaN.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

PresetValue readPresetValue(std::string_view text) {
    const auto parts = words(text);
    PresetValue read;
    double number = 0;
    const std::string_view first = parts.front();
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
    // NaN and infinities ("nan", "inf", or digits beyond a double) are no number a page can take.
    if (!first.empty() && error == std::errc() && end == first.data() + first.size() && std::isfinite(number)) {
        read.number = number;
    }
    if (parts.size() > 1) {
        read.suffix = std::string(parts[1]);
    }
    return read;
}

std::optional<PageSizePreset> readPageSizePreset(const fnd::plist::Dictionary& settings, double currentWidth,
                                                 double currentHeight, double currentResolution, bool useResolution) {
    const std::string* width = textSetting(settings, "Width");
    const std::string* height = textSetting(settings, "Height");
    if (!width || !height) {
        return std::nullopt;
    }
    PageSizePreset preset;
    double resolution = currentResolution;
    if (const std::string* text = useResolution ? textSetting(settings, "Resolution") : nullptr) {
        const PresetValue value = readPresetValue(*text);
        double perInch = value.number.value_or(currentResolution);
        if (value.suffix == pixelsPerInchSuffix) {
            preset.resolutionUnit = ResolutionUnit::pixelsPerInch;
        } else if (value.suffix == pixelsPerCentimeterSuffix) {
            preset.resolutionUnit = ResolutionUnit::pixelsPerCentimeter;
            // The fallback is already per inch, so only a number read from the preset is
            // converted: 100 px/cm becomes 254.
            if (value.number) {
                perInch *= centimetersPerInch;
            }
        }
        resolution = clampedResolution(perInch);
        preset.resolution = resolution;
    }
    {
        const PresetValue value = readPresetValue(*width);
        ImageSizeUnit unit = ImageSizeUnit::pixels;
        if (value.suffix) {
            unit = unitForPresetSuffix(*value.suffix).value_or(ImageSizeUnit::pixels);
            // The width alone sets the dialog's unit; the height's suffix only serves its own
            // conversion. With "10 cm" by "5 in" at 72 per inch, the unit is centimetres and the
            // height 360 pixels.
            preset.sizeUnit = unit;
        }
        preset.widthPixels = value.number ? pixelsFromLength(*value.number, unit, resolution) : currentWidth;
    }
    {
        const PresetValue value = readPresetValue(*height);
        const ImageSizeUnit unit =
            value.suffix ? unitForPresetSuffix(*value.suffix).value_or(ImageSizeUnit::pixels) : ImageSizeUnit::pixels;
        // Neither side is rounded or clamped here, unlike the resolution.
        preset.heightPixels = value.number ? pixelsFromLength(*value.number, unit, resolution) : currentHeight;
    }
    return preset;
}

} // namespace qik
