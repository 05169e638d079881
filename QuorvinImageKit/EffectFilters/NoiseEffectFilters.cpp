/*
 * Builds three image recipes: added noise, reduced noise and a despeckle that blends a blur back
 * over its input. The first two hand their stored parameters to a framework filter, while the
 * despeckle has none and chains several image operations. Each make() sets up the defaults and
 * then finishes creation before handing the filter out. Add Noise also extends the base's preset
 * reading and writing with its distribution name.
 */
#include "QuorvinImageKit/EffectFilters/NoiseEffectFilters.hpp"

#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

namespace qik {

namespace {

constexpr std::string_view kNoiseDistributionKey = "Distribution";
constexpr std::string_view kGaussianDistributionName = "Gaussian";
constexpr std::string_view kUniformDistributionName = "Uniform";

// amount(), isMonochrome() and distribution() read these by position, 0 to 2, so the entries can't
// be reordered without changing the accessors.
constexpr std::array<FilterParameter, 3> addNoiseParameters{{
    {.key = "amount",
     .minimum = AddNoiseFilter::amountMin,
     .maximum = AddNoiseFilter::amountMax,
     .defaultValue = 0.05,
     .presetKey = "Amount",
     .title = "Amount"},
    {.key = "monochrome",
     .type = FilterParameter::Type::toggle,
     .defaultValue = 0,
     .presetKey = "Monochrome",
     .title = "Monochrome"},
    // Its preset entry is a name, written and read by the kind itself.
    {.key = "distribution", .type = FilterParameter::Type::toggle, .defaultValue = 1, .title = "Gaussian distribution"},
}};

// Positions 0 to 3 are likewise fixed by the accessors, amount() to sharpen().
constexpr std::array<FilterParameter, 4> reduceNoiseParameters{{
    {.key = "amount", .minimum = 0, .maximum = 1, .defaultValue = 0.6, .presetKey = "Amount", .title = "Amount"},
    {.key = "threshold",
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0.6,
     .presetKey = "Threshold",
     .title = "Threshold"},
    {.key = "reduceColorNoise",
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0.45,
     .presetKey = "Color Amount",
     .title = "Color Amount"},
    {.key = "sharpen", .minimum = 0, .maximum = 1, .defaultValue = 0.25, .presetKey = "Sharpen", .title = "Sharpen"},
}};

} // namespace

AddNoiseFilter::AddNoiseFilter() : Filter(addNoiseParameters) {}

std::shared_ptr<AddNoiseFilter> AddNoiseFilter::make() {
    // A plain new, since std::make_shared can't reach the private constructor.
    auto filter = std::shared_ptr<AddNoiseFilter>(new AddNoiseFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image AddNoiseFilter::filteredImage(const ci::Image& input) const {
    auto f = addNoiseFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(kInputIntensityKey, amount());
    f->setValue(kInputMonochromeKey, isMonochrome() ? 1.0 : 0.0);
    f->setValue(kInputGaussianKey, distribution() == Distribution::gaussian ? 1.0 : 0.0);
    // Without an output the input passes through unchanged.
    return f->outputImage().value_or(input);
}

fnd::plist::Dictionary AddNoiseFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary d = Filter::presetProperties(includingDefaults);
    // The table entry has no presetKey, so the name is added here, whatever includingDefaults
    // says.
    d.set(std::string(kNoiseDistributionKey),
          distribution() == Distribution::gaussian ? kGaussianDistributionName : kUniformDistributionName);
    return d;
}

void AddNoiseFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    Filter::setPresetProperties(properties);
    // A missing entry, one that isn't a string, or a name in other letter case such as "gaussian"
    // leads to no setDistribution() call.
    const auto* entry = properties.find(kNoiseDistributionKey);
    if (const auto* text = entry ? entry->getIf<std::string>() : nullptr) {
        if (*text == kGaussianDistributionName) {
            setDistribution(Distribution::gaussian);
        } else if (*text == kUniformDistributionName) {
            setDistribution(Distribution::uniform);
        }
    }
}

ReduceNoiseFilter::ReduceNoiseFilter() : Filter(reduceNoiseParameters) {}

std::shared_ptr<ReduceNoiseFilter> ReduceNoiseFilter::make() {
    auto filter = std::shared_ptr<ReduceNoiseFilter>(new ReduceNoiseFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image ReduceNoiseFilter::filteredImage(const ci::Image& input) const {
    auto f = reduceNoiseFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(kInputIntensityKey, amount());
    f->setValue(kInputThresholdKey, threshold());
    f->setValue(kInputColorIntensityKey, reduceColorNoise());
    f->setValue(kInputSharpenKey, sharpen());
    return f->outputImage().value_or(input);
}

std::shared_ptr<DespeckleFilter> DespeckleFilter::make() {
    auto filter = std::shared_ptr<DespeckleFilter>(new DespeckleFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image DespeckleFilter::filteredImage(const ci::Image& input) const {
    // The nine inner weights add up to 4 + 6 + 4 = 14, the scale, so a flat area keeps its
    // brightness: 0.5 · 14 / 14 = 0.5.
    const ci::Image blurred = convolved(input, blurWeights, blurScale, 0);
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    const ci::Image edges = sobel.outputImage().value_or(ci::Image::empty());
    // Inverting turns edge strength into a mask: an edge value of 1 becomes 0 and hides the blur,
    // 0 becomes 1 and shows it. Desaturating leaves one grey weight in place of separate ones for
    // red, green and blue.
    const ci::Image flatness = qik_desaturated(edges.applyingFilter("CIColorInvert"));
    // Atop takes its alpha from the input, so the blur can't spread colour into transparent
    // surroundings.
    return qic::compositedAtop(qic::masked(blurred, flatness), input);
}

} // namespace qik
