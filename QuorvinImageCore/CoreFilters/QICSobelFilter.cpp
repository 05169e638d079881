/*
 * Hands the input image to a general kernel together with a callback that tells how much of the
 * input an output rectangle needs.
 */
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"

#include "QuorvinImageCore/CoreFilters/FilterInputs_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

QICSobelFilter::QICSobelFilter() : ci::Filter("QICSobelFilter", {}, nullptr) {}

void QICSobelFilter::setInputImage(const std::optional<ci::Image>& image) {
    detail::setInput(*this, ci::kInputImageKey, image);
}

std::optional<ci::Image> QICSobelFilter::outputImage() const {
    const auto input = inputImage();
    if (!input) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::GeneralKernel> kernel = coreGeneralKernel(sobelKernel);
    // The output keeps the input's extent; regionOf widens just what is read, since a pixel at the
    // edge of a rendered rectangle needs neighbours outside it.
    return kernel->apply(input->extent(), &QICSobelFilter::regionOf, {*input});
}

} // namespace qic
