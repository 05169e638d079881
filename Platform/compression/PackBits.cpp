#include "Platform/compression/PackBits.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qck {

namespace {

constexpr std::size_t kMaximumPacket = 128;

// Emitting runs of two as repeat packets when a packet starts costs never more than folding
// them into a literal, so only runs that would break a literal need three bytes.
std::size_t runLength(const std::uint8_t* p, std::size_t available) {
    const std::size_t limit = std::min(available, kMaximumPacket);
    std::size_t run = 1;
    while (run < limit && p[run] == p[0]) {
        ++run;
    }
    return run;
}

// The end of a literal that starts before `i`: the first position from `i` on, below `end`,
// where three equal bytes begin (a run breaks the literal there), else `end`. Sixteen
// positions are compared at a time where the bytes allow it.
std::size_t literalEnd(const std::uint8_t* src, std::size_t n, std::size_t i, std::size_t end) {
#if defined(__SSE2__)
    while (i + 16 <= end && i + 18 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 2));
        const int triples = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)));
        if (triples != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(triples)));
        }
        i += 16;
    }
#endif
    while (i < end) {
        if (i + 2 < n && src[i] == src[i + 1] && src[i] == src[i + 2]) {
            return i;
        }
        ++i;
    }
    return end;
}

// The packets of a row, each handed to `packet(header, bytes, count)`: a repeat packet has
// one byte, a literal `count`.
template <typename Packet>
void forEachPacket(const std::uint8_t* src, std::size_t n, Packet&& packet) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = runLength(src + i, n - i);
        if (run >= 2) {
            packet(static_cast<std::uint8_t>(257 - run), src + i, std::size_t{1}); // 1 - run as a signed byte
            i += run;
            continue;
        }
        const std::size_t end = literalEnd(src, n, i + 1, std::min(n, i + kMaximumPacket));
        const std::size_t count = end - i;
        packet(static_cast<std::uint8_t>(count - 1), src + i, count);
        i = end;
    }
}

} // namespace

void packBits(ByteView row, Bytes& output) {
    const std::size_t start = output.size();
    output.resize(start + packBitsBound(row.size()));
    std::uint8_t* out = output.data() + start;
    forEachPacket(row.data(), row.size(), [&](std::uint8_t header, const std::uint8_t* bytes, std::size_t count) {
        *out++ = header;
        std::memcpy(out, bytes, count);
        out += count;
    });
    output.resize(static_cast<std::size_t>(out - output.data()));
}

std::size_t packedSize(ByteView row) {
    std::size_t size = 0;
    forEachPacket(row.data(), row.size(),
                  [&](std::uint8_t, const std::uint8_t*, std::size_t count) { size += 1 + count; });
    return size;
}

Bytes packBits(ByteView row) {
    Bytes output;
    packBits(row, output);
    return output;
}

std::size_t unpackBits(ByteView packed, std::span<std::uint8_t> output) {
    const std::uint8_t* in = packed.data();
    const std::size_t inSize = packed.size();
    std::uint8_t* out = output.data();
    const std::size_t capacity = output.size();
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < inSize) {
        const auto header = static_cast<std::int8_t>(in[i++]);
        if (header >= 0) {
            const std::size_t count = static_cast<std::size_t>(header) + 1;
            if (count > inSize - i) {
                throw CompressionError(CompressionErrorCode::corruptData,
                                       "PackBits literal runs past the end of the data");
            }
            if (count > capacity - o) {
                throw CompressionError(CompressionErrorCode::outputTooLarge,
                                       "PackBits data decodes to more than " + std::to_string(capacity) + " bytes");
            }
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        } else if (header != -128) {
            const std::size_t count = 1 - static_cast<std::ptrdiff_t>(header);
            if (i == inSize) {
                throw CompressionError(CompressionErrorCode::corruptData, "PackBits repeat lacks its byte");
            }
            if (count > capacity - o) {
                throw CompressionError(CompressionErrorCode::outputTooLarge,
                                       "PackBits data decodes to more than " + std::to_string(capacity) + " bytes");
            }
            std::memset(out + o, in[i++], count);
            o += count;
        }
    }
    return o;
}

Bytes unpackBits(ByteView packed, std::size_t capacity) {
    // Never reserve more than the input can expand to.
    const std::uint64_t reachable = static_cast<std::uint64_t>(packed.size()) * kPackBitsMaximumExpansion;
    Bytes output(static_cast<std::size_t>(std::min<std::uint64_t>(capacity, reachable)));
    output.resize(unpackBits(packed, std::span<std::uint8_t>(output)));
    return output;
}

} // namespace qck
