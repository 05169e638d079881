// What the tone adjustments share in their implementations: the clamping of their setters,
// the ×255 and ×100 integer forms of their PSD blocks, and the fixed four-character codes of
// those blocks. Private to the adjustments.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qik::tone {

// Below the range the lower end, above it the upper end.
[[nodiscard]] inline double clamped(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}

// value × scale truncated toward zero, the product first rounded to nine decimals so that
// a value read from a block (such as 29 / 100) writes the same integer back. Values beyond
// 16 bits are held at its ends: the writers need finite, representable numbers.
[[nodiscard]] inline std::int64_t truncatedScaled(double value, double scale) {
    const double product = std::round(value * scale * 1e9) / 1e9;
    if (!(product == product)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(std::clamp(product, -32768.0, 32767.0)));
}

// The block under the key, if there is one.
[[nodiscard]] inline const std::vector<std::uint8_t>* block(const TaggedPSDBlocks& blocks, std::string_view key) {
    const auto found = blocks.find(qio::PSDFourCharCode::literal(key));
    return found == blocks.end() ? nullptr : &found->second;
}

// The bit depth of the document the filter works in (its steps and roundings follow it); 8
// for a filter without page.
[[nodiscard]] inline int documentBitDepth(const Filter& filter) {
    const auto page = filter.page();
    return page ? page->bitDepth() : 8;
}

} // namespace qik::tone
