// Encoding Unicode scalar values as UTF-8: the one encoder of the program, for every reader
// that decodes another text form (binary property lists, ICC descriptions, PSD strings).
// Header-only, so that platform libraries that do not link the foundation can use it too.
#pragma once

#include <string>

namespace fnd {

// Appends the one to four bytes of the code point. The caller passes a scalar value (at
// most 0x10FFFF, no surrogate half); other values are not checked.
inline void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace fnd
