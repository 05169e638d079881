/*
 * Computes the curve's constants per channel on the CPU, then passes them as vectors to one colour
 * kernel for each direction.
 */
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"

#include "Platform/ci/Fatal.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include <vector>

namespace qic {

ci::Image applyingCustomGamma(const ci::Image& image, const ci::Vector& gamma, double transitionPoint,
                              GammaDirection direction) {
    // The loop below reads exactly four components.
    if (gamma.count() != 4) {
        CI_FATAL("The gamma vector must have four components.");
    }
    const double p = transitionPoint;
    std::vector<double> slopes, offsets, reciprocals, linearEnds;
    for (std::size_t c = 0; c < 4; ++c) {
        const auto [s, o] = customGammaCoefficients(gamma.at(c), p);
        slopes.push_back(s), offsets.push_back(o);
        // S·p is the forward curve's value at p, where the inverse changes branch. For gamma 2 and
        // p 0.5, S is 0.8 and O is -0.2, so the linear part ends at 0.4.
        reciprocals.push_back(1 / gamma.at(c)), linearEnds.push_back(s * p);
    }
    const ci::Vector s(slopes), o(offsets);
    if (direction == GammaDirection::forward) {
        static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(customGammaKernel);
        return kernel->apply(image.extent(), {image, gamma, p, s, o});
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(customGammaInversedKernel);
    // The inverse takes 1/g in place of g and S·p in place of p; slopes and offsets stay those of
    // the forward curve.
    return kernel->apply(image.extent(), {image, ci::Vector(reciprocals), ci::Vector(linearEnds), s, o});
}

} // namespace qic
