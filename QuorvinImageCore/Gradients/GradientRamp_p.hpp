// The grey ramp generator behind each gradient form, with its inputs set from the two
// points; the angle form's is the ramp at the origin, unturned (ColorGradient::image draws
// that form in place instead).
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/Gradients/GradientType.hpp"

#include <memory>

namespace qic::detail {

[[nodiscard]] std::shared_ptr<ci::Filter> gradientRampFilter(GradientType type, cg::Point from, cg::Point to);

} // namespace qic::detail
