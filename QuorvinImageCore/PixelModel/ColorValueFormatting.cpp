/*
 * Converts between a float colour level and the text of an edit field, as a locale percentage or a
 * whole level. makeFormatter picks the formatter for a formatting type; its string method produces
 * the text shown, isPartialStringValid judges text during typing and objectValue turns the
 * committed text back into a level. Both whole-level formatters come from one template that
 * differs only in its white value, and they read digits with a shared saturating scanner. The
 * percentage formatter leaves formatting and parsing to ICU.
 */
#include "QuorvinImageCore/PixelModel/ColorValueFormatting.hpp"

#include "QuorvinImageCore/PixelModel/ComponentType.hpp"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qic {

// Maps case by case instead of casting, so a stray number such as 3 never becomes an enumeration
// value.
std::optional<ColorValueFormattingType> colorValueFormattingType(int raw) {
    switch (raw) {
    case 0:
        return ColorValueFormattingType::percent;
    case 1:
        return ColorValueFormattingType::bitLevel8;
    case 2:
        return ColorValueFormattingType::bitLevel16;
    default:
        return std::nullopt;
    }
}

std::optional<ColorValueFormattingType> colorValueFormattingType(std::string_view text) {
    if (text == percentFormattingName) {
        return ColorValueFormattingType::percent;
    }
    if (text == bitLevel8FormattingName) {
        return ColorValueFormattingType::bitLevel8;
    }
    if (text == bitLevel16FormattingName) {
        return ColorValueFormattingType::bitLevel16;
    }
    return std::nullopt;
}

std::string_view stringValue(ColorValueFormattingType type) {
    switch (type) {
    case ColorValueFormattingType::percent:
        return percentFormattingName;
    case ColorValueFormattingType::bitLevel8:
        return bitLevel8FormattingName;
    case ColorValueFormattingType::bitLevel16:
        return bitLevel16FormattingName;
    }
    // Reached only by a value cast from outside the enumerators; makeFormatter falls back to
    // percent in the same way.
    return percentFormattingName;
}

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Plain
// comparisons keep the result independent of the C locale and well defined for negative char
// values, such as UTF-8 bytes.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal 32-bit integer as a text scanner reads one: leading blanks skipped, an optional
// sign, then digits up to the first other character; too large a number saturates.
std::optional<std::int32_t> scanInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A sign must be followed directly by a digit: "", "-" and "+ 5" all give nothing.
    if (i >= text.size() || !isDigit(text[i])) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    // 2147483648, one above the largest 32-bit value, so that the smallest one, -2147483648, can
    // still be reached after negation.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        // Capping at every digit keeps the 64-bit product from overflowing however long the text
        // is: "99999999999" stays at the limit and the clamp below makes it 2147483647.
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), limit);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The 8-bit and 16-bit level formatters: text is a whole level 0…white.
template <std::uint32_t White>
class LevelFormatter final : public ColorValueFormatter {
public:
    std::string string(double level) const override {
        const float f = static_cast<float>(level);
        // Levels outside 0…1 show as 0 or White, and 0.5 shows as "128" or "32768". The
        // conditional promotes both level types to int, so std::to_string prints a number.
        return std::to_string(White == 255 ? floatTo8BitLevel(f) : floatTo16BitLevel(f));
    }

    ObjectValueResult objectValue(std::string_view text) const override {
        // A cleared field commits as level 0 and is not an error.
        if (text.empty()) {
            return {0.0, {}};
        }
        // The scan stops at the first non-digit, so a committed " 12abc" counts as 12. For White
        // 255, "128" gives 128 / 255, about 0.502, which string shows as 128 again; "300" is
        // refused.
        const auto level = scanInt32(text);
        if (level && *level >= 0 && static_cast<std::uint32_t>(*level) <= White) {
            return {static_cast<double>(static_cast<float>(*level) / static_cast<float>(White)), {}};
        }
        return {std::nullopt, std::string(invalidColorValueMessage)};
    }

    // Stricter than objectValue: signs, blanks and trailing letters are refused while typing.
    // Empty text passes so that the field can be cleared.
    ValidationResult isPartialStringValid(std::string_view partial) const override {
        if (partial.empty()) {
            return {true, {}};
        }
        // Checked character by character because scanInt32 alone would accept "12a" as 12.
        for (const char c : partial) {
            if (!isDigit(c)) {
                return {false, std::string(invalidColorValueMessage)};
            }
        }
        // With only digits left, this enforces the upper bound: for White 255, "25" and "255" may
        // stand but "2555" may not.
        const auto level = scanInt32(partial);
        if (level && *level >= 0 && static_cast<std::uint32_t>(*level) <= White) {
            return {true, {}};
        }
        return {false, std::string(invalidColorValueMessage)};
    }
};

using ColorValueFormatter8Bit = LevelFormatter<255>;
using ColorValueFormatter16Bit = LevelFormatter<65535>;

// The user's locale's percent style: 0.5 shows as "50%" (or its local form).
class PercentColorValueFormatter final : public ColorValueFormatter {
public:
    std::string string(double level) const override {
        const auto format = makeFormat();
        if (!format) {
            // Without a format the shown text is empty; this method has no way to report an error.
            return {};
        }
        icu::UnicodeString text;
        format->format(level, text);
        std::string utf8;
        text.toUTF8String(utf8);
        return utf8;
    }

    ObjectValueResult objectValue(std::string_view text) const override {
        const auto format = makeFormat();
        if (format) {
            const icu::UnicodeString unicode =
                icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
            icu::Formattable result;
            icu::ParsePosition position(0);
            format->parse(unicode, result, position);
            UErrorCode status = U_ZERO_ERROR;
            const double value = result.getDouble(status);
            // The whole text has to be consumed, measured in the UTF-16 units ICU counts in, so
            // text left over after the number is refused. There is no range check here: in an
            // English locale "150%" gives 1.5, whereas the level formatters refuse anything above
            // white.
            if (position.getIndex() == unicode.length() && position.getErrorIndex() < 0 && U_SUCCESS(status)) {
                return {value, {}};
            }
        }
        return {std::nullopt, std::string(invalidColorValueMessage)};
    }

    // Partial text is not checked while typing; the committed text is.
    ValidationResult isPartialStringValid(std::string_view) const override { return {true, {}}; }

private:
    // Reads the default locale at each use, so a change of it applies from the next call.
    // Ownership is taken before the status is checked, so nothing leaks on failure; callers must
    // test for null.
    static std::unique_ptr<icu::NumberFormat> makeFormat() {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(
            icu::NumberFormat::createPercentInstance(icu::Locale::getDefault(), status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        return format;
    }
};

} // namespace

// The caller owns the result and deletes it through the base class, which relies on the virtual
// destructor there.
std::unique_ptr<ColorValueFormatter> makeFormatter(ColorValueFormattingType type) {
    switch (type) {
    case ColorValueFormattingType::percent:
        return std::make_unique<PercentColorValueFormatter>();
    case ColorValueFormattingType::bitLevel8:
        return std::make_unique<ColorValueFormatter8Bit>();
    case ColorValueFormattingType::bitLevel16:
        return std::make_unique<ColorValueFormatter16Bit>();
    }
    return std::make_unique<PercentColorValueFormatter>();
}

} // namespace qic
