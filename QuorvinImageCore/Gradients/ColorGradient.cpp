#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qic {

namespace {

template <typename Stop>
void sortByLocation(std::vector<Stop>& stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.location() < b.location(); });
}

template <typename Stop>
bool validIndex(const std::vector<Stop>& stops, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < stops.size();
}

template <typename Stop>
void addStop(std::vector<Stop>& stops, const Stop& stop) {
    std::erase_if(stops, [&](const Stop& s) { return s.location() == stop.location(); });
    stops.push_back(stop);
    sortByLocation(stops);
}

// A list never drops below two stops.
template <typename Stop>
bool removeStop(std::vector<Stop>& stops, std::int64_t index) {
    if (!validIndex(stops, index) || stops.size() < 3) {
        return false;
    }
    stops.erase(stops.begin() + index);
    return true;
}

// The complemented midpoint of stop i moves to stop i − 1, which ends that segment once the
// list runs the other way; stop i's own midpoint is still the old one when it is read.
template <typename Stop>
void reverseStops(std::vector<Stop>& stops) {
    for (std::size_t i = 0; i < stops.size(); ++i) {
        stops[i].setLocation(1.0 - stops[i].location());
        if (i > 0) {
            stops[i - 1].setMidPoint(1.0 - stops[i].midPoint());
        }
    }
    sortByLocation(stops);
}

// The sRGB transfer curve, one component; values beyond 0…1 keep their sign.
float linearFromEncoded(float v) {
    const float a = std::abs(v);
    const float l = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(l, v);
}

float encodedFromLinear(float v) {
    const float a = std::abs(v);
    const float e = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1 / 2.4f) - 0.055f;
    return std::copysign(e, v);
}

template <typename F>
PixelRGBA32 transferred(const PixelRGBA32& c, F f) {
    return PixelRGBA32(f(c.redComponent), f(c.greenComponent), f(c.blueComponent), c.alphaComponent);
}

PixelRGBA32 halfway(const PixelRGBA32& a, const PixelRGBA32& b) {
    return PixelRGBA32(a.redComponent + 0.5f * (b.redComponent - a.redComponent),
                       a.greenComponent + 0.5f * (b.greenComponent - a.greenComponent),
                       a.blueComponent + 0.5f * (b.blueComponent - a.blueComponent), 1.0f);
}

// A midpoint other than exactly 0.5 becomes an explicit stop at that fraction of its
// segment, holding the value halfway between the segment's ends.
template <typename Stop, typename Halfway>
std::vector<Stop> expanded(const std::vector<Stop>& stops, Halfway halfwayStop) {
    std::vector<Stop> result;
    if (stops.empty()) {
        return result;
    }
    result.reserve(2 * stops.size());
    const Stop* current = &stops.front();
    result.push_back(*current);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const Stop& next = stops[i];
        if (next.midPoint() != kGradientDefaultMidPoint) {
            const double location = clampedGradientLocation(current->location() +
                                                            (next.location() - current->location()) * next.midPoint());
            result.push_back(halfwayStop(*current, next, location));
        }
        result.push_back(next);
        current = &next;
    }
    return result;
}

// The stop at or before x and the first one after it; a location that cannot be compared
// with x (NaN) is passed over. Before the first stop both are the first; from the last
// stop on, both are the last.
template <typename Stop>
std::pair<const Stop*, const Stop*> bracket(const std::vector<Stop>& stops, double x) {
    const Stop* lower = &stops.front();
    const Stop* upper = nullptr;
    for (const Stop& stop : stops) {
        if (stop.location() <= x) {
            lower = &stop;
        } else if (stop.location() > x) {
            upper = &stop;
            break;
        }
    }
    return {lower, upper ? upper : &stops.back()};
}

// The stops around x and the straight fraction of the way from the lower to the upper one;
// no upper stop where the lower one's own value holds (before the first stop, from the last
// on, at a hard edge).
template <typename Stop>
struct StopSpan {
    const Stop* lower;
    const Stop* upper;
    double fraction;
};

template <typename Stop>
StopSpan<Stop> spanAt(const std::vector<Stop>& stops, double x) {
    const auto [lower, upper] = bracket(stops, x);
    const double d = upper->location() - lower->location();
    if (!(d > 0)) {
        return {lower, nullptr, 0.0};
    }
    return {lower, upper, (x - lower->location()) / d};
}

// The straight slope per unit of location from stop a to stop b of one component; a segment
// that is missing, of no length or unplaceable counts as flat.
template <typename Stop, typename Component>
double segmentSlope(const Stop* a, const Stop* b, Component component) {
    if (a == nullptr || b == nullptr) {
        return 0.0;
    }
    const double d = b->location() - a->location();
    return d > 0 ? (component(*b) - component(*a)) / d : 0.0;
}

// The straight fraction u of a segment bent through its midpoint m: m goes to ½, straight on
// either side, as the expanded stops of straight segments do.
double fractionThroughMidPoint(double u, double midPoint) {
    const double m = std::isnan(midPoint) ? kGradientDefaultMidPoint : std::clamp(midPoint, 0.0, 1.0);
    double t = 0.5;
    if (u < m) {
        t = 0.5 * u / m;
    } else if (m < 1.0) {
        t = 0.5 + 0.5 * (u - m) / (1.0 - m);
    }
    return std::clamp(t, 0.0, 1.0);
}

// One component of a smoothed span between stored stops: a cubic in the fraction bent
// through the midpoint, whose slope at each stop is the mean of the straight slopes on either
// side of that stop (flat beyond the ends), moved from the straight slope towards that by the
// smoothness, and held to the range the list's values span, since a cubic through a peak or
// into a plateau overshoots. Two stops at full smoothness run (t + 3t² − 2t³) / 2 of the way.
template <typename Stop, typename Component>
double smoothedComponent(const std::vector<Stop>& stops, const StopSpan<Stop>& span, double smoothness,
                         Component component) {
    const Stop* first = stops.data();
    const Stop* last = first + stops.size() - 1;
    const Stop* before = span.lower > first ? span.lower - 1 : nullptr;
    const Stop* after = span.upper < last ? span.upper + 1 : nullptr;
    const double length = span.upper->location() - span.lower->location();
    const double straight = segmentSlope(span.lower, span.upper, component);
    const double lowerSlope = (segmentSlope(before, span.lower, component) + straight) / 2;
    const double upperSlope = (straight + segmentSlope(span.upper, after, component)) / 2;
    const double m0 = (straight + smoothness * (lowerSlope - straight)) * length;
    const double m1 = (straight + smoothness * (upperSlope - straight)) * length;
    const double t = fractionThroughMidPoint(span.fraction, span.upper->midPoint()), t2 = t * t, t3 = t2 * t;
    const double value = (2 * t3 - 3 * t2 + 1) * component(*span.lower) + (t3 - 2 * t2 + t) * m0 +
                         (3 * t2 - 2 * t3) * component(*span.upper) + (t3 - t2) * m1;
    // Values that are not numbers take no part in the range.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Stop& stop : stops) {
        low = std::min(low, component(stop));
        high = std::max(high, component(stop));
    }
    return low <= high ? std::clamp(value, low, high) : value;
}

} // namespace

ColorGradient::ColorGradient()
    : ColorGradient({ColorStop(PixelRGBA32::blackColor(), 0.0), ColorStop(PixelRGBA32::whiteColor(), 1.0)},
                    {OpacityStop(1.0, 0.0), OpacityStop(1.0, 1.0)}) {}

ColorGradient::ColorGradient(std::vector<ColorStop> colorStops, std::vector<OpacityStop> opacityStops)
    : m_mappingData(MappingCache::make()), m_colorStops(std::move(colorStops)),
      m_opacityStops(std::move(opacityStops)) {}

std::optional<ColorGradient> ColorGradient::make(std::vector<ColorStop> colorStops,
                                                 std::vector<OpacityStop> opacityStops) {
    if (colorStops.size() < 2 || opacityStops.size() < 2) {
        return std::nullopt;
    }
    sortByLocation(colorStops);
    sortByLocation(opacityStops);
    return ColorGradient(std::move(colorStops), std::move(opacityStops));
}

const ColorGradient& ColorGradient::blackToWhite() {
    static const ColorGradient gradient;
    return gradient;
}

const ColorGradient& ColorGradient::blackToTransparent() {
    static const ColorGradient gradient(
        {ColorStop(PixelRGBA32::blackColor(), 0.0), ColorStop(PixelRGBA32::blackColor(), 1.0)},
        {OpacityStop(1.0, 0.0), OpacityStop(0.0, 1.0)});
    return gradient;
}

const ColorGradient& ColorGradient::whiteToTransparent() {
    static const ColorGradient gradient(
        {ColorStop(PixelRGBA32::whiteColor(), 0.0), ColorStop(PixelRGBA32::whiteColor(), 1.0)},
        {OpacityStop(1.0, 0.0), OpacityStop(0.0, 1.0)});
    return gradient;
}

void ColorGradient::stopsChanged() { m_mappingData = MappingCache::make(); }

void ColorGradient::setSmoothness(double smoothness) {
    const double held = std::isnan(smoothness) ? 0.0 : std::clamp(smoothness, 0.0, 1.0);
    if (held != m_smoothness) {
        m_smoothness = held;
        stopsChanged();
    }
}

void ColorGradient::setInterpolation(Interpolation interpolation) {
    if (interpolation != m_interpolation) {
        m_interpolation = interpolation;
        stopsChanged();
    }
}

void ColorGradient::addColorStop(const ColorStop& stop) {
    addStop(m_colorStops, stop);
    stopsChanged();
}

void ColorGradient::addOpacityStop(const OpacityStop& stop) {
    addStop(m_opacityStops, stop);
    stopsChanged();
}

void ColorGradient::removeColorStop(std::int64_t atIndex) {
    if (removeStop(m_colorStops, atIndex)) {
        stopsChanged();
    }
}

void ColorGradient::removeOpacityStop(std::int64_t atIndex) {
    if (removeStop(m_opacityStops, atIndex)) {
        stopsChanged();
    }
}

void ColorGradient::changeColorOfStop(std::int64_t atIndex, const PixelRGBA32& color) {
    editStop(m_colorStops, atIndex, [&](ColorStop& s) { s.setColor(color); });
}

void ColorGradient::changeOpacityOfStop(std::int64_t atIndex, double opacity) {
    editStop(m_opacityStops, atIndex, [&](OpacityStop& s) { s.setOpacity(opacity); });
}

void ColorGradient::changeLocationOfColorStop(std::int64_t adIndex, double location) {
    editStop(m_colorStops, adIndex, [&](ColorStop& s) { s.setLocation(location); });
}

void ColorGradient::changeLocationOfOpacityStop(std::int64_t adIndex, double location) {
    editStop(m_opacityStops, adIndex, [&](OpacityStop& s) { s.setLocation(location); });
}

void ColorGradient::changeMidpointOfColorStop(std::int64_t adIndex, double midPoint) {
    editStop(m_colorStops, adIndex, [&](ColorStop& s) { s.setMidPoint(midPoint); });
}

void ColorGradient::changeMidpointOfOpacityStop(std::int64_t adIndex, double midPoint) {
    editStop(m_opacityStops, adIndex, [&](OpacityStop& s) { s.setMidPoint(midPoint); });
}

void ColorGradient::reverse() {
    reverseStops(m_colorStops);
    reverseStops(m_opacityStops);
    stopsChanged();
}

void ColorGradient::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                      cg::RenderingIntent intent) {
    std::vector<ColorStop> converted;
    converted.reserve(m_colorStops.size());
    for (const ColorStop& stop : m_colorStops) {
        const PixelRGBA32 c = stop.color().converted(from, to, intent);
        converted.emplace_back(PixelRGBA32(c.redComponent, c.greenComponent, c.blueComponent, 1.0f), stop.location(),
                               stop.midPoint());
    }
    m_colorStops = std::move(converted);
    stopsChanged();
}

// ---- evaluation

std::vector<ColorStop> ColorGradient::expandedColorStops() const {
    return expanded(m_colorStops, [](const ColorStop& current, const ColorStop& next, double location) {
        return ColorStop(halfway(current.color(), next.color()), location, kGradientDefaultMidPoint);
    });
}

std::vector<OpacityStop> ColorGradient::expandedOpacityStops() const {
    return expanded(m_opacityStops, [](const OpacityStop& current, const OpacityStop& next, double location) {
        return OpacityStop(current.opacity() + (next.opacity() - current.opacity()) * 0.5, location,
                           kGradientDefaultMidPoint);
    });
}

namespace {

PixelRGBA32 colorIn(const std::vector<ColorStop>& stops, double location, double smoothness) {
    if (stops.empty()) {
        return PixelRGBA32::blackColor();
    }
    const auto span = spanAt(stops, location);
    if (!span.upper) {
        return span.lower->color();
    }
    const PixelRGBA32& a = span.lower->color();
    const PixelRGBA32& b = span.upper->color();
    if (smoothness > 0) {
        const auto red = [](const ColorStop& s) { return double(s.color().redComponent); };
        const auto green = [](const ColorStop& s) { return double(s.color().greenComponent); };
        const auto blue = [](const ColorStop& s) { return double(s.color().blueComponent); };
        return PixelRGBA32(static_cast<float>(smoothedComponent(stops, span, smoothness, red)),
                           static_cast<float>(smoothedComponent(stops, span, smoothness, green)),
                           static_cast<float>(smoothedComponent(stops, span, smoothness, blue)), 1.0f);
    }
    const auto t = static_cast<float>(span.fraction);
    return PixelRGBA32(a.redComponent + (b.redComponent - a.redComponent) * t,
                       a.greenComponent + (b.greenComponent - a.greenComponent) * t,
                       a.blueComponent + (b.blueComponent - a.blueComponent) * t, 1.0f);
}

double opacityIn(const std::vector<OpacityStop>& stops, double location, double smoothness) {
    if (stops.empty()) {
        return 1.0;
    }
    const auto span = spanAt(stops, location);
    if (!span.upper) {
        return span.lower->opacity();
    }
    if (smoothness > 0) {
        return smoothedComponent(stops, span, smoothness, [](const OpacityStop& s) { return s.opacity(); });
    }
    return span.lower->opacity() + (span.upper->opacity() - span.lower->opacity()) * span.fraction;
}

} // namespace

// Smoothed segments bend through their midpoints themselves, so they are evaluated over the
// stored stops; straight ones over the expanded stops. In linear light the stops are decoded
// before the expansion, so that a midpoint's halfway colour is blended in linear light too.
std::vector<ColorStop> ColorGradient::evaluatedColorStops() const {
    if (m_interpolation != Interpolation::linear) {
        return m_smoothness > 0 ? m_colorStops : expandedColorStops();
    }
    std::vector<ColorStop> decoded;
    decoded.reserve(m_colorStops.size());
    for (const ColorStop& stop : m_colorStops) {
        decoded.emplace_back(transferred(stop.color(), linearFromEncoded), stop.location(), stop.midPoint());
    }
    if (m_smoothness > 0) {
        return decoded;
    }
    return expanded(decoded, [](const ColorStop& a, const ColorStop& b, double location) {
        return ColorStop(halfway(a.color(), b.color()), location, kGradientDefaultMidPoint);
    });
}

PixelRGBA32 ColorGradient::evaluatedColor(const std::vector<ColorStop>& stops, double location) const {
    const PixelRGBA32 color = colorIn(stops, location, m_smoothness);
    return m_interpolation == Interpolation::linear ? transferred(color, encodedFromLinear) : color;
}

std::vector<OpacityStop> ColorGradient::evaluatedOpacityStops() const {
    return m_smoothness > 0 ? m_opacityStops : expandedOpacityStops();
}

PixelRGBA32 ColorGradient::colorAtLocation(double location) const {
    return evaluatedColor(evaluatedColorStops(), location);
}

double ColorGradient::opacityAtLocation(double location) const {
    return opacityIn(evaluatedOpacityStops(), location, m_smoothness);
}

// The same values as colorAtLocation and opacityAtLocation, with the lists expanded once.
std::vector<std::byte> ColorGradient::computedMappingData() const {
    const std::vector<ColorStop> colors = evaluatedColorStops();
    const std::vector<OpacityStop> opacities = evaluatedOpacityStops();
    std::vector<std::byte> table(mappingDataSize);
    for (std::size_t i = 0; i < mappingEntryCount; ++i) {
        const double x = static_cast<double>(i) / 255.0;
        const PixelRGBA32 color = evaluatedColor(colors, x);
        const float entry[4] = {color.redComponent, color.greenComponent, color.blueComponent,
                                static_cast<float>(opacityIn(opacities, x, m_smoothness))};
        std::memcpy(table.data() + i * sizeof(entry), entry, sizeof(entry));
    }
    return table;
}

const std::vector<std::byte>& ColorGradient::mappingData() const {
    return m_mappingData->valueOrMake([&] { return computedMappingData(); });
}

} // namespace qic
