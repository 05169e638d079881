/*
 * Turns float levels into hue, saturation and value, into plain text and into hexadecimal digits,
 * and back again. Each pair is meant to round-trip within rounding, but the readers accept more
 * than the writers produce: hues outside one turn are wrapped, and hexadecimal text may carry a
 * prefix or surrounding white space. Text is written and read in the same fixed notation, whatever
 * the process locale. The one object kept between calls is the locale used for reading, which is
 * created on first use.
 */
#include "QuorvinImageCore/PixelModel/ColorForms.hpp"

#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace qic {

HSVComponents hsvFromRGB(float r, float g, float b) {
    const float maxGB = b >= g ? b : g;
    const float max = maxGB >= r ? maxGB : r;
    const float minGB = b < g ? b : g;
    const float min = minGB < r ? minGB : r;
    const float delta = max - min;

    HSVComponents hsv;
    hsv.value = max;
    // Black would otherwise divide 0 by 0.
    hsv.saturation = max == 0 ? 0.0f : delta / max;
    // Without a difference between the levels there is no hue to compute, so it stays absent. For
    // (1, 0.5, 0) delta is 1, the red branch gives 0.5 and the hue is 30 degrees.
    if (delta != 0) {
        float h = 0;
        if (max == r) {
            // With blue above green the quotient is negative, and adding 6 before the remainder
            // wraps it into range: (1, 0, 0.5) gives −0.5, then 5.5, which is 330 degrees.
            h = std::fmod((g - b) / delta + 6.0f, 6.0f);
        } else if (max == g) {
            h = (b - r) / delta + 2.0f;
        } else {
            h = (r - g) / delta + 4.0f;
        }
        hsv.hue = h * 60.0f;
    }
    return hsv;
}

std::array<float, 3> rgbFromHSV(float h, float s, float v) {
    // NaN and infinity would both leave fmod as NaN, and converting that to int for the switch is
    // undefined.
    if (!std::isfinite(h)) {
        h = 0;
    }
    float sector = h / 60.0f;
    if (!(sector >= 0 && sector < 6)) {
        h = std::fmod(h, 360.0f);
        if (h < 0) {
            h += 360.0f;
        }
        // Rounding can land exactly on a full turn (from −ε, or a quotient of 6.0).
        sector = h / 60.0f;
        if (!(sector >= 0 && sector < 6)) {
            h = 0;
            sector = 0;
        }
    }
    // Here c is the spread between the largest and smallest component, and x is the middle one
    // before the offset m is added. Hue 30 with saturation and value 1 gives sector 0.5, c = 1, x
    // = 0.5 and m = 0, hence (1, 0.5, 0).
    const float c = s * v;
    const float x = c * (1.0f - std::fabs(std::fmod(sector, 2.0f) - 1.0f));
    std::array<float, 3> rgb{};
    switch (static_cast<int>(sector)) {
    case 0:
        rgb = {c, x, 0};
        break;
    case 1:
        rgb = {x, c, 0};
        break;
    case 2:
        rgb = {0, c, x};
        break;
    case 3:
        rgb = {0, x, c};
        break;
    case 4:
        rgb = {x, 0, c};
        break;
    default:
        rgb = {c, 0, x};
        break;
    }
    const float m = v - c;
    for (float& component : rgb) {
        component += m;
    }
    return rgb;
}

std::string formatLevels(std::span<const float> levels) {
    std::string text;
    // The largest float has 39 digits before the point, so sign, point and six decimals fit easily
    // and to_chars cannot run out of room.
    char buffer[400];
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        // to_chars is locale-independent; fixed with six digits is what "%f" writes.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(levels[i]), std::chars_format::fixed, 6);
        text.append(buffer, result.ptr);
    }
    return text;
}

namespace {

locale_t posixLocale() {
    // Initialised once even when several threads arrive together, and kept for the life of the
    // process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// The whole text as one float in the POSIX notation, or nothing.
std::optional<float> parseFloat(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    // strtof_l skips leading white space by itself, which would let a part such as a tab followed
    // by 1 through.
    const unsigned char first = static_cast<unsigned char>(part.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) {
        return std::nullopt;
    }
    // A string_view need not end in a zero byte, which strtof_l relies on, so the part is copied.
    const std::string terminated(part);
    if (terminated.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const float value = strtof_l(terminated.c_str(), &end, posixLocale());
    // Anything left over rejects the part, so 1.5x gives nothing. Notations such as inf and nan
    // are read in full, and 1e50 overflows to infinity, so a parsed level is not necessarily
    // finite.
    if (end != terminated.c_str() + terminated.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<LevelList> parseLevels(std::string_view text, bool singleOnly) {
    LevelList parsed;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        const std::string_view part = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
        // Tested before the store, so a fifth part ends the parse instead of writing past the
        // array. Two spaces in a row, a trailing space or an empty text produce an empty part,
        // which parseFloat refuses.
        if (parsed.count == parsed.values.size()) {
            return std::nullopt;
        }
        const auto value = parseFloat(part);
        if (!value) {
            return std::nullopt;
        }
        parsed.values[parsed.count++] = *value;
        if (space == std::string_view::npos) {
            break;
        }
        start = space + 1;
    }
    const bool countAccepted =
        singleOnly ? parsed.count == 1 : (parsed.count == 1 || parsed.count == 3 || parsed.count == 4);
    if (!countAccepted) {
        return std::nullopt;
    }
    return parsed;
}

std::string formatHex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(6, '0');
    const std::uint8_t levels[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        text[2 * i] = digits[levels[i] >> 4];
        text[2 * i + 1] = digits[levels[i] & 0xF];
    }
    return text;
}

namespace {

// Length in bytes of a white-space or line-break character at the start of `s`, or 0.
// Covers ASCII and the Unicode spaces and separators a pasted text may carry.
std::size_t leadingSpaceLength(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    const auto c0 = static_cast<unsigned char>(s[0]);
    if (c0 == ' ' || (c0 >= '\t' && c0 <= '\r')) {
        return 1;
    }
    if (s.size() >= 2 && c0 == 0xC2) {
        const auto c1 = static_cast<unsigned char>(s[1]);
        // These are U+0085 (next line) and U+00A0 (no-break space).
        return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
    }
    if (s.size() >= 3) {
        const auto c1 = static_cast<unsigned char>(s[1]);
        const auto c2 = static_cast<unsigned char>(s[2]);
        if (c0 == 0xE1 && c1 == 0x9A && c2 == 0x80) { // U+1680
            return 3;
        }
        if (c0 == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) {
            return 3; // U+2000…U+200A, U+2028, U+2029, U+202F
        }
        if (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) { // U+205F
            return 3;
        }
        if (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80) { // U+3000
            return 3;
        }
    }
    return 0;
}

std::size_t trailingSpaceLength(std::string_view s) {
    // Tries the last one, two and three bytes and accepts a suffix only when one space character
    // fills it exactly. For U+2028 (E2 80 A8) the first two tries fail and the third matches, so a
    // character is never cut in the middle.
    for (std::size_t length = 1; length <= 3 && length <= s.size(); ++length) {
        if (leadingSpaceLength(s.substr(s.size() - length)) == length) {
            return length;
        }
    }
    return 0;
}

} // namespace

std::optional<std::uint32_t> parseHex(std::string_view text) {
    // Because this comes before the trimming, "# FF8000" is accepted, while " #FF8000" keeps its
    // "#", counts seven characters and is refused.
    if (text.starts_with('#')) {
        text.remove_prefix(1);
    }
    while (const std::size_t n = leadingSpaceLength(text)) {
        text.remove_prefix(n);
    }
    while (const std::size_t n = trailingSpaceLength(text)) {
        text.remove_suffix(n);
    }
    // Six characters, not bytes: count code points.
    std::size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters != 6) {
        return std::nullopt;
    }
    // The prefix has already been counted among the six characters, so "0xFF80" leaves four digits
    // and gives 0x00FF80. It is removed only when a hex digit follows: "0xZZZZ" keeps it, reads
    // the 0, stops at the x and gives 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && qtk::hexDigit(text[2]) >= 0) {
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        const int digit = qtk::hexDigit(c);
        // Digits read so far are not shifted to fill six places: "FF80zz" gives 0x00FF80, not
        // 0xFF8000.
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace qic
