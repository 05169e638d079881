// Text conveniences. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qtk {

// The Unicode decimal digits of the text (general category Nd, every script's digits, not
// only 0 to 9), in their order. Bytes that are not well-formed UTF-8 are dropped.
[[nodiscard]] std::string digitsOnly(std::string_view text);

// Every "&" written twice, so that a name shows its ampersands where a single one would
// mark a mnemonic (menu and undo titles).
[[nodiscard]] std::string withDoubledAmpersand(std::string_view text);

// The text without its last character when that is NUL; one NUL at most is removed.
[[nodiscard]] std::string removingTerminatingZero(std::string_view text);

// The double value of the number the text starts with, after leading white space (an
// optional sign, digits with an optional "." fraction and exponent, "inf", "nan"); 0 when
// it starts with none. Out-of-range magnitudes give ±∞ or ±0. Independent of the locale.
[[nodiscard]] double doubleValue(std::string_view text);

// The value of a hexadecimal digit in either case, or −1 for any other character.
[[nodiscard]] constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace qtk
