/*
 * Runs a colour kernel over the input's extent with the image, a shared noise image and the level
 * count as its arguments; inputs live in the base filter under their keys and are read afresh at
 * each output call.
 */
#include "QuorvinImageCore/CoreFilters/QICDitherFilter.hpp"

#include "QuorvinImageCore/CoreFilters/FilterInputs_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

namespace qic {

QICDitherFilter::QICDitherFilter() : ci::Filter("QICDitherFilter", {}, nullptr) {}

void QICDitherFilter::setInputImage(const std::optional<ci::Image>& image) {
    detail::setInput(*this, ci::kInputImageKey, image);
}

std::optional<double> QICDitherFilter::inputLevels() const { return detail::inputNumber(*this, inputLevelsKey); }

void QICDitherFilter::setInputLevels(const std::optional<double>& levels) {
    detail::setInput(*this, inputLevelsKey, levels);
}

std::optional<ci::Image> QICDitherFilter::outputImage() const {
    const auto input = inputImage();
    const auto levels = inputLevels();
    // The test is for presence, not value: a level count of 0 counts as set and still reaches the
    // kernel.
    if (!input || !levels) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(ditherKernel);
    return kernel->apply(input->extent(), {*input, RandomNoiseGenerator::uniform(), *levels});
}

} // namespace qic
