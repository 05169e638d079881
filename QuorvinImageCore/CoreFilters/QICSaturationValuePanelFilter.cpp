/*
 * Builds saturation/value panels and a spectrum by evaluating kernels over a rectangle. Hues
 * arrive in radians and are converted just before the kernel call, so callers must not convert
 * them first. The triangle goes through a filter object, while the rectangular panels call their
 * kernels directly and pass no colour space.
 */
#include "QuorvinImageCore/CoreFilters/QICSaturationValuePanelFilter.hpp"

#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

float hueInSixths(float hue) {
    // One unit in the last place below single-precision π, so that 2π lands just above 6.
    constexpr float kDivisor = 3.1415925f;
    const float tripled = hue * 3.0f;
    return tripled / kDivisor;
}

// The corners lie at cx + r and cx - r/2 across, and reach cy ± r·√3/2 up and down. For centre (0,
// 0) and r = 10 the box is (-5, -8.66, 15, 17.32), which integral() widens to (-5, -9, 15, 18).
cg::Rect triangularPanelDomain(const cg::Point& c, double r) {
    const double k = r * 0.866025403784439;
    const double minX = c.x - 0.5 * r, minY = c.y - k;
    return cg::Rect{minX, minY, (r + c.x) - minX, (k + c.y) - minY}.integral();
}

std::optional<ci::Image> QICSaturationValuePanelFilter::outputImage() const {
    if (!m_hue || !m_radius || !m_center) {
        return std::nullopt;
    }
    std::optional<cg::ColorSpace> space = m_colorSpace;
    if (space && space->model() != cg::ColorSpaceModel::rgb) {
        space.reset();
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(triangularSaturationValuePanelKernel);
    return kernel->apply(triangularPanelDomain(*m_center, *m_radius),
                         {hueInSixths(*m_hue), ci::Vector::fromPoint(*m_center), *m_radius}, space);
}

std::optional<ci::Image> triangularSaturationValuePanel(float hue, const cg::Point& center, double radius,
                                                        const std::optional<cg::ColorSpace>& colorSpace,
                                                        PanelFlip flip) {
    QICSaturationValuePanelFilter filter;
    filter.setInputHue(hue);
    filter.setInputCenter(center);
    filter.setInputRadius(radius);
    filter.setInputColorSpace(colorSpace);
    auto image = filter.outputImage();
    if (!image || flip == PanelFlip::none) {
        return image;
    }
    const cg::Rect e = image->extent();
    // Maps y to 2·minY + height - y, which mirrors about the middle of the extent and keeps the
    // extent in place: with minY 10 and height 20, y = 10 goes to 30 and 30 to 10.
    return image->transformed({1, 0, 0, -1, 0, 2 * e.minY() + e.height()});
}

std::optional<ci::Image> saturationValuePanel(float hue, const cg::Rect& rect) {
    // The kernel is evaluated over the rectangle itself (given as an argument) rather than
    // over the unit square scaled up, since scaling resamples pixels instead of positions.
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(saturationValuePanelKernel);
    return kernel->apply(rect, {hueInSixths(hue), ci::Vector::fromRect(rect)});
}

std::optional<ci::Image> colorSpectrumImage(const cg::Rect& rect) {
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(colorSpectrumImageKernel);
    return kernel->apply(rect, {ci::Vector::fromRect(rect)});
}

} // namespace qic
