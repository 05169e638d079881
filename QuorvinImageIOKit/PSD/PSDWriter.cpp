/*
 * Turns numbers, text and length-prefixed blocks into big-endian bytes at the end of m_data, the
 * one state every method shares. The integer appenders check the range first and then pass the
 * value to one byte loop, while the setters do the same over bytes that already exist. Positions
 * are kept as offsets from the start of the buffer, so they survive a reallocation but not an
 * insertion or removal in front of them. Values and text that do not fit throw a PSDError, whereas
 * an offset outside the written bytes is a programming error and goes to QTK_FATAL.
 */
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "Platform/ci/LargePages.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qio {

namespace {

// Both bounds are inclusive. The comparison happens on the 64-bit value, before appendBigEndian or
// setBigEndian drops the high bytes.
void requireRange(std::int64_t value, std::int64_t low, std::int64_t high) {
    if (value < low || value > high) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
}

constexpr std::int64_t int16Min = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t int16Max = std::numeric_limits<std::int16_t>::max();
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Zero bytes that bring `length` to a multiple of `padding`.
std::int64_t paddingFor(std::int64_t length, std::int64_t padding) {
    if (padding < 0) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    // Zero means no alignment and must be caught before the remainder is taken, as a division by
    // zero would follow. With length 5 and padding 4 the remainder is 1, so 3 bytes are missing.
    if (padding == 0 || length % padding == 0) {
        return 0;
    }
    return padding - length % padding;
}

} // namespace

void PSDWriter::reserve(std::int64_t bytes) {
    // The argument is a total, not an addition to the current size, and the room never shrinks.
    if (bytes <= 0 || static_cast<std::uint64_t>(bytes) <= m_data.capacity()) {
        return;
    }
    m_data.reserve(static_cast<std::size_t>(bytes));
    // Must follow the reservation, which may have moved the buffer to a new address.
    ci::adviseLargePages(m_data.data(), m_data.capacity());
}

// Emits the low `width` bytes, highest first. Negative numbers arrive sign-extended, so −2 in two
// bytes becomes FF FE.
void PSDWriter::appendBigEndian(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        m_data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void PSDWriter::requireWritten(std::int64_t offset, std::size_t width) const {
    // A range may end exactly at the end of the buffer. With width 0 this lets truncate() accept
    // the current size but nothing larger, so its resize never grows the buffer.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + width > m_data.size()) {
        QTK_FATAL("A PSD writer overwrites only bytes it has written.");
    }
}

void PSDWriter::setBigEndian(std::uint64_t value, int width, std::int64_t offset) {
    requireWritten(offset, static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        m_data[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

void PSDWriter::appendUInt8(std::int64_t value) {
    requireRange(value, 0, 255);
    appendBigEndian(static_cast<std::uint64_t>(value), 1);
}

void PSDWriter::appendInt16(std::int64_t value) {
    requireRange(value, int16Min, int16Max);
    appendBigEndian(static_cast<std::uint64_t>(value), 2);
}

void PSDWriter::appendUInt16(std::int64_t value) {
    requireRange(value, 0, 65535);
    appendBigEndian(static_cast<std::uint64_t>(value), 2);
}

void PSDWriter::appendInt32(std::int64_t value) {
    requireRange(value, int32Min, int32Max);
    appendBigEndian(static_cast<std::uint64_t>(value), 4);
}

void PSDWriter::appendUInt32(std::int64_t value) {
    requireRange(value, 0, 4294967295);
    appendBigEndian(static_cast<std::uint64_t>(value), 4);
}

void PSDWriter::appendInt64(std::int64_t value) { appendBigEndian(static_cast<std::uint64_t>(value), 8); }

void PSDWriter::appendFloat32(double value) {
    appendBigEndian(std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
}

// The bit pattern goes out unchecked, so NaN and infinity are written as they are, unlike in
// appendFixed32().
void PSDWriter::appendFloat64(double value) { appendBigEndian(std::bit_cast<std::uint64_t>(value), 8); }

void PSDWriter::appendFixed32(double value) {
    if (!std::isfinite(value)) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    const double integer = std::trunc(value);
    // The fraction is cut, not rounded: 72.5 gives 72 and trunc(0.5 × 65535) = 32767, stored as 00
    // 48 7F FF.
    const double fraction = std::trunc((value - integer) * 65535.0);
    // The fraction needs its own lower bound: −0.5 truncates to an integer part of negative zero,
    // which passes the first test, and only its fraction of −32767 reveals the sign.
    if (integer < 0 || integer > 65535 || fraction < 0 || fraction > 65535) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    appendBigEndian(static_cast<std::uint64_t>(integer), 2);
    appendBigEndian(static_cast<std::uint64_t>(fraction), 2);
}

void PSDWriter::appendMacRect(const PSDMacRect& rect) {
    // All four sides are checked before the first is written, so a bad last side leaves no partial
    // rectangle behind.
    for (const std::int64_t side : {rect.top, rect.left, rect.bottom, rect.right}) {
        requireRange(side, int32Min, int32Max);
    }
    for (const std::int64_t side : {rect.top, rect.left, rect.bottom, rect.right}) {
        appendBigEndian(static_cast<std::uint64_t>(side), 4);
    }
}

// The bytes must not lie in this writer's own buffer, because growing it would invalidate them.
void PSDWriter::appendData(std::span<const std::uint8_t> bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void PSDWriter::truncate(std::int64_t size) {
    requireWritten(size, 0);
    m_data.resize(static_cast<std::size_t>(size));
}

// Overwrites the common part, then inserts the surplus or erases the rest. Replacing 4 bytes with
// 6 copies 4, inserts 2 and shifts the tail by 2, so offsets noted behind the range must be
// adjusted by the caller.
void PSDWriter::replaceRange(std::int64_t offset, std::int64_t length, std::span<const std::uint8_t> bytes) {
    requireWritten(offset, static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    const auto at = m_data.begin() + offset;
    const auto common =
        static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(bytes.size(), static_cast<std::uint64_t>(length)));
    std::copy(bytes.begin(), bytes.begin() + common, at);
    if (static_cast<std::int64_t>(bytes.size()) > length) {
        m_data.insert(at + common, bytes.begin() + common, bytes.end());
    } else {
        m_data.erase(at + common, at + length);
    }
}

void PSDWriter::appendPadding(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    m_data.insert(m_data.end(), static_cast<std::size_t>(count), 0);
}

void PSDWriter::appendFourCharCode(const PSDFourCharCode& code) {
    const auto bytes = detail::encodeMacRoman(code.rawValue(), detail::MacRomanConversion::exact);
    // The count is checked after conversion, since the field has room for exactly four encoded
    // bytes.
    if (!bytes || bytes->size() != 4) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    appendData(*bytes);
}

void PSDWriter::appendPascalString(std::string_view text, std::int64_t padding) {
    const auto bytes = detail::encodeMacRoman(text, detail::MacRomanConversion::lossy);
    if (!bytes) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    const std::size_t length = std::min<std::size_t>(bytes->size(), 255);
    // The length byte counts towards the alignment: 4 characters with padding 2 occupy 5 bytes and
    // get one zero. An empty text with padding 4 becomes four zero bytes.
    const std::int64_t pad = paddingFor(static_cast<std::int64_t>(length) + 1, padding);
    m_data.push_back(static_cast<std::uint8_t>(length));
    m_data.insert(m_data.end(), bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(length));
    appendPadding(pad);
}

void PSDWriter::appendUnicodeString(std::string_view text, PSDZeroTerminator terminator, std::int64_t padding) {
    auto bytes = detail::encodeUTF16BigEndian(text);
    if (!bytes) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    const bool endsWithZero = !text.empty() && text.back() == '\0';
    if (terminator == PSDZeroTerminator::added && !endsWithZero) {
        bytes->push_back(0);
        bytes->push_back(0);
    }
    // The stored count includes an added terminator but not the padding. "Ab" with a terminator
    // gives 3 units in 6 bytes; with the count field that is 10, so padding 4 adds 2 zeros.
    const auto units = static_cast<std::int64_t>(bytes->size() / 2);
    requireRange(units, 0, int32Max);
    const std::int64_t pad = paddingFor(4 + static_cast<std::int64_t>(bytes->size()), padding);
    appendBigEndian(static_cast<std::uint64_t>(units), 4);
    appendData(*bytes);
    appendPadding(pad);
}

void PSDWriter::appendCString(std::string_view text) {
    const auto bytes = detail::encodeMacRoman(text, detail::MacRomanConversion::exact);
    if (!bytes) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    requireRange(static_cast<std::int64_t>(bytes->size()), 0, int32Max);
    appendBigEndian(bytes->size(), 4);
    appendData(*bytes);
}

void PSDWriter::setInt16(std::int64_t value, std::int64_t offset) {
    requireRange(value, int16Min, int16Max);
    setBigEndian(static_cast<std::uint64_t>(value), 2, offset);
}

void PSDWriter::setInt32(std::int64_t value, std::int64_t offset) {
    requireRange(value, int32Min, int32Max);
    setBigEndian(static_cast<std::uint64_t>(value), 4, offset);
}

void PSDWriter::setInt64(std::int64_t value, std::int64_t offset) {
    setBigEndian(static_cast<std::uint64_t>(value), 8, offset);
}

void PSDWriter::writePSDDataBlock(PSDLengthWidth width, std::int64_t padding, PSDPaddingInLength paddingInLength,
                                  const std::function<void(PSDWriter&)>& dataWriter) {
    // Refused before the placeholder is appended, so that a bad padding leaves the buffer
    // untouched.
    if (padding < 0) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    // An offset rather than a pointer, because the body may reallocate the buffer. Blocks can
    // therefore nest, each patching its own length once its body is complete.
    const std::int64_t lengthAt = size();
    appendPadding(width == PSDLengthWidth::eightBytes ? 8 : 4);
    const std::int64_t bodyStart = size();
    dataWriter(*this);
    // Measured before padding. A 5-byte body with padding 4 takes 8 bytes either way, but the
    // stored length is 5 when padding is excluded and 8 when it is included.
    std::int64_t length = size() - bodyStart;
    appendPadding(paddingFor(length, padding));
    if (paddingInLength == PSDPaddingInLength::included) {
        length = size() - bodyStart;
    }
    if (width == PSDLengthWidth::eightBytes) {
        setInt64(length, lengthAt);
    } else {
        // A four-byte length is written as a signed value, so a block longer than 2147483647 bytes
        // throws here, after its body has been appended.
        setInt32(length, lengthAt);
    }
}

} // namespace qio
