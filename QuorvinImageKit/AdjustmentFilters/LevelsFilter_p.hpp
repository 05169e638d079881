// The Levels table kernel's row and the values it takes, for tests that hold its lane widths
// to the one-pixel loop's bits.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <any>
#include <array>
#include <vector>

namespace qik {

// The tables (one for all three colour channels when their records agree, else one each) and
// the records, in the order the kernel takes them; `records` is composite, red, green, blue.
[[nodiscard]] std::vector<std::any> levelsTableValues(const std::array<LevelsFilter::ChannelLevels, 4>& records,
                                                      double transitionPoint);

// The kernel's row at a lane width (it runs at the widest): four lanes run as the reference.
void levelsTableRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row);

} // namespace qik
