// Text decodings of PSD structures: Mac OS Roman for codes and Pascal strings, UTF-16
// big-endian for Unicode strings. Results are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qio::detail {

// Every byte maps to one character, so this never fails.
[[nodiscard]] std::string decodeMacRoman(std::span<const std::uint8_t> bytes);
// Nothing when the units hold an unpaired surrogate.
[[nodiscard]] std::optional<std::string> decodeUTF16BigEndian(std::span<const std::uint8_t> bytes);
// User-perceived characters (extended grapheme clusters) of UTF-8 text; nothing when the
// text is not valid UTF-8.
[[nodiscard]] std::optional<std::size_t> characterCount(std::string_view utf8);
// The same count for text decoded from Mac OS Roman: no character of that set combines
// with its neighbour except a carriage return followed by a line feed.
[[nodiscard]] std::size_t macRomanCharacterCount(std::span<const std::uint8_t> bytes);

enum class MacRomanConversion { exact, lossy };
// UTF-8 text as Mac OS Roman bytes. A character without a Mac OS Roman form makes the exact
// conversion fail and becomes '?' in the lossy one; text that is not UTF-8 always fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeMacRoman(std::string_view utf8,
                                                                      MacRomanConversion conversion);
// UTF-8 text as UTF-16 big-endian units without a byte-order mark; nothing for text that is
// not UTF-8.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeUTF16BigEndian(std::string_view utf8);

} // namespace qio::detail

namespace qio::detail {

// The text in double quotes with quotes, backslashes and control characters escaped, as
// the debug printer shows a string.
[[nodiscard]] std::string debugQuoted(std::string_view text);

} // namespace qio::detail
