// The framework's private pasteboard types, one per kind of object it exchanges. Each holds
// the object's keyed form, written and read by that object's own pasteboard code; other
// programs get the standard types those objects offer beside them.
#pragma once

#include <string_view>

namespace qik::pasteboardType {

inline constexpr std::string_view page = "com.quorvin-it.QuorvinImageKit.PagePasteboardType";
inline constexpr std::string_view bitmapPattern = "com.quorvin-it.QuorvinImageKit.BitmapPatternPasteboardType";
inline constexpr std::string_view groupLayer = "com.quorvin-it.QuorvinImageKit.GroupLayerPasteboardType";
inline constexpr std::string_view contentLayer = "com.quorvin-it.QuorvinImageKit.ContentLayerPasteboardType";
inline constexpr std::string_view adjustmentLayer = "com.quorvin-it.QuorvinImageKit.AdjustmentLayerPasteboardType";
inline constexpr std::string_view alphaChannel = "com.quorvin-it.QuorvinImageKit.AlphaChannelPasteboardType";

} // namespace qik::pasteboardType
