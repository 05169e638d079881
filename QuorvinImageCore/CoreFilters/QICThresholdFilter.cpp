/*
 * Offers one thresholding kernel two ways, through a keyed filter that may lack inputs and through
 * a plain function that is given both; each runs over the image's own extent, so they agree for
 * the same image and level.
 */
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"

#include "QuorvinImageCore/CoreFilters/FilterInputs_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

namespace {

// The function-local static delays the kernel lookup to first use and lets the filter and the free
// function share one kernel object.
const ci::ColorKernel& kernel() {
    static const std::shared_ptr<const ci::ColorKernel> k = coreColorKernel(thresholdKernel);
    return *k;
}

} // namespace

QICThresholdFilter::QICThresholdFilter() : ci::Filter("QICThresholdFilter", {}, nullptr) {}

void QICThresholdFilter::setInputImage(const std::optional<ci::Image>& image) {
    detail::setInput(*this, ci::kInputImageKey, image);
}

std::optional<double> QICThresholdFilter::inputThreshold() const {
    return detail::inputNumber(*this, inputThresholdKey);
}

void QICThresholdFilter::setInputThreshold(const std::optional<double>& level) {
    detail::setInput(*this, inputThresholdKey, level);
}

std::optional<ci::Image> QICThresholdFilter::outputImage() const {
    const auto input = inputImage();
    const auto level = inputThreshold();
    if (!input || !level) {
        return std::nullopt;
    }
    return kernel().apply(input->extent(), {*input, *level});
}

ci::Image threshold(const ci::Image& image, double level) { return kernel().apply(image.extent(), {image, level}); }

} // namespace qic
