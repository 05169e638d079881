// Image operations of the one-step canvas adjustments: mask restriction, the detail split of
// skin softening (subtract, add back, hue/saturation/value mask, edge-preserving blur) and
// the erosion of defringe. Every function only builds a recipe; kernels live in the image
// framework's kernel library. Any thread.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputThresholdKey = "inputThreshold";
inline constexpr std::string_view kInputCircularKey = "inputCircular";

// The image where the mask's red level is 1, transparent where it is 0, scaled between.
[[nodiscard]] ci::Image qik_masked(const ci::Image& image, const ci::Image& mask);
// Every component of `image` minus that of `other` over the overlap; the empty image when
// the two do not overlap. Values may go below 0: the result is an intermediate.
[[nodiscard]] ci::Image qik_subtracted(const ci::Image& image, const ci::Image& other);
// Every component of the two added over the overlap; the empty image when they do not
// overlap. Adding back what qik_subtracted took gives the original.
[[nodiscard]] ci::Image qik_added(const ci::Image& image, const ci::Image& other);
// A soft grey mask (opaque) of the pixels whose unpremultiplied hue (degrees), saturation
// and value lie inside the ranges; each edge fades linearly over its smoothness. Hue ranges
// may wrap below 0. The empty image for an empty input.
[[nodiscard]] ci::Image qik_hsvMask(const ci::Image& image, double hueMin, double hueMax, double hueSmoothness,
                                    double saturationMin, double saturationMax, double saturationSmoothness,
                                    double valueMin, double valueMax, double valueSmoothness);

// "QIKBilateralBoxBlurFilter": inputImage, inputRadius (pixels), inputThreshold. A box
// blur that averages only the neighbours whose colour differs from the centre pixel by at
// most the threshold in every component, run along rows and then along columns.
[[nodiscard]] std::shared_ptr<ci::Filter> bilateralBoxBlurFilter();
// "QIKMinimumFilter": inputImage, inputRadius (whole pixels), inputCircular (0 for the
// square, 1 for the disc). The componentwise minimum over the neighbourhood; pixels beyond
// the input's extent count as 0. No output without an input image or with a negative or
// non-finite radius.
[[nodiscard]] std::shared_ptr<ci::Filter> minimumFilter();

} // namespace qik
