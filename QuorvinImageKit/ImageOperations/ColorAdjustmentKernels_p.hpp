// The rows of the hue and selective colour kernels at a chosen lane width, for tests that hold
// every width to the one-pixel form's bits; the kernels run at the widest this processor has.
#pragma once

#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <any>
#include <optional>
#include <span>
#include <vector>

namespace qik {

void hueSaturationRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row);
// The values the hue kernel takes after its image (fatal beyond six ranges).
[[nodiscard]] std::vector<std::any> hueSaturationKernelValues(std::span<const HueRangeShift> ranges,
                                                              const std::optional<HueRangeShift>& master);

// Its values: the nine corrections, then 1 for relative or 0 for absolute.
void selectiveColorRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row);

} // namespace qik
