/*
 * Makes grey ramps by running generator kernels over the infinite plane. The two-point filters
 * share a base class that stores the points by key and hands them to whichever kernel the subclass
 * picks, while the angle ramp takes no arguments.
 */
#include "QuorvinImageCore/CoreFilters/QICGradientFilters.hpp"

#include "QuorvinImageCore/CoreFilters/FilterInputs_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

QICAngleGradientFilter::QICAngleGradientFilter() : ci::Filter("QICAngleGradientFilter", {}, nullptr) {}

std::optional<ci::Image> QICAngleGradientFilter::outputImage() const {
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(angleGradientKernel);
    return kernel->apply(cg::Rect::infinite(), {});
}

QICTwoPointGradientFilter::QICTwoPointGradientFilter(std::string name) : ci::Filter(std::move(name), {}, nullptr) {}

std::optional<ci::Vector> QICTwoPointGradientFilter::inputPoint0() const {
    return detail::inputVector(*this, ci::kInputPoint0Key);
}
void QICTwoPointGradientFilter::setInputPoint0(const std::optional<ci::Vector>& point) {
    detail::setInput(*this, ci::kInputPoint0Key, point);
}
std::optional<ci::Vector> QICTwoPointGradientFilter::inputPoint1() const {
    return detail::inputVector(*this, ci::kInputPoint1Key);
}
void QICTwoPointGradientFilter::setInputPoint1(const std::optional<ci::Vector>& point) {
    detail::setInput(*this, ci::kInputPoint1Key, point);
}

// Passes the points in the order point 0, point 1; the ramp starts at point 0, so swapping them
// would move the zero level. Equal points are not rejected here and go to the kernel as they are.
std::optional<ci::Image> QICTwoPointGradientFilter::apply(const ci::ColorKernel& kernel) const {
    const auto p0 = inputPoint0(), p1 = inputPoint1();
    if (!p0 || !p1) {
        return std::nullopt;
    }
    return kernel.apply(cg::Rect::infinite(), {*p0, *p1});
}

QICDiamondGradientFilter::QICDiamondGradientFilter() : QICTwoPointGradientFilter("QICDiamondGradientFilter") {}

std::optional<ci::Image> QICDiamondGradientFilter::outputImage() const {
    // Tested ahead of the static below, so that a filter without its points does not look up the
    // kernel; apply repeats the test because it needs the values.
    if (!inputPoint0() || !inputPoint1()) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(diamondGradientKernel);
    return apply(*kernel);
}

QICReflectedGradientFilter::QICReflectedGradientFilter() : QICTwoPointGradientFilter("QICReflectedGradientFilter") {}

std::optional<ci::Image> QICReflectedGradientFilter::outputImage() const {
    if (!inputPoint0() || !inputPoint1()) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(reflectedGradientKernel);
    return apply(*kernel);
}

} // namespace qic
