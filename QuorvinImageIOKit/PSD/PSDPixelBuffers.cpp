#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"

#include <algorithm>
#include <bit>
#include <variant>

#include "Platform/compression/CompressionError.hpp"
#include "Platform/compression/PackBits.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"

namespace qio::detail {

namespace {

// Colour is read into a surface raster, the kind a canvas keeps, so that the import can make
// it the layer's pixels without drawing it again; masks stay byte rasters. The raster decodes
// the channels without changing them, so they are lent to it and given back as they were.
template <typename Element, template <qic::Pixel> class Raster>
qic::AnyPixelBuffer makeBuffer(const qic::IntegralSize& size, std::vector<qic::AnyChannelData>& stored) {
    using Component = typename Element::ComponentType;
    std::vector<qic::ChannelData<Component>*> typed;
    typed.reserve(stored.size());
    for (auto& channel : stored) {
        auto* each = channel.template as<Component>();
        if (each == nullptr) {
            throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
        }
        typed.push_back(each);
    }
    std::vector<qic::ChannelData<Component>> channels;
    channels.reserve(stored.size());
    for (auto* each : typed) {
        channels.push_back(std::move(*each));
    }
    struct GiveBack {
        std::vector<qic::ChannelData<Component>*>& to;
        std::vector<qic::ChannelData<Component>>& from;
        ~GiveBack() {
            for (std::size_t i = 0; i < from.size(); ++i) {
                *to[i] = std::move(from[i]);
            }
        }
    } giveBack{typed, channels};
    try {
        return qic::AnyPixelBuffer(Raster<Element>(size, channels, false, ""));
    } catch (const qck::CompressionError&) {
        // A zip channel that does not inflate to its size: the file's image data is bad,
        // and zlib's own words are no message for a reader of the file.
        throwPSDError(PSDErrorCode::readInvalidImageData);
    }
}

} // namespace

qic::AnyPixelBuffer makeColorBuffer(std::int64_t bitDepth, const qic::IntegralSize& size,
                                    std::vector<qic::AnyChannelData>& channels) {
    switch (bytesPerSample(bitDepth)) {
    case 1:
        return makeBuffer<qic::PixelARGB8, qic::SurfacePixelBuffer>(size, channels);
    case 2:
        return makeBuffer<qic::PixelRGBA16, qic::SurfacePixelBuffer>(size, channels);
    default:
        return makeBuffer<qic::PixelRGBA32, qic::SurfacePixelBuffer>(size, channels);
    }
}

qic::AnyPixelBuffer makeGrayBuffer(std::int64_t bitDepth, const qic::IntegralSize& size, qic::AnyChannelData& channel) {
    std::vector<qic::AnyChannelData> channels;
    channels.push_back(std::move(channel));
    struct GiveBack {
        qic::AnyChannelData& to;
        std::vector<qic::AnyChannelData>& from;
        ~GiveBack() { to = std::move(from.front()); }
    } giveBack{channel, channels};
    switch (bytesPerSample(bitDepth)) {
    case 1:
        return makeBuffer<qic::PixelGray8, qic::PixelBuffer>(size, channels);
    case 2:
        return makeBuffer<qic::PixelGray16, qic::PixelBuffer>(size, channels);
    default:
        return makeBuffer<qic::PixelGray32, qic::PixelBuffer>(size, channels);
    }
}

void packRows(qic::ChannelData<std::uint8_t>& channel, std::int64_t width, std::int64_t height,
              qic::IneffectiveCompression ineffective) {
    if (width < 0 || height < 0 || (height > 0 && width == 0) ||
        channel.compressionType != qic::ChannelDataCompressionType::none ||
        channel.predictionType != qic::PredictionType::none || channel.dataIsBigEndian ||
        channel.data.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    // Kept between calls for planes of up to some 4096 x 4096; a larger one is given back,
    // so that what every worker keeps stays small.
    constexpr std::size_t keptScratch = std::size_t{17} << 20;
    thread_local std::vector<std::uint8_t> scratch;
    const auto rowSize = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    scratch.clear();
    scratch.reserve(rows * qck::packBitsBound(rowSize));
    std::vector<std::int64_t> counts;
    counts.reserve(rows);
    const qck::ByteView bytes(channel.data);
    for (std::size_t y = 0; y < rows; ++y) {
        const std::size_t before = scratch.size();
        qck::packBits(bytes.subspan(y * rowSize, rowSize), scratch);
        counts.push_back(static_cast<std::int64_t>(scratch.size() - before));
    }
    channel.dataIsBigEndian = true;
    if (scratch.size() < channel.data.size() || ineffective == qic::IneffectiveCompression::keep) {
        channel.data.assign(scratch.begin(), scratch.end());
        channel.compressionType = qic::ChannelDataCompressionType::rle;
        channel.scanlineByteCounts = std::move(counts);
    } else {
        channel.scanlineByteCounts.clear();
    }
    if (scratch.capacity() > keptScratch) {
        std::vector<std::uint8_t>().swap(scratch);
    }
}

qic::AnyChannelData opaqueChannel(std::int64_t bitDepth, std::int64_t width, std::int64_t height) {
    const std::int64_t sampleBytes = bytesPerSample(bitDepth);
    if (width < 0 || height < 0 || (width > 0 && height > maximumDecodedChannelBytes / sampleBytes / width)) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    if (sampleBytes == 4) {
        // 1.0f big-endian: 3F 80 00 00.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * sampleBytes));
        constexpr auto one = std::bit_cast<std::uint32_t>(1.0f);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = static_cast<std::uint8_t>(one >> 24);
            bytes[i + 1] = static_cast<std::uint8_t>(one >> 16);
            bytes[i + 2] = 0;
            bytes[i + 3] = 0;
        }
        return makeStoredChannel(bitDepth, std::move(bytes), PSDCompressionType::uncompressed);
    }
    // Every byte is FF: rows of runs cost a few bytes each instead of a plane beside the
    // pixels they fill.
    std::vector<std::uint8_t> row;
    for (auto left = static_cast<std::size_t>(width * sampleBytes); left > 0;) {
        const std::size_t run = std::min<std::size_t>(left, 128);
        row.push_back(run == 1 ? std::uint8_t{0} : static_cast<std::uint8_t>(257 - run));
        row.push_back(0xFF);
        left -= run;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(row.size() * static_cast<std::size_t>(height));
    for (std::int64_t y = 0; y < height; ++y) {
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    qic::AnyChannelData channel = makeStoredChannel(bitDepth, std::move(bytes), PSDCompressionType::rle);
    std::visit(
        [&](auto& c) {
            c.scanlineByteCounts.assign(static_cast<std::size_t>(height), static_cast<std::int64_t>(row.size()));
        },
        channel.storage());
    return channel;
}

} // namespace qio::detail
