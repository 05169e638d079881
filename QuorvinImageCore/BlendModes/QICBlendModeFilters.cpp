/*
 * Builds two layer blends as filters: one hands its inputs, swapped, to a luminosity filter it
 * owns, and the other runs a colour kernel on both images, uniform noise and an opacity.
 */
#include "QuorvinImageCore/BlendModes/QICBlendModeFilters.hpp"

#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

namespace qic {

QICColorBlendMode::QICColorBlendMode()
    : ci::Filter("QICColorBlendMode", {}, nullptr), m_luminosityFilter(std::make_shared<QICLuminosityBlendMode>()) {}

std::optional<ci::Image> QICColorBlendMode::outputImage() const {
    const auto top = image(ci::kInputImageKey), background = image(ci::kInputBackgroundImageKey);
    // Colour over a background equals the background's luminosity over the colour, hence the
    // crossed keys. An absent input is passed on as an empty value, so no image from an earlier
    // call stands in for it.
    m_luminosityFilter->setValue(ci::kInputBackgroundImageKey, top ? std::any(*top) : std::any());
    m_luminosityFilter->setValue(ci::kInputImageKey, background ? std::any(*background) : std::any());
    return m_luminosityFilter->outputImage();
}

QICDissolveBlendMode::QICDissolveBlendMode()
    : ci::Filter("QICDissolveBlendMode", {{std::string(inputOpacityKey), 1.0}}, nullptr) {}

std::optional<ci::Image> QICDissolveBlendMode::outputImage() const {
    const auto top = image(ci::kInputImageKey), background = image(ci::kInputBackgroundImageKey);
    const std::any* opacityValue = value(inputOpacityKey);
    const auto opacity = opacityValue ? ci::anyNumber(*opacityValue) : std::nullopt;
    if (!top || !background || !opacity)
        return std::nullopt;
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(blendModeDissolveKernel);
    // The union keeps pixels that only one of the images covers.
    const cg::Rect domain = top->extent().unionWith(background->extent());
    return kernel->apply(domain, {*top, *background, RandomNoiseGenerator::uniform(), *opacity});
}

} // namespace qic
