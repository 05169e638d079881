/*
 * Draws a hue surface and a hue/saturation disc by evaluating a colour kernel over a square around
 * the centre. Inputs set by key are kept in the base filter and read back when the output is asked
 * for; a missing required input ends the call with no image. The kernel's result then passes
 * through one shared step that turns it to the chosen orientation.
 */
#include "QuorvinImageCore/CoreFilters/QICColorWheelFilters.hpp"

#include "QuorvinImageCore/CoreFilters/FilterInputs_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

cg::Rect wheelDomain(double r, const cg::Point& c) { return {c.x - r, c.y - r, 2 * r, 2 * r}; }

// The steps apply in the order written: centre to the origin, a quarter turn, a flip of x, and
// back. An offset (1, 0) turns to (0, 1) and stays there; (0, 1) turns to (-1, 0) and flips to (1,
// 0). So the x and y offsets trade places, and a square around the centre maps onto itself.
cg::AffineTransform clockwiseFromTopTransform(const cg::Point& c) {
    return cg::AffineTransform::translation(-c.x, -c.y)
        .concatenating(cg::AffineTransform::rotation(1.570796326794897))
        .concatenating(cg::AffineTransform::scale(-1, 1))
        .concatenating(cg::AffineTransform::translation(c.x, c.y));
}

std::optional<double> QICWheelFilter::inputRadius() const { return detail::inputNumber(*this, ci::kInputRadiusKey); }
void QICWheelFilter::setInputRadius(const std::optional<double>& radius) {
    detail::setInput(*this, ci::kInputRadiusKey, radius);
}
std::optional<ci::Vector> QICWheelFilter::inputCenter() const {
    return detail::inputVector(*this, ci::kInputCenterKey);
}
void QICWheelFilter::setInputCenter(const std::optional<ci::Vector>& center) {
    detail::setInput(*this, ci::kInputCenterKey, center);
}
std::optional<cg::ColorSpace> QICWheelFilter::inputColorSpace() const {
    if (const std::any* v = value(inputColorSpaceKey)) {
        // The pointer form of any_cast yields null for a value of another type, so a wrong type
        // stored under the key reads as absent instead of throwing.
        if (const auto* space = std::any_cast<cg::ColorSpace>(v)) {
            return *space;
        }
    }
    return std::nullopt;
}
void QICWheelFilter::setInputColorSpace(const std::optional<cg::ColorSpace>& space) {
    detail::setInput(*this, inputColorSpaceKey, space);
}

ci::Image QICWheelFilter::oriented(const ci::Image& image, const ci::Vector& center) const {
    if (m_orientation == HueAngleOrientation::counterClockwiseFromX) {
        return image;
    }
    return image.transformed(clockwiseFromTopTransform(center.point()));
}

std::optional<ci::Image> QICHueWheelFilter::outputImage() const {
    const auto radius = inputRadius();
    const auto center = inputCenter();
    const auto space = inputColorSpace();
    if (!radius || !center || !space) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(hueWheelKernel);
    return oriented(kernel->apply(wheelDomain(*radius, center->point()), {*radius, *center}, space), *center);
}

std::optional<double> QICColorWheelFilter::inputValue() const { return detail::inputNumber(*this, inputValueKey); }
void QICColorWheelFilter::setInputValue(const std::optional<double>& value) {
    detail::setInput(*this, inputValueKey, value);
}

std::optional<ci::Image> QICColorWheelFilter::outputImage() const {
    const auto value = inputValue();
    const auto radius = inputRadius();
    const auto center = inputCenter();
    if (!value || !radius || !center) {
        return std::nullopt;
    }
    auto space = inputColorSpace();
    // Works on a local copy: dropping a non-RGB space here leaves the stored input as it was.
    if (space && space->model() != cg::ColorSpaceModel::rgb) {
        space.reset();
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(colorWheelKernel);
    return oriented(kernel->apply(wheelDomain(*radius, center->point()), {*value, *radius, *center}, space), *center);
}

} // namespace qic
