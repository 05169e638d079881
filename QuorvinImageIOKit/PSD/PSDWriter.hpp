// The big-endian byte writer every PSD and PSB structure is built with: files, layer
// records, tagged blocks, descriptors, pattern files. It appends to one growing buffer that
// it owns until the caller takes it, and overwrites bytes already written where a length is
// known only later (writePSDDataBlock patches it in place; the body is never copied).
//
// Values are passed as 64-bit integers or doubles and must fit their field: one that does
// not is refused with writeUnknownError and nothing is appended, never truncated or
// wrapped. Text that cannot be encoded fails the same way. A writer belongs to one write on
// one thread; it takes no locks.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"

namespace qio {

// The width of a block's length field.
enum class PSDLengthWidth { fourBytes, eightBytes };
// Whether a block's stored length counts the padding after its body.
enum class PSDPaddingInLength { excluded, included };
// Whether a Unicode string gets a terminating zero unit (never a second one).
enum class PSDZeroTerminator { none, added };

// Eight-byte lengths in PSB files, four otherwise.
[[nodiscard]] constexpr PSDLengthWidth psdLengthWidth(bool big) {
    return big ? PSDLengthWidth::eightBytes : PSDLengthWidth::fourBytes;
}

class PSDWriter {
public:
    PSDWriter() = default;

    [[nodiscard]] const std::vector<std::uint8_t>& data() const { return m_data; }
    // Hands the buffer over; the writer is empty afterwards.
    [[nodiscard]] std::vector<std::uint8_t> takeData() { return std::exchange(m_data, {}); }
    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(m_data.size()); }
    // How many bytes fit before the buffer moves.
    [[nodiscard]] std::int64_t capacity() const { return static_cast<std::int64_t>(m_data.capacity()); }
    // Drops the bytes from `size` on; their room stays the buffer's.
    void truncate(std::int64_t size);
    // The bytes written so far, for filling room made with appendPadding() in place, from
    // any thread, while nothing is appended.
    [[nodiscard]] std::span<std::uint8_t> mutableData() { return m_data; }
    // Room for that many bytes in all, so that assembling a large file does not copy it as
    // it grows. A large room is asked to be backed by large pages where the system offers
    // them: filling it page by page costs more than copying the file into it.
    void reserve(std::int64_t bytes);

    void appendUInt8(std::int64_t value);
    void appendInt16(std::int64_t value);
    void appendUInt16(std::int64_t value);
    void appendInt32(std::int64_t value);
    void appendUInt32(std::int64_t value);
    void appendInt64(std::int64_t value);
    // Rounded to the nearest single-precision value.
    void appendFloat32(double value);
    void appendFloat64(double value);
    // 16.16 fixed point whose fraction is over 65535, as the scanner reads it; the value
    // must lie in 0 ..< 65536.
    void appendFixed32(double value);
    // Top, left, bottom, right as signed 32-bit integers.
    void appendMacRect(const PSDMacRect& rect);

    void appendData(std::span<const std::uint8_t> bytes);
    // That many zero bytes.
    void appendPadding(std::int64_t count);

    // The code's four Mac OS Roman bytes, converted exactly.
    void appendFourCharCode(const PSDFourCharCode& code);
    // A length byte and at most 255 Mac OS Roman bytes (characters without a Mac OS Roman
    // form become '?'); with padding, zero bytes bring the whole field, length byte
    // included, to a multiple of it.
    void appendPascalString(std::string_view text, std::int64_t padding);
    // A 32-bit count of UTF-16 units, then the big-endian units; with padding, zero bytes
    // bring the whole field, count included, to a multiple of it.
    void appendUnicodeString(std::string_view text, PSDZeroTerminator terminator, std::int64_t padding);
    // A 32-bit byte count, then the Mac OS Roman bytes, converted exactly; no terminator.
    void appendCString(std::string_view text);

    // Overwrite bytes already written; the range must lie inside the buffer.
    void setInt16(std::int64_t value, std::int64_t offset);
    void setInt32(std::int64_t value, std::int64_t offset);
    void setInt64(std::int64_t value, std::int64_t offset);
    // Replaces `length` bytes already written at `offset` with `bytes`, which may be of
    // another length: what follows moves.
    void replaceRange(std::int64_t offset, std::int64_t length, std::span<const std::uint8_t> bytes);
    // The value's bytes exactly as they lie in memory, without a change of byte order.
    template <typename T>
    requires std::is_trivially_copyable_v<T>
    void replace(const T& value, std::int64_t offset) {
        requireWritten(offset, sizeof(T));
        std::memcpy(m_data.data() + offset, &value, sizeof(T));
    }

    // A length-prefixed block: a placeholder length, the body that dataWriter appends, zero
    // bytes padding the body to a multiple of `padding` (0: none), then the length patched
    // in. The length never counts its own field. A failure of dataWriter is passed on at
    // once, leaving the placeholder unpatched; the caller abandons the buffer.
    void writePSDDataBlock(PSDLengthWidth width, std::int64_t padding, PSDPaddingInLength paddingInLength,
                           const std::function<void(PSDWriter&)>& dataWriter);

private:
    void appendBigEndian(std::uint64_t value, int width);
    void setBigEndian(std::uint64_t value, int width, std::int64_t offset);
    void requireWritten(std::int64_t offset, std::size_t width) const;

    std::vector<std::uint8_t> m_data;
};

} // namespace qio
