// The compression codes of PSD channel image data.
#pragma once

#include <cstdint>
#include <optional>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

namespace qio {

// The enumerators are numbered as the codes in the file, without a gap from 0 to 3. The range test
// and the cast in psdCompressionTypeFromRawValue rely on that, so a new code has to change both
// places.
enum class PSDCompressionType : std::int64_t {
    uncompressed = 0,
    rle = 1,
    zip = 2,
    zipWithPrediction = 3,
};

// Nothing outside 0 to 3.
[[nodiscard]] constexpr std::optional<PSDCompressionType> psdCompressionTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<PSDCompressionType>(raw);
}

// The channel compression and prediction of each code.
[[nodiscard]] constexpr qic::ChannelDataCompressionType channelDataCompression(PSDCompressionType type) {
    switch (type) {
    case PSDCompressionType::uncompressed:
        return qic::ChannelDataCompressionType::none;
    case PSDCompressionType::rle:
        return qic::ChannelDataCompressionType::rle;
    // Both zip codes give the same compression here. Only channelDataPrediction tells them apart,
    // so a caller needs both results to get back to the code it started from.
    case PSDCompressionType::zip:
    case PSDCompressionType::zipWithPrediction:
        return qic::ChannelDataCompressionType::zip;
    }
    // Reached only by a value that is none of the enumerators, which a cast can make.
    return qic::ChannelDataCompressionType::none;
}

[[nodiscard]] constexpr qic::PredictionType channelDataPrediction(PSDCompressionType type) {
    return type == PSDCompressionType::zipWithPrediction ? qic::PredictionType::sub : qic::PredictionType::none;
}

// The inverse; nothing for zip with a prediction other than none or Sub.
[[nodiscard]] constexpr std::optional<PSDCompressionType>
psdCompressionType(qic::ChannelDataCompressionType compression, qic::PredictionType prediction) {
    // The prediction counts for zip alone: none with Sub still gives uncompressed, and rle with
    // Sub gives rle.
    switch (compression) {
    case qic::ChannelDataCompressionType::none:
        return PSDCompressionType::uncompressed;
    case qic::ChannelDataCompressionType::rle:
        return PSDCompressionType::rle;
    case qic::ChannelDataCompressionType::zip:
        if (prediction == qic::PredictionType::none) {
            return PSDCompressionType::zip;
        }
        if (prediction == qic::PredictionType::sub) {
            return PSDCompressionType::zipWithPrediction;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qio
