// The pasteboard form of a gradient, as engine code that the application's pasteboard
// adapter writes and reads: under the gradient type (colorGradientDataType) the keyed form as
// a binary property list, and under the TIFF type a 256 × 256 preview drawn left to right in
// device RGB. Writing makes both before anything is put on the pasteboard, so a failure
// leaves it as it was. Main thread, as the gradient editor calls it.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qic {

inline constexpr std::size_t kColorGradientPreviewSide = 256;

struct ColorGradientPasteboardItems {
    std::vector<std::uint8_t> gradientData;
    // Absent when no TIFF could be made; the TIFF entry is then left empty.
    std::optional<std::vector<std::uint8_t>> tiffData;
};

// Throws ImageCoreError internalInconsistency when the gradient cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> colorGradientPasteboardData(const ColorGradient& gradient);
// The preview picture as TIFF, or none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> colorGradientPreviewTIFF(const ColorGradient& gradient);
[[nodiscard]] ColorGradientPasteboardItems colorGradientPasteboardItems(const ColorGradient& gradient);

// The gradient of the data the pasteboard holds under the gradient type: ImageCoreError
// unknownError when it holds none; the property-list reader's and the keyed decoder's
// errors pass through unchanged.
[[nodiscard]] ColorGradient colorGradientFromPasteboardData(const std::optional<std::vector<std::uint8_t>>& data);

} // namespace qic
