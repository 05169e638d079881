/*
 * Settles how wide a tagged block's length field is, maps a bit depth to its sample size and
 * component type, and rejects planes whose declared size cannot be right. One key table serves
 * both the reading and the writing side, so the two agree on the keys in it. The functions share
 * no mutable state, and a depth or size they cannot accept ends in readCorruptFile.
 */
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLongKeys_p.hpp"

namespace qio::detail {

namespace {

// "plst" is left out on purpose: it is written with a long length, but under "8BIM" it is read
// with a short one.
constexpr std::string_view readLongKeys[] = {
    "LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph", "FMsk", "lnk2", "lnk3",
    "lnkE", "FXid", "FEid", "FELS", "PxSD", "pths", "extd", "extn", "cinf", "artd",
};

bool isReadLongKey(std::string_view key) {
    for (const std::string_view k : readLongKeys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

} // namespace

// The signature is tested first, so "8B64" means a long length whatever bigFile says; the key
// counts only in a big file.
bool hasLongLength(std::string_view signature, std::string_view key, bool bigFile) {
    if (signature == "8B64") {
        return true;
    }
    return bigFile && isReadLongKey(key);
}

bool isWrittenWithLongLength(std::string_view key) { return key == "plst" || isReadLongKey(key); }

std::int64_t bytesPerSample(std::int64_t bitDepth) {
    switch (bitDepth) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 4;
    default:
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

// The bytes are moved into the channel undecoded and still big-endian; compression and prediction
// are only recorded beside them.
qic::AnyChannelData makeStoredChannel(std::int64_t bitDepth, std::vector<std::uint8_t> bytes,
                                      PSDCompressionType compression) {
    const auto make = [&]<typename Component>() {
        return qic::AnyChannelData(qic::ChannelData<Component>(std::move(bytes), qic::ChannelByteOrder::bigEndian,
                                                               channelDataCompression(compression),
                                                               channelDataPrediction(compression)));
    };
    switch (bitDepth) {
    case 8:
        return make.template operator()<std::uint8_t>();
    case 16:
        return make.template operator()<std::uint16_t>();
    case 32:
        return make.template operator()<float>();
    default:
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

void checkDecodedSize(std::int64_t width, std::int64_t height, std::int64_t sampleBytes, PSDCompressionType compression,
                      std::int64_t compressedBytes) {
    // Must come before the casts below, which would turn a negative value into a huge unsigned
    // one.
    if (width < 0 || height < 0 || compressedBytes < 0) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // Coordinates are 32-bit, so width and height are below 2^33 and the product of the
    // three fits in 128 bits; compare without overflow.
    const auto decoded = static_cast<unsigned __int128>(width) * static_cast<unsigned __int128>(height) *
                         static_cast<unsigned __int128>(sampleBytes);
    // A plane of exactly the cap passes.
    if (decoded > static_cast<unsigned __int128>(maximumDecodedChannelBytes)) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    const auto compressed = static_cast<unsigned __int128>(compressedBytes);
    // An upper bound on the output, so surplus compressed bytes pass. For example, 100 x 100
    // one-byte RLE samples need 10000 bytes: 157 compressed bytes reach 10048 and pass, 156 reach
    // 9984 and throw.
    unsigned __int128 reachable = 0;
    switch (compression) {
    case PSDCompressionType::uncompressed:
        reachable = compressed;
        break;
    case PSDCompressionType::rle:
        reachable = compressed * maximumPackBitsExpansion;
        break;
    case PSDCompressionType::zip:
    case PSDCompressionType::zipWithPrediction:
        reachable = compressed * maximumDeflateExpansion + deflateFramingBytes;
        break;
    }
    if (decoded > reachable) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

} // namespace qio::detail
