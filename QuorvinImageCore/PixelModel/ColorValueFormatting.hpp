// How a colour component is shown and typed in a text field: as a percentage (the user's
// locale), an 8-bit level (0…255) or a 16-bit level (0…65535). The value edited is always a
// float level, nominally 0…1.
//
// A formatter is a small stateless object, made new by `makeFormatter`; the UI wraps it in
// its text-field validator. Formatters report bad text through their error description and
// a failed result, never by throwing. Used on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qic {

enum class ColorValueFormattingType : int {
    percent = 0,
    bitLevel8 = 1,
    bitLevel16 = 2,
};

inline constexpr std::string_view percentFormattingName = "Percent";
inline constexpr std::string_view bitLevel8FormattingName = "BitLevel8";
inline constexpr std::string_view bitLevel16FormattingName = "BitLevel16";

// The error description of text a level formatter refuses.
inline constexpr std::string_view invalidColorValueMessage = "Invalid Value.";

// Raw values 0, 1, 2; anything else gives no case.
[[nodiscard]] std::optional<ColorValueFormattingType> colorValueFormattingType(int rawValue);
// Exactly "Percent", "BitLevel8" or "BitLevel16" (case-sensitive).
[[nodiscard]] std::optional<ColorValueFormattingType> colorValueFormattingType(std::string_view stringValue);
[[nodiscard]] constexpr int rawValue(ColorValueFormattingType type) { return static_cast<int>(type); }
[[nodiscard]] std::string_view stringValue(ColorValueFormattingType type);

class ColorValueFormatter {
public:
    struct ObjectValueResult {
        // The float level; set exactly when the text was accepted.
        std::optional<double> value;
        std::string errorDescription;
    };
    struct ValidationResult {
        bool valid = false;
        std::string errorDescription;
    };

    virtual ~ColorValueFormatter() = default;

    // The text shown for a float level.
    [[nodiscard]] virtual std::string string(double level) const = 0;
    // The float level a committed text stands for.
    [[nodiscard]] virtual ObjectValueResult objectValue(std::string_view text) const = 0;
    // Whether a partially typed text may stand in the field.
    [[nodiscard]] virtual ValidationResult isPartialStringValid(std::string_view partial) const = 0;
};

// A new formatter for the type.
[[nodiscard]] std::unique_ptr<ColorValueFormatter> makeFormatter(ColorValueFormattingType type);

} // namespace qic
