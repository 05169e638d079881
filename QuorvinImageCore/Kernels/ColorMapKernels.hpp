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

// Curves and tables are the kernels' data arguments: native-order floats, read in place.

// Each colour component through its channel's curve of any length (empty: unchanged).
void colorMapRow(const float* in, float* out, std::int64_t count, std::span<const std::byte> red,
                 std::span<const std::byte> green, std::span<const std::byte> blue);
// Each pixel's level looked up in a table of 256 entries of red, green, blue, opacity; a
// shorter table reads as zeros where it ends.
void gradientMapRow(const float* in, float* out, std::int64_t count, std::span<const std::byte> table);
// The largest component difference to `color` (premultiplied), as an opaque grey.
void maxChannelDistanceRow(const float* in, float* out, std::int64_t count, const ci::Color& color);

// Adds the three kernels to the library; called once by the core library's registration.
void registerColorMapKernels(ci::KernelLibrary& library);

} // namespace qic
