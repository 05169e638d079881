// What the repair tools (clone stamp, spot removal) take their pixels from, and the image
// that makes: the target canvas alone, the layers up to and including the target's layer,
// or the whole page. Page coordinates; made afresh on each use. Main thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qik {

class Tool;

enum class RepairSampleSource : std::uint8_t { currentLayer = 0, currentLayerAndBelow = 1, allLayers = 2 };

// The repair tools' declared option; presets hold it by name ("Current Layer", "Current
// Layer And Below", "All Layers").
inline constexpr std::string_view kRepairSampleSourceKey = "sampleSource";
inline constexpr std::array<SettingChoice, 3> kRepairSampleSourceChoices{{
    {0, "Current Layer", "Current Layer"},
    {1, "Current Layer And Below", "Current Layer And Below"},
    {2, "All Layers", "All Layers"},
}};
inline constexpr SettingDeclaration kRepairSampleSourceSetting{.key = kRepairSampleSourceKey,
                                                               .type = SettingDeclaration::Type::choice,
                                                               .maximum = 2,
                                                               .presetKey = "Clone Source",
                                                               .title = "Sample",
                                                               .choices = kRepairSampleSourceChoices};

[[nodiscard]] std::string_view repairSampleSourceName(RepairSampleSource source);
[[nodiscard]] std::optional<RepairSampleSource> repairSampleSourceNamed(std::string_view name);
[[nodiscard]] std::optional<RepairSampleSource> repairSampleSourceFromRaw(std::int64_t raw);

// None when there is nothing to sample: for the current layer, a target that is not a
// paintable canvas or has no pixels yet; for the others, no selected page. A target that is
// not a layer's (an alpha channel's) samples as the current layer.
[[nodiscard]] std::optional<ci::Image> repairSampleImage(const Tool& tool, RepairSampleSource source);

} // namespace qik
