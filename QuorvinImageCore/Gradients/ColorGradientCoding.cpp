// The keyed and property-list forms of gradients and their stops.
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <cmath>
#include <string_view>

namespace qic {

namespace {

namespace plist = fnd::plist;

// Keyed form.
constexpr std::string_view kColorStopsKey = "Color Stops";
constexpr std::string_view kOpacityStopsKey = "Opacity Stops";
constexpr std::string_view kColorKey = "Color";
constexpr std::string_view kOpacityKey = "Opacity";
constexpr std::string_view kLocationKey = "Location";
constexpr std::string_view kMidpointKey = "Midpoint";
// Both forms; left out at 0, so gradients made here are written as before.
constexpr std::string_view kSmoothnessKey = "Smoothness";
constexpr std::string_view kInterpolationKey = "Interpolation";
// These two strings are stored in written gradients, so changing either makes existing ones read
// as classic. Classic has no string of its own: a missing key stands for it.
constexpr std::string_view kPerceptualInterpolation = "Perceptual";
constexpr std::string_view kLinearInterpolation = "Linear";
// The property-list form spells the midpoint with a space.
constexpr std::string_view kPlistMidPointKey = "Mid Point";

// The reader refuses values outside these ranges, and stops from the property-list form or
// from changeOpacityOfStop can hold such values, so the writer brings each value into its
// range (NaN to the low bound, or to the default for a midpoint) to keep every written
// gradient readable.
double writtenUnitValue(double value) { return std::isnan(value) ? 0.0 : clampedGradientValue(value, 0.0, 1.0); }

double writtenMidPoint(double midPoint) {
    return std::isnan(midPoint) ? kGradientDefaultMidPoint : clampedGradientMidPoint(midPoint);
}

// Shared by both kinds of stop. The midpoint key is written only when the midpoint differs from
// the default, and decodedMidPoint puts the default back when the key is missing, so both must use
// the same constant. A stop at location 1.2 whose midpoint is not a number is written as location
// 1 without a midpoint key.
void encodeLocationAndMidPoint(fnd::KeyedEncodingContainer& c, double location, double midPoint) {
    c.encode(kLocationKey, writtenUnitValue(location));
    // The comparison below needs the value already brought into range: NaN differs from every
    // number, so testing the stored midpoint would write a key that holds just the default.
    const double m = writtenMidPoint(midPoint);
    if (m != kGradientDefaultMidPoint) {
        c.encode(kMidpointKey, m);
    }
}

// The location is required, unlike the midpoint, which encodeLocationAndMidPoint may leave out.
double decodedLocation(const fnd::KeyedDecodingContainer& c) { return qtk::decode<double>(c, kLocationKey, 0.0, 1.0); }

double decodedMidPoint(const fnd::KeyedDecodingContainer& c) {
    return qtk::decodeIfPresent<double>(c, kMidpointKey, kGradientMinimumMidPoint, kGradientMaximumMidPoint)
        .value_or(kGradientDefaultMidPoint);
}

// Each list is judged on its own: data with colour stops but no opacity stops keeps its colours
// and takes the default opacities. A list that is present but short is an error and is not
// replaced by the defaults, so damaged data does not turn into a plausible gradient.
template <typename Stop>
std::vector<Stop> decodedStops(const fnd::KeyedDecodingContainer& c, std::string_view key,
                               const std::vector<Stop>& defaults) {
    std::optional<std::vector<Stop>> stops = c.decodeIfPresent<std::vector<Stop>>(key);
    if (!stops) {
        return defaults;
    }
    if (stops->size() < 2) {
        throw c.dataCorruptedError(key, "A gradient needs at least two stops of each kind.");
    }
    // Dereferencing the optional gives an lvalue, so without the move the whole vector would be
    // copied.
    return std::move(*stops);
}

// Integers and reals alike.
std::optional<double> plistNumber(const plist::Dictionary& d, std::string_view key) {
    // The result does not tell a missing key from a value of another kind; the stop readers refuse
    // the stop for either, and a smoothness is then skipped.
    const plist::Value* value = d.find(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* r = value->getIf<double>()) {
        return *r;
    }
    // A whole number such as a location of 1 can be held as an integer; without this branch that
    // stop, and with it the whole gradient, would be refused.
    if (const auto* i = value->getIf<std::int64_t>()) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

// The dictionaries of an array under `key`, each read by `read`; none when anything is
// missing or of another kind, or fewer than two stops come out.
template <typename Stop, typename Read>
std::optional<std::vector<Stop>> plistStops(const plist::Dictionary& d, std::string_view key, Read read) {
    const plist::Value* value = d.find(key);
    const plist::Array* array = value ? value->getIf<plist::Array>() : nullptr;
    // Checking the count before reading is enough: an entry that gives no stop refuses the whole
    // list below, so the vector returned has as many stops as the array has entries.
    if (!array || array->size() < 2) {
        return std::nullopt;
    }
    std::vector<Stop> stops;
    stops.reserve(array->size());
    for (const plist::Value& element : *array) {
        const auto* entry = element.getIf<plist::Dictionary>();
        if (!entry) {
            return std::nullopt;
        }
        std::optional<Stop> stop = read(*entry);
        if (!stop) {
            return std::nullopt;
        }
        stops.push_back(*stop);
    }
    return stops;
}

} // namespace

// ---- keyed forms

void ColorStop::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    // The colour is passed on as stored; only the location and midpoint are brought into range
    // here.
    c.encode(kColorKey, m_color);
    encodeLocationAndMidPoint(c, m_location, m_midPoint);
}

ColorStop ColorStop::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    const auto color = c.decode<PixelRGBA32>(kColorKey);
    const double location = decodedLocation(c);
    return ColorStop(color, location, decodedMidPoint(c));
}

void OpacityStop::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    // changeOpacityOfStop stores what it is given, so an opacity of 1.5 can be held here; it is
    // written as 1, which decode accepts.
    c.encode(kOpacityKey, writtenUnitValue(m_opacity));
    encodeLocationAndMidPoint(c, m_location, m_midPoint);
}

OpacityStop OpacityStop::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    const double opacity = qtk::decode<double>(c, kOpacityKey, 0.0, 1.0);
    const double location = decodedLocation(c);
    return OpacityStop(opacity, location, decodedMidPoint(c));
}

void ColorGradient::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kColorStopsKey, m_colorStops);
    c.encode(kOpacityStopsKey, m_opacityStops);
    // decode puts 0 back when the key is missing. The value needs no clamping here, as
    // setSmoothness and decode both keep it within 0…1.
    if (m_smoothness != 0) {
        c.encode(kSmoothnessKey, m_smoothness);
    }
    if (m_interpolation != Interpolation::classic) {
        c.encode(kInterpolationKey, std::string(m_interpolation == Interpolation::linear ? kLinearInterpolation
                                                                                         : kPerceptualInterpolation));
    }
}

ColorGradient ColorGradient::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    // Supplies the lists for missing keys: black to white, fully opaque.
    const ColorGradient defaults;
    std::vector<ColorStop> colorStops = decodedStops(c, kColorStopsKey, defaults.m_colorStops);
    std::vector<OpacityStop> opacityStops = decodedStops(c, kOpacityStopsKey, defaults.m_opacityStops);
    // The private constructor is used and not make, which would sort: the stops have to stay in
    // the order read. The minimum of two stops that make checks has been enforced by decodedStops.
    ColorGradient gradient(std::move(colorStops), std::move(opacityStops));
    // Set directly and not through setSmoothness: the range is checked while decoding, and no
    // mapping table has been computed for this new gradient that a change would have to drop.
    gradient.m_smoothness = qtk::decodeIfPresent<double>(c, kSmoothnessKey, 0.0, 1.0).value_or(0.0);
    // A method of a later version blends as the classic one.
    const auto interpolation = c.decodeIfPresent<std::string>(kInterpolationKey);
    // A missing key gives an empty optional, which equals no string, so neither branch is taken
    // and the classic default stays.
    if (interpolation == kLinearInterpolation) {
        gradient.m_interpolation = Interpolation::linear;
    } else if (interpolation == kPerceptualInterpolation) {
        gradient.m_interpolation = Interpolation::perceptual;
    }
    return gradient;
}

// ---- property-list form

plist::Dictionary ColorGradient::plistRepresentation() const {
    // Values go out without the clamping of the keyed writer, and fromPlistRepresentation takes
    // them back unchecked. An opacity of 1.5 therefore survives this form, while the keyed form
    // turns it into 1.
    plist::Array colors;
    colors.reserve(m_colorStops.size());
    for (const ColorStop& stop : m_colorStops) {
        colors.emplace_back(plist::Dictionary{{std::string(kColorKey), stop.color().stringRepresentation()},
                                              {std::string(kLocationKey), stop.location()},
                                              {std::string(kPlistMidPointKey), stop.midPoint()}});
    }
    plist::Array opacities;
    opacities.reserve(m_opacityStops.size());
    for (const OpacityStop& stop : m_opacityStops) {
        opacities.emplace_back(plist::Dictionary{{std::string(kOpacityKey), stop.opacity()},
                                                 {std::string(kLocationKey), stop.location()},
                                                 {std::string(kPlistMidPointKey), stop.midPoint()}});
    }
    plist::Dictionary result{{std::string(kColorStopsKey), std::move(colors)},
                             {std::string(kOpacityStopsKey), std::move(opacities)}};
    if (m_smoothness != 0) {
        result.set(std::string(kSmoothnessKey), m_smoothness);
    }
    return result;
}

std::optional<ColorGradient> ColorGradient::fromPlistRepresentation(const plist::Dictionary& d) {
    // A shortcut: an empty dictionary would fail at the colour list anyway.
    if (d.empty()) {
        return std::nullopt;
    }
    auto colorStops =
        plistStops<ColorStop>(d, kColorStopsKey, [](const plist::Dictionary& e) -> std::optional<ColorStop> {
            const plist::Value* text = e.find(kColorKey);
            // Each step hands on a null or an empty optional, so a missing key, a value that is
            // not text and text that cannot be read as a colour all end in the one check below.
            const auto* string = text ? text->getIf<std::string>() : nullptr;
            const auto color = string ? PixelRGBA32::fromStringRepresentation(*string) : std::nullopt;
            const auto location = plistNumber(e, kLocationKey);
            const auto midPoint = plistNumber(e, kPlistMidPointKey);
            if (!color || !location || !midPoint) {
                return std::nullopt;
            }
            return ColorStop(*color, *location, *midPoint);
        });
    if (!colorStops) {
        return std::nullopt;
    }
    auto opacityStops =
        plistStops<OpacityStop>(d, kOpacityStopsKey, [](const plist::Dictionary& e) -> std::optional<OpacityStop> {
            const auto opacity = plistNumber(e, kOpacityKey);
            const auto location = plistNumber(e, kLocationKey);
            const auto midPoint = plistNumber(e, kPlistMidPointKey);
            if (!opacity || !location || !midPoint) {
                return std::nullopt;
            }
            return OpacityStop(*opacity, *location, *midPoint);
        });
    if (!opacityStops) {
        return std::nullopt;
    }
    // As in decode, the stops keep their given order; plistStops has made sure of two in each
    // list.
    ColorGradient gradient(std::move(*colorStops), std::move(*opacityStops));
    if (const auto smoothness = plistNumber(d, kSmoothnessKey)) {
        // The setter is needed because plistNumber checks no range: a stored 2 becomes 1 here,
        // where the keyed form would refuse it.
        gradient.setSmoothness(*smoothness);
    }
    return gradient;
}

} // namespace qic
