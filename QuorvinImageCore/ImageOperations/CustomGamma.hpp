// A gamma curve with a linear part below a transition point p, per channel, as used to
// linearise and re-encode around exposure and levels adjustments. For a gamma g:
//   S = g / (p·(g − 1) + p^(1 − g)),  O = 1 / ((g − 1)·p^g + 1) − 1
//   forward: x ≤ p ? S·x : (O + 1)·x^g − O       (1 maps to 1; value and slope continuous at p)
//   inverse: x ≤ S·p ? x/S : ((O + x)/(O + 1))^(1/g)
// The image form works on unpremultiplied colour, one gamma per component (red, green,
// blue, alpha; a gamma of 1 leaves a component as it is). A transition point of 0 makes the
// slope 0; the inverse then sends the linear part to 0.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

#include <cmath>
#include <concepts>

namespace qic {

enum class GammaDirection { forward, inverse };

// The slope S and offset O of the curve for a gamma and a transition point.
struct CustomGammaCoefficients {
    double slope;
    double offset;
};
[[nodiscard]] inline CustomGammaCoefficients customGammaCoefficients(double g, double p) {
    return {g / (p * (g - 1) + std::pow(p, 1 - g)), 1 / ((g - 1) * std::pow(p, g) + 1) - 1};
}

// The curve on one value, in double precision, converted back to the value's type.
template <std::floating_point T>
[[nodiscard]] T applyingCustomGamma(T value, T transitionPoint, T gamma, GammaDirection direction) {
    const double x = value, p = transitionPoint, g = gamma;
    const auto [s, o] = customGammaCoefficients(g, p);
    if (direction == GammaDirection::forward) {
        return static_cast<T>(x <= p ? s * x : (o + 1) * std::pow(x, g) - o);
    }
    return static_cast<T>(x <= p * s ? x / s : std::pow((o + x) / (o + 1), 1 / g));
}

// The curve on every component of the image; `gamma` must have exactly four components
// (fatal otherwise). The extent is the image's.
[[nodiscard]] ci::Image applyingCustomGamma(const ci::Image& image, const ci::Vector& gamma, double transitionPoint,
                                            GammaDirection direction);

} // namespace qic
