/*
 * Reads big-endian numbers, text, rectangles and raw bytes from one moving position, over either a
 * memory view or a file. The small scans go through peek(), which checks the remaining bytes,
 * refills the file window when the range lies outside it and returns a view; the caller then
 * advances m_offset. Large scanData() calls outside the window read the file directly into a
 * buffer, reusing one handed in through giveBack() where possible. A refill replaces the window's
 * storage, so a view has to be used before the next scan.
 */
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

#include <algorithm>
#include <bit>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"

namespace qio {

void PSDScanner::setOffset(std::int64_t offset) {
    if (offset < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    // Only the position changes; the window stays where it is until a peek() finds its range
    // outside.
    m_offset = offset;
}

void PSDScanner::require(std::int64_t count) const {
    // After setOffset() has gone past the end the remainder is negative, so even a count of 0
    // throws.
    if (bytesRemaining() < count) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
}

std::span<const std::uint8_t> PSDScanner::peek(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    // Also keeps m_offset + count within the file length, so the sums below cannot overflow.
    require(count);
    const auto n = static_cast<std::size_t>(count);
    if (m_file == nullptr) {
        return m_buffer.subspan(static_cast<std::size_t>(m_offset), n);
    }
    // The window covers m_windowStart up to, but not including, its start plus its size. With 900
    // bytes left and a 65536-byte window setting, a peek of 4 outside it loads 900 bytes.
    if (m_offset < m_windowStart || m_offset + count > m_windowStart + static_cast<std::int64_t>(m_window.size())) {
        // At most what the file has left, which require() has bounded: a hostile count cannot
        // make the window larger than the file.
        const auto size = std::max(n, std::min(m_windowBytes, static_cast<std::size_t>(bytesRemaining())));
        // A file that shrank after opening holds less than its size said: only what was
        // read is the window. A read that fails leaves the old window.
        std::vector<std::uint8_t> window(size);
        window.resize(m_file->read(m_offset, window));
        m_window = std::move(window);
        m_windowStart = m_offset;
        // The view has to be aimed at the new storage, since the old one went with the assignment
        // above.
        m_buffer = m_window;
        if (m_window.size() < n) {
            throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
        }
    }
    return m_buffer.subspan(static_cast<std::size_t>(m_offset - m_windowStart), n);
}

// Shifts in one byte at a time, so 01 02 gives 258 on a host of any byte order. A width above 8
// would push the leading bytes out of the result.
std::uint64_t PSDScanner::readBigEndian(int width) {
    std::uint64_t value = 0;
    const std::uint8_t* p = peek(width).data();
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | p[i];
    }
    // Reached only when peek() succeeded, which is why a failed read leaves the position alone.
    m_offset += width;
    return value;
}

std::int64_t PSDScanner::scanUInt8() { return static_cast<std::int64_t>(readBigEndian(1)); }
// The narrowing cast brings the sign back: FF FE is -2 here and 65534 in scanUInt16().
std::int64_t PSDScanner::scanInt16() { return static_cast<std::int16_t>(readBigEndian(2)); }
std::int64_t PSDScanner::scanUInt16() { return static_cast<std::int64_t>(readBigEndian(2)); }
std::int64_t PSDScanner::scanInt32() { return static_cast<std::int32_t>(readBigEndian(4)); }
std::int64_t PSDScanner::scanUInt32() { return static_cast<std::int64_t>(readBigEndian(4)); }
std::int64_t PSDScanner::scanInt64() { return static_cast<std::int64_t>(readBigEndian(8)); }

double PSDScanner::scanFloat32() { return std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(4))); }

double PSDScanner::scanFloat64() { return std::bit_cast<double>(readBigEndian(8)); }

// The fraction is added even to a negative integer part: FF FF 80 00 is -1 + 32768/65535, about
// -0.5.
double PSDScanner::scanFixed32() {
    const auto integer = static_cast<double>(scanInt16());
    const auto fraction = static_cast<double>(scanUInt16());
    return integer + fraction / 65535.0;
}

PSDFourCharCode PSDScanner::scanFourCharCode() {
    const auto bytes = peek(4);
    std::string text = detail::decodeMacRoman(bytes);
    m_offset += 4;
    // The position is already past the four bytes when this throws.
    if (detail::macRomanCharacterCount(bytes) != 4) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    return PSDFourCharCode(PSDFourCharCode::Unchecked{}, std::move(text));
}

std::string PSDScanner::scanPascalString() {
    // The length byte stays consumed if the text after it is cut short.
    const std::int64_t n = scanUInt8();
    std::string text = detail::decodeMacRoman(peek(n));
    m_offset += n;
    return text;
}

std::string PSDScanner::scanUnicodeString() {
    const std::int64_t n = scanInt32();
    if (n < 1) {
        return {};
    }
    // The count is in two-byte units, so 3 takes 6 bytes; doubling a 32-bit count cannot overflow
    // 64 bits.
    const auto bytes = peek(2 * n);
    m_offset += 2 * n;
    // Text that does not decode throws with the position already behind it.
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
    const auto bytes = peek(n);
    m_offset += n;
    return detail::decodeMacRoman(bytes);
}

std::span<const std::uint8_t> PSDScanner::scanBytes(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    const auto bytes = peek(count);
    m_offset += count;
    return bytes;
}

namespace {

// Below this a buffer is not worth keeping for reuse.
constexpr std::size_t spareMinimumBytes = std::size_t(1) << 16;

} // namespace

// Picks the tightest fit: with spares of 100 KB and 300 KB, a count of 200 KB takes the larger
// one. For 400 KB neither fits, so the 300 KB one is freed and a buffer without capacity is
// returned.
std::vector<std::uint8_t> PSDScanner::emptyBuffer(std::size_t count) {
    auto best = m_spares.end();
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        if (it->capacity() >= count && (best == m_spares.end() || it->capacity() < best->capacity())) {
            best = it;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (best != m_spares.end()) {
        bytes = std::move(*best);
        m_spares.erase(best);
    } else if (!m_spares.empty()) {
        // None holds this count: the largest one goes, so spares and new buffers are not
        // both held.
        m_spares.erase(std::max_element(m_spares.begin(), m_spares.end(),
                                        [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); }));
    }
    // Clearing drops the old contents but keeps the capacity, which is the point of reusing the
    // buffer.
    bytes.clear();
    return bytes;
}

void PSDScanner::giveBack(std::vector<std::uint8_t> bytes) {
    // The same threshold as in scanData(), which does not look for a spare below it.
    if (bytes.capacity() >= spareMinimumBytes) {
        m_spares.push_back(std::move(bytes));
    }
}

std::vector<std::uint8_t> PSDScanner::scanData(std::int64_t count) {
    // A negative count also takes this branch, and scanBytes() rejects it before it could be cast
    // to a size.
    if (count < std::int64_t(spareMinimumBytes)) {
        const auto bytes = scanBytes(count);
        return {bytes.begin(), bytes.end()};
    }
    require(count);
    std::vector<std::uint8_t> bytes = emptyBuffer(static_cast<std::size_t>(count));
    // The whole range must lie in the window; a partial overlap is read from the file again.
    const bool inWindow = m_file == nullptr || (m_offset >= m_windowStart &&
                                                m_offset + count <= m_windowStart + std::int64_t(m_window.size()));
    if (inWindow) {
        const auto view = peek(count);
        bytes.assign(view.begin(), view.end());
    } else {
        // Channels: from the file into their own buffer, not through the window.
        bytes.resize(static_cast<std::size_t>(count));
        if (m_file->read(m_offset, bytes) < bytes.size()) {
            throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
        }
    }
    // Comes last, so a short read leaves the position at the start of the data.
    m_offset += count;
    return bytes;
}

PSDMacRect PSDScanner::scanMacRect() {
    PSDMacRect r;
    r.top = scanInt32();
    r.left = scanInt32();
    r.bottom = scanInt32();
    r.right = scanInt32();
    // Equal edges pass, so an empty rectangle is valid.
    if (r.bottom < r.top || r.right < r.left) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    return r;
}

void PSDScanner::skip(std::int64_t count) {
    if (count < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    // Unlike setOffset(), a skip cannot go beyond the end; no file bytes are read for it.
    require(count);
    m_offset += count;
}

void PSDScanner::skipBackwards(std::int64_t count) {
    if (count < 0 || count > m_offset) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    // May land before the window's start; the next peek() then loads a new window from there.
    m_offset -= count;
}

} // namespace qio
