// The automatic analysis behind auto enhance and red-eye reduction: it looks at an image
// and proposes an ordered list of filters (input image not yet set) that correct it.
//
// Enhance, from the red, green and blue histograms of the covered pixels:
// - levels ("CIColorMatrix"): stretches the range between the 0.5 % and 99.5 % levels of
//   all channels to 0 … 1, proposed when that range leaves 2 % or more unused;
// - exposure ("CIGammaAdjust"): moves the median grey level toward 0.5 with a gamma kept
//   within 0.6 … 1.6, proposed when the median lies outside 0.4 … 0.6;
// - vibrance ("QIKVibranceFilter", inputAmount): lifts weak saturation more than strong,
//   proposed when the mean saturation is below 0.25 and not nearly grey.
// Red-eye: faces and their eyes from the face detector; for each eye with strongly red
// pixels, one "QIKRedEyeCorrectionFilter" (inputRectangle: the eye's rectangle) that sets
// the red of red-dominant pixels inside it to the mean of green and blue.
//
// An empty list means nothing to correct. Renders pixels (histogram, face detection); any
// thread.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <vector>

namespace qik {

struct AutoAdjustmentOptions {
    bool enhance = true;
    bool redEye = true;
};

[[nodiscard]] std::vector<std::shared_ptr<ci::Filter>> autoAdjustmentFilters(const ci::Image& image,
                                                                             const AutoAdjustmentOptions& options);

[[nodiscard]] std::shared_ptr<ci::Filter> vibranceFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> redEyeCorrectionFilter();

} // namespace qik
