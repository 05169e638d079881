// The core framework's pasteboard types and colour copy and paste. A colour goes on the
// pasteboard twice: under the own colour type, as its persisted float list ([red, green,
// blue] or with alpha) in a binary property list, kept exactly, also outside 0…1 and with
// no colour space involved; and as a system colour for other programs (16-bit sRGB).
//
// Writing encodes first and clears the pasteboard only with the data in hand, so a failed
// encoding leaves the pasteboard as it was. Main thread, as every pasteboard.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"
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

// Clears the pasteboard and writes the colour under the own type and, as its system colour
// in `colorSpace` matched to sRGB, under the system colour type. Throws ImageCoreError
// internalInconsistency, with the pasteboard untouched, when the colour cannot be encoded.
void writeToPasteboard(const PixelRGBA32& color, const cg::ColorSpace& colorSpace,
                       fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());

// Every four-component pixel writes the colour of its float levels.
template <RGBAPixel P>
requires(!std::same_as<P, PixelRGBA32>) void writeToPasteboard(
    const P& pixel, const cg::ColorSpace& colorSpace, fnd::Pasteboard& pasteboard = fnd::Pasteboard::general()) {
    writeToPasteboard(PixelRGBA32(pixel.red(), pixel.green(), pixel.blue(), pixel.alpha()), colorSpace, pasteboard);
}

// Whether the pasteboard offers the own colour type or a system colour.
[[nodiscard]] bool canReadColorFromPasteboard(const fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());

// The own colour type's floats as they are (`colorSpace` unused), else the system colour
// matched into the RGB space `colorSpace`. Decoding errors of the own type are thrown as
// they are; missing or malformed data, a failed conversion or neither type offered throw
// ImageCoreError unknownError.
[[nodiscard]] PixelRGBA32 readColorFromPasteboard(const cg::ColorSpace& colorSpace,
                                                  fnd::Pasteboard& pasteboard = fnd::Pasteboard::general());

} // namespace qic
