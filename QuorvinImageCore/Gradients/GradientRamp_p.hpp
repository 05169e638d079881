// The grey ramp generator behind each gradient form (the angle form's before it is turned
// and placed), with its inputs set from the two points.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/GradientType.hpp"

#include <memory>

namespace qic::detail {

[[nodiscard]] std::shared_ptr<ci::Filter> gradientRampFilter(GradientType type, cg::Point from, cg::Point to);

} // namespace qic::detail
