// Stored channels as files bring them: a component type, a compression, a prediction, a
// claimed width and height, then either row byte counts for RLE and the data, or a property
// list holding the channel's keyed record. Decoding must end in samples or a clean error;
// decoded samples must survive a compress/decompress round trip.
#include "FuzzTarget.hpp"
#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    bool take(std::size_t n, const std::uint8_t*& out) {
        if (n > size) {
            return false;
        }
        out = data;
        data += n;
        size -= n;
        return true;
    }
    bool int32(std::int32_t& value) {
        const std::uint8_t* p = nullptr;
        if (!take(4, p)) {
            return false;
        }
        value = static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                          (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
        return true;
    }
};

template <qic::ChannelComponentType T>
void roundTrip(qic::ChannelData<T>& channel, std::int64_t width, std::int64_t height);

template <qic::ChannelComponentType T>
void decode(Reader& in, qic::ChannelDataCompressionType compression, qic::PredictionType prediction, std::int64_t width,
            std::int64_t height, std::size_t countCount) {
    std::vector<std::int64_t> counts;
    for (std::size_t i = 0; i < countCount; ++i) {
        std::int32_t count = 0;
        if (!in.int32(count)) {
            return;
        }
        counts.push_back(count);
    }
    qic::ChannelData<T> channel(std::vector<std::uint8_t>(in.data, in.data + in.size), qic::ChannelByteOrder::bigEndian,
                                compression, prediction);
    channel.scanlineByteCounts = std::move(counts);
    roundTrip(channel, width, height);
}

template <qic::ChannelComponentType T>
void decodeRecord(Reader& in, std::int64_t width, std::int64_t height) {
    std::optional<qic::ChannelData<T>> channel;
    try {
        channel =
            fnd::PropertyListDecoder().decode<qic::ChannelData<T>>(std::span<const std::uint8_t>(in.data, in.size));
    } catch (const fnd::DecodingError&) {
        return;
    }
    roundTrip(*channel, width, height);
}

template <qic::ChannelComponentType T>
void roundTrip(qic::ChannelData<T>& channel, std::int64_t width, std::int64_t height) {
    const auto compression = channel.compressionType;
    const auto prediction = channel.predictionType;
    try {
        channel.decompress(width, height);
    } catch (const qic::ImageCoreError&) {
        return;
    } catch (const qck::CompressionError&) {
        return;
    }
    const std::vector<std::uint8_t> samples = channel.data;
    const auto again = sizeof(T) == 1 ? compression : qic::ChannelDataCompressionType::zip;
    try {
        channel.compress(again, prediction, width, height, qic::IneffectiveCompression::keep);
    } catch (const qic::ImageCoreError&) {
        return; // RLE refuses rows of zero bytes
    }
    if (channel.compressionType != qic::ChannelDataCompressionType::rle) {
        // The stored form survives its keyed record.
        const auto file = fnd::PropertyListEncoder().encode(channel);
        const auto back = fnd::PropertyListDecoder().decode<qic::ChannelData<T>>(file);
        if (back.data != channel.data || back.compressionType != channel.compressionType ||
            back.predictionType != channel.predictionType) {
            std::abort();
        }
    }
    channel.decompress(width, height);
    if (channel.data != samples) {
        std::abort();
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_channel_data) {
    Reader in{data, size};
    const std::uint8_t* header = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!in.take(3, header) || !in.int32(width) || !in.int32(height)) {
        return 0;
    }
    const auto compression = static_cast<qic::ChannelDataCompressionType>(header[1] % 3);
    const auto prediction = static_cast<qic::PredictionType>(header[2] % 5);
    // RLE channels come with up to one count per row; fewer or more exercise the count check.
    std::size_t countCount = 0;
    if (compression == qic::ChannelDataCompressionType::rle) {
        countCount = static_cast<std::size_t>(header[0] >> 2) % 2 == 0 && height >= 0 && height <= 4096
                         ? static_cast<std::size_t>(height)
                         : static_cast<std::size_t>(header[0] >> 3);
    }
    const bool record = (header[0] & 0x80) != 0;
    switch (header[0] % 3) {
    case 0:
        record ? decodeRecord<std::uint8_t>(in, width, height)
               : decode<std::uint8_t>(in, compression, prediction, width, height, countCount);
        break;
    case 1:
        record ? decodeRecord<std::uint16_t>(in, width, height)
               : decode<std::uint16_t>(in, compression, prediction, width, height, countCount);
        break;
    default:
        record ? decodeRecord<float>(in, width, height)
               : decode<float>(in, compression, prediction, width, height, countCount);
        break;
    }
    return 0;
}
