// The keyed-coding keys that several of the framework's types write under the same name
// (layers, pages, alpha channels, canvases, patterns, fills, filters). Each key string is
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

} // namespace qik
