// What the colour adjustments share for their stored forms: numbers of preset entries (the
// filters' presetNumber), and the whole-percent fields of their PSD blocks.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace qik {

// value × scale truncated toward zero. The product is first rounded to nine decimals, so
// that a whole percent read from a file (0.29 × 100 is 28.999…) is written back as itself;
// 0.555 still gives 55.
[[nodiscard]] inline std::int64_t truncatedScaled(double value, double scale) {
    return static_cast<std::int64_t>(std::trunc(std::round(value * scale * 1e9) / 1e9));
}

// Below low gives low, otherwise at most high (NaN stays NaN).
[[nodiscard]] inline double clampedInto(double value, double low, double high) {
    value = std::min(value, high);
    return value < low ? low : value;
}

} // namespace qik
