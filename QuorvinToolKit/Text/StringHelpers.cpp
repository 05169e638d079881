/*
 * Filters and parses UTF-8 text held in string views, returning new strings or a double and
 * keeping no state. Digit filtering decodes whole code points, while the ampersand and NUL helpers
 * can work on single bytes. Number parsing handles white space and the sign itself and leaves the
 * rest to std::from_chars.
 */
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qtk {

std::string digitsOnly(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Advances i past one sequence and sets c negative if it is ill-formed. A lone 0x80
        // between "1" and "2" is thus skipped without losing either digit.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isdigit(c)) {
            // Copies the original bytes from start up to i, so a multi-byte digit keeps its
            // encoding.
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string withDoubledAmpersand(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all above 127
    // and cannot equal '&'.
    for (const char c : text) {
        out.push_back(c);
        if (c == '&') {
            out.push_back('&');
        }
    }
    return out;
}

std::string removingTerminatingZero(std::string_view text) {
    if (!text.empty() && text.back() == '\0') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

double doubleValue(std::string_view text) {
    std::size_t pos = 0;
    // std::from_chars skips no white space, so it is done here; the range from tab to carriage
    // return covers codes 9 to 13.
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
        ++pos;
    }
    bool negative = false;
    // std::from_chars rejects a leading plus, so the sign is consumed here and applied at the end.
    // It would accept a minus, hence the check for a second sign below.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // A second sign is not a number.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        return 0;
    }
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    double value = 0;
    // Parsing stops at the first character that does not fit: "2.5e3xyz" gives 2500.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign of the exponent tells which.
        const std::string_view number(first, static_cast<std::size_t>(result.ptr - first));
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc{}) {
        value = 0;
    }
    return negative ? -value : value;
}

} // namespace qtk
