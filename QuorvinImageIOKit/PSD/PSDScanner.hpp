// The big-endian cursor every PSD reader pulls its values through. It reads a byte view
// that its creator keeps alive and unchanged while the scanner is in use; it copies
// nothing except what scanData() and the text scans return. One reading operation on
// one thread owns a scanner; readers pass it by reference so that they share a position.
//
// A scanner of a file reads it by ranges instead, through a window that moves with the
// position, so a large file is never in memory whole: scanData() reads its bytes straight
// from the file. A range the file no longer holds (it shrank after opening) is a
// readUnexpectedEndOfFile like any other shortfall.
//
// Every scan checks the bytes that remain first: a failed fixed-width scan leaves the
// position unchanged (see each scan for what a failure has consumed).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Platform/foundation/ReadOnlyFile.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"

namespace qio {

class PSDScanner {
public:
    explicit PSDScanner(std::span<const std::uint8_t> buffer)
        : m_buffer(buffer), m_length(static_cast<std::int64_t>(buffer.size())) {}
    static constexpr std::size_t defaultWindowBytes = std::size_t(1) << 16;

    // The file from its start; `windowBytes` is what one read of the small fields takes.
    explicit PSDScanner(const fnd::ReadOnlyFile& file, std::size_t windowBytes = defaultWindowBytes)
        : m_file(&file), m_windowBytes(std::max<std::size_t>(windowBytes, 1)), m_length(file.size()) {}

    PSDScanner(const PSDScanner&) = delete;
    PSDScanner& operator=(const PSDScanner&) = delete;

    [[nodiscard]] std::int64_t length() const { return m_length; }
    [[nodiscard]] std::int64_t offset() const { return m_offset; }
    // Negative once setOffset() has placed the position beyond the end.
    [[nodiscard]] std::int64_t bytesRemaining() const { return m_length - m_offset; }

    // For the PSD readers only: jump to the end of a section or block. A position beyond
    // the end is allowed (every later read then fails); one before the start throws
    // readParameterError and leaves the position unchanged.
    void setOffset(std::int64_t offset);

    [[nodiscard]] std::int64_t scanUInt8();
    [[nodiscard]] std::int64_t scanInt16();
    [[nodiscard]] std::int64_t scanUInt16();
    [[nodiscard]] std::int64_t scanInt32();
    [[nodiscard]] std::int64_t scanUInt32();
    [[nodiscard]] std::int64_t scanInt64();
    [[nodiscard]] double scanFloat32();
    [[nodiscard]] double scanFloat64();
    // Signed 16-bit integer part, then an unsigned 16-bit fraction over 65535 (the writer
    // uses the same divisor, so values survive a round trip).
    [[nodiscard]] double scanFixed32();
    [[nodiscard]] PSDFourCharCode scanFourCharCode();
    // One length byte, then that many Mac OS Roman bytes; callers pad.
    [[nodiscard]] std::string scanPascalString();
    // A signed 32-bit count of UTF-16 big-endian units, then the units; a count below 1
    // gives the empty text. A terminating zero unit is kept.
    [[nodiscard]] std::string scanUnicodeString();
    // A signed 32-bit byte count, then that many Mac OS Roman bytes.
    [[nodiscard]] std::string scanCString();
    // Large counts fill a buffer given back with giveBack() when one is large enough.
    [[nodiscard]] std::vector<std::uint8_t> scanData(std::int64_t count);
    // A buffer scanData() may fill again instead of allocating: a reader that lets each
    // layer's channels go once decoded reads the next layer's into the same memory, which is
    // then neither faulted in afresh nor left to the allocator to return.
    void giveBack(std::vector<std::uint8_t> bytes);
    // A view of the next count bytes without copying, for readers that keep the file alive;
    // from a file scanner, valid only until the next scan.
    [[nodiscard]] std::span<const std::uint8_t> scanBytes(std::int64_t count);
    // Bottom below top or right left of left throws readCorruptFile after the 16 bytes.
    [[nodiscard]] PSDMacRect scanMacRect();
    void skip(std::int64_t count);
    void skipBackwards(std::int64_t count);

private:
    // Throws readUnexpectedEndOfFile unless count bytes remain.
    void require(std::int64_t count) const;
    [[nodiscard]] std::uint64_t readBigEndian(int width);
    // The next count bytes, without moving; throws as require() does.
    [[nodiscard]] std::span<const std::uint8_t> peek(std::int64_t count);
    // An empty buffer: the smallest spare that holds count bytes, else a new one.
    [[nodiscard]] std::vector<std::uint8_t> emptyBuffer(std::size_t count);

    std::span<const std::uint8_t> m_buffer;
    // For a file: the window m_buffer views, holding the file's bytes from m_windowStart.
    const fnd::ReadOnlyFile* m_file = nullptr;
    std::size_t m_windowBytes = 0;
    std::vector<std::uint8_t> m_window;
    std::int64_t m_windowStart = 0;
    std::vector<std::vector<std::uint8_t>> m_spares;
    std::int64_t m_length = 0;
    std::int64_t m_offset = 0;
};

} // namespace qio
