// The colour kernel of the core library that starts a distance transform ("prepareDT"): the
// seed field of a mask, 0 where a pixel is at least half covered and +infinity elsewhere, in
// red, green and blue with alpha 1. Pure; any number of render threads.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <string_view>

namespace qic {

inline constexpr std::string_view prepareDistanceTransformKernel = "prepareDT";

void registerDistanceKernels(ci::KernelLibrary& library);

} // namespace qic
