// The cache node's choice of what a one-pass render writes, apart so that it can be checked.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <vector>

namespace qic::detail {

// What a single-pass render over r must write: in each 64-px cell of a grid from r's corner the
// box of the dirty rectangles (and of `stale`, pixels the accumulators may not show yet) there,
// cells in a row with the same rows joined. Just {r} where that would not be much less than r,
// or would take too many cells. The pieces lie apart and inside r, which is integral.
[[nodiscard]] std::vector<cg::Rect> piecesToRender(const qtk::RectSet& dirty, const cg::Rect& extent, const cg::Rect& r,
                                                   const cg::Rect& stale);

} // namespace qic::detail
