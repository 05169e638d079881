/*
 * Turns UTF-8 text and numbers into the big-endian bytes of a descriptor. Both text encoders first
 * decode the input to code points, so malformed UTF-8 is refused in one place, and then map the
 * points to Mac OS Roman bytes or UTF-16 units. The append methods encode into a temporary buffer
 * and check it before touching the output, so a text that fails leaves the bytes written so far
 * unchanged. Counted texts put their length first, taken from the encoded form and not from the
 * UTF-8 input.
 */
#include "QuorvinImageIOKit/PSDDescriptors/DescriptorWriter_p.hpp"

#include <array>
#include <bit>
#include <limits>
#include <unordered_map>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDText_p.hpp"

namespace qio::detail {

namespace {

// Code points of UTF-8 text; nothing for a malformed, overlong or surrogate sequence.
std::optional<std::vector<char32_t>> codePoints(std::string_view utf8) {
    // A code point takes at least one byte, so the input size is an upper bound for the
    // reservation.
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // The last continuation byte sits at i + extra and must lie inside the text. With 2 bytes
        // left at i = 0 and a lead that needs 2 more, 0 + 2 >= 2 refuses it before the loop below
        // reads past the end.
        if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0) {
            return std::nullopt;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Six bits come from each continuation byte: C3 A9 starts with c = 3 and becomes (3 <<
            // 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // Indexed by the number of continuation bytes, this is the least code point that needs
        // that length. C0 80 decodes to 0, which is below 0x80, so it is refused as overlong.
        static constexpr std::array<char32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
        if (c < smallest[static_cast<std::size_t>(extra)] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(c);
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

// The inverse of the decoding table, built from it so that the two cannot disagree.
const std::unordered_map<char32_t, std::uint8_t>& macRomanBytes() {
    static const std::unordered_map<char32_t, std::uint8_t> table = [] {
        std::unordered_map<char32_t, std::uint8_t> t;
        // The lower half is left out because encodeMacRoman passes code points below 0x80 through
        // unchanged.
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::uint8_t byte = static_cast<std::uint8_t>(b);
            const auto decoded = codePoints(decodeMacRoman(std::span(&byte, 1)));
            // This relies on decodeMacRoman giving valid, non-empty UTF-8 for a single byte; the
            // optional is not checked.
            t.emplace(decoded->front(), byte);
        }
        return t;
    }();
    return table;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeMacRoman(std::string_view utf8) {
    const auto points = codePoints(utf8);
    if (!points) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(points->size());
    for (const char32_t c : *points) {
        if (c < 0x80) {
            out.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        const auto& table = macRomanBytes();
        const auto found = table.find(c);
        // One character outside the table fails the whole text; nothing is replaced or dropped.
        if (found == table.end()) {
            return std::nullopt;
        }
        out.push_back(found->second);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> encodeUTF16BigEndian(std::string_view utf8) {
    const auto points = codePoints(utf8);
    if (!points) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    out.reserve(2 * points->size());
    // Appends one 16-bit unit, high byte first; the second cast keeps the low eight bits.
    const auto unit = [&out](char32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u));
    };
    for (const char32_t c : *points) {
        if (c >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600 after the
            // subtraction, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

void DescriptorWriter::appendFloat64(double v) { appendBigEndian(std::bit_cast<std::uint64_t>(v), 8); }

void DescriptorWriter::appendFourCharCode(std::string_view codeText) {
    const auto bytes = encodeMacRoman(codeText);
    // The length is tested after encoding: three ASCII letters and "®" are five bytes in UTF-8 but
    // four in Mac OS Roman, and are accepted.
    if (!bytes || bytes->size() != 4) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    appendBytes(*bytes);
}

void DescriptorWriter::appendUnicodeString(std::string_view text, bool zeroTerminated) {
    auto bytes = encodeUTF16BigEndian(text);
    if (!bytes) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    const std::size_t n = bytes->size();
    // The buffer holds whole 16-bit units, so its last two bytes are the last unit. An empty text
    // has none and receives a terminator when one is asked for.
    const bool endsWithZero = n >= 2 && (*bytes)[n - 2] == 0 && (*bytes)[n - 1] == 0;
    if (zeroTerminated && !endsWithZero) {
        bytes->push_back(0);
        bytes->push_back(0);
    }
    // Counted after the terminator is added, so it is included: "A" with a terminator has a count
    // of 2 and the bytes 00 41 00 00.
    const std::size_t units = bytes->size() / 2;
    if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    appendUInt32(static_cast<std::uint32_t>(units));
    appendBytes(*bytes);
}

void DescriptorWriter::appendCString(std::string_view text) {
    const auto bytes = encodeMacRoman(text);
    if (!bytes) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    if (bytes->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    appendUInt32(static_cast<std::uint32_t>(bytes->size()));
    appendBytes(*bytes);
}

} // namespace qio::detail
