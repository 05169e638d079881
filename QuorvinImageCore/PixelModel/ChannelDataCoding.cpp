// The keyed record of a channel, as native documents, brush tips and patterns store it.
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include <string>

namespace qic {

// Decoding always marks the bytes big-endian, because the record has no field for byte order. A
// host-order channel written here would therefore come back with its multi-byte samples swapped,
// which is why the flag is tested first.
template <ChannelComponentType Component>
void ChannelData<Component>::encode(fnd::Encoder& encoder) const {
    // Refused before the container is opened, so that nothing is written for the channel.
    if (!dataIsBigEndian) {
        throw fnd::EncodingError::invalidValue(encoder.codingPath(), "Channel data must be big-endian to be stored.");
    }
    // The length of each compressed row lives in scanlineByteCounts, which has no key in the
    // record, so those counts would be lost on reading back.
    if (compressionType == ChannelDataCompressionType::rle) {
        throw fnd::EncodingError::invalidValue(encoder.codingPath(), "RLE-compressed channel data cannot be stored.");
    }
    auto container = encoder.container();
    container.encode(kChannelCompressionKey, rawValue(compressionType));
    // A missing key reads back as none in decode, so leaving it out loses nothing.
    if (predictionType != PredictionType::none) {
        container.encode(kChannelPredictionKey, rawValue(predictionType));
    }
    container.encode(kChannelDataKey, fnd::plist::Data::copy(data));
}

template <ChannelComponentType Component>
ChannelData<Component> ChannelData<Component>::decode(const fnd::Decoder& decoder) {
    const auto container = decoder.container();
    auto compression = ChannelDataCompressionType::none;
    if (const auto raw = container.decodeIfPresent<std::string>(kChannelCompressionKey)) {
        const auto parsed = qic::channelDataCompressionType(*raw);
        // Only an absent key falls back to none. A string that is present but unknown must fail,
        // or compressed bytes would be taken for plain samples.
        if (!parsed) {
            throw container.dataCorruptedError(
                kChannelCompressionKey,
                "Cannot initialize ChannelDataCompressionType from invalid String value " + *raw);
        }
        compression = *parsed;
    }
    auto prediction = PredictionType::none;
    if (const auto raw = container.decodeIfPresent<std::string>(kChannelPredictionKey)) {
        const auto parsed = qic::predictionType(*raw);
        if (!parsed) {
            throw container.dataCorruptedError(kChannelPredictionKey,
                                               "Cannot initialize PredictionType from invalid String value " + *raw);
        }
        prediction = *parsed;
    }
    // The length is not compared with a plane size here, since the record holds no width or
    // height. That check belongs to the operations that are given them, such as decompress.
    const auto bytes = container.decode<fnd::plist::Data>(kChannelDataKey);
    return ChannelData(bytes.toVector(), ChannelByteOrder::bigEndian, compression, prediction);
}

// Instantiates just the two members defined in this source file. A component type added to the
// concept needs its own line below, or its encode and decode will not link.
#define QIC_CHANNEL_CODING(Component)                                                                                  \
    template void ChannelData<Component>::encode(fnd::Encoder&) const;                                                 \
    template ChannelData<Component> ChannelData<Component>::decode(const fnd::Decoder&);

QIC_CHANNEL_CODING(std::uint8_t)
QIC_CHANNEL_CODING(std::uint16_t)
QIC_CHANNEL_CODING(float)

#undef QIC_CHANNEL_CODING

} // namespace qic
