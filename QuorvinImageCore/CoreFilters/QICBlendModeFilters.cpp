/*
 * Turns a blend mode into a new filter by searching one table, whose rows lead either to a
 * built-in filter's name or to a function that makes a core filter class. It also holds the two
 * filters that need more than a single blend kernel: colour, which hands its images in exchanged
 * order to an inner luminosity filter, and dissolve, which adds noise and an opacity to the two
 * images.
 */
#include "QuorvinImageCore/CoreFilters/QICBlendModeFilters.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include <array>

namespace qic {

namespace {

// One table row. Exactly one of builtinFilter and make is set, and filter() relies on that: with
// an empty name it calls make without testing it for null.
struct ModeFilter {
    BlendMode mode;
    // A built-in filter's name, or empty where a core filter class carries the mode.
    std::string_view builtinFilter;
    std::shared_ptr<ci::Filter> (*make)();
};

// Gives the differing filter classes one function signature, so that the table can hold them as
// plain pointers.
template <typename F>
std::shared_ptr<ci::Filter> makeFilter() {
    return std::make_shared<F>();
}

constexpr std::string_view noFilterMessage = "Cannot create filter for blend mode ";

// Every mode but pass-through and replace, which have no filter.
const std::array<ModeFilter, 27> kModeFilters = {{
    {BlendMode::normal, "CISourceOverCompositing", nullptr},
    {BlendMode::dissolve, "CISourceOverCompositing", nullptr},
    {BlendMode::darken, "CIDarkenBlendMode", nullptr},
    {BlendMode::multiply, "CIMultiplyBlendMode", nullptr},
    {BlendMode::colorBurn, {}, makeFilter<QICColorBurnBlendMode>},
    {BlendMode::linearBurn, {}, makeFilter<QICLinearBurnBlendMode>},
    {BlendMode::darkerColor, {}, makeFilter<QICDarkerColorBlendMode>},
    {BlendMode::lighten, "CILightenBlendMode", nullptr},
    {BlendMode::screen, "CIScreenBlendMode", nullptr},
    {BlendMode::colorDodge, {}, makeFilter<QICColorDodgeBlendMode>},
    {BlendMode::linearDodge, {}, makeFilter<QICLinearDodgeBlendMode>},
    {BlendMode::lighterColor, {}, makeFilter<QICLighterColorBlendMode>},
    {BlendMode::overlay, "CIOverlayBlendMode", nullptr},
    {BlendMode::softLight, "CISoftLightBlendMode", nullptr},
    {BlendMode::hardLight, "CIHardLightBlendMode", nullptr},
    {BlendMode::vividLight, {}, makeFilter<QICVividLightBlendMode>},
    {BlendMode::linearLight, {}, makeFilter<QICLinearLightBlendMode>},
    {BlendMode::pinLight, {}, makeFilter<QICPinLightBlendMode>},
    {BlendMode::hardMix, {}, makeFilter<QICHardMixBlendMode>},
    {BlendMode::difference, "CIDifferenceBlendMode", nullptr},
    {BlendMode::exclusion, "CIExclusionBlendMode", nullptr},
    {BlendMode::subtract, {}, makeFilter<QICSubtractBlendMode>},
    {BlendMode::divide, {}, makeFilter<QICDivideBlendMode>},
    {BlendMode::hue, {}, makeFilter<QICHueBlendMode>},
    {BlendMode::saturation, {}, makeFilter<QICSaturationBlendMode>},
    {BlendMode::color, {}, makeFilter<QICColorBlendMode>},
    {BlendMode::luminosity, {}, makeFilter<QICLuminosityBlendMode>},
}};

} // namespace

QICColorBlendMode::QICColorBlendMode()
    : ci::Filter("QICColorBlendMode", {}, nullptr), m_luminosityFilter(std::make_shared<QICLuminosityBlendMode>()) {}

std::optional<ci::Image> QICColorBlendMode::outputImage() const {
    const auto top = image(ci::kInputImageKey), background = image(ci::kInputBackgroundImageKey);
    // The background goes in as the inner background's counterpart, and the top image as its
    // background. An absent image is passed on as an empty value, which clears what an earlier
    // read left there; otherwise the inner filter would render a stale picture instead of
    // returning nothing.
    m_luminosityFilter->setValue(ci::kInputBackgroundImageKey, top ? std::any(*top) : std::any());
    m_luminosityFilter->setValue(ci::kInputImageKey, background ? std::any(*background) : std::any());
    return m_luminosityFilter->outputImage();
}

QICDissolveBlendMode::QICDissolveBlendMode()
    : ci::Filter("QICDissolveBlendMode", {{std::string(inputOpacityKey), 1.0}}, nullptr) {}

std::optional<ci::Image> QICDissolveBlendMode::outputImage() const {
    const auto top = image(ci::kInputImageKey), background = image(ci::kInputBackgroundImageKey);
    const std::any* opacityValue = value(inputOpacityKey);
    // An opacity that has been removed or is not a number makes the output absent; the 1.0 set in
    // the constructor is not put back.
    const auto opacity = opacityValue ? ci::anyNumber(*opacityValue) : std::nullopt;
    if (!top || !background || !opacity) {
        return std::nullopt;
    }
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(blendModeDissolveKernel);
    // The domain comes from the two images alone, so a pixel covered by just one of them is still
    // rendered and the noise image has no say in the extent. The argument order below has to match
    // the kernel's parameters.
    const cg::Rect domain = top->extent().unionWith(background->extent());
    return kernel->apply(domain, {*top, *background, RandomNoiseGenerator::uniform(), *opacity});
}

// The search is linear and stops at the first row for the mode, so a second row for the same mode
// would have no effect. The mode's name is looked up first because the failure message at the end
// needs it; pass-through and replace, having no row, end there.
std::shared_ptr<ci::Filter> filter(BlendMode mode) {
    const std::string_view modeName = name(mode); // fatal for a value that is no mode
    for (const ModeFilter& e : kModeFilters) {
        if (e.mode != mode) {
            continue;
        }
        if (!e.builtinFilter.empty()) {
            return ci::Filter::named(e.builtinFilter);
        }
        return e.make();
    }
    CI_FATAL(std::string(noFilterMessage) + std::string(modeName) + ".");
}

} // namespace qic
