#include "Platform/compression/PackBits.hpp"

#include <algorithm>
#include <cstring>
#include <string>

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

} // namespace

void packBits(ByteView row, Bytes& output) {
    const std::uint8_t* src = row.data();
    const std::size_t n = row.size();
    const std::size_t start = output.size();
    output.resize(start + packBitsBound(n));
    std::uint8_t* out = output.data() + start;
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = runLength(src + i, n - i);
        if (run >= 2) {
            *out++ = static_cast<std::uint8_t>(257 - run); // 1 - run as a signed byte
            *out++ = src[i];
            i += run;
            continue;
        }
        const std::size_t literalStart = i;
        const std::size_t literalEnd = std::min(n, i + kMaximumPacket);
        ++i;
        while (i < literalEnd) {
            if (i + 2 < n && src[i] == src[i + 1] && src[i] == src[i + 2]) {
                break;
            }
            ++i;
        }
        const std::size_t count = i - literalStart;
        *out++ = static_cast<std::uint8_t>(count - 1);
        std::memcpy(out, src + literalStart, count);
        out += count;
    }
    output.resize(static_cast<std::size_t>(out - output.data()));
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
