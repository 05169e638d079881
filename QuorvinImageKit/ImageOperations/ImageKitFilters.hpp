// The image framework's own image operations and kernels: resampling scale filters for the
// cubic and Lanczos placement qualities, the clamp of every component to 0...1, the opaque
// form of removing transparency (clipping groups start from it), the luminance grey of an
// image, and proportional scaling down.
//
// Kernels live in the kernel library of the framework's bundle, registered once, on first
// use, from whichever thread comes first. Every function only builds a recipe.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <memory>

namespace qik {

[[nodiscard]] ci::KernelLibrary& imageKitKernelLibrary();

// Scale filters, inputs "inputImage", "inputScale" (vertical factor), "inputAspectRatio"
// (horizontal over vertical); the bicubic one also "inputB" and "inputC". The scale is
// about the origin; content is resampled with the kernel widened when shrinking, and the
// extent is the input's scaled.
[[nodiscard]] std::shared_ptr<ci::Filter> bicubicScaleFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> lanczosScaleFilter();

// Every colour and alpha component clamped to 0...1.
[[nodiscard]] ci::Image saturated(const ci::Image& image);
// Every pixel made opaque with its own colour (kernel "removeAlpha"), over the image's
// extent; the empty image for an empty one.
[[nodiscard]] ci::Image qik_transparencyRemoved(const ci::Image& image);
// The luminance grey 0.3 red + 0.59 green + 0.11 blue of every pixel, alpha kept
// (kernel "desaturate").
[[nodiscard]] ci::Image qik_desaturated(const ci::Image& image);
// Scaled by min(1, width ratio, height ratio) so that it fits `size` and is never enlarged.
[[nodiscard]] ci::Image qik_proportionallyScaledDown(const ci::Image& image, const cg::Size& size);

} // namespace qik
