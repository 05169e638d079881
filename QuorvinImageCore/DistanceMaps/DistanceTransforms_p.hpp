// Shared by the two distance kernels: argument reads, the preparation of the chamfer field,
// the region copy into the output and the red-to-grey step.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/DistanceMaps/InPlaceProcessing.hpp"

#include <optional>

namespace qic::detail {

[[nodiscard]] bool isUsableExtent(const cg::Rect& extent);
// "searchLimitRadius" as a double, none when missing or of another type.
[[nodiscard]] std::optional<double> radiusArgument(const ci::Parameters& arguments);
// The one input region every tile shares: the "extent" grown by the radius, made integral.
// Fatal without either argument.
[[nodiscard]] std::optional<cg::Rect> distanceTileRegion(int index, const ci::Parameters& arguments,
                                                         const cg::Rect& output);
// The seed field of a mask over the region: 0 where covered, +infinity elsewhere.
[[nodiscard]] ci::Image prepareDistanceField(const ci::Image& mask, const cg::Rect& region);
// The same keeping soft edges: 1 − coverage where partly covered (see "prepareSoftDT").
[[nodiscard]] ci::Image prepareSoftDistanceField(const ci::Image& mask, const cg::Rect& region);
// Copies a one-float field under the output's region out; uncovered pixels read +infinity.
void copyDistances(const PixelRows& field, const ci::ProcessorOutput& output);
// Every colour component becomes the red one, alpha kept.
[[nodiscard]] ci::Image redToGrey(const ci::Image& image);

} // namespace qic::detail
