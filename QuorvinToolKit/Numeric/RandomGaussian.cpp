/*
 * Scales integers drawn from one function-local static distribution, built on the first call, by
 * its upper bound.
 */
#include "QuorvinToolKit/Numeric/RandomGaussian.hpp"

#include "Platform/random/RandomDistribution.hpp"

namespace qtk {

double randomGaussianDestributed() {
    static gk::GaussianDistribution distribution(std::make_shared<gk::LinearCongruentialRandomSource>(), 0, 2147483647);
    return static_cast<double>(distribution.nextInt()) / 2147483647.0;
}

} // namespace qtk
