// The row bodies of the colour-lookup kernels of the core library ("colorMap_aa",
// "gradientMap_aa", "maxChannelDistance"), on premultiplied float RGBA rows. The formulas are
// written above each body in ColorMapKernels.cpp. Pure; any number of render threads.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace qic {

inline constexpr std::string_view colorMapKernel = "colorMap_aa";
inline constexpr std::string_view gradientMapKernel = "gradientMap_aa";
inline constexpr std::string_view maxChannelDistanceKernel = "maxChannelDistance";

// Each colour component through its channel's curve of any length (empty: unchanged).
void colorMapRow(const float* in, float* out, std::int64_t count, std::span<const float> red,
                 std::span<const float> green, std::span<const float> blue);
// Each pixel's level looked up in a table of 256 entries of red, green, blue, opacity.
void gradientMapRow(const float* in, float* out, std::int64_t count, std::span<const float> table);
// The largest component difference to `color` (premultiplied), as an opaque grey.
void maxChannelDistanceRow(const float* in, float* out, std::int64_t count, const ci::Color& color);

// Adds the three kernels to the library; called once by the core library's registration.
void registerColorMapKernels(ci::KernelLibrary& library);

} // namespace qic
