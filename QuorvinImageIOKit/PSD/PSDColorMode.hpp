// The colour-mode field of the PSD file header.
#pragma once

#include <cstdint>
#include <optional>

namespace qio {

enum class PSDColorMode : std::int64_t {
    bitmap = 0,
    grayscale = 1,
    indexed = 2,
    rgb = 3,
    cmyk = 4,
    multichannel = 7,
    duotone = 8,
    lab = 9,
};

// Nothing for 5, 6, negative values and values above 9.
[[nodiscard]] constexpr std::optional<PSDColorMode> psdColorModeFromRawValue(std::int64_t raw) {
    switch (raw) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
        return static_cast<PSDColorMode>(raw);
    default:
        return std::nullopt;
    }
}

[[nodiscard]] constexpr std::int64_t rawValue(PSDColorMode mode) { return static_cast<std::int64_t>(mode); }

} // namespace qio
