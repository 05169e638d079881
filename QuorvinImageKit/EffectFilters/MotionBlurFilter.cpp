/*
 * Smears an image along a line by setting up CIMotionBlur with the stored distance and a converted
 * angle. Both settings live in the base Filter's parameter storage, described by the table here,
 * and are read when filteredImage() runs. The table's order is tied to distanceIndex and
 * angleIndex.
 */
#include "QuorvinImageKit/EffectFilters/MotionBlurFilter.hpp"

#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <numbers>

namespace qik {

namespace {

constexpr std::array<FilterParameter, 2> kMotionBlurParameters{{
    {.key = MotionBlurFilter::distanceSetting,
     .minimum = 0.1,
     .maximum = 400,
     .defaultValue = 50,
     .presetKey = "Distance",
     .sliderMinimum = 0.1,
     .sliderMaximum = 100,
     .movesReach = true,
     .title = "Distance"},
    {.key = MotionBlurFilter::angleSetting,
     .minimum = 0,
     .maximum = 360,
     .defaultValue = 0,
     .presetKey = "Angle",
     .movesReach = true,
     .title = "Angle"},
}};

} // namespace

MotionBlurFilter::MotionBlurFilter() : Filter(kMotionBlurParameters) {}

std::shared_ptr<MotionBlurFilter> MotionBlurFilter::make() {
    auto filter = std::shared_ptr<MotionBlurFilter>(new MotionBlurFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// Unwraps an optional without a check, so the distance entry must keep both slider ends.
double MotionBlurFilter::distanceSliderMin() const { return *kMotionBlurParameters[distanceIndex].sliderMinimum; }
double MotionBlurFilter::distanceSliderMax() const { return *kMotionBlurParameters[distanceIndex].sliderMaximum; }

// The full turn added keeps the result within 0 … 2π after the sign change: 90 degrees gives −π/2
// + 2π = 3π/2.
double MotionBlurFilter::builtinAngle() const { return angle() * -std::numbers::pi / 180 + 2 * std::numbers::pi; }

ci::Image MotionBlurFilter::filteredImage(const ci::Image& input) const {
    auto blur = ci::Filter::named("CIMotionBlur");
    blur->setValue(ci::kInputImageKey, input);
    blur->setValue(ci::kInputRadiusKey, distance());
    blur->setValue(kInputAngleKey, builtinAngle());
    const auto output = blur->outputImage();
    if (!output) {
        QTK_FATAL("CIMotionBlur gave no image for a complete input.");
    }
    return *output;
}

} // namespace qik
