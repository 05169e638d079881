// QIKPointillizeFilter: the image repainted as round dots. Dots sit on the crystallize
// filter's grid (pitch "inputScale", anchored at "inputCenter", two components), each moved
// within its cell by up to ±½ × "inputScatter" pitches, its radius 0.6 pitch shrunk by up
// to "inputSizeJitter" of itself, its edge soft over the outer 1 − "inputHardness" of the
// radius, its colour the image's at its centre; where dots overlap the one covering most
// wins. The random values come from the core framework's uniform noise at the cell's index,
// so the same inputs give the same dots in every run.
//
// "inputDensity" passes (a whole number) are laid one over the other (source-over, the later
// on top), the noise moved by (7, 7) for each next pass; "inputColorNoise" above 0 adds that
// much of the pass's noise to the image before the pass. The output reaches
// ⌈0.5·s + s·scatter⌉ beyond the input's extent, transparent between dots. None when an input
// is missing, the centre has not two components, the density is 0 or less or the pitch is not
// a positive finite number.
//
// Registered once, on first use, under "QIKPointillizeFilter"; recipes only.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputSizeJitterKey = "inputSizeJitter";
inline constexpr std::string_view kInputHardnessKey = "inputHardness";
inline constexpr std::string_view kInputDensityKey = "inputDensity";
inline constexpr std::string_view kInputColorNoiseKey = "inputColorNoise";

[[nodiscard]] std::shared_ptr<ci::Filter> pointillizeFilter();

} // namespace qik
