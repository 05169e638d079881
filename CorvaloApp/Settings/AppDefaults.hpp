// The application's user-default keys and values, each spelled once.
#pragma once

#include <string_view>

namespace corvalo::defaults {

inline constexpr std::string_view appearance = "Appearance";
inline constexpr std::string_view appearanceLight = "Light";
inline constexpr std::string_view appearanceDark = "Dark";
inline constexpr std::string_view appearanceAuto = "Auto";

inline constexpr std::string_view lastExportFileType = "Last Export File Type";
inline constexpr std::string_view lastExportLossyCompressionQuality = "Last Export Lossy Compression Quality";
inline constexpr std::string_view lastExportIncludedMetadata = "Last Export Included Metadata";
inline constexpr std::string_view lastExportIncludedLocationMetadata = "Last Export Included Location Metadata";

inline constexpr std::string_view imageViewBackgroundType = "Image View Background Type";
inline constexpr std::string_view backgroundTypeDefault = "Default";
inline constexpr std::string_view backgroundTypeCustom = "Custom";
inline constexpr std::string_view imageViewBackgroundColor = "Image View Background Color";
inline constexpr std::string_view imageViewBorderType = "Image View Border Type";
inline constexpr std::string_view borderTypeNone = "None";
inline constexpr std::string_view borderTypeFrame = "Frame";
inline constexpr std::string_view borderTypeShadow = "Shadow";

inline constexpr std::string_view showToolOptions = "Show Tool Options";
inline constexpr std::string_view showHistogram = "Show Histogram";
inline constexpr std::string_view showLayers = "Show Layers";
inline constexpr std::string_view showViewOptions = "Show View Options";
inline constexpr std::string_view showPixelGrid = "Show Pixel Grid";
inline constexpr std::string_view allowSamplingOutside = "Allow Sampling Outside";
inline constexpr std::string_view useSystemColorPicker = "QuorvinImageKit.Use System Color Picker";
inline constexpr std::string_view snap = "Snap";

// Read and written, never registered.
inline constexpr std::string_view whatsNewPresented = "What's New Presented";
inline constexpr std::string_view whatsNewVersion = "2.3";
inline constexpr std::string_view launchCount = "Launch Count";
inline constexpr std::string_view lastReviewRequestVersion = "Last Review Request Version";

} // namespace corvalo::defaults
