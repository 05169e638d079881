#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"

#include <algorithm>
#include <bit>

#include "Platform/compression/CompressionError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"

namespace qio::detail {

namespace {

template <typename Element>
qic::AnyPixelBuffer makeBuffer(const qic::IntegralSize& size, std::vector<qic::AnyChannelData>& stored) {
    using Component = typename Element::ComponentType;
    std::vector<qic::ChannelData<Component>> channels;
    channels.reserve(stored.size());
    for (auto& channel : stored) {
        auto* typed = channel.template as<Component>();
        if (typed == nullptr) {
            throw qic::ImageCoreError(qic::ImageCoreErrorCode::parameterError);
        }
        channels.push_back(std::move(*typed));
    }
    try {
        return qic::AnyPixelBuffer(qic::PixelBuffer<Element>(size, channels, false, ""));
    } catch (const qck::CompressionError&) {
        // A zip channel that does not inflate to its size: the file's image data is bad,
        // and zlib's own words are no message for a reader of the file.
        throwPSDError(PSDErrorCode::readInvalidImageData);
    }
}

} // namespace

qic::AnyPixelBuffer makeColorBuffer(std::int64_t bitDepth, const qic::IntegralSize& size,
                                    std::vector<qic::AnyChannelData> channels) {
    switch (bytesPerSample(bitDepth)) {
    case 1:
        return makeBuffer<qic::PixelARGB8>(size, channels);
    case 2:
        return makeBuffer<qic::PixelRGBA16>(size, channels);
    default:
        return makeBuffer<qic::PixelRGBA32>(size, channels);
    }
}

qic::AnyPixelBuffer makeGrayBuffer(std::int64_t bitDepth, const qic::IntegralSize& size, qic::AnyChannelData channel) {
    std::vector<qic::AnyChannelData> channels;
    channels.push_back(std::move(channel));
    switch (bytesPerSample(bitDepth)) {
    case 1:
        return makeBuffer<qic::PixelGray8>(size, channels);
    case 2:
        return makeBuffer<qic::PixelGray16>(size, channels);
    default:
        return makeBuffer<qic::PixelGray32>(size, channels);
    }
}

qic::AnyChannelData opaqueChannel(std::int64_t bitDepth, std::int64_t width, std::int64_t height) {
    const std::int64_t sampleBytes = bytesPerSample(bitDepth);
    if (width < 0 || height < 0 || (width > 0 && height > maximumDecodedChannelBytes / sampleBytes / width)) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * sampleBytes));
    if (sampleBytes == 4) {
        // 1.0f big-endian: 3F 80 00 00.
        constexpr auto one = std::bit_cast<std::uint32_t>(1.0f);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = static_cast<std::uint8_t>(one >> 24);
            bytes[i + 1] = static_cast<std::uint8_t>(one >> 16);
            bytes[i + 2] = 0;
            bytes[i + 3] = 0;
        }
    } else {
        std::fill(bytes.begin(), bytes.end(), 0xFF);
    }
    return makeStoredChannel(bitDepth, std::move(bytes), PSDCompressionType::uncompressed);
}

} // namespace qio::detail
