/*
 * Turns a floating-point value into text in two steps: shortestDigits reduces it to bare digits, a
 * sign and a decimal exponent, and format lays those out in fixed or exponent form. NaN, infinity
 * and zero are answered before the digits are taken, so the layout code sees finite, nonzero
 * values.
 */
#include "QuorvinToolKit/Numeric/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qtk {

namespace {

// Shortest round-trip digits and the decimal exponent of the first digit.
struct Digits {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};

template <typename T>
Digits shortestDigits(T value) {
    // Shortest scientific output of a double stays under 30 characters, so 64 bytes cannot run
    // out.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Digits d;
    std::size_t pos = 0;
    if (text[pos] == '-') {
        d.negative = true;
        ++pos;
    }
    const std::size_t e = text.find('e');
    for (std::size_t i = pos; i < e; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    // The text after 'e' carries its sign: 1234.5 arrives as "1.2345e+03" and leaves as digits
    // "12345", exponent 3.
    d.exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return d;
}

template <typename T>
std::string format(T value, T largeLimit) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    if (value == 0) {
        // -0.0 == 0 holds, so only signbit can tell the two zeros apart.
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    const Digits d = shortestDigits(value);
    std::string out = d.negative ? "-" : "";
    const T magnitude = std::abs(value);
    if (magnitude < T(1e-4) || magnitude > largeLimit) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        out += d.exponent < 0 ? "e-" : "e+";
        const int e = std::abs(d.exponent);
        if (e < 10) {
            out += '0';
        }
        out += std::to_string(e);
        return out;
    }
    const int intDigits = d.exponent + 1;
    // 0.00123 has digits "123" and exponent -3, so intDigits is -2: two zeros follow "0.".
    if (intDigits <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-intDigits), '0');
        out += d.digits;
    } else if (static_cast<std::size_t>(intDigits) >= d.digits.size()) {
        // 1500 has digits "15" and intDigits 4: two zeros of padding, then ".0".
        out += d.digits;
        out.append(static_cast<std::size_t>(intDigits) - d.digits.size(), '0');
        out += ".0";
    } else {
        // 1234.5 splits "12345" after four digits.
        out.append(d.digits, 0, static_cast<std::size_t>(intDigits));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(intDigits));
    }
    return out;
}

} // namespace

// Past 2^54 (2^25 for floats) not every whole number is representable, so the fixed form
// would print digits the value does not hold.
std::string defaultText(double value) { return format(value, 0x1p54); }
std::string defaultText(float value) { return format(value, 0x1p25f); }

} // namespace qtk
