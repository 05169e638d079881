// "QIKMaximumFilter": the minimum filter's design (MinimumFilter.hpp) with the maximum over
// the window, the dilation of a mask: inputImage, inputRadius (pixels, a real number),
// inputCircular, all required and unset in a new filter; the output's extent is the input's
// grown by ⌈r⌉, so the dilated rim is kept. Builds recipes only; any thread.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>

namespace qik {

[[nodiscard]] std::shared_ptr<ci::Filter> maximumFilter();
// The filter applied once; none where the filter gives no output.
[[nodiscard]] std::optional<ci::Image> dilated(const ci::Image& image, double radius, bool circular = false);

} // namespace qik
