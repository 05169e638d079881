// The colour kernels of the core library that start a distance transform ("prepareDT"): the
// seed field of a mask, 0 where a pixel is at least half covered and +infinity elsewhere, in
// red, green and blue with alpha 1. Pure; any number of render threads.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <string_view>

namespace qic {

inline constexpr std::string_view prepareDistanceTransformKernel = "prepareDT";
// The seed field that keeps a soft edge ("prepareSoftDT"): 0 where fully covered, 1 − coverage
// where partly covered, +infinity where uncovered. Chamfered, it reads the distance from a
// pixel's centre to the shape's half-coverage edge plus ½, so a hard edge on the pixel grid
// gives the whole distances the first kernel gives.
inline constexpr std::string_view prepareSoftDistanceTransformKernel = "prepareSoftDT";

void registerDistanceKernels(ci::KernelLibrary& library);

} // namespace qic
