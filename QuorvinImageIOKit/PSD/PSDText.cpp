/*
 * Converts PSD text between UTF-8 and two byte forms, counts user-perceived characters and quotes
 * strings for debug output. Both encoders start with decodeUTF8, so malformed input is refused
 * before a byte is produced, while the decoders build UTF-8 directly through fnd::appendUTF8. Both
 * Roman directions share macRomanHigh: decoding indexes it by byte, encoding searches it by code
 * point. No state is kept between calls.
 */
#include "QuorvinImageIOKit/PSD/PSDText.hpp"

#include "Platform/foundation/UTF8.hpp"

#include <array>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace qio::detail {

namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> macRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The code points of well-formed UTF-8 text, or nothing.
std::optional<std::u32string> decodeUTF8(std::string_view utf8) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound and the loop never
    // reallocates.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (b0 < 0x80) {
            c = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            c = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            c = b0 & 0x07;
        } else {
            return std::nullopt;
        }
        // The last continuation byte sits at i + extra and must exist. With a three-byte lead at i
        // = 0 in a two-byte string, 0 + 2 >= 2 refuses it before the loop below reads past the
        // end.
        if (i + static_cast<std::size_t>(extra) >= utf8.size()) {
            return std::nullopt;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits. For C3 A9 the lead leaves 0x03, and (0x03 <<
            // 6) | 0x29 gives 0xE9.
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The number of continuation bytes indexes the smallest value that needs them: C0 80
        // decodes to 0, below 0x80, and is refused. The upper limit is needed because a four-byte
        // lead can carry values up to 0x1FFFFF.
        if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeMacRoman(std::string_view utf8, MacRomanConversion conversion) {
    const auto codePoints = decodeUTF8(utf8);
    if (!codePoints) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(codePoints->size());
    for (const char32_t c : *codePoints) {
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        // The table size stands for "not found", since no valid index can equal it.
        std::size_t found = macRomanHigh.size();
        for (std::size_t k = 0; k < macRomanHigh.size(); ++k) {
            if (char32_t(macRomanHigh[k]) == c) {
                found = k;
                break;
            }
        }
        if (found < macRomanHigh.size()) {
            // The index is the byte's distance from 0x80: U+00E9 stands at index 14 and becomes
            // 0x8E.
            out.push_back(static_cast<std::uint8_t>(0x80 + found));
        } else if (conversion == MacRomanConversion::lossy) {
            out.push_back('?');
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeUTF16BigEndian(std::string_view utf8) {
    const auto codePoints = decodeUTF8(utf8);
    if (!codePoints) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // Exact for code points below 0x10000. Those above take four bytes, and the vector then grows
    // as needed.
    out.reserve(codePoints->size() * 2);
    const auto unit = [&](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    for (const char32_t c : *codePoints) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // The 20 bits left after subtracting 0x10000 are split in two halves of ten. U+1F600
            // leaves 0xF600, which gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string decodeMacRoman(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        fnd::appendUTF8(out, b < 0x80 ? char32_t(b) : char32_t(macRomanHigh[b - 0x80]));
    }
    return out;
}

std::optional<std::string> decodeUTF16BigEndian(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Integer division leaves a trailing odd byte out: five bytes are read as two units.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = (char32_t(bytes[2 * i]) << 8) | bytes[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a partner; checking here keeps the read of the next unit
            // inside the span.
            if (i + 1 >= units) {
                return std::nullopt;
            }
            const char32_t low = (char32_t(bytes[2 * i + 2]) << 8) | bytes[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) {
                return std::nullopt;
            }
            // Inverse of the split in encodeUTF16BigEndian: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = U+1F600.
            fnd::appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            // The low surrogate has been consumed as well, so the loop must not meet it again and
            // take it for an unpaired one.
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            fnd::appendUTF8(out, u);
        }
    }
    return out;
}

std::optional<std::size_t> characterCount(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    // ASCII bytes mean the same in Mac OS Roman, so the cheap count applies and ICU is not needed.
    // Empty text also ends here, with a count of 0.
    if (ascii) {
        return macRomanCharacterCount(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status), &utext_close);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // ICU replaces malformed sequences silently; refuse them ourselves.
    std::int32_t length16 = 0;
    status = U_ZERO_ERROR;
    // A dry run without a destination buffer: U_BUFFER_OVERFLOW_ERROR is its normal outcome and
    // merely reports the length, while malformed input gives another failure code.
    u_strFromUTF8(nullptr, 0, &length16, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    // ICU calls do nothing when handed a failed status, and the dry run normally leaves the
    // overflow code in it, so it must be reset before the iterator is opened.
    status = U_ZERO_ERROR;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                                  &ubrk_close);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    ubrk_setUText(breaks.get(), text.get(), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    std::size_t count = 0;
    // The boundary at the start is not counted. Every later boundary ends one cluster, so the
    // number of successful ubrk_next calls is the number of characters.
    ubrk_first(breaks.get());
    while (ubrk_next(breaks.get()) != UBRK_DONE) {
        ++count;
    }
    return count;
}

std::size_t macRomanCharacterCount(std::span<const std::uint8_t> bytes) {
    // Starts from one character per byte and takes one off for each CR LF pair: "a\r\nb" has four
    // bytes and counts 3. Starting at index 1 leaves empty and one-byte input untouched.
    std::size_t count = bytes.size();
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i - 1] == '\r' && bytes[i] == '\n') {
            --count;
        }
    }
    return count;
}

} // namespace qio::detail

namespace qio::detail {

std::string debugQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u{";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
                out += "}";
            } else {
                out.push_back(c);
            }
        }
    }
    out += "\"";
    return out;
}

} // namespace qio::detail
