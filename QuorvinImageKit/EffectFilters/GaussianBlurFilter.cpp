/*
 * Each filteredImage() here turns the stored radius into a configured ci filter and returns that
 * filter's output. The Gaussian, disc and box kinds go through builtinBlur() and differ only in
 * the name they pass, while the diffusion repeats the same steps on the framework's own filter.
 * The subclasses bring no parameters: their constructors run the base one, which hands over the
 * single table.
 */
#include "QuorvinImageKit/EffectFilters/GaussianBlurFilter.hpp"

#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>

namespace qik {

namespace {

// The radius has to stay entry 0, since radius(), setRadius() and the slider getters reach it by
// that index.
constexpr std::array<FilterParameter, 1> kGaussianBlurParameters{{
    {.key = GaussianBlurFilter::radiusSetting,
     .minimum = 0.1,
     .maximum = 1000,
     .defaultValue = 10,
     .presetKey = "Radius",
     .sliderMinimum = 0.1,
     .sliderMaximum = 200,
     .movesReach = true,
     .title = "Radius"},
}};

} // namespace

GaussianBlurFilter::GaussianBlurFilter() : Filter(kGaussianBlurParameters) {}

// Slider bounds are optional in a parameter, so both getters depend on the entry above giving
// them.
double GaussianBlurFilter::radiusSliderMin() const { return *kGaussianBlurParameters[0].sliderMinimum; }
double GaussianBlurFilter::radiusSliderMax() const { return *kGaussianBlurParameters[0].sliderMaximum; }

std::shared_ptr<GaussianBlurFilter> GaussianBlurFilter::make() { return finished(new GaussianBlurFilter); }
std::shared_ptr<DiscBlurFilter> DiscBlurFilter::make() { return finished(new DiscBlurFilter); }
std::shared_ptr<BoxBlurFilter> BoxBlurFilter::make() { return finished(new BoxBlurFilter); }
std::shared_ptr<DiffuseFilter> DiffuseFilter::make() { return finished(new DiffuseFilter); }

ci::Image GaussianBlurFilter::builtinBlur(std::string_view filter, const ci::Image& input) const {
    auto blur = ci::Filter::named(filter);
    blur->setValue(ci::kInputImageKey, input);
    blur->setValue(ci::kInputRadiusKey, radius());
    const auto output = blur->outputImage();
    // Input and radius are both set by now, so an empty output counts as a programming error and
    // does not fall back to the unblurred input.
    if (!output) {
        qtk::fatalError("QuorvinImageKit/GaussianBlurFilter", __LINE__,
                        std::string(filter) + " gave no image for a complete input.");
    }
    return *output;
}

ci::Image GaussianBlurFilter::filteredImage(const ci::Image& input) const {
    return builtinBlur("CIGaussianBlur", input);
}

ci::Image DiscBlurFilter::filteredImage(const ci::Image& input) const { return builtinBlur("CIDiscBlur", input); }

ci::Image BoxBlurFilter::filteredImage(const ci::Image& input) const { return builtinBlur("CIBoxBlur", input); }

ci::Image DiffuseFilter::filteredImage(const ci::Image& input) const {
    auto diffuse = diffuseFilter();
    diffuse->setValue(ci::kInputImageKey, input);
    diffuse->setValue(ci::kInputRadiusKey, radius());
    const auto output = diffuse->outputImage();
    if (!output) {
        qtk::fatalError("QuorvinImageKit/DiffuseFilter", __LINE__, "QIKDiffuseFilter gave no image.");
    }
    return *output;
}

} // namespace qik
