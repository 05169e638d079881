// The core framework's pasteboard types and the data of its colour type: the colour's
// persisted float list ([red, green, blue] or with alpha) as a binary property list. The
// floats are kept as they are, also outside 0…1; no colour space is involved.
//
// Writing a colour encodes it first, so that a failed encoding leaves the pasteboard as it
// was; the application's pasteboard code clears and writes only with data in hand.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qic {

inline constexpr std::string_view colorDataType = "com.quorvin-it.QuorvinImageCore.ColorDataType";
inline constexpr std::string_view colorGradientDataType = "com.quorvin-it.QuorvinImageCore.ColorGradientType";

// Throws ImageCoreError internalInconsistency when the colour cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> colorPasteboardData(const PixelRGBA32& color);

// The colour of the colour type's data. Errors of the property-list reader and decoder are
// thrown as they are; a list of other than 1, 3 or 4 floats is fnd::CocoaError 259.
[[nodiscard]] PixelRGBA32 colorFromPasteboardData(std::span<const std::uint8_t> data);

} // namespace qic
