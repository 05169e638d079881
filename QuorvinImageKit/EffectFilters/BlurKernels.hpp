// The framework's own blur filter kinds beside the platform's:
//
// - "QIKSpinBlurFilter": inputImage, inputAngle (degrees, 0 … 360 both included), inputCenter
//   (a vector of exactly two components). Each pixel is the mean along its arc about the
//   centre, the angle's span of it centred on the pixel. Output none for a missing input, an
//   angle outside 0 … 360 (NaN included) or a centre of another size. A finite input gives
//   the square about the centre that holds every corner's circle as the domain; an infinite
//   or empty one keeps its own.
// - "QIKDiffuseFilter": inputImage, inputRadius (pixels). Each pixel takes the colour of an
//   input pixel at most the radius's whole part away in x and y, chosen by the core's uniform
//   noise at that pixel, so two renders agree. Output none until both are set; the domain is
//   the input's grown by the radius's whole part.
//
// Both start with no inputs. They read only within their region of interest (the functions
// below), so tiles agree with a render in one piece. Any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"

#include <memory>

namespace qik {

inline constexpr std::string_view kInputAngleKey = "inputAngle";

[[nodiscard]] std::shared_ptr<ci::Filter> spinBlurFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> diffuseFilter();

// What a destination rectangle of the spin blur reads of sampler `index`: for the image, the
// bounding box of the rectangle turned about the centre through every angle from −angle to
// +angle (degrees); the rectangle itself for angle 0, another index, an angle outside
// 0 … 360 or an infinite or empty rectangle.
[[nodiscard]] cg::Rect spinBlurRegionOfInterest(double angle, cg::Point centre, int index, const cg::Rect& destination);

} // namespace qik
