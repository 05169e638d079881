/*
 * Blurs an image about a movable centre, either as a zoom by distance (CIZoomBlur) or as a spin by
 * angle. The settings are entries of one parameter table, with the centre handled through
 * DraggablePointFilter. Presets are put together in steps, because the type is stored by name and
 * the centre as text like "{x, y}". pointString() and pointFromString() are the two halves of that
 * text form and must stay in step.
 */
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"

#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qik {

namespace {

// Goes through setType() so that its notice to the observer is kept. The number is split at 0.5:
// 0.49 gives zoom, 0.5 gives spin. The cast is unchecked, so this setter belongs in
// RadialBlurFilter's table alone.
void setRadialBlurType(EditableSettings& filter, double value) {
    static_cast<RadialBlurFilter&>(filter).setType(value >= 0.5 ? RadialBlurFilter::Type::spin
                                                                : RadialBlurFilter::Type::zoom);
}

// The values of RadialBlurFilter::Type.
constexpr std::array<SettingChoice, 2> kRadialBlurTypes{{{0, "Zoom"}, {1, "Spin"}}};

// Type and centre carry no presetKey because presetProperties() writes them itself. typeIndex and
// distanceIndex pick entries by position, so the order must match them.
constexpr std::array<FilterParameter, 4> kRadialBlurParameters{{
    {.key = RadialBlurFilter::typeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0,
     .title = "Type",
     .set = setRadialBlurType,
     .choices = kRadialBlurTypes},
    {.key = RadialBlurFilter::distanceSetting,
     .minimum = 0.1,
     .maximum = 400,
     .defaultValue = 10,
     .presetKey = "Distance",
     .sliderMinimum = 0.1,
     .sliderMaximum = 100,
     .movesReach = true,
     .title = "Distance"},
    {.key = RadialBlurFilter::angleSetting,
     .minimum = 0,
     .maximum = 180,
     .defaultValue = 10,
     .presetKey = "Angle",
     .movesReach = true,
     .title = "Angle"},
    {.key = RadialBlurFilter::centerKeyPath, .type = FilterParameter::Type::point, .title = "Center"},
}};

constexpr std::string_view kSubtypePresetKey = "Subtype";
constexpr std::string_view kCenterPresetKey = "Center";

// std::to_chars gives the shortest text that reads back as the same double, whatever the locale:
// 0.5 gives "0.5", 100000 gives "1e+05". The 32 bytes hold any such text, so "0" is only a
// fallback.
std::string radialPointNumber(double v) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

} // namespace

RadialBlurFilter::RadialBlurFilter()
    : DraggablePointFilter(centerKeyPath, Recentring::onAnotherPage, kRadialBlurParameters) {}

std::shared_ptr<RadialBlurFilter> RadialBlurFilter::make() {
    auto filter = std::shared_ptr<RadialBlurFilter>(new RadialBlurFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

double RadialBlurFilter::distanceSliderMin() const { return *kRadialBlurParameters[distanceIndex].sliderMinimum; }
double RadialBlurFilter::distanceSliderMax() const { return *kRadialBlurParameters[distanceIndex].sliderMaximum; }

void RadialBlurFilter::setType(Type type) {
    // Told on every assignment: the pane's segmented control asks for a redraw even when the
    // kind stays.
    if (const auto observer = changeObserver()) {
        // Comes before the value is stored, so an observer asking type() here still gets the old
        // one.
        observer->filterWillChange(*this);
    }
    setParameterValue(typeIndex, static_cast<double>(type));
}

std::shared_ptr<Filter> RadialBlurFilter::copy() const { return copiedWithPoint(make()); }

ci::Image RadialBlurFilter::filteredImage(const ci::Image& input) const {
    std::shared_ptr<ci::Filter> blur;
    // Zoom ignores the angle and spin ignores the distance.
    if (type() == Type::zoom) {
        blur = ci::Filter::named("CIZoomBlur");
        blur->setValue(ci::kInputAmountKey, distance());
    } else {
        blur = spinBlurFilter();
        blur->setValue(kInputAngleKey, angle());
    }
    blur->setValue(ci::kInputImageKey, input);
    blur->setValue(ci::kInputCenterKey, ci::Vector{center().x, center().y});
    const auto output = blur->outputImage();
    if (!output) {
        // The dereference below relies on this not returning.
        QTK_FATAL("The radial blur gave no image for a complete input.");
    }
    return *output;
}

fnd::plist::Dictionary RadialBlurFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    // Subtype and Center are written whatever includingDefaults says.
    properties.set(std::string(kSubtypePresetKey), type() == Type::zoom ? "Zoom" : "Spin");
    addParameterPresets(properties);
    properties.set(std::string(kCenterPresetKey), pointString(center()));
    return properties;
}

void RadialBlurFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    // A missing, non-string or unknown subtype makes no setType() call.
    if (const auto* value = properties.find(kSubtypePresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (*text == "Zoom") {
                setType(Type::zoom);
            } else if (*text == "Spin") {
                setType(Type::spin);
            }
        }
    }
    applyParameterPresets(properties);
    // pointFromString() has no failure result, so a string without readable numbers still sets the
    // centre, to (0, 0). Only a missing or non-string entry leaves setCenter() uncalled.
    if (const auto point = presetPoint(properties, kCenterPresetKey)) {
        setCenter(*point);
    }
}

std::string RadialBlurFilter::pointString(cg::Point point) {
    return "{" + radialPointNumber(point.x) + ", " + radialPointNumber(point.y) + "}";
}

std::optional<cg::Point> RadialBlurFilter::presetPoint(const fnd::plist::Dictionary& properties, std::string_view key) {
    if (const auto* value = properties.find(key)) {
        if (const auto* text = value->getIf<std::string>()) {
            return pointFromString(*text);
        }
    }
    return std::nullopt;
}

cg::Point RadialBlurFilter::pointFromString(std::string_view text) {
    double values[2] = {0, 0};
    std::size_t found = 0;
    std::size_t i = 0;
    // For "{12.5, 40}" the brace is skipped and 12.5 read, then the comma and space are skipped
    // and 40 read; the closing brace is never looked at. "{7}" stops at its closing brace and
    // gives (7, 0).
    while (found < 2 && i < text.size()) {
        const char c = text[i];
        // std::from_chars skips no leading whitespace, so blanks have to be stepped over here
        // along with the punctuation.
        if (c == '{' || c == ',' || c == ' ' || c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        double v = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        if (error != std::errc{}) {
            break;
        }
        values[found++] = v;
        i = static_cast<std::size_t>(end - text.data());
    }
    return {values[0], values[1]};
}

} // namespace qik
