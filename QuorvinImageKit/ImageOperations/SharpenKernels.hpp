// The image framework's sharpening, detail and denoising filter classes. Every input starts
// unset and is required: without one the output is none. Each blurs an opaque copy of its
// input clamped to its extent (so no transparency from around the input and no edge of its
// own enters the blur) and computes its result over the input's extent from the input itself.
//
// - "QIKUnsharpMaskFilter" (inputImage, inputRadius, inputIntensity, inputThreshold): kernel
//   "unsharpMask" over the image and its Gaussian blur of that radius: every colour channel
//   c' = c + intensity·(c − blurred) on straight colour, where the largest of the channel
//   differences is at least the threshold; alpha kept.
// - "QIKSharpenEdgesFilter" (inputImage, inputIntensity): the same with a fixed blur of 0.8,
//   weighted by the Sobel edge strength of the input at the pixel, so flat areas stay.
// - "QIKHighPassFilter" (inputImage, inputRadius): ½ + (c − blurred) per colour channel, so a
//   flat image is mid grey; alpha kept.
// - "QIKTextureFilter" (inputImage, inputRadius): the unsharp mask of intensity 1, threshold 0.
// - "QIKDehazeFilter" (inputImage, inputIntensity, inputExtent as a rectangle vector): haze
//   removed (intensity > 0) or added (< 0) from the dark channel, the smallest colour
//   component's minimum over a window of dehazeRadii(extent), smoothed; cropped to the extent.
//   None also for an empty or infinite extent.
// - "QIKReduceNoiseFilter" (inputImage, inputIntensity, inputColorIntensity, inputThreshold,
//   inputSharpen): an edge-preserving box blur (radius 2, threshold 1 − threshold) mixed over
//   the opaque input by the intensity, the sharpened input laid over it where the edge mask is
//   bright, the colour blurred (σ 5) and blended in Color mode by the colour intensity when
//   above 0, then the input's alpha multiplied back; cropped to the input's extent.
//
// Registered once, on first use; recipes only, any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputColorIntensityKey = "inputColorIntensity";
inline constexpr std::string_view kInputSharpenKey = "inputSharpen";
inline constexpr std::string_view kInputDehazeExtentKey = "inputExtent";

// The fixed blur radius of the edge sharpening.
inline constexpr double kSharpenEdgesBlurRadius = 0.8;
// The reduce-noise chain's fixed values.
inline constexpr double kReduceNoiseBlurRadius = 2.0;
inline constexpr double kReduceNoiseColorSigma = 5.0;

[[nodiscard]] std::shared_ptr<ci::Filter> unsharpMaskFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> sharpenEdgesFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> highPassFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> textureFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> dehazeFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> reduceNoiseFilter();

// The dehaze window's half-widths for an area: an eighth of its whole width (at least 4)
// across, a sixty-fourth of its whole height (at least 1) up and down; the vertical one is
// also the smoothing's σ.
struct DehazeRadii {
    double horizontal;
    double vertical;
};
[[nodiscard]] DehazeRadii dehazeRadii(const cg::Rect& extent);

} // namespace qik
