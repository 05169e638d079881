/*
 * Turns each sharpening effect's stored settings into the inputs of an image kernel and returns
 * that kernel's output. A constant parameter table per filter goes to the base class through the
 * constructor, and the accessors read the values back by their position in it. Each maker
 * constructs the filter, sets up its defaults and then finishes creation. Rendering makes the
 * kernel filter, sets the image and the current values, and falls back to the input when no output
 * comes back.
 */
#include "QuorvinImageKit/EffectFilters/SharpenFilters.hpp"

#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

// The order is fixed: the class's accessors read radius, amount and threshold as parameters 0, 1
// and 2, so a moved row would swap their values.
constexpr std::array<FilterParameter, 3> unsharpMaskParameters{{
    {.key = "radius",
     .minimum = UnsharpMaskFilter::radiusMin,
     .maximum = UnsharpMaskFilter::radiusMax,
     .defaultValue = 2.5,
     .presetKey = "Radius",
     .movesReach = true,
     .title = "Radius"},
    {.key = "amount",
     .minimum = UnsharpMaskFilter::amountMin,
     .maximum = UnsharpMaskFilter::amountMax,
     .defaultValue = 0.5,
     .presetKey = "Amount",
     .title = "Amount"},
    {.key = "threshold",
     .minimum = UnsharpMaskFilter::thresholdMin,
     .maximum = UnsharpMaskFilter::thresholdMax,
     .defaultValue = 0,
     .presetKey = "Threshold",
     .title = "Threshold"},
}};

constexpr std::array<FilterParameter, 1> sharpenEdgesParameters{{
    {.key = "amount",
     .minimum = SharpenEdgesFilter::amountMin,
     .maximum = SharpenEdgesFilter::amountMax,
     .defaultValue = 0.5,
     .presetKey = "Amount",
     .title = "Amount"},
}};

// Zero and values past the slider's end pass, so 250 is stored, while -1, NaN and infinity leave
// the old radius in place. The cast is unchecked: the settings given must belong to a Filter whose
// parameter 0 is the radius.
void setHighPassRadius(EditableSettings& settings, double radius) {
    if (std::isfinite(radius) && radius >= 0) {
        static_cast<Filter&>(settings).setParameterValue(0, radius);
    }
}

// The set entry names the function setRadius() also calls, so both ways in share one check for
// negative and non-finite values.
constexpr std::array<FilterParameter, 1> highPassParameters{{
    {.key = "radius",
     .minimum = HighPassFilter::radiusMin,
     .maximum = HighPassFilter::radiusMax,
     .defaultValue = 10,
     .presetKey = "Radius",
     .movesReach = true,
     .takesAnyNumber = true,
     .title = "Radius",
     .set = setHighPassRadius},
}};

// An empty result gives back the input unchanged, so a kernel without output leaves the picture
// unsharpened instead of stopping the program.
ci::Image sharpenOutputOr(const std::shared_ptr<ci::Filter>& filter, const ci::Image& input) {
    return filter->outputImage().value_or(input);
}

} // namespace

UnsharpMaskFilter::UnsharpMaskFilter() : Filter(unsharpMaskParameters) {}

// The constructor is private, which std::make_shared cannot reach, hence the plain new.
std::shared_ptr<UnsharpMaskFilter> UnsharpMaskFilter::make() {
    auto filter = std::shared_ptr<UnsharpMaskFilter>(new UnsharpMaskFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// The amount goes in under the kernel's intensity key; radius and threshold keep their names.
ci::Image UnsharpMaskFilter::filteredImage(const ci::Image& input) const {
    auto f = unsharpMaskFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(ci::kInputRadiusKey, radius());
    f->setValue(kInputIntensityKey, amount());
    f->setValue(kInputThresholdKey, threshold());
    return sharpenOutputOr(f, input);
}

SharpenEdgesFilter::SharpenEdgesFilter() : Filter(sharpenEdgesParameters) {}

std::shared_ptr<SharpenEdgesFilter> SharpenEdgesFilter::make() {
    auto filter = std::shared_ptr<SharpenEdgesFilter>(new SharpenEdgesFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

ci::Image SharpenEdgesFilter::filteredImage(const ci::Image& input) const {
    auto f = sharpenEdgesFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(kInputIntensityKey, amount());
    return sharpenOutputOr(f, input);
}

HighPassFilter::HighPassFilter() : Filter(highPassParameters) {}

std::shared_ptr<HighPassFilter> HighPassFilter::make() {
    auto filter = std::shared_ptr<HighPassFilter>(new HighPassFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Goes through the checking function instead of setting parameter 0 directly, as the other
// filters' setters do.
void HighPassFilter::setRadius(double radius) { setHighPassRadius(*this, radius); }

ci::Image HighPassFilter::filteredImage(const ci::Image& input) const {
    auto f = highPassFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(ci::kInputRadiusKey, radius());
    return sharpenOutputOr(f, input);
}

} // namespace qik
