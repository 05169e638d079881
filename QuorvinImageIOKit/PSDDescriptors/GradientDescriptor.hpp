// Gradients inside descriptors: class 'Grdn' with the custom-stops form ('GrdF' = 'CstS'),
// colour stops under "Clrs" (class 'Clrt') and transparency stops under "Trns" (class
// 'TrnS'). Locations are stored in units of 1/4096 and truncated; midpoints and opacities in
// percent, midpoints rounded to the nearest integer so that they survive any number of
// passes. The smoothness is "Intr" in 1/4096 (a double; held to 0…1 on reading, 0 when
// missing or of another kind). Noise gradients and other forms are refused. Pure
// functions, any thread.
#pragma once

#include <memory>

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

namespace qio {

// Throws PSDError: readUnsupportedContentType for another class, a missing or unusable form
// or an unsupported colour class; readCorruptFile for missing or malformed stop lists, a
// stop without its colour or percent opacity, or fewer than two stops of either kind.
// Stop values are not clamped.
[[nodiscard]] qic::ColorGradient colorGradientFromPSDDescriptor(const PSDDescriptor& descriptor);

// A new 'Grdn' descriptor. Throws PSDError writeParameterError when a scaled location or
// midpoint is not finite or does not fit 32 bits, which no stop held to its range does.
[[nodiscard]] std::shared_ptr<PSDDescriptor> psdDescriptor(const qic::ColorGradient& gradient);

// The interpolation method that newer files keep beside a gradient ("Grad") in the
// descriptor holding it: "gradientsInterpolationMethod", of type
// "gradientInterpolationMethodType", 'Gcls' classic, 'Perc' perceptual, 'Lnr ' linear.
// Reading sets the gradient's method from the key; a missing key or a method not known here
// leaves it unchanged. Writing sets the key for a method other than classic, which is what
// readers take without it.
void readGradientInterpolation(const PSDDescriptor& owner, qic::ColorGradient& gradient);
void setGradientInterpolation(PSDDescriptor& owner, const qic::ColorGradient& gradient);

} // namespace qio
