// "QIKMinimumFilter" and "QIKErodeFilter": inputImage, inputRadius (pixels, a real number),
// inputCircular (0 for the square, anything else for the disc), all required and unset in a
// new filter. Recipes only; any thread.
//
// The minimum: every component the minimum over the window around the pixel, the square of
// half-width ⌊r⌋ (two passes, rows then columns) or the disc of radius r (offsets with
// dx² + dy² ≤ r²); samples beyond the input's extent are transparent. The output's extent is
// the input's grown by ⌈r⌉ on every side (rankRegionOf: what each pass reads). No
// output while an input is unset, or for a radius that is negative, not finite or whose
// ⌈r⌉ exceeds 2³¹ − 1.
//
// The erode: the input's straight colours with the alpha of its minimum (the opaque copy of
// the input premultiplied by the minimum's alpha), so the covered region shrinks by the
// radius while colours keep their values; where the minimum gives none, the input's own
// alpha. None while an input is unset, else always an image.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"

#include <memory>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputCircularKey = "inputCircular";

[[nodiscard]] std::shared_ptr<ci::Filter> minimumFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> erodeFilter();

// What a pass of the minimum and maximum kernels reads of its input for a destination: the
// destination grown by the radius along the pass's axis (both for the disc), cut to the
// filter input's extent grown by a pixel (the vertical pass: to its rows), since every
// sample beyond it is transparent anyway. Each pass thus reads no more than its window needs, whatever the radius.
enum class RankPass { horizontal, vertical, disc };
[[nodiscard]] cg::Rect rankRegionOf(double radius, RankPass pass, const cg::Rect& destination,
                                    const cg::Rect& inputExtent);
// Whether the filters take the radius: finite, not negative, ⌈r⌉ a 32-bit integer.
[[nodiscard]] bool rankRadiusIsUsable(double radius);

} // namespace qik
