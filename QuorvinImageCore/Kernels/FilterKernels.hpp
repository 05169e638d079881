// The kernels of the core framework's generator and image filters and of its image
// operations, registered in the core kernel library by function name. Colour kernels work
// on rows of premultiplied float RGBA; positions are pixel centres (x + ½, y + ½) in the
// image's own coordinates, y up. The per-pixel rules are written above each kernel body in
// FilterKernels.cpp; the few that callers or tests need as numbers are declared here.
//
// Everything here is pure and may run on any number of render threads at once.
#pragma once

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"

#include <cstdint>
#include <string_view>

namespace qic {

inline constexpr std::string_view colorSpectrumImageKernel = "colorSpectrumImage";
inline constexpr std::string_view hueWheelKernel = "hueWheel";
inline constexpr std::string_view colorWheelKernel = "colorWheel";
inline constexpr std::string_view saturationValuePanelKernel = "saturationValuePanel";
inline constexpr std::string_view triangularSaturationValuePanelKernel = "triangularSaturationValuePanel";
inline constexpr std::string_view angleGradientKernel = "angleGradient";
inline constexpr std::string_view turnedAngleGradientKernel = "turnedAngleGradient";
inline constexpr std::string_view diamondGradientKernel = "diamondGradient";
inline constexpr std::string_view reflectedGradientKernel = "reflectedGradient";
inline constexpr std::string_view thresholdKernel = "threshold";
inline constexpr std::string_view sobelKernel = "sobel";
inline constexpr std::string_view bevelKernel = "bevel";
inline constexpr std::string_view surfaceNormalsKernel = "surfaceNormals";
inline constexpr std::string_view dotProductKernel = "dotProduct";
inline constexpr std::string_view ditherKernel = "dither";
inline constexpr std::string_view mixWithMaskKernel = "mixWithMask";
inline constexpr std::string_view customGammaKernel = "customGamma";
inline constexpr std::string_view customGammaInversedKernel = "customGammaInversed";

// The Sobel kernel's row of `count` pixels into o: up, middle and down the rows above, at and
// below it (y up), each from the pixel left of the first. Every width gives the reference's
// bits.
void sobelRow(ci::lanes::Width width, float* o, const float* up, const float* middle, const float* down,
              std::int64_t count);

// Adds the kernels above to the library; called once by the core library's registration.
void registerFilterKernels(ci::KernelLibrary& library);

// The fully saturated, full-value colour of a hue given in sixths of a turn (0 … 6, red at
// 0 and 6), as red, green, blue.
void hueColor(float hueSixths, float* rgb);

// The level the threshold kernel compares with the level: the grey of a grey pixel, the
// Rec. 601 luma of a coloured one, both of the unpremultiplied colour. Grey pixels compare
// exactly, so a mask value equal to the level turns white.
[[nodiscard]] float thresholdValue(float red, float green, float blue);

} // namespace qic
