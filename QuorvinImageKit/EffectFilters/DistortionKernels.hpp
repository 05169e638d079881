// The framework's own distortion filter kind:
//
// - "QIKPolarCoordinatesFilter": inputImage, inputExtent (a cg::Rect: the page), inputInverse
//   (bool, default false). The extent is scaled in y to a square of its width; the warp
//   kernel "polarCoordinates" then lays the square image around its centre (x runs once round
//   from the left, counter-clockwise from the −x axis; the top edge goes to the centre, the
//   bottom edge to the inscribed circle), "polarCoordinatesInverted" unrolls it again, each the
//   other's inverse; the result is scaled back to the extent. Beyond the square the image
//   repeats its edge pixels. Every tile reads the whole square. Output none without an image
//   or with a missing, empty or unbounded extent.
//
// Any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputExtentKey = "inputExtent";
inline constexpr std::string_view kInputInverseKey = "inputInverse";

[[nodiscard]] std::shared_ptr<ci::Filter> polarCoordinatesFilter();

} // namespace qik
