// "QIKMinimumFilter" and "QIKErodeFilter": inputImage, inputRadius (pixels, a real number),
// inputCircular (0 for the square, anything else for the disc), all required and unset in a
// new filter. Recipes only; any thread.
//
// The minimum: every component the minimum over the window around the pixel, the square of
// half-width ⌊r⌋ (two passes, rows then columns) or the disc of radius r (offsets with
// dx² + dy² ≤ r²); samples beyond the input's extent are transparent. The output's extent is
// the input's grown by ⌈r⌉ on every side; each pass reads the destination grown by r. No
// output while an input is unset, or for a radius that is negative, not finite or whose
// ⌈r⌉ exceeds 2³¹ − 1.
//
// The erode: the input's colours with the alpha of its minimum (QIKPremultiplyWithBackground
// over the unpremultiplied input), so the covered region shrinks by the radius while colours
// keep their values; none while an input is unset, else always an image.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputCircularKey = "inputCircular";

[[nodiscard]] std::shared_ptr<ci::Filter> minimumFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> erodeFilter();

// What the minimum and maximum kernels read of input `index` for a destination: the first
// input's destination grown by the radius on every side, any other's the destination.
[[nodiscard]] cg::Rect rankRegionOf(double radius, int index, const cg::Rect& destination);
// Whether the filters take the radius: finite, not negative, ⌈r⌉ a 32-bit integer.
[[nodiscard]] bool rankRadiusIsUsable(double radius);

} // namespace qik
