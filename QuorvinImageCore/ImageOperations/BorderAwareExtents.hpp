// Border-aware growing and cropping of extents, so that content on the border of a bounding
// rectangle (a page) does not fade when it is blurred or resampled: the sides on the border
// stay put, the others grow by a pixel and are cut back afterwards. Pure; any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

namespace qic {

// `rect` grown by one pixel on every side that does not lie on the page border.
[[nodiscard]] cg::Rect adjustedForConditionallyClamping(const cg::Rect& rect, const cg::Rect& page);
// For each side: `original`'s edge where it lies on the page border, else `grown`'s.
[[nodiscard]] cg::Rect conditionallyCroppedBack(const cg::Rect& grown, const cg::Rect& page, const cg::Rect& original);

} // namespace qic
