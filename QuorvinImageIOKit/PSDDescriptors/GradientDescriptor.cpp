/*
 * Converts gradients to and from their descriptor form. Reading checks the class and the form,
 * collects the colour and opacity stops into two lists, and lets ColorGradient::make decide
 * whether they form a gradient before the title and smoothness are set on it. Writing builds the
 * same structure from the gradient, one nested descriptor per stop, with colours handed to the
 * colour descriptor functions. The interpolation method is not part of this structure: it lives in
 * the descriptor that holds the gradient, so a caller must read or write it with a separate call
 * on that owner.
 */
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

namespace qio {

namespace {

// A location of 1.0 is stored as 4096, and 2048 reads as 0.5.
constexpr double locationScale = 4096.0;
constexpr double percentScale = 100.0;
// Used for a stop without a midpoint: 50 percent, halfway to the neighbouring stop.
constexpr std::int32_t defaultMidPointPercent = 50;
// "Intr" counts the smoothness in 1/4096.
constexpr double interpolationScale = 4096.0;

// Codes are case-sensitive, and some differ in one letter: "TrnS" is the class of a transparency
// stop while "Trns" is the key of the list that holds them. "GrdF" serves both as a key and as the
// type of the enumerated value under it.
struct GradientKeys {
    PSDUnifiedStringValue gradientClass = PSDUnifiedStringValue::fourCharCode("Grdn");
    PSDUnifiedStringValue colorStopClass = PSDUnifiedStringValue::fourCharCode("Clrt");
    PSDUnifiedStringValue transparencyStopClass = PSDUnifiedStringValue::fourCharCode("TrnS");
    PSDUnifiedStringValue name = PSDUnifiedStringValue::fourCharCode("Nm  ");
    PSDUnifiedStringValue form = PSDUnifiedStringValue::fourCharCode("GrdF");
    PSDUnifiedStringValue customStops = PSDUnifiedStringValue::fourCharCode("CstS");
    PSDUnifiedStringValue interpolation = PSDUnifiedStringValue::fourCharCode("Intr");
    PSDUnifiedStringValue colors = PSDUnifiedStringValue::fourCharCode("Clrs");
    PSDUnifiedStringValue transparency = PSDUnifiedStringValue::fourCharCode("Trns");
    PSDUnifiedStringValue location = PSDUnifiedStringValue::fourCharCode("Lctn");
    PSDUnifiedStringValue midPoint = PSDUnifiedStringValue::fourCharCode("Mdpn");
    PSDUnifiedStringValue type = PSDUnifiedStringValue::fourCharCode("Type");
    PSDUnifiedStringValue colorType = PSDUnifiedStringValue::fourCharCode("Clry");
    PSDUnifiedStringValue userStop = PSDUnifiedStringValue::fourCharCode("UsrS");
    PSDUnifiedStringValue color = PSDUnifiedStringValue::fourCharCode("Clr ");
    PSDUnifiedStringValue opacity = PSDUnifiedStringValue::fourCharCode("Opct");
};

struct GradientInterpolationCode {
    qic::ColorGradient::Interpolation interpolation;
    std::string_view code;
};
// Shared by reading and writing. Classic is listed so that an explicit 'Gcls' is recognised on
// reading, although writing passes over it.
constexpr std::array<GradientInterpolationCode, 3> kGradientInterpolationCodes{
    {{qic::ColorGradient::Interpolation::classic, "Gcls"},
     {qic::ColorGradient::Interpolation::perceptual, "Perc"},
     {qic::ColorGradient::Interpolation::linear, "Lnr "}}};

// This key is a text and not a four-character code, which is why it stands apart from
// GradientKeys.
const PSDUnifiedStringValue& interpolationMethodKey() {
    static const PSDUnifiedStringValue key = PSDUnifiedStringValue::string("gradientsInterpolationMethod");
    return key;
}

const GradientKeys& gradientKeys() {
    static const GradientKeys k;
    return k;
}

// The descriptors of a stop list; anything else in the list makes the gradient corrupt.
std::vector<const PSDDescriptor*> stopDescriptors(const PSDDescriptor& gradient, const PSDUnifiedStringValue& key) {
    // A missing key and a value that is not a list both give null here. An empty list passes and
    // yields no stops, leaving the refusal to ColorGradient::make.
    const auto* list = gradient.get<PSDDescriptorList>(key);
    if (list == nullptr) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    std::vector<const PSDDescriptor*> stops;
    for (const PSDDescriptorPropertyValue& element : *list) {
        const auto* stop = element.as<std::shared_ptr<PSDDescriptor>>();
        if (stop == nullptr || *stop == nullptr) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        // The pointers are borrowed from the gradient descriptor, so it must outlive the result
        // and its list must not change meanwhile.
        stops.push_back(stop->get());
    }
    return stops;
}

// A location that is missing or not a 32-bit integer is read as 0, without an error.
double stopLocation(const PSDDescriptor& stop) {
    const auto* value = stop.get<std::int32_t>(gradientKeys().location);
    return value ? *value / locationScale : 0.0;
}

double stopMidPoint(const PSDDescriptor& stop) {
    const auto* value = stop.get<std::int32_t>(gradientKeys().midPoint);
    return (value ? *value : defaultMidPointPercent) / percentScale;
}

// The negated test also catches NaN, for which both comparisons are false. It must come before the
// cast, because converting a double outside the integer range is undefined.
std::int32_t checkedInt32(double value) {
    if (!(value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    return static_cast<std::int32_t>(value);
}

// Locations truncate: a location read from a file is a whole number of units, so it comes
// back exactly. Midpoints round: 0.29 × 100 is 28.999999999999996 and must stay 29.
void setLocationAndMidPoint(PSDDescriptor& stop, double location, double midPoint) {
    // For example, 0.3 × 4096 = 1228.8 is stored as 1228. That reads as 0.2998046875, which gives
    // exactly 1228 again, as dividing by a power of two loses nothing here.
    stop.set(gradientKeys().location, checkedInt32(std::trunc(location * locationScale)));
    stop.set(gradientKeys().midPoint, checkedInt32(std::round(midPoint * percentScale)));
}

} // namespace

qic::ColorGradient colorGradientFromPSDDescriptor(const PSDDescriptor& descriptor) {
    const GradientKeys& k = gradientKeys();
    if (descriptor.classID != k.gradientClass) {
        throwPSDError(PSDErrorCode::readUnsupportedContentType);
    }
    std::optional<std::string> title;
    // The title is optional: without a text under this key it stays unset, which is distinct from
    // an empty title.
    if (const auto* name = descriptor.get<std::string>(k.name)) {
        title = qtk::removingTerminatingZero(*name);
    }
    const auto* interpolation = descriptor.get<double>(k.interpolation);
    const auto* form = descriptor.get<PSDEnumerated>(k.form);
    // The value decides here; the type of the enumeration is not compared.
    if (form == nullptr || form->value != k.customStops) {
        throwPSDError(PSDErrorCode::readUnsupportedContentType);
    }

    std::vector<qic::ColorStop> colorStops;
    // Stops are added in file order, for colours here and for opacities below.
    for (const PSDDescriptor* stop : stopDescriptors(descriptor, k.colors)) {
        const auto* color = stop->get<std::shared_ptr<PSDDescriptor>>(k.color);
        if (color == nullptr || *color == nullptr) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        // The colour conversion throws its own errors, so an unsupported colour class ends the
        // whole read.
        colorStops.emplace_back(pixelFromPSDDescriptor<qic::PixelRGBA32>(**color), stopLocation(*stop),
                                stopMidPoint(*stop));
    }
    std::vector<qic::OpacityStop> opacityStops;
    for (const PSDDescriptor* stop : stopDescriptors(descriptor, k.transparency)) {
        const auto* opacity = stop->get<PSDUnitFloat>(k.opacity);
        // The unit is part of the check, since the division below holds only for percent: 75
        // percent becomes an opacity of 0.75.
        if (opacity == nullptr || opacity->unit != PSDUnitFloat::Unit::percent) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        opacityStops.emplace_back(opacity->value / percentScale, stopLocation(*stop), stopMidPoint(*stop));
    }

    // Both lists are moved from and must not be used after this call.
    auto gradient = qic::ColorGradient::make(std::move(colorStops), std::move(opacityStops));
    if (!gradient) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    gradient->setTitle(std::move(title));
    // Missing, it is 0: the straight ramps these gradients were drawn with before.
    if (interpolation != nullptr) {
        // A stored 4096 is full smoothness, 1.0, and 2048 is 0.5.
        gradient->setSmoothness(*interpolation / interpolationScale);
    }
    return std::move(*gradient);
}

std::shared_ptr<PSDDescriptor> psdDescriptor(const qic::ColorGradient& gradient) {
    const GradientKeys& k = gradientKeys();
    auto descriptor = std::make_shared<PSDDescriptor>(k.gradientClass);
    // An untitled gradient writes no name item at all, so it reads back without a title.
    if (gradient.title()) {
        descriptor->set(k.name, *gradient.title());
    }
    // The items keep the order of these set calls, which is also their order in the serialised
    // bytes.
    descriptor->set(k.form, PSDEnumerated{k.form, k.customStops});
    descriptor->set(k.interpolation, gradient.smoothness() * interpolationScale);

    PSDDescriptorList colors;
    for (const qic::ColorStop& stop : gradient.colorStops()) {
        auto d = std::make_shared<PSDDescriptor>(k.colorStopClass);
        setLocationAndMidPoint(*d, stop.location(), stop.midPoint());
        d->set(k.type, PSDEnumerated{k.colorType, k.userStop});
        // This picks the pixel overload of psdDescriptor, which drops the alpha; opacity is
        // carried by the separate transparency stops.
        d->set(k.color, psdDescriptor(stop.color()));
        colors.emplace_back(std::move(d));
    }
    descriptor->set(k.colors, std::move(colors));

    PSDDescriptorList transparency;
    for (const qic::OpacityStop& stop : gradient.opacityStops()) {
        auto d = std::make_shared<PSDDescriptor>(k.transparencyStopClass);
        setLocationAndMidPoint(*d, stop.location(), stop.midPoint());
        // Unlike the midpoint, the opacity is stored as a double and is not rounded: 0.125 is
        // written as 12.5 percent.
        d->set(k.opacity, PSDUnitFloat{PSDUnitFloat::Unit::percent, stop.opacity() * percentScale});
        transparency.emplace_back(std::move(d));
    }
    descriptor->set(k.transparency, std::move(transparency));
    return descriptor;
}

void readGradientInterpolation(const PSDDescriptor& owner, qic::ColorGradient& gradient) {
    const auto* method = owner.get<PSDEnumerated>(interpolationMethodKey());
    if (method == nullptr) {
        return;
    }
    for (const auto& entry : kGradientInterpolationCodes) {
        // The value alone is compared, not its enumerated type. Without a match the loop ends and
        // the gradient keeps its method.
        if (method->value == PSDUnifiedStringValue::fourCharCode(entry.code)) {
            gradient.setInterpolation(entry.interpolation);
        }
    }
}

void setGradientInterpolation(PSDDescriptor& owner, const qic::ColorGradient& gradient) {
    for (const auto& entry : kGradientInterpolationCodes) {
        // For classic the condition fails in each row, so this call leaves the owner as it is.
        if (entry.interpolation == gradient.interpolation() &&
            entry.interpolation != qic::ColorGradient::Interpolation::classic) {
            owner.set(interpolationMethodKey(),
                      PSDEnumerated{PSDUnifiedStringValue::string("gradientInterpolationMethodType"),
                                    PSDUnifiedStringValue::fourCharCode(entry.code)});
        }
    }
}

} // namespace qio
