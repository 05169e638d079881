#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

#include <bit>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"

namespace qio {

void PSDScanner::setOffset(std::int64_t offset) {
    if (offset < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    m_offset = offset;
}

void PSDScanner::require(std::int64_t count) const {
    if (bytesRemaining() < count) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
}

std::uint64_t PSDScanner::readBigEndian(int width) {
    require(width);
    std::uint64_t value = 0;
    const std::uint8_t* p = m_buffer.data() + m_offset;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | p[i];
    }
    m_offset += width;
    return value;
}

std::int64_t PSDScanner::scanUInt8() { return static_cast<std::int64_t>(readBigEndian(1)); }
std::int64_t PSDScanner::scanInt16() { return static_cast<std::int16_t>(readBigEndian(2)); }
std::int64_t PSDScanner::scanUInt16() { return static_cast<std::int64_t>(readBigEndian(2)); }
std::int64_t PSDScanner::scanInt32() { return static_cast<std::int32_t>(readBigEndian(4)); }
std::int64_t PSDScanner::scanUInt32() { return static_cast<std::int64_t>(readBigEndian(4)); }
std::int64_t PSDScanner::scanInt64() { return static_cast<std::int64_t>(readBigEndian(8)); }

double PSDScanner::scanFloat32() { return std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(4))); }

double PSDScanner::scanFloat64() { return std::bit_cast<double>(readBigEndian(8)); }

double PSDScanner::scanFixed32() {
    const auto integer = static_cast<double>(scanInt16());
    const auto fraction = static_cast<double>(scanUInt16());
    return integer + fraction / 65535.0;
}

PSDFourCharCode PSDScanner::scanFourCharCode() {
    require(4);
    const auto bytes = m_buffer.subspan(static_cast<std::size_t>(m_offset), 4);
    std::string text = detail::decodeMacRoman(bytes);
    m_offset += 4;
    if (detail::macRomanCharacterCount(bytes) != 4) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    return PSDFourCharCode(PSDFourCharCode::Unchecked{}, std::move(text));
}

std::string PSDScanner::scanPascalString() {
    const std::int64_t n = scanUInt8();
    require(n);
    std::string text = detail::decodeMacRoman(m_buffer.subspan(static_cast<std::size_t>(m_offset), n));
    m_offset += n;
    return text;
}

std::string PSDScanner::scanUnicodeString() {
    const std::int64_t n = scanInt32();
    if (n < 1) {
        return {};
    }
    require(2 * n);
    const auto bytes = m_buffer.subspan(static_cast<std::size_t>(m_offset), static_cast<std::size_t>(2 * n));
    m_offset += 2 * n;
    auto text = detail::decodeUTF16BigEndian(bytes);
    if (!text) {
        throwPSDError(PSDErrorCode::readUnknownError);
    }
    return std::move(*text);
}

std::string PSDScanner::scanCString() {
    const std::int64_t n = scanInt32();
    if (n < 1) {
        return {};
    }
    require(n);
    const auto bytes = m_buffer.subspan(static_cast<std::size_t>(m_offset), static_cast<std::size_t>(n));
    m_offset += n;
    return detail::decodeMacRoman(bytes);
}

std::span<const std::uint8_t> PSDScanner::scanBytes(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    require(count);
    const auto bytes = m_buffer.subspan(static_cast<std::size_t>(m_offset), static_cast<std::size_t>(count));
    m_offset += count;
    return bytes;
}

std::vector<std::uint8_t> PSDScanner::scanData(std::int64_t count) {
    const auto bytes = scanBytes(count);
    return {bytes.begin(), bytes.end()};
}

PSDMacRect PSDScanner::scanMacRect() {
    PSDMacRect r;
    r.top = scanInt32();
    r.left = scanInt32();
    r.bottom = scanInt32();
    r.right = scanInt32();
    if (r.bottom < r.top || r.right < r.left) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    return r;
}

void PSDScanner::skip(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    require(count);
    m_offset += count;
}

void PSDScanner::skipBackwards(std::int64_t count) {
    if (count < 0 || count > m_offset) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    m_offset -= count;
}

} // namespace qio
