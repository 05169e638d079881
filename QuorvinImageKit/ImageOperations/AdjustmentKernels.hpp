// Image operations of the one-step canvas adjustments: mask restriction, the detail split of
// skin softening (subtract, add back, hue/saturation/value mask, edge-preserving blur) and
// the erosion of defringe (MinimumFilter.hpp). Every function only builds a recipe; kernels
// live in the image framework's kernel library. Any thread.
#pragma once

#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputThresholdKey = "inputThreshold";

// The image where the mask's red level is 1, transparent where it is 0, scaled between.
[[nodiscard]] ci::Image qik_masked(const ci::Image& image, const ci::Image& mask);
// The image made transparent where the mask is white: masked by the inverted mask.
[[nodiscard]] ci::Image qik_erasing(const ci::Image& image, const ci::Image& mask);
// Every component of `image` minus that of `other` (kernel "subtract"), over `image`'s
// extent: `other` is read only there, transparent where it has no pixels. Values may go
// below 0: the result is an intermediate.
[[nodiscard]] ci::Image qik_subtracted(const ci::Image& image, const ci::Image& other);
// Every component of the two added (kernel "addColor"), over `image`'s extent, `other` read
// only there. Adding back what qik_subtracted took gives the original.
[[nodiscard]] ci::Image qik_added(const ci::Image& image, const ci::Image& other);
// A soft grey mask (opaque) of the pixels whose unpremultiplied hue (degrees), saturation
// and value lie inside the ranges; each edge fades linearly over its smoothness. Hue ranges
// may wrap below 0. The empty image for an empty input.
[[nodiscard]] ci::Image qik_hsvMask(const ci::Image& image, double hueMin, double hueMax, double hueSmoothness,
                                    double saturationMin, double saturationMax, double saturationSmoothness,
                                    double valueMin, double valueMax, double valueSmoothness);

// "QIKBilateralBoxBlurFilter": inputImage, inputRadius (pixels), inputThreshold, none set at
// first and no output until all three are. Each pixel becomes the mean of the input pixels
// of the square within the radius of it in x and y whose every component (0…1) differs from
// its own by at most the threshold. The extent is the input's; a tile reads the input only
// within the radius of it.
[[nodiscard]] std::shared_ptr<ci::Filter> bilateralBoxBlurFilter();

} // namespace qik
