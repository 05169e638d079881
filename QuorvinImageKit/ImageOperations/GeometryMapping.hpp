// Points, rectangles and sizes carried between reference rectangles: where a point of a
// preview lies on the page, how large a tile may be drawn in a cell. Coordinates are
// floating point; pure; any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

namespace qik {

// The point halfway between the two.
[[nodiscard]] cg::Point midPoint(cg::Point a, cg::Point b);
// The point `fraction` of the way from `from` to `to`: 0 is `from`, 1 is `to`.
[[nodiscard]] cg::Point pointToward(cg::Point from, cg::Point to, double fraction);
// The point at the same place in `to` as `p` in `from`; `p` unchanged when `from` has no
// positive width and height, since nothing maps out of it.
[[nodiscard]] cg::Point pointByMapping(cg::Point p, const cg::Rect& from, const cg::Rect& to);
// The rectangle's origin mapped as a point and its sides scaled by the ratio of the sides;
// unchanged under the same condition.
[[nodiscard]] cg::Rect rectByMapping(const cg::Rect& r, const cg::Rect& from, const cg::Rect& to);
// The size scaled with its proportions kept so that its width meets the limit's when it is
// wider than the limit, else its height meets the limit's. Only the widths decide, so a
// size wider than tall can come out wider than the limit (100 × 10 in 200 × 100 is
// 1000 × 100): callers that need the whole size inside use qtk::resizedProportionally.
[[nodiscard]] cg::Size sizeByConstraining(cg::Size s, cg::Size limit);

} // namespace qik
