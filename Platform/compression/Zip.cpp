#include "Platform/compression/Zip.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <span>
#include <string>

namespace qck {

namespace {

constexpr std::size_t kChunk = UINT_MAX;

std::string zlibMessage(const z_stream& stream, const char* fallback) {
    return stream.msg != nullptr ? std::string(stream.msg) : std::string(fallback);
}

// Ends the zlib stream on every path out of the function.
struct InflateStream {
    z_stream z{};
    InflateStream() {
        const int status = inflateInit(&z);
        if (status == Z_MEM_ERROR) {
            throw CompressionError(CompressionErrorCode::outOfMemory, "zlib inflate could not be set up");
        }
        if (status != Z_OK) {
            throw CompressionError(CompressionErrorCode::corruptData,
                                   zlibMessage(z, "zlib inflate could not be set up"));
        }
    }
    ~InflateStream() { inflateEnd(&z); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

struct DeflateStream {
    z_stream z{};
    explicit DeflateStream(int strategy = Z_DEFAULT_STRATEGY) {
        const int status = deflateInit2(&z, kDeflateLevel, Z_DEFLATED, MAX_WBITS, 8, strategy);
        if (status == Z_MEM_ERROR) {
            throw CompressionError(CompressionErrorCode::outOfMemory, "zlib deflate could not be set up");
        }
        if (status != Z_OK) {
            throw CompressionError(CompressionErrorCode::compressionFailed,
                                   zlibMessage(z, "zlib deflate could not be set up"));
        }
    }
    ~DeflateStream() { deflateEnd(&z); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
};

enum class InflateEnd { streamEnd, outputFull };

// Inflates into output[produced ..< output.size()]; returns how the stream stopped. Input and
// output are handed to zlib in pieces that fit its 32-bit counters.
InflateEnd inflateInto(InflateStream& stream, ByteView input, std::size_t& consumed, std::span<std::uint8_t> output,
                       std::size_t& produced) {
    z_stream& z = stream.z;
    for (;;) {
        const std::size_t inLeft = input.size() - consumed;
        const std::size_t outLeft = output.size() - produced;
        if (outLeft == 0) {
            return InflateEnd::outputFull;
        }
        z.next_in = const_cast<Bytef*>(input.data() + consumed);
        z.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        z.next_out = output.data() + produced;
        z.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
        const uInt inGiven = z.avail_in;
        const uInt outGiven = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        consumed += inGiven - z.avail_in;
        produced += outGiven - z.avail_out;
        switch (status) {
        case Z_STREAM_END:
            return InflateEnd::streamEnd;
        case Z_OK:
            break;
        case Z_BUF_ERROR:
            // No progress possible: with output room left, the input has run out.
            if (z.avail_out != 0 && consumed == input.size()) {
                throw CompressionError(CompressionErrorCode::corruptData, "zlib stream is truncated");
            }
            break;
        case Z_MEM_ERROR:
            throw CompressionError(CompressionErrorCode::outOfMemory, "zlib inflate ran out of memory");
        default:
            throw CompressionError(CompressionErrorCode::corruptData, zlibMessage(z, "zlib stream is damaged"));
        }
    }
}

// True when the stream, its output room used up, still has bytes to give.
bool hasMoreOutput(InflateStream& stream, ByteView input, std::size_t consumed) {
    std::uint8_t probe[1];
    std::size_t probeProduced = 0;
    const InflateEnd end = inflateInto(stream, input, consumed, probe, probeProduced);
    return probeProduced != 0 || end != InflateEnd::streamEnd;
}

Bytes allocate(std::size_t size) {
    try {
        return Bytes(size);
    } catch (const std::bad_alloc&) {
        throw CompressionError(CompressionErrorCode::outOfMemory,
                               "no memory for " + std::to_string(size) + " uncompressed bytes");
    }
}

[[nodiscard]] std::uint64_t reachableSize(ByteView stream) {
    return static_cast<std::uint64_t>(stream.size()) * kDeflateMaximumExpansion;
}

} // namespace

namespace {

Bytes copiedOut(const std::uint8_t* scratch, std::size_t produced) {
    try {
        return Bytes(scratch, scratch + produced);
    } catch (const std::bad_alloc&) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "no memory for the compressed bytes");
    }
}

std::unique_ptr<std::uint8_t[]> scratchOf(std::size_t bound) {
    try {
        return std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    } catch (const std::bad_alloc&) {
        throw CompressionError(CompressionErrorCode::outOfMemory,
                               "no memory for " + std::to_string(bound) + " compressed bytes");
    }
}

Bytes libdeflateCompressed(ByteView bytes) {
    // One compressor per thread: channels are compressed in parallel, and making one is
    // not free.
    thread_local const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(kLibdeflateLevel), libdeflate_free_compressor);
    if (!compressor) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "deflate could not be set up");
    }
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), bytes.size());
    const auto scratch = scratchOf(bound);
    const std::size_t produced =
        libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), scratch.get(), bound);
    if (produced == 0) {
        throw CompressionError(CompressionErrorCode::compressionFailed, "deflate failed");
    }
    return copiedOut(scratch.get(), produced);
}

Bytes zlibCompressed(ByteView bytes, int strategy = Z_DEFAULT_STRATEGY) {
    DeflateStream stream(strategy);
    z_stream& z = stream.z;
    // The bound holds for the whole stream. The scratch is left uninitialised, so only the
    // pages deflate writes are touched; the result is then copied out at its exact size.
    const std::size_t bound = deflateBound(&z, static_cast<uLong>(bytes.size()));
    const auto scratch = scratchOf(bound);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    for (;;) {
        const std::size_t inLeft = bytes.size() - consumed;
        z.next_in = const_cast<Bytef*>(bytes.data() + consumed);
        z.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        z.next_out = scratch.get() + produced;
        z.avail_out = static_cast<uInt>(std::min(bound - produced, kChunk));
        const uInt inGiven = z.avail_in;
        const uInt outGiven = z.avail_out;
        const int status = deflate(&z, inLeft <= kChunk ? Z_FINISH : Z_NO_FLUSH);
        consumed += inGiven - z.avail_in;
        produced += outGiven - z.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        // No progress means the bound was not enough: never expected, but never a loop.
        const bool stuck = z.avail_in == inGiven && z.avail_out == outGiven;
        if ((status != Z_OK && status != Z_BUF_ERROR) || stuck) {
            throw CompressionError(CompressionErrorCode::compressionFailed, zlibMessage(z, "zlib deflate failed"));
        }
    }
    return copiedOut(scratch.get(), produced);
}

// Whether the bytes are long runs of one value (a plane of flat colour or of clear pixels,
// once predicted): a change of value at most once a kilobyte, over all of them. Short
// patterns among zeros (halftone dots, text) are not, wherever they lie: there matches reach
// back further than runs, and run-length streams come out many times longer. Read in blocks,
// so other planes are told after a block or two.
bool isLongRuns(ByteView bytes) {
    constexpr std::size_t kBlock = std::size_t{64} << 10;
    const std::size_t allowed = bytes.size() / 1024;
    std::size_t changes = 0;
    for (std::size_t begin = 1; begin < bytes.size(); begin += kBlock) {
        const std::size_t end = std::min(bytes.size(), begin + kBlock);
        for (std::size_t i = begin; i < end; ++i) {
            changes += bytes[i] != bytes[i - 1] ? 1 : 0;
        }
        if (changes > allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

Bytes zipCompressed(ByteView bytes) {
    if (bytes.size() < kLibdeflateMinimumSize) {
        return zlibCompressed(bytes);
    }
    // Long runs go twice as fast, and shorter, as runs: zlib's run-length strategy against
    // libdeflate's matches (bench/ChannelCompressionBench.cpp).
    return isLongRuns(bytes) ? zlibCompressed(bytes, Z_RLE) : libdeflateCompressed(bytes);
}

struct ZipInflater::State {
    InflateStream inflater;
    ByteView input;
    std::size_t consumed = 0;
    bool ended = false;
};

ZipInflater::ZipInflater(ByteView stream) : m_state(std::make_unique<State>()) { m_state->input = stream; }

ZipInflater::~ZipInflater() = default;

std::size_t ZipInflater::read(std::span<std::uint8_t> out) {
    State& s = *m_state;
    if (s.ended) {
        return 0;
    }
    std::size_t produced = 0;
    if (inflateInto(s.inflater, s.input, s.consumed, out, produced) == InflateEnd::streamEnd) {
        s.ended = true;
    }
    return produced;
}

bool ZipInflater::hasMoreOutput() {
    State& s = *m_state;
    return !s.ended && qck::hasMoreOutput(s.inflater, s.input, s.consumed);
}

std::size_t zipInflatedInto(ByteView stream, std::span<std::uint8_t> out) {
    // One decompressor per thread: channels are inflated in parallel.
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "inflate could not be set up");
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    switch (libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), out.data(), out.size(),
                                          &consumed, &produced)) {
    case LIBDEFLATE_SUCCESS:
        return produced;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        throw CompressionError(CompressionErrorCode::outputTooLarge,
                               "zlib stream inflates to more than " + std::to_string(out.size()) + " bytes");
    default:
        throw CompressionError(CompressionErrorCode::corruptData, "zlib stream is damaged or truncated");
    }
}

Bytes zipUncompressed(ByteView stream, std::size_t uncompressedSize) {
    // Room is reserved (address space only) and filled a piece at a time: the zero-filling
    // and the inflating both stop where a damaged stream does.
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(uncompressedSize, reachableSize(stream)));
    ZipInflater inflater(stream);
    Bytes output;
    try {
        output.reserve(limit);
    } catch (const std::exception&) {
        throw CompressionError(CompressionErrorCode::outOfMemory,
                               "no memory for " + std::to_string(limit) + " uncompressed bytes");
    }
    for (;;) {
        const std::size_t before = output.size();
        const std::size_t piece = std::min(limit - before, kPiece);
        if (piece == 0) {
            if (inflater.hasMoreOutput()) {
                throw CompressionError(CompressionErrorCode::outputTooLarge, "zlib stream inflates to more than " +
                                                                                 std::to_string(uncompressedSize) +
                                                                                 " bytes");
            }
            break;
        }
        output.resize(before + piece);
        const std::size_t n = inflater.read(std::span<std::uint8_t>(output).subspan(before));
        output.resize(before + n);
        if (n < piece) {
            break;
        }
    }
    return output;
}

Bytes uncompressed(ByteView stream, CompressionAlgorithm algorithm, std::size_t maximumSize) {
    switch (algorithm) {
    case CompressionAlgorithm::zlib:
        break;
    }
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(maximumSize, reachableSize(stream)));
    InflateStream inflater;
    Bytes output = allocate(std::min(limit, std::max<std::size_t>(stream.size() * 4, 4096)));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    while (inflateInto(inflater, stream, consumed, output, produced) == InflateEnd::outputFull) {
        if (output.size() == limit) {
            if (hasMoreOutput(inflater, stream, consumed)) {
                throw CompressionError(CompressionErrorCode::outputTooLarge,
                                       "zlib stream inflates to more than " + std::to_string(limit) + " bytes");
            }
            break;
        }
        const std::size_t grown = output.size() > limit / 2 ? limit : output.size() * 2;
        try {
            output.resize(grown);
        } catch (const std::bad_alloc&) {
            throw CompressionError(CompressionErrorCode::outOfMemory, "no memory to inflate the stream");
        }
    }
    output.resize(produced);
    output.shrink_to_fit();
    return output;
}

} // namespace qck
