// The kernels of the tone adjustments: the brightness curve, the luminosity grey, the
// largest channel and the posterize steps, each registered by its own unit in the
// framework's kernel library on first use. Every function only builds a recipe.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qik {

// The brightness curve (kernel "brightness"): for b = 0 the image itself; otherwise every
// straight colour component goes through the quadratic Bézier curve from (0, 0) to (1, 1)
// whose control point lies half a unit from the origin on the line of slope g, with
// g = 1 + b for b > 0 and 1 / (1 − b) for b < 0 (so the curve leaves black with slope g);
// beyond 0 and 1 it goes on along its end tangents. Alpha is kept; the extent is the image's.
[[nodiscard]] ci::Image qik_adjustedBrightness(const ci::Image& image, double brightness);
// The curve's kernel arguments for a brightness: g, then the control point's y and x
// (0.5·sin and 0.5·cos of the slope's angle).
struct BrightnessCurve {
    double slope;
    double controlY;
    double controlX;
};
[[nodiscard]] BrightnessCurve brightnessCurve(double brightness);
// One straight component through that curve.
[[nodiscard]] double brightnessCurveValue(const BrightnessCurve& curve, double x);
// The luminosity 0.3 red + 0.59 green + 0.11 blue in every colour component, alpha kept
// (kernel "luminosity"), over the image's extent.
[[nodiscard]] ci::Image qik_luminosityImage(const ci::Image& image);
// The largest magnitude of the three colour components of every pixel in all three, alpha
// kept (kernel "maximumMagnitudeChannelFilter"), over the image's extent.
[[nodiscard]] ci::Image qik_maximumMagnitudeChannel(const ci::Image& image);

inline constexpr std::string_view kInputLevelsKey = "inputLevels";
inline constexpr std::string_view kInputBitDepthKey = "inputBitDepth";
// "QIKPosterizeFilter": inputImage and inputLevels, both required and unset in a new filter;
// the levels are read as a whole number (2.7 is 2); inputBitDepth, the document's depth, is
// optional (8 unless 16 or more). The kernel "posterize" below; none while an input is unset
// or for fewer than 2 levels.
[[nodiscard]] std::shared_ptr<ci::Filter> posterizeFilter();
// Every straight colour component reduced to `levels` evenly spaced values from 0 to 1
// (component c in 0...1, taken on the 16-bit grid as v = round(c·65535), becomes
// min(⌊v·levels / d⌋, levels − 1) / (levels − 1); values outside are clamped first), alpha
// kept (kernel "posterize"). For a document of 8 bits d = 65792, steps 256 wide on the 8-bit
// scale (⌊v·255·levels / (65535·256)⌋); for one of 16 bits d = 65536, steps of the 16-bit
// value itself. None for fewer than 2 levels. Goes through the filter above.
[[nodiscard]] std::optional<ci::Image> qik_posterized(const ci::Image& image, int levels, int bitDepth = 8);
// Black and white at a level in 0...1 (kernel "levelThreshold"), itself rounded to a whole
// 8-bit level L: white (the pixel's alpha) where the straight colour's luminance 0.30 red +
// 0.59 green + 0.11 blue reaches L, black elsewhere; alpha kept. For a document of 8 bits
// the luminance is rounded to a whole level first, for one of 16 bits it is compared as it is.
// The core threshold filter (masks, tools) keeps its own luminance.
[[nodiscard]] ci::Image qik_levelThresholded(const ci::Image& image, double level, int bitDepth = 8);
} // namespace qik
