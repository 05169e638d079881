/*
 * Runs one of three platform blurs, chosen by a numeric shape setting kept beside the radius in
 * one parameter table. That number selects the platform filter's name in rendering and a text in
 * presets, so the enumeration, the table and the switches have to agree. A shape value outside the
 * enumeration ends in a fatal error.
 */
#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>

namespace qik {

namespace {

// The values of BlurFilter::Shape.
constexpr std::array<SettingChoice, 3> kBlurShapes{{{0, "Gaussian"}, {1, "Disc"}, {2, "Box"}}};

// The order is fixed by shapeIndex 0 and radiusIndex 1: swapping the entries would make shape()
// read the radius. Default 1 is Disc.
constexpr std::array<FilterParameter, 2> kBlurParameters{{
    {.key = BlurFilter::shapeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 2,
     .defaultValue = 1,
     .movesReach = true,
     .title = "Shape",
     .choices = kBlurShapes},
    {.key = BlurFilter::radiusSetting,
     .minimum = 0.1,
     .maximum = 1000,
     .defaultValue = 10,
     .presetKey = "Radius",
     .sliderMinimum = 0.1,
     .sliderMaximum = 200,
     .movesReach = true,
     .title = "Radius"},
}};

constexpr std::string_view kShapePresetKey = "Shape";

} // namespace

BlurFilter::BlurFilter() : Filter(kBlurParameters) {}

std::shared_ptr<BlurFilter> BlurFilter::make() {
    // The constructor is private, so std::make_shared could not reach it.
    auto filter = std::shared_ptr<BlurFilter>(new BlurFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// The dereference relies on the radius entry setting both slider limits.
double BlurFilter::radiusSliderMin() const { return *kBlurParameters[radiusIndex].sliderMinimum; }
double BlurFilter::radiusSliderMax() const { return *kBlurParameters[radiusIndex].sliderMaximum; }

std::string_view BlurFilter::rawValue(Shape shape) {
    switch (shape) {
    case Shape::gaussian:
        return "Gaussian";
    case Shape::disc:
        return "Disc";
    case Shape::box:
        return "Box";
    }
    QTK_FATAL("A blur shape outside its enumeration.");
}

std::optional<BlurFilter::Shape> BlurFilter::shapeFromRawValue(std::string_view text) {
    // Comparing with rawValue() keeps reading and writing in step; "disc" in lower case matches
    // nothing.
    for (const Shape shape : {Shape::gaussian, Shape::disc, Shape::box}) {
        if (text == rawValue(shape)) {
            return shape;
        }
    }
    return std::nullopt;
}

std::string BlurFilter::localizedName(Shape shape) {
    switch (shape) {
    case Shape::gaussian:
        return localizedString("Gaussian");
    case Shape::disc:
        return localizedString("Disc");
    case Shape::box:
        return localizedString("Box");
    }
    QTK_FATAL("A blur shape outside its enumeration.");
}

std::string_view BlurFilter::builtinFilterName() const {
    switch (shape()) {
    case Shape::gaussian:
        return "CIGaussianBlur";
    case Shape::disc:
        return "CIDiscBlur";
    case Shape::box:
        return "CIBoxBlur";
    }
    QTK_FATAL("A blur shape outside its enumeration.");
}

ci::Image BlurFilter::filteredImage(const ci::Image& input) const {
    auto blur = ci::Filter::named(builtinFilterName());
    blur->setValue(ci::kInputImageKey, input);
    // At radius 10 a Box passes 20 here, Gaussian and Disc 10.
    blur->setValue(ci::kInputRadiusKey, builtinRadius());
    const auto output = blur->outputImage();
    if (!output) {
        QTK_FATAL("A platform blur gave no image for a complete input.");
    }
    return *output;
}

fnd::plist::Dictionary BlurFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    // Written as text whatever includingDefaults says; the shape's table entry has no presetKey,
    // unlike the radius.
    properties.set(std::string(kShapePresetKey), rawValue(shape()));
    addParameterPresets(properties);
    return properties;
}

void BlurFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    // A missing key, a value that is not a string or an unknown text leaves the current shape as
    // it is, and the radius is still applied below.
    if (const auto* value = properties.find(kShapePresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto shape = shapeFromRawValue(*text)) {
                setShape(*shape);
            }
        }
    }
    applyParameterPresets(properties);
}

} // namespace qik
