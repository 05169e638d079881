// The compression codes of PSD channel image data.
#pragma once

#include <cstdint>
#include <optional>

namespace qio {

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

} // namespace qio
