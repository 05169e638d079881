// What the repair tools (clone stamp, spot removal) take their pixels from, and the image
// that makes: the target canvas alone, the layers up to and including the target's layer,
// or the whole page. Page coordinates; made afresh on each use. Main thread.
#pragma once

#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qik {

class Tool;

enum class RepairSampleSource : std::uint8_t { currentLayer = 0, currentLayerAndBelow = 1, allLayers = 2 };

// The preset values ("Current Layer", "Current Layer And Below", "All Layers").
[[nodiscard]] std::string_view repairSampleSourceName(RepairSampleSource source);
[[nodiscard]] std::optional<RepairSampleSource> repairSampleSourceNamed(std::string_view name);
[[nodiscard]] std::optional<RepairSampleSource> repairSampleSourceFromRaw(std::int64_t raw);

// None when there is nothing to sample: for the current layer, a target that is not a
// paintable canvas or has no pixels yet; for the others, no selected page. A target that is
// not a layer's (an alpha channel's) samples as the current layer.
[[nodiscard]] std::optional<ci::Image> repairSampleImage(const Tool& tool, RepairSampleSource source);

} // namespace qik
