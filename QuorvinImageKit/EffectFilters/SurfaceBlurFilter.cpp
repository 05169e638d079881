/*
 * Smooths an image while keeping its edges, from two bounded settings handed to a bilateral box
 * blur. Keyed writes of the radius and direct calls meet in setRadius(), so both are rounded the
 * same way.
 */
#include "QuorvinImageKit/EffectFilters/SurfaceBlurFilter.hpp"

#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

void setSurfaceBlurRadius(EditableSettings& filter, double radius) {
    static_cast<SurfaceBlurFilter&>(filter).setRadius(radius);
}

// The order is tied to `radiusIndex` (0) and `thresholdIndex` (1), which the accessors and bounds
// methods use.
constexpr std::array<FilterParameter, 2> kSurfaceBlurParameters{{
    // A real number in presets and the keyed form, made whole by its setter.
    {.key = SurfaceBlurFilter::radiusSetting,
     .minimum = 1,
     .maximum = 25,
     .defaultValue = 3,
     .presetKey = "Radius",
     .movesReach = true,
     .title = "Radius",
     .set = setSurfaceBlurRadius},
    {.key = SurfaceBlurFilter::thresholdSetting,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0.2,
     .presetKey = "Threshold",
     .title = "Threshold"},
}};

} // namespace

SurfaceBlurFilter::SurfaceBlurFilter() : Filter(kSurfaceBlurParameters) {}

std::shared_ptr<SurfaceBlurFilter> SurfaceBlurFilter::make() {
    auto filter = std::shared_ptr<SurfaceBlurFilter>(new SurfaceBlurFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// A radius of 2.5 is stored as 3, and 0.4 rounds to 0 and is then raised to the minimum of 1.
void SurfaceBlurFilter::setRadius(double radius) {
    // Halves away from zero, before the bounds.
    setParameterValue(radiusIndex, std::round(radius));
}

ci::Image SurfaceBlurFilter::filteredImage(const ci::Image& input) const {
    auto blur = bilateralBoxBlurFilter();
    blur->setValue(ci::kInputImageKey, input);
    blur->setValue(ci::kInputRadiusKey, radius());
    blur->setValue(kInputThresholdKey, threshold());
    const auto output = blur->outputImage();
    if (!output) {
        // Unlike the stylize filters there is no fallback to the input: with image, radius and
        // threshold all set, a missing output is treated as a programming error.
        QTK_FATAL("QIKBilateralBoxBlurFilter gave no image for a complete input.");
    }
    return *output;
}

} // namespace qik
