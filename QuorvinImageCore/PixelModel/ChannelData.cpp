/*
 * Maps compression and prediction types to their stored names and back, and changes a channel's
 * samples in place between byte orders and between 16-bit ranges. `dataIsBigEndian` ties the
 * operations together: the conversions flip it along with the bytes, and the range changes insist
 * on host order because they do arithmetic on the samples. A call in the wrong state is a fatal
 * error, whereas a bad sample value throws.
 */
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ChannelSamples_p.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>

namespace qic {

std::string_view rawValue(ChannelDataCompressionType type) {
    switch (type) {
    case ChannelDataCompressionType::none:
        return kCompressionNone;
    case ChannelDataCompressionType::rle:
        return kCompressionRLE;
    case ChannelDataCompressionType::zip:
        return kCompressionZip;
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    QTK_FATAL("Unknown channel compression.");
}

std::string_view rawValue(PredictionType type) {
    switch (type) {
    case PredictionType::none:
        return kPredictionNone;
    case PredictionType::sub:
        return kPredictionSub;
    case PredictionType::up:
        return kPredictionUp;
    case PredictionType::average:
        return kPredictionAverage;
    case PredictionType::paeth:
        return kPredictionPaeth;
    }
    QTK_FATAL("Unknown prediction type.");
}

// Compares against rawValue, so both directions share one set of names. A new enumerator must join
// this list too, or its name gives nullopt.
std::optional<ChannelDataCompressionType> channelDataCompressionType(std::string_view raw) {
    for (auto type :
         {ChannelDataCompressionType::none, ChannelDataCompressionType::rle, ChannelDataCompressionType::zip}) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<PredictionType> predictionType(std::string_view raw) {
    for (auto type : {PredictionType::none, PredictionType::sub, PredictionType::up, PredictionType::average,
                      PredictionType::paeth}) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

template <ChannelComponentType Component>
void ChannelData<Component>::reduce16BitColorRange() {
    if (dataIsBigEndian) {
        QTK_FATAL("The 16-bit range of a channel is reduced in host byte order only.");
    }
    if constexpr (std::same_as<Component, std::uint16_t>) {
        for (std::uint16_t& v : detail::samples<std::uint16_t>(data)) {
            // Halving before adding keeps the sum within 16 bits: 65535 becomes 32767 + 1 = 32768,
            // the largest value expand16BitColorRange accepts.
            v = static_cast<std::uint16_t>((v >> 1) + 1);
        }
    }
}

template <ChannelComponentType Component>
void ChannelData<Component>::expand16BitColorRange() {
    if (dataIsBigEndian) {
        QTK_FATAL("The 16-bit range of a channel is expanded in host byte order only.");
    }
    if constexpr (std::same_as<Component, std::uint16_t>) {
        const auto values = detail::samples<std::uint16_t>(data);
        // Checked first, so that a bad sample leaves the channel as it was.
        if (std::any_of(values.begin(), values.end(), [](std::uint16_t v) { return v > 32768; })) {
            throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
        }
        for (std::uint16_t& v : values) {
            // 32768 becomes 65535 and 1 stays 1. Zero is kept apart because 2 × 0 - 1 would wrap
            // round to 65535.
            v = v == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(2 * v - 1);
        }
    }
}

template <ChannelComponentType Component>
void ChannelData<Component>::convertToBigEndian() {
    if (dataIsBigEndian) {
        QTK_FATAL("The channel is already big-endian.");
    }
    // The flag must change together with the bytes, since a second swap would silently restore the
    // old order.
    detail::swapSamples<Component>(data);
    dataIsBigEndian = true;
}

template <ChannelComponentType Component>
void ChannelData<Component>::convertFromBigEndian() {
    if (!dataIsBigEndian) {
        QTK_FATAL("The channel is already in host byte order.");
    }
    detail::swapSamples<Component>(data);
    dataIsBigEndian = false;
}

template struct ChannelData<std::uint8_t>;
template struct ChannelData<std::uint16_t>;
template struct ChannelData<float>;

} // namespace qic
