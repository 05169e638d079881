// PackBits, the byte run-length scheme of TIFF compression 32773: a header byte n of 0 to 127
// is followed by n + 1 literal bytes; a header of -1 to -127 (as a signed byte) by one byte
// repeated 1 - n times; -128 is skipped. Encoders and decoders work on one row at a time.
//
// Plain functions without state; callable from any thread.
#pragma once

#include "Platform/compression/CompressionError.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace qck {

// The largest number of bytes that `bytes` bytes can decode to: a two-byte repeat packet
// gives 128.
inline constexpr std::uint64_t kPackBitsMaximumExpansion = 64;

// The encoding of one row. Never fails.
[[nodiscard]] Bytes packBits(ByteView row);
// Appends the encoding of `row` to `output`: the form for callers that encode many rows into
// one buffer.
void packBits(ByteView row, Bytes& output);
// The size of the encoding of `row`, without making it.
[[nodiscard]] std::size_t packedSize(ByteView row);
// The most bytes the encoding of `rowSize` bytes can take.
[[nodiscard]] constexpr std::size_t packBitsBound(std::size_t rowSize) { return rowSize + (rowSize + 127) / 128; }

// Decodes one row's packets into at most `capacity` bytes. Throws `CompressionError`:
// `corruptData` when a packet runs past the end of the input, `outputTooLarge` when the
// packets decode to more than `capacity` bytes.
[[nodiscard]] Bytes unpackBits(ByteView packed, std::size_t capacity);
// Decodes into `output` and returns the number of bytes written; the capacity is the
// span's size. Same errors; on failure the contents of `output` are unspecified.
[[nodiscard]] std::size_t unpackBits(ByteView packed, std::span<std::uint8_t> output);

} // namespace qck
