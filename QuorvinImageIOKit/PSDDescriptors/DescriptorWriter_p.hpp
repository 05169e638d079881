// The big-endian byte appender behind descriptor serialisation: numbers, four-character
// codes, counted Mac OS Roman texts and UTF-16 texts, in the layout PSDScanner reads.
// Text operations throw PSDError writeUnknownError for text they cannot encode and then
// append nothing; counts that do not fit their field throw writeParameterError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

namespace qio::detail {

// Exact encodings of UTF-8 text; nothing for invalid UTF-8 or a character the target
// cannot hold.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeMacRoman(std::string_view utf8);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeUTF16BigEndian(std::string_view utf8);

class DescriptorWriter {
public:
    void appendUInt8(std::uint8_t v) { m_data.push_back(v); }
    void appendUInt32(std::uint32_t v) { appendBigEndian(v, 4); }
    void appendInt32(std::int32_t v) { appendBigEndian(static_cast<std::uint32_t>(v), 4); }
    void appendFloat64(double v);
    void appendBytes(std::span<const std::uint8_t> bytes) { m_data.insert(m_data.end(), bytes.begin(), bytes.end()); }
    // The code's four Mac OS Roman bytes.
    void appendFourCharCode(const PSDFourCharCode& code) { appendFourCharCode(code.rawValue()); }
    void appendFourCharCode(std::string_view codeText);
    // A 32-bit count of UTF-16 units, then the units; with zeroTerminated, one zero unit is
    // added unless the text already ends with one.
    void appendUnicodeString(std::string_view text, bool zeroTerminated);
    // A 32-bit byte count, then the Mac OS Roman bytes; no terminator.
    void appendCString(std::string_view text);

    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(m_data); }

private:
    void appendBigEndian(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            m_data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> m_data;
};

} // namespace qio::detail
