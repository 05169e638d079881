// The framework's own distortion filter kind:
//
// - "QIKPolarCoordinatesFilter": inputImage, inputExtent (a cg::Rect: the page), inputInverse
//   (bool, default false). The extent is scaled in y to a square of its width; the warp
//   kernel "polarCoordinates" then lays the square image around its centre (x runs once round
//   from the left, counter-clockwise from the −x axis; the top edge goes to the centre, the
//   bottom edge to the inscribed circle), "polarCoordinatesInverted" unrolls it again, each the
//   other's inverse; the result is scaled back to the extent. Beyond the square the image
//   repeats its edge pixels. Each tile reads only the part of the square its pixels sample
//   (the columns of its angles and rows of its distances). Output none without an image
//   or with a missing, empty or unbounded extent.
// - "QIKBumpFilter": inputImage, inputCenter, inputRadius, inputRoundness, inputAngle
//   (radians, optional), inputScale. The image is warped so that the ellipse (half-axes r and
//   ρ·r, turned by the angle) becomes the circle of radius r about the centre; the warp kernel
//   "bump" then pulls each point inside the circle towards the centre (scale above 0, a bump)
//   or pushes it out (below 0, a pinch), most near the centre and not at all at the rim,
//   reading only within the circle's square, and of it only what a tile samples; the result
//   is warped back. Roundness 1 warps
//   nothing. Output none when any input but the angle is missing.
// - "QIKLinearBumpFilter": inputImage, inputCenter, inputRadius, inputAngle (radians),
//   inputScale: the same along a band 2r wide through the centre, turned by the angle; the
//   kernel "linearBump" works in the frame turned back, where the band is horizontal, and
//   reads only within it. Output none when any input but the angle is missing.
//
// - "QIKSimpleEmbossFilter": inputImage, inputOffset (a vector of exactly two components),
//   inputIntensity. The kernel "pseudoEmboss" adds to each pixel's colour the intensity times
//   the difference of the input at −offset and at +offset (the input's edge repeated beyond
//   it; bilinear reads), kept within the pixel's alpha, which stays. The domain is the input's.
//   Output none when an input is missing or the offset has another size.
//
// Both bump kernels receive the scale divided by 3, so that no point is taken beyond the area.
// Any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qik {

inline constexpr std::string_view kInputExtentKey = "inputExtent";
inline constexpr std::string_view kInputInverseKey = "inputInverse";

inline constexpr std::string_view kInputRoundnessKey = "inputRoundness";
inline constexpr std::string_view kInputScaleKey = "inputScale";

[[nodiscard]] std::shared_ptr<ci::Filter> polarCoordinatesFilter();
inline constexpr std::string_view kInputOffsetKey = "inputOffset";

[[nodiscard]] std::shared_ptr<ci::Filter> pseudoEmbossFilter();
// What a destination of the emboss reads of any sampler: the destination grown by the
// offset's whole reach in x and in y; the destination itself without an offset.
[[nodiscard]] cg::Rect pseudoEmbossRegionOfInterest(std::optional<ci::Vector> offset, const cg::Rect& destination);
[[nodiscard]] std::shared_ptr<ci::Filter> bumpFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> linearBumpFilter();

// The round bump's square about the (warped) centre, 2r on each side.
[[nodiscard]] cg::Rect bumpEffectSquare(cg::Point center, double radius);
// The linear bump's band in the turned frame: the input's x span (the destination's where
// the input is unbounded), 2r high about the centre's y.
[[nodiscard]] cg::Rect linearBumpBand(const cg::Rect& inputExtent, cg::Point center, double radius);
// What a destination of either bump reads of sampler `index`: for the image, the area
// together with the destination where they meet; otherwise the destination.
[[nodiscard]] cg::Rect bumpRegionOfInterest(const cg::Rect& area, int index, const cg::Rect& destination);

} // namespace qik
