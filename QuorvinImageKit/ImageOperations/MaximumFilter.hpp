// "QIKMaximumFilter": inputImage, inputRadius (whole pixels, rounded), inputCircular (0 for
// the square, 1 for the disc). The componentwise maximum over the neighbourhood, that is the
// dilation of a mask; pixels beyond the input's extent count as 0, and the output's extent
// is the input's grown by the radius so that the dilated rim is kept. The square runs as two
// one-dimensional passes (rows, then columns). No output without an input image or with a
// negative or non-finite radius. Builds recipes only; any thread.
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
