// The contour of a glow, satin or bevel is a CurvesData of which only the composite (grey)
// curve counts; new effects hold the identity curve. What the effects add here is their
// keyed form of it: a list of points, each the list [x, y, isCorner] with the flag written
// for smooth points too, as documents have always stored it (the reader also takes the
// two-entry form of the curves adjustment).
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"

#include <string_view>

namespace qik {

// The grey curve is the two-point identity list (0, 0), (1, 1) without corners.
[[nodiscard]] bool isIdentityContour(const CurvesData& contour);

// The identity curves with the grey list set (sorted; a list that makes no curve leaves
// the identity).
[[nodiscard]] CurvesData makeContour(CurvesData::Points grayPoints);

void encodeContour(fnd::KeyedEncodingContainer& container, std::string_view key, const CurvesData& contour);
// A valid grey list of finite levels, else CocoaError 259 (the file is corrupt).
[[nodiscard]] CurvesData decodeContour(const fnd::KeyedDecodingContainer& container, std::string_view key);

} // namespace qik
