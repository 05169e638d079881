// The selection tools' options, declared once: every selection tool has its opacity and
// feather; the ellipse and the lassos add anti-aliasing, the magic wand its tolerance and its
// three switches, the quick selection its two switches (its brush is its own code). The tools'
// setters, presets and options panes derive from these tables.
#pragma once

#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include <array>
#include <string_view>

namespace qik {

inline constexpr std::string_view kSelectionOpacityKey = "opacity";
inline constexpr std::string_view kSelectionFeatherKey = "feather";
inline constexpr std::string_view kSelectionAntiAliasKey = "antiAlias";
inline constexpr std::string_view kSelectionToleranceKey = "tolerance";
inline constexpr std::string_view kSelectionContiguousKey = "contiguous";
inline constexpr std::string_view kSelectionSampleAllLayersKey = "sampleAllLayers";

inline constexpr SettingDeclaration kSelectionOpacitySetting{.key = kSelectionOpacityKey,
                                                             .minimum = 0,
                                                             .maximum = 1,
                                                             .defaultValue = 1,
                                                             .presetKey = "Opacity",
                                                             .title = "Opacity"};
inline constexpr SettingDeclaration kSelectionFeatherSetting{.key = kSelectionFeatherKey,
                                                             .minimum = 0,
                                                             .maximum = 100,
                                                             .defaultValue = 0,
                                                             .presetKey = "Feather",
                                                             .title = "Feather"};
// Switches default to on unless a table says otherwise.
inline constexpr SettingDeclaration kSelectionAntiAliasSetting{.key = kSelectionAntiAliasKey,
                                                               .type = SettingDeclaration::Type::toggle,
                                                               .defaultValue = 1,
                                                               .presetKey = "Anti Alias",
                                                               .title = "Anti-alias"};
// A fraction of the full range: the flood fill takes 0 … 1 only.
inline constexpr SettingDeclaration kSelectionToleranceSetting{.key = kSelectionToleranceKey,
                                                               .minimum = 0,
                                                               .maximum = 1,
                                                               .defaultValue = 0.1,
                                                               .presetKey = "Tolerance",
                                                               .title = "Tolerance"};
inline constexpr SettingDeclaration kSelectionContiguousSetting{.key = kSelectionContiguousKey,
                                                                .type = SettingDeclaration::Type::toggle,
                                                                .defaultValue = 1,
                                                                .presetKey = "Contiguous",
                                                                .title = "Contiguous"};
inline constexpr SettingDeclaration kSelectionSampleAllLayersSetting{.key = kSelectionSampleAllLayersKey,
                                                                     .type = SettingDeclaration::Type::toggle,
                                                                     .defaultValue = 1,
                                                                     .presetKey = "Sample All Layers",
                                                                     .title = "Sample All Layers"};

inline constexpr std::array kSelectionToolSettings{kSelectionOpacitySetting, kSelectionFeatherSetting};
// The ellipse and the three lassos.
inline constexpr std::array kAntiAliasedSelectionToolSettings{kSelectionOpacitySetting, kSelectionFeatherSetting,
                                                              kSelectionAntiAliasSetting};
inline constexpr std::array kMagicWandToolSettings{kSelectionOpacitySetting,    kSelectionFeatherSetting,
                                                   kSelectionToleranceSetting,  kSelectionAntiAliasSetting,
                                                   kSelectionContiguousSetting, kSelectionSampleAllLayersSetting};
inline constexpr std::array kQuickSelectionToolSettings{kSelectionOpacitySetting, kSelectionFeatherSetting,
                                                        kSelectionAntiAliasSetting, kSelectionSampleAllLayersSetting};

} // namespace qik
