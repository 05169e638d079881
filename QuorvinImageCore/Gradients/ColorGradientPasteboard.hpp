// The pasteboard form of a gradient, through which the gradient editor copies and pastes:
// under the gradient type (colorGradientDataType) the keyed form as a binary property list,
// and under the TIFF type a 256 × 256 preview drawn left to right in device RGB, made when a
// reader first asks for it (none when it cannot be made). Writing encodes first and clears
// the pasteboard only with the data in hand, so a failed encoding leaves it as it was. Main
// thread, as every pasteboard.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qic {

inline constexpr std::size_t kColorGradientPreviewSide = 256;

// Throws ImageCoreError internalInconsistency when the gradient cannot be encoded.
[[nodiscard]] std::vector<std::uint8_t> colorGradientPasteboardData(const ColorGradient& gradient);
// The preview picture as TIFF, or none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> colorGradientPreviewTIFF(const ColorGradient& gradient);

// The gradient of the data the pasteboard holds under the gradient type: ImageCoreError
// unknownError when it holds none; the property-list reader's and the keyed decoder's
// errors pass through unchanged.
[[nodiscard]] ColorGradient colorGradientFromPasteboardData(const std::optional<std::vector<std::uint8_t>>& data);

// Clears the pasteboard and writes both types; the title is not written. Throws
// ImageCoreError internalInconsistency, with the pasteboard untouched, when the gradient
// cannot be encoded.
void writeToPasteboard(const ColorGradient& gradient, fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());
// Whether the pasteboard offers the gradient type.
[[nodiscard]] bool canReadColorGradientFromPasteboard(const fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());
// The gradient under the gradient type, with the errors of colorGradientFromPasteboardData.
[[nodiscard]] ColorGradient readColorGradientFromPasteboard(fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());

} // namespace qic
