// The keyed-coding keys that several of the framework's types write under the same name
// (layers, pages, alpha channels, canvases, patterns, fills, filters), and the stored layer
// types, which the layers write and the reading of layer lists chooses by. Each string is
// defined here once; the strings are those of stored documents and never change.
#pragma once

#include <string_view>

namespace qik {

inline constexpr std::string_view kIdentifierKey = "Identifier";
inline constexpr std::string_view kTitleKey = "Title";
inline constexpr std::string_view kColorLabelKey = "Color Label";
inline constexpr std::string_view kContentKey = "Content";
inline constexpr std::string_view kLayersKey = "Layers";
inline constexpr std::string_view kPixelBufferKey = "Pixel Buffer";

// The "Type" each kind of layer is stored under.
inline constexpr std::string_view kPixelLayerType = "Pixel";
inline constexpr std::string_view kAdjustmentLayerType = "Adjustment";
inline constexpr std::string_view kGroupLayerType = "Group";

} // namespace qik
