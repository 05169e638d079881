#include "Platform/compression/Zip.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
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

enum class InflateEnd { streamEnd, outputFull };

// Inflates into output[produced ..< output.size()]; returns how the stream stopped. Input and
// output are handed to zlib in pieces that fit its 32-bit counters.
InflateEnd inflateInto(InflateStream& stream, ByteView input, std::size_t& consumed, Bytes& output,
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
    Bytes probe(1);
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

Bytes zipCompressed(ByteView bytes) {
    // One compressor per thread: channels are compressed in parallel, and making one costs
    // more than a small channel's compression.
    thread_local const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(kLibdeflateLevel), libdeflate_free_compressor);
    if (!compressor) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "deflate could not be set up");
    }
    // The scratch is left uninitialised, so only the pages deflate writes are touched; the
    // result is then copied out at its exact size.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), bytes.size());
    std::unique_ptr<std::uint8_t[]> scratch;
    try {
        scratch = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    } catch (const std::bad_alloc&) {
        throw CompressionError(CompressionErrorCode::outOfMemory,
                               "no memory for " + std::to_string(bound) + " compressed bytes");
    }
    const std::size_t produced =
        libdeflate_zlib_compress(compressor.get(), bytes.data(), bytes.size(), scratch.get(), bound);
    if (produced == 0) {
        throw CompressionError(CompressionErrorCode::compressionFailed, "deflate failed");
    }
    try {
        return Bytes(scratch.get(), scratch.get() + produced);
    } catch (const std::bad_alloc&) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "no memory for the compressed bytes");
    }
}

Bytes zipUncompressed(ByteView stream, std::size_t uncompressedSize) {
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!decompressor) {
        throw CompressionError(CompressionErrorCode::outOfMemory, "inflate could not be set up");
    }
    Bytes output = allocate(static_cast<std::size_t>(std::min<std::uint64_t>(uncompressedSize, reachableSize(stream))));
    std::size_t produced = 0;
    switch (libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), output.data(), output.size(),
                                       &produced)) {
    case LIBDEFLATE_SUCCESS:
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        throw CompressionError(CompressionErrorCode::outputTooLarge,
                               "zlib stream inflates to more than " + std::to_string(uncompressedSize) + " bytes");
    default:
        throw CompressionError(CompressionErrorCode::corruptData, "zlib stream is truncated or damaged");
    }
    output.resize(produced);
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
