// The noise filter classes of the image framework, on the core framework's fixed, tiled
// noise images (the same pixels in every run, repeating every 512 pixels):
//
// - QIKAddNoiseFilter ("inputImage", "inputIntensity", "inputMonochrome", "inputGaussian"):
//   the image with noise added, c' = c + intensity·(n − ½)·a in every colour component of
//   the premultiplied pixel, alpha kept, over the input's extent. Gaussian noise when
//   "inputGaussian" is not 0, else uniform; with "inputMonochrome" every channel takes the
//   noise's green. None when an input is missing.
// - QIKSoftNoiseFilter ("inputScale"): a generator of the Gaussian noise enlarged by the
//   scale and blurred with sigma scale / 2; infinite. None without a scale.
//
// Registered once, on first use; recipes only.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputIntensityKey = "inputIntensity";
inline constexpr std::string_view kInputMonochromeKey = "inputMonochrome";
inline constexpr std::string_view kInputGaussianKey = "inputGaussian";
inline constexpr std::string_view kInputNoiseScaleKey = "inputScale";

[[nodiscard]] std::shared_ptr<ci::Filter> addNoiseFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> softNoiseFilter();
// The add-noise kernel over the image's extent with a noise image of the caller's (a moved
// copy of the uniform noise, say): c' = c + intensity·(n − ½)·a.
[[nodiscard]] ci::Image addingNoise(const ci::Image& image, const ci::Image& noise, double intensity);

} // namespace qik
