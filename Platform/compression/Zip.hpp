// zlib streams (a two-byte header, deflate data and the Adler-32 of the uncompressed bytes),
// the "zip" form of PSD channels, native document pixels and stored metadata packets.
//
// Plain functions without state; callable from any thread.
#pragma once

#include "Platform/compression/CompressionError.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace qck {

// The largest number of bytes one byte of deflate data can inflate to.
inline constexpr std::uint64_t kDeflateMaximumExpansion = 1032;

// The zlib deflate level of `zipCompressed` for small inputs. Channels are written on every
// save: on filtered photographic planes level 6 is about ten times slower than level 2 for
// some 10 % less size, so the faster level serves.
inline constexpr int kDeflateLevel = 2;
// Inputs of at least this many bytes are deflated by libdeflate at `kLibdeflateLevel`: the
// same zlib stream format at about the same size as zlib's level 2, faster on whole planes
// (bench/ChannelCompressionBench.cpp); those of long runs of one value (flat colour or clear
// pixels, predicted) by zlib's run-length strategy, which is twice as fast on them and
// shorter. Small inputs stay with zlib, whose streams of tiny flat channels are the shorter
// ones (a 4 × 4 mask deflates below its raw size there).
inline constexpr std::size_t kLibdeflateMinimumSize = std::size_t{64} << 10;
inline constexpr int kLibdeflateLevel = 1;

// Algorithms of `uncompressed(_:using:)`.
enum class CompressionAlgorithm {
    // The zlib stream that `zipCompressed` writes.
    zlib,
};

// The default limit of `uncompressed(_:using:)`, whose input does not say its size.
inline constexpr std::size_t kDefaultMaximumUncompressedSize = std::size_t{1} << 30;

// One zlib stream of `bytes`. Throws `CompressionError` (`compressionFailed`, `outOfMemory`).
[[nodiscard]] Bytes zipCompressed(ByteView bytes);

// Inflates one zlib stream whose uncompressed size is known. A complete stream of fewer bytes
// gives those bytes; one of more bytes fails with `outputTooLarge`; a truncated or damaged
// stream with `corruptData`. Reserves no more than the input can inflate to, and fills the
// output only as far as the stream gets, so a damaged stream costs what it produced.
[[nodiscard]] Bytes zipUncompressed(ByteView stream, std::size_t uncompressedSize);

// One whole zlib stream inflated into `out` at once (libdeflate, several times zlib's speed);
// returns the bytes it gave. Throws `outputTooLarge` for a stream of more bytes than `out`
// holds, `corruptData` for a truncated or damaged one; `out` is written only as far as the
// stream gets. Any thread.
[[nodiscard]] std::size_t zipInflatedInto(ByteView stream, std::span<std::uint8_t> out);

// One zlib stream inflated piece by piece into the caller's memory, so that a large plane
// can go straight where it is used and a damaged stream stops at its damage. One thread at
// a time; the stream's bytes must outlive the inflater.
class ZipInflater {
public:
    explicit ZipInflater(ByteView stream);
    ~ZipInflater();
    ZipInflater(const ZipInflater&) = delete;
    ZipInflater& operator=(const ZipInflater&) = delete;

    // Fills `out` from where the last call stopped; fewer bytes than `out` holds only at the
    // stream's end. Throws `corruptData` for a truncated or damaged stream, `outOfMemory`.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> out);
    // Whether the stream has output left (after `read` filled all the room it was given).
    [[nodiscard]] bool hasMoreOutput();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Inflates one stream of unknown size, growing the output up to `maximumSize` bytes; past
// that it fails with `outputTooLarge`.
[[nodiscard]] Bytes uncompressed(ByteView stream, CompressionAlgorithm algorithm,
                                 std::size_t maximumSize = kDefaultMaximumUncompressedSize);

} // namespace qck
