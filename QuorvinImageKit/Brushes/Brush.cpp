/*
 * Turns a brush's settings, pressure and jitter into dab images, and reads and writes the settings
 * in keyed form. An antialiased round tip is described by two radii and a transform and drawn
 * where it lands; other tips are rendered first, then squeezed, turned and moved as images. Taps
 * compute one placement for both ways. The round tip's values are cached against pressure and
 * jitter alone, so setters whose value enters them call settingsDidChange(). Jitter stays the same
 * until randomizeJitter() runs, so the calls for one dab agree with each other.
 */
#include "QuorvinImageKit/Brushes/Brush.hpp"

#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>

namespace qik {

namespace {

// Entry names inside the nested dictionaries, shared by encoding and decoding; a changed spelling
// would no longer match brushes already stored.
constexpr std::string_view kPropertyValueKey = "Value";
constexpr std::string_view kPropertyPressureFactorKey = "Pressure Factor";
constexpr std::string_view kPropertyPressureDirectionKey = "Pressure Direction";
constexpr std::string_view kPropertyJitterFactorKey = "Jitter Factor";
constexpr std::string_view kPropertyBothAxesKey = "Both Axes";
constexpr std::string_view kPropertyFollowDirectionKey = "Follow Direction";

// detail::placedRoundTip and placedRoundTipExtent, to the bit, for a placement that only moves
// the tip (its linear part the identity, whose b and c may be −0) by a plain amount: the inverse
// is the move back, which stretches nothing, so the sub-samples and the reach are the unmoved
// tip's; the extent's corners are the moved square's, -e + t and e + t on each axis. A stroke
// places thousands of such dabs a second, and the general inverse's stretch and the four
// transformed corners were most of each. None otherwise, or outside the plain range (where the
// extent's square could be the infinite rectangle, or its corners overflow).
std::optional<std::pair<detail::PlacedRoundTip, cg::Rect>> movedRoundTip(double radius0, double radius1,
                                                                         const cg::AffineTransform& placed) {
    constexpr double kPlain = 0x1p60;
    // The reach is rounded up to an eighth of a pixel: an outer radius of 5.3 gives ceil(42.4) / 8
    // = 5.375.
    const double e = std::ceil(8 * radius1) / 8;
    // The range tests are negated so that NaN, which fails every comparison, also goes to the
    // general path. A −0 in b or c passes, since it equals 0.
    if (placed.a != 1 || placed.b != 0 || placed.c != 0 || placed.d != 1 || !(e > 0 && e < kPlain) ||
        !(std::abs(placed.tx) < kPlain) || !(std::abs(placed.ty) < kPlain)) {
        return std::nullopt;
    }
    // Computed once for the fields that depend on neither radius nor position; the others are
    // overwritten below.
    static const detail::PlacedRoundTip unmoved = detail::placedRoundTip(0, 0, cg::AffineTransform::identity());
    // The inverse as inverted() gives it, without its divisions: the determinant of a unit
    // linear part is 1·1 − (±0)·(±0), exactly 1, and a division by 1 leaves every value as it is.
    detail::PlacedRoundTip tip = unmoved;
    tip.inner = radius0;
    tip.outer = radius1;
    tip.a = placed.d;
    tip.b = -placed.b;
    tip.c = -placed.c;
    tip.d = placed.a;
    // For a move by (3, 5) this gives −3 and −5. The products with b and c are kept although they
    // are zero, because their signs can decide between 0 and −0.
    tip.tx = placed.c * placed.ty - placed.d * placed.tx;
    tip.ty = placed.b * placed.tx - placed.a * placed.ty;
    const double x0 = -e + placed.tx, y0 = -e + placed.ty, x1 = e + placed.tx, y1 = e + placed.ty;
    return std::pair{tip, cg::Rect{x0, y0, x1 - x0, y1 - y0}};
}

double brushUnitClamped(double v) { return std::clamp(v, 0.0, 1.0); }

// Leaves the value alone, for the size, which is in pixels and has its own range.
BrushProperty brushClampedFactors(BrushProperty p) {
    p.pressureFactor = brushUnitClamped(p.pressureFactor);
    p.jitterFactor = brushUnitClamped(p.jitterFactor);
    return p;
}

BrushProperty brushUnitProperty(BrushProperty p) {
    p = brushClampedFactors(p);
    p.value = brushUnitClamped(p.value);
    return p;
}

// The pressure multiplier: 1 − pf + pf·m, m the pressure (up) or its complement (down).
double pressureMultiplier(double factor, PencilEffectDirection direction, double pressure) {
    // A pressure of 1 or more gives the full value in both directions. Below that, a factor of 0.4
    // at pressure 0.25 gives 0.7 for up and 0.9 for down.
    if (!(factor > 0) || pressure >= 1) {
        return 1;
    }
    const double m = direction == PencilEffectDirection::up ? pressure : 1 - pressure;
    return 1 - factor + factor * m;
}

double jitterMultiplier(double factor, double jitter) { return factor > 0 ? 1 - factor + factor * jitter : 1; }

double propertyMultiplier(const BrushProperty& p, double pressure, double jitter) {
    return pressureMultiplier(p.pressureFactor, p.pressureDirection, pressure) *
           jitterMultiplier(p.jitterFactor, jitter);
}

// ---- keyed form of the nested values

fnd::DecodingError brushNonFinite(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    return c.dataCorruptedError(key, "A brush number is not finite.");
}

// Refuses NaN and infinity but not values out of range, which are kept as read and limited where
// they are used, as in dabHardness().
double brushFiniteNumber(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    const auto v = c.decode<double>(key);
    if (!std::isfinite(v)) {
        throw brushNonFinite(c, key);
    }
    return v;
}

PencilEffectDirection decodeDirection(const fnd::KeyedDecodingContainer& c) {
    // Unknown text fails the decoding rather than falling back to a direction.
    const auto text = c.decode<std::string>(kPropertyPressureDirectionKey);
    if (const auto direction = pencilEffectDirection(text)) {
        return *direction;
    }
    throw c.dataCorruptedError(kPropertyPressureDirectionKey,
                               "Cannot initialize PencilEffectDirection from invalid String value " + text);
}

void encodeProperty(fnd::KeyedEncodingContainer c, const BrushProperty& p) {
    c.encode(kPropertyValueKey, p.value);
    c.encode(kPropertyPressureFactorKey, p.pressureFactor);
    c.encode(kPropertyPressureDirectionKey, rawValue(p.pressureDirection));
    c.encode(kPropertyJitterFactorKey, p.jitterFactor);
}

BrushProperty decodeProperty(const fnd::KeyedDecodingContainer& c) {
    // A braced list is evaluated from left to right, so with several bad entries the error names
    // the first in this order.
    return {brushFiniteNumber(c, kPropertyValueKey), brushFiniteNumber(c, kPropertyPressureFactorKey),
            decodeDirection(c), brushFiniteNumber(c, kPropertyJitterFactorKey)};
}

void encodeColorComponent(fnd::KeyedEncodingContainer c, const BrushColorComponentProperty& p) {
    c.encode(kPropertyPressureFactorKey, p.pressureFactor);
    c.encode(kPropertyPressureDirectionKey, rawValue(p.pressureDirection));
    c.encode(kPropertyJitterFactorKey, p.jitterFactor);
}

BrushColorComponentProperty decodeColorComponent(const fnd::KeyedDecodingContainer& c) {
    return {brushFiniteNumber(c, kPropertyPressureFactorKey), decodeDirection(c),
            brushFiniteNumber(c, kPropertyJitterFactorKey)};
}

// The hardness a dab is drawn with: a stored brush keeps its value as read, which may lie
// anywhere (-8e19 from a damaged file blurred each dab by as many pixels, for minutes).
double dabHardness(double hardness) { return hardness >= 0 ? std::min(hardness, 1.0) : 0.0; }

} // namespace

std::string_view rawValue(PencilEffectDirection direction) {
    return direction == PencilEffectDirection::up ? "Up" : "Down";
}

// The exact texts only: "up" gives none.
std::optional<PencilEffectDirection> pencilEffectDirection(std::string_view rawValue) {
    if (rawValue == "Up") {
        return PencilEffectDirection::up;
    }
    if (rawValue == "Down") {
        return PencilEffectDirection::down;
    }
    return std::nullopt;
}

PencilEffectDirection toggled(PencilEffectDirection direction) {
    return direction == PencilEffectDirection::up ? PencilEffectDirection::down : PencilEffectDirection::up;
}

// ---- fields

std::string Brush::localizedName() const { return builtinRessourceName(m_name); }

void Brush::setSize(const BrushProperty& size) {
    // Only the factors are settled here. The value goes through setSizeValue(), which gives it the
    // range and whole-pixel rule and reports the change for both.
    m_size = brushClampedFactors(size);
    setSizeValue(size.value);
}

void Brush::setSizeValue(double value) {
    // NaN falls to the smallest size rather than through the clamp.
    const double clamped = std::isnan(value) ? minSize : std::clamp(value, minSize, maxSize);
    // Sizes set here are whole pixels: 12.9 becomes 12.
    m_size.value = std::floor(clamped);
    settingsDidChange();
}

void Brush::setHardness(const BrushProperty& hardness) {
    m_hardness = brushUnitProperty(hardness);
    settingsDidChange();
}
// Opacity is not among the cached values of the round dab, so no change is reported.
void Brush::setOpacity(const BrushProperty& opacity) { m_opacity = brushUnitProperty(opacity); }
void Brush::setInkFlow(const BrushProperty& inkFlow) {
    m_inkFlow = brushUnitProperty(inkFlow);
    settingsDidChange();
}
void Brush::setRoundness(const BrushProperty& roundness) {
    m_roundness = brushUnitProperty(roundness);
    settingsDidChange();
}

void Brush::setTappingDistance(const BrushTappingDistanceProperty& distance) {
    m_tappingDistance.value = std::clamp(distance.value, minTappingDistance, maxTappingDistance);
}

// Scatter moves a dab without changing its shape or colour, so the cached round dab stays valid
// and no change is reported.
void Brush::setScatter(const BrushScatterProperty& scatter) {
    m_scatter = scatter;
    m_scatter.value = std::clamp(scatter.value, 0.0, maxScatter);
    m_scatter.pressureFactor = brushUnitClamped(scatter.pressureFactor);
}

void Brush::setTipAngle(const BrushTipAngleProperty& angle) {
    m_tipAngle = angle;
    // Whole degrees from 0 to 359. An angle of 360 is held at 359, not wrapped to 0.
    m_tipAngle.value = std::floor(std::clamp(angle.value, 0.0, 359.0));
    m_tipAngle.jitterFactor = brushUnitClamped(angle.jitterFactor);
    settingsDidChange();
}

void Brush::setColor(const qic::PixelRGBA32& color) {
    // The given alpha is replaced by 1, whereas decode() keeps the alpha it reads.
    m_color = qic::PixelRGBA32(color.red(), color.green(), color.blue(), 1.0f);
    deriveColorComponents();
}

// Keeps the hue, saturation and brightness that dabColor() starts from in step with m_color, so it
// has to follow any direct assignment to the colour. A gray has no hue and gets 0; brightness is
// the largest channel.
void Brush::deriveColorComponents() {
    m_hue = m_color.hue().value_or(0.0f);
    m_saturation = m_color.saturation();
    m_brightness = std::max({m_color.red(), m_color.green(), m_color.blue()});
    settingsDidChange();
}

namespace {
BrushColorComponentProperty brushClampedComponent(BrushColorComponentProperty p) {
    p.pressureFactor = brushUnitClamped(p.pressureFactor);
    p.jitterFactor = brushUnitClamped(p.jitterFactor);
    return p;
}
} // namespace

void Brush::setHueDynamics(const BrushColorComponentProperty& d) {
    m_hueDynamics = brushClampedComponent(d);
    settingsDidChange();
}
void Brush::setSaturationDynamics(const BrushColorComponentProperty& d) {
    m_saturationDynamics = brushClampedComponent(d);
    settingsDidChange();
}
void Brush::setBrightnessDynamics(const BrushColorComponentProperty& d) {
    m_brightnessDynamics = brushClampedComponent(d);
    settingsDidChange();
}

// Draws new values only for the dynamics in use; the others keep what they had. Repeated calls
// with unchanged jitter and pressure therefore describe the same dab, which the cached round dab
// relies on.
void Brush::randomizeJitter() {
    if (m_size.jitterFactor > 0) {
        m_jitter.size = brushRandomUnit();
    }
    if (m_hueDynamics.jitterFactor > 0) {
        // Centred on 0 so that the hue can turn either way. With a factor of 0.2, a draw of 0.75
        // turns it by 0.25 × 359 × 0.2 = 17.95 degrees.
        m_jitter.hue = brushRandomUnit() - 0.5;
    }
    if (m_saturationDynamics.jitterFactor > 0) {
        m_jitter.saturation = brushRandomUnit();
    }
    if (m_brightnessDynamics.jitterFactor > 0) {
        m_jitter.brightness = brushRandomUnit();
    }
    if (m_hardness.jitterFactor > 0) {
        m_jitter.hardness = brushRandomUnit();
    }
    if (m_opacity.jitterFactor > 0) {
        m_jitter.opacity = brushRandomUnit();
    }
    if (m_inkFlow.jitterFactor > 0) {
        m_jitter.inkFlow = brushRandomUnit();
    }
    if (m_scatter.value > 0) {
        // A draw of 0.5 becomes 0 and leaves the dab on the stroke; smaller and larger draws move
        // it to opposite sides.
        m_jitter.scatterOrthogonal = 2 * brushRandomGaussian() - 1;
        if (m_scatter.bothAxes) {
            m_jitter.scatterLongitudinal = 2 * brushRandomGaussian() - 1;
        }
    }
    if (m_tipAngle.jitterFactor > 0) {
        m_jitter.tipAngle = brushRandomUnit();
    }
    if (m_roundness.jitterFactor > 0) {
        m_jitter.roundness = brushRandomUnit();
    }
}

// Makes hard dabs on whole pixels whose size does not follow pressure. Size jitter is kept, and
// sizeFactor() then rounds each jittered size up to a whole pixel.
void Brush::applyPencilSettings() {
    m_brushTip.mutableTip().setAntiAliased(false);
    m_size.pressureFactor = 0;
    // Sends the current size through its setter, because a decoded size can be fractional: 7.5
    // becomes 7.
    setSizeValue(m_size.value);
    m_hardness.value = 1;
    m_hardness.pressureFactor = 0;
    m_hardness.jitterFactor = 0;
    m_alignToPixels = true;
    settingsDidChange();
}

Brush Brush::withPencilSettingsApplied() const {
    Brush copy = *this;
    copy.applyPencilSettings();
    return copy;
}

// Compares against the preset as it would be with this brush's own size and colour, unless the
// brush takes them from presets. A brush at size 40 can so still match its preset of size 20. The
// two flags are part of the comparison and must agree as well.
bool Brush::matchesPreset(const Brush& preset) const {
    Brush copy = preset;
    if (!m_isSettingSizeFromPreset) {
        copy.setSizeValue(m_size.value);
    }
    if (!m_isSettingColorFromPreset) {
        copy.setColor(qic::PixelRGBA32(m_color.red(), m_color.green(), m_color.blue(), 1.0f));
    }
    return *this == copy;
}

bool operator==(const Brush& a, const Brush& b) {
    // Pressure, jitter and the cached dab are left out, as they belong to the dab being drawn and
    // not to the settings. Tips are compared by identifier alone, and the hue, saturation and
    // brightness need no test because they follow from the colour.
    return a.m_identifier == b.m_identifier && a.m_name == b.m_name &&
           a.m_brushTip->identifier() == b.m_brushTip->identifier() && a.m_size == b.m_size &&
           a.m_isSettingSizeFromPreset == b.m_isSettingSizeFromPreset && a.m_hardness == b.m_hardness &&
           a.m_color.red() == b.m_color.red() && a.m_color.green() == b.m_color.green() &&
           a.m_color.blue() == b.m_color.blue() && a.m_color.alpha() == b.m_color.alpha() &&
           a.m_isSettingColorFromPreset == b.m_isSettingColorFromPreset && a.m_hueDynamics == b.m_hueDynamics &&
           a.m_saturationDynamics == b.m_saturationDynamics && a.m_brightnessDynamics == b.m_brightnessDynamics &&
           a.m_opacity == b.m_opacity && a.m_inkFlow == b.m_inkFlow && a.m_tappingDistance == b.m_tappingDistance &&
           a.m_scatter == b.m_scatter && a.m_tipAngle == b.m_tipAngle && a.m_roundness == b.m_roundness &&
           a.m_alignToPixels == b.m_alignToPixels;
}

// ---- dynamics

double Brush::sizeFactor() const {
    double f = propertyMultiplier(m_size, m_pressure, m_jitter.size);
    // Keeps the dab at least one pixel wide: at size 20 the factor cannot fall below 0.05.
    f = std::max(f, 1 / m_size.value);
    if (m_alignToPixels) {
        // Rounds the size up to whole pixels: size 10 with a factor of 0.42 gives ceil(4.2) / 10 =
        // 0.5.
        f = std::ceil(m_size.value * f) / m_size.value;
    }
    return f;
}

double Brush::dabDiameter() const {
    const double d = m_size.value * sizeFactor();
    return m_alignToPixels ? std::ceil(d) : d;
}

double Brush::dynamicOpacity() const { return propertyMultiplier(m_opacity, m_pressure, m_jitter.opacity); }

double Brush::effectiveHardness() const {
    // The product is limited, not just the stored value, so the blur of a dab stays bounded
    // whatever was decoded.
    return dabHardness(m_hardness.value * propertyMultiplier(m_hardness, m_pressure, m_jitter.hardness));
}

double Brush::effectiveInkFlow() const {
    return m_inkFlow.value * propertyMultiplier(m_inkFlow, m_pressure, m_jitter.inkFlow);
}

double Brush::effectiveRoundness() const {
    // The floor is one pixel of the full brush size, not of the current dab: at size 20 a
    // roundness of 0.01 is raised to 0.05.
    return std::max(m_roundness.value * propertyMultiplier(m_roundness, m_pressure, m_jitter.roundness),
                    1 / m_size.value);
}

double Brush::effectiveTipAngle() const {
    double angle = m_tipAngle.value;
    if (m_tipAngle.jitterFactor > 0) {
        const double j = m_jitter.tipAngle;
        // The draw enters twice, so the turn is not symmetric: with a factor of 1, a draw of 0.25
        // gives −22.5 degrees, 0.5 gives none and 1 gives 180.
        angle += m_tipAngle.jitterFactor * j * (j - 0.5) * 360;
    }
    return angle;
}

double Brush::scatterDistance() const {
    double ps = 1;
    // Full pressure is no special case here, unlike in pressureMultiplier(): with a factor of 1
    // and direction down it brings the scatter to 0.
    if (m_scatter.pressureFactor > 0) {
        const double m = m_scatter.pressureDirection == PencilEffectDirection::up ? m_pressure : 1 - m_pressure;
        ps = 1 - m_scatter.pressureFactor + m_scatter.pressureFactor * m;
    }
    // The scatter value counts in brush sizes, so 0.5 at size 40 is 20 pixels before jitter. It
    // uses the set size, not that of the current dab.
    return m_scatter.value * ps * m_size.value;
}

ci::Color Brush::dabColor() const {
    const double p = m_pressure;
    // Without pressure dynamics and colour jitter the stored colour is returned exactly, alpha
    // included. The way through HSV could round the channels and sets alpha to 1.
    if (m_hueDynamics.pressureFactor == 0 && m_saturationDynamics.pressureFactor == 0 &&
        m_brightnessDynamics.pressureFactor == 0 && m_jitter.hue == 0 && m_jitter.saturation == 0 &&
        m_jitter.brightness == 0) {
        return {m_color.red(), m_color.green(), m_color.blue(), m_color.alpha()};
    }
    double hue = m_hue;
    double saturation = m_saturation;
    double brightness = m_brightness;
    if (m_hueDynamics.pressureFactor > 0 && p < 1) {
        // Up at pressure 0.5 with a factor of 0.5 turns the hue by 89.75 degrees, and down by as
        // much the other way. A pressure of 1 adds no shift.
        const double shift = p * 359 * m_hueDynamics.pressureFactor;
        hue += m_hueDynamics.pressureDirection == PencilEffectDirection::up ? shift : -shift;
    }
    if (m_hueDynamics.jitterFactor > 0) {
        hue += m_hueDynamics.jitterFactor * m_jitter.hue * 359;
    }
    // fmod keeps the sign of its input, so −30 stays −30 and needs the added 360 to become 330.
    hue = std::fmod(hue, 360);
    if (hue < 0) {
        hue += 360;
    }
    auto component = [p](double value, const BrushColorComponentProperty& d, double jitter) {
        if (d.pressureFactor > 0 && p < 1) {
            const double m = d.pressureDirection == PencilEffectDirection::up ? p : 1 - p;
            // Pressure replaces part of the value instead of scaling it: 0.8 with a factor of 0.5,
            // up at pressure 0.4, gives 0.2 + 0.4 = 0.6.
            value = m * d.pressureFactor + value * (1 - d.pressureFactor);
        }
        if (d.jitterFactor > 0) {
            // Jitter takes away here, so 0 leaves the value whole, the reverse of
            // jitterMultiplier(). A factor of 0.4 with jitter 0.5 keeps 80 percent.
            value *= 1 - d.jitterFactor * jitter;
        }
        return value;
    };
    saturation = component(saturation, m_saturationDynamics, m_jitter.saturation);
    brightness = component(brightness, m_brightnessDynamics, m_jitter.brightness);
    const auto rgb = qic::PixelRGBA32::fromHSV(static_cast<float>(hue), static_cast<float>(saturation),
                                               static_cast<float>(brightness), 1.0f);
    return {rgb.red(), rgb.green(), rgb.blue(), 1};
}

// The returned reference points into the cache and holds only until the cache is filled again or
// cleared. Settings are not part of the test below, so a change to one that enters the dynamics
// has to be reported through settingsDidChange().
const Brush::RoundDabDynamics& Brush::roundDabDynamics() const {
    // Bit for bit: a −0 or a NaN jitter is an input like any other.
    if (m_roundDab && std::memcmp(&m_roundDab->pressure, &m_pressure, sizeof m_pressure) == 0 &&
        std::memcmp(&m_roundDab->jitter, &m_jitter, sizeof m_jitter) == 0) {
        return *m_roundDab;
    }
    // Starts as not round, and that answer is cached too, so other tips do not repeat the work
    // below for an unchanged dab.
    RoundDabDynamics dynamics{m_pressure, m_jitter, false, 0, 0, cg::AffineTransform::identity(), {}, 1};
    const auto* round = m_brushTip.as<RoundBrushTip>();
    if (round != nullptr && round->isAntiAliased()) {
        const double d = dabDiameter();
        const double radius = d / 2;
        // Half the width of the soft rim, which lies evenly on both sides of the nominal radius. A
        // diameter of 20 at hardness 0.75 gives f = 2.5 and the radii 7.5 and 12.5; at hardness 1
        // both radii are 10.
        const double f = radius * (1 - effectiveHardness());
        // The same squeeze, turn and half-pixel shift the tip image takes below, as one placement.
        cg::AffineTransform shape = cg::AffineTransform::identity();
        const double r = effectiveRoundness();
        if (r < 1) {
            // The squeeze comes before the turn so that the flattened tip is tilted as a whole,
            // and the shift comes last so that it is not turned with it.
            shape = shape.concatenating(cg::AffineTransform::scale(1, r));
        }
        const double a = effectiveTipAngle() * std::numbers::pi / 180;
        if (a != 0) {
            shape = shape.concatenating(cg::AffineTransform::rotation(a));
        }
        // A diameter of 5 centred on the origin has its edges at ±2.5, between pixels; the shift
        // puts them at −2 and 3. The parity is that of the truncated diameter, so 5.7 counts as 5.
        if (d < maxSize * 4 && static_cast<std::int64_t>(d) % 2 != 0) {
            shape = shape.concatenating(cg::AffineTransform::translation(0.5, 0.5));
        }
        dynamics.round = true;
        dynamics.radius0 = radius - f;
        dynamics.radius1 = radius + f;
        dynamics.shape = shape;
        dynamics.color = dabColor();
        dynamics.inkFlow = effectiveInkFlow();
    }
    return m_roundDab.emplace(dynamics);
}

std::optional<PlacedRoundDab> Brush::placedRoundShape(const cg::AffineTransform& placement) const {
    const RoundDabDynamics& k = roundDabDynamics();
    // None tells the caller to render the tip as an image instead.
    if (!k.round) {
        return std::nullopt;
    }
    // The tip's own shape applies first, then the placement, so a stroke's turn and move act on
    // the finished tip.
    const cg::AffineTransform placed = k.shape.concatenating(placement);
    if (auto moved = movedRoundTip(k.radius0, k.radius1, placed)) {
        return PlacedRoundDab{k.color, moved->first, moved->second, k.inkFlow};
    }
    return PlacedRoundDab{k.color, detail::placedRoundTip(k.radius0, k.radius1, placed),
                          detail::placedRoundTipExtent(k.radius1, placed), k.inkFlow};
}

ci::Image PlacedRoundDab::image() const {
    ci::Image image = qik_placedRoundBrushTip(color, tip, extent);
    // Full flow leaves the image as it is, so no opacity step is added to it.
    if (inkFlow < 1) {
        image = qic::applying(image, inkFlow);
    }
    return image;
}

std::optional<ci::Image> Brush::placedRoundDab(const cg::AffineTransform& placement) const {
    if (auto shape = placedRoundShape(placement)) {
        return shape->image();
    }
    return std::nullopt;
}

// The dab lies around the origin and knows nothing of the stroke; tapImage() turns and moves it.
ci::Image Brush::dabImage() const {
    // A soft round tip's coverage is taken where it lands, never rendered and resampled.
    if (auto placed = placedRoundDab(cg::AffineTransform::identity())) {
        return *std::move(placed);
    }
    const ci::Color color = dabColor();
    const double d = dabDiameter();
    ci::Image image = m_brushTip->image(color, d, effectiveHardness());
    const double r = effectiveRoundness();
    // Squeeze, turn and shift follow the order of roundDabDynamics(), so that both ways of drawing
    // place a tip alike.
    if (r < 1) {
        image = image.transformed(cg::AffineTransform::scale(1, r));
    }
    const double a = effectiveTipAngle() * std::numbers::pi / 180;
    if (a != 0) {
        image = image.transformed(cg::AffineTransform::rotation(a));
    }
    // (A stored size far past any page is never a pixel dab; the test stays within the integers.)
    if (d < maxSize * 4 && static_cast<std::int64_t>(d) % 2 != 0) {
        // A hard pixel dab moves by whole pixels rather than being resampled soft.
        const ci::Image moved = m_brushTip->isAntiAliased() ? image : image.samplingNearest();
        image = moved.transformed(cg::AffineTransform::translation(0.5, 0.5));
    }
    // Only the flow is worked into the dab. The opacity is left to whoever uses dynamicOpacity().
    const double flow = effectiveInkFlow();
    if (flow < 1) {
        image = qic::applying(image, flow);
    }
    return image;
}

Brush::TapPlacement Brush::tapPlacement(cg::Point at, cg::Point previous) const {
    // The direction matters only for a turned or scattered dab; for other brushes it is 0 and
    // atan2 is skipped.
    const bool directed = m_tipAngle.followStrokeDirection || m_scatter.value > 0;
    const double direction = directed ? std::atan2(at.y - previous.y, at.x - previous.x) : 0;
    // A tap that has not moved has no direction to follow, so the tip keeps its own angle. Scatter
    // still works there, as atan2(0, 0) gives 0.
    const bool turned = m_tipAngle.followStrokeDirection && at != previous;
    cg::Point position = at;
    if (m_scatter.value > 0) {
        const double s = scatterDistance();
        const double across = s * m_jitter.scatterOrthogonal;
        // (−sin, cos) is the stroke direction turned by a quarter: for a stroke to the right,
        // direction 0, the dab moves along y only.
        position.x += -std::sin(direction) * across;
        position.y += std::cos(direction) * across;
        if (m_scatter.bothAxes) {
            const double along = s * m_jitter.scatterLongitudinal;
            position.x += std::cos(direction) * along;
            position.y += std::sin(direction) * along;
        }
    }
    if (m_alignToPixels) {
        // Floored after the scatter, so that scattered dabs land on whole pixels too. Negative
        // positions go down as well: −0.5 becomes −1.
        position = {std::floor(position.x), std::floor(position.y)};
    }
    cg::AffineTransform placement = cg::AffineTransform::identity();
    if (turned) {
        // The added quarter turn lays the tip's x axis across the stroke: for a stroke to the
        // right the tip is turned by 90 degrees.
        placement = cg::AffineTransform::rotation(direction + std::numbers::pi / 2);
    }
    // The turn precedes the move, so the tip turns about its own centre and not about the canvas
    // origin.
    return {placement.concatenating(cg::AffineTransform::translation(position.x, position.y)), position, direction,
            turned};
}

std::optional<PlacedRoundDab> Brush::placedRoundTap(cg::Point at, cg::Point previous) const {
    return placedRoundShape(tapPlacement(at, previous).placement);
}

ci::Image Brush::tapImage(cg::Point at, cg::Point previous) const {
    const TapPlacement place = tapPlacement(at, previous);
    if (auto placed = placedRoundDab(place.placement)) {
        return *std::move(placed);
    }
    // Other tips repeat the placement as steps on the image, again with the turn before the move
    // because the dab still lies around the origin.
    ci::Image image = dabImage();
    if (place.turned) {
        image = image.transformed(cg::AffineTransform::rotation(place.direction + std::numbers::pi / 2));
    }
    return image.transformed(cg::AffineTransform::translation(place.position.x, place.position.y));
}

ci::Image Brush::brushSample() const {
    AnyBrushTip tip = m_brushTip;
    // The single mode is set on a local tip, as the sample must not change how the brush itself
    // draws.
    tip.mutableTip().setMultiBrushTipMode(MultiBrushTipMode::single);
    // Uses the stored size and hardness without pressure or jitter, so the sample does not depend
    // on the dab drawn last.
    ci::Image image = tip->image(qic::qik_deviceWhite, m_size.value, dabHardness(m_hardness.value));
    if (m_roundness.value < 1) {
        // The same one-pixel floor as in effectiveRoundness(), which also keeps a stored roundness
        // of 0 from flattening the sample to nothing.
        image = image.transformed(cg::AffineTransform::scale(1, std::max(m_roundness.value, 1 / m_size.value)));
    }
    if (m_tipAngle.value != 0) {
        image = image.transformed(cg::AffineTransform::rotation(m_tipAngle.value * std::numbers::pi / 180));
    }
    return image;
}

// ---- keyed form

void Brush::encode(fnd::Encoder& encoder) const {
    // Settings only: pressure, jitter and the cached dab are not written, nor are the hue,
    // saturation and brightness, which decode() derives again from the colour.
    auto c = encoder.container();
    c.encode(kBrushIdentifierKey, m_identifier);
    c.encode(kBrushTitleKey, m_name);
    c.encode(kBrushTipKey, m_brushTip);
    encodeProperty(c.nestedContainer(kBrushSizeKey), m_size);
    c.encode(kBrushIsSettingSizeKey, m_isSettingSizeFromPreset);
    encodeProperty(c.nestedContainer(kBrushHardnessKey), m_hardness);
    encodeProperty(c.nestedContainer(kBrushOpacityKey), m_opacity);
    encodeProperty(c.nestedContainer(kBrushInkFlowKey), m_inkFlow);
    // The spacing gets a nested dictionary for its single value, the form decode() looks for.
    c.nestedContainer(kBrushSpacingKey).encode(kPropertyValueKey, m_tappingDistance.value);
    {
        auto s = c.nestedContainer(kBrushScatterKey);
        s.encode(kPropertyValueKey, m_scatter.value);
        s.encode(kPropertyPressureFactorKey, m_scatter.pressureFactor);
        s.encode(kPropertyPressureDirectionKey, rawValue(m_scatter.pressureDirection));
        s.encode(kPropertyBothAxesKey, m_scatter.bothAxes);
    }
    {
        auto a = c.nestedContainer(kBrushAngleKey);
        a.encode(kPropertyValueKey, m_tipAngle.value);
        a.encode(kPropertyFollowDirectionKey, m_tipAngle.followStrokeDirection);
        a.encode(kPropertyJitterFactorKey, m_tipAngle.jitterFactor);
    }
    encodeProperty(c.nestedContainer(kBrushRoundnessKey), m_roundness);
    c.encode(kBrushAlignToPixelsKey, m_alignToPixels);
    c.encode(kBrushColorKey, m_color);
    c.encode(kBrushIsSettingColorKey, m_isSettingColorFromPreset);
    encodeColorComponent(c.nestedContainer(kBrushHueDynamicsKey), m_hueDynamics);
    encodeColorComponent(c.nestedContainer(kBrushSaturationDynamicsKey), m_saturationDynamics);
    encodeColorComponent(c.nestedContainer(kBrushBrightnessDynamicsKey), m_brightnessDynamics);
}

Brush Brush::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    // Fields are assigned directly, past the setters, so values stay as read: a size of 7.5 is not
    // floored and an opacity of 1.5 is not limited. Identifier, title and tip are asked for in any
    // case; the other groups may be absent.
    Brush brush;
    brush.m_identifier = c.decode<std::string>(kBrushIdentifierKey);
    brush.m_name = c.decode<std::string>(kBrushTitleKey);
    brush.m_brushTip = decodeBrushTip(c.decoder(kBrushTipKey));
    if (c.contains(kBrushSizeKey)) {
        brush.m_size = decodeProperty(c.nestedContainer(kBrushSizeKey));
        if (!(brush.m_size.value > 0)) {
            // Every dab and every spacing divides by the size.
            throw c.dataCorruptedError(kBrushSizeKey, "A brush size is not above 0.");
        }
    }
    brush.m_isSettingSizeFromPreset = c.decodeIfPresent<bool>(kBrushIsSettingSizeKey).value_or(false);
    // A group that is absent leaves the field as a new brush has it.
    auto property = [&](std::string_view key, BrushProperty& field) {
        if (c.contains(key)) {
            field = decodeProperty(c.nestedContainer(key));
        }
    };
    property(kBrushHardnessKey, brush.m_hardness);
    property(kBrushOpacityKey, brush.m_opacity);
    property(kBrushInkFlowKey, brush.m_inkFlow);
    if (c.contains(kBrushSpacingKey)) {
        brush.m_tappingDistance.value = brushFiniteNumber(c.nestedContainer(kBrushSpacingKey), kPropertyValueKey);
    }
    if (c.contains(kBrushScatterKey)) {
        const auto s = c.nestedContainer(kBrushScatterKey);
        brush.m_scatter = {brushFiniteNumber(s, kPropertyValueKey), brushFiniteNumber(s, kPropertyPressureFactorKey),
                           decodeDirection(s), s.decode<bool>(kPropertyBothAxesKey)};
    }
    if (c.contains(kBrushAngleKey)) {
        const auto a = c.nestedContainer(kBrushAngleKey);
        brush.m_tipAngle = {brushFiniteNumber(a, kPropertyValueKey), a.decode<bool>(kPropertyFollowDirectionKey),
                            brushFiniteNumber(a, kPropertyJitterFactorKey)};
    }
    property(kBrushRoundnessKey, brush.m_roundness);
    brush.m_alignToPixels = c.decodeIfPresent<bool>(kBrushAlignToPixelsKey).value_or(false);
    if (c.contains(kBrushColorKey)) {
        const auto color = c.decode<qic::PixelRGBA32>(kBrushColorKey);
        // The colour is read as a whole and does not pass through brushFiniteNumber(), so its four
        // channels are checked here before hue and saturation are derived from them.
        if (!std::isfinite(color.red()) || !std::isfinite(color.green()) || !std::isfinite(color.blue()) ||
            !std::isfinite(color.alpha())) {
            throw brushNonFinite(c, kBrushColorKey);
        }
        brush.m_color = color;
    }
    // Runs even when no colour was stored, so that hue, saturation and brightness match the colour
    // a new brush starts with.
    brush.deriveColorComponents();
    brush.m_isSettingColorFromPreset = c.decodeIfPresent<bool>(kBrushIsSettingColorKey).value_or(false);
    auto component = [&](std::string_view key, BrushColorComponentProperty& field) {
        if (c.contains(key)) {
            field = decodeColorComponent(c.nestedContainer(key));
        }
    };
    component(kBrushHueDynamicsKey, brush.m_hueDynamics);
    component(kBrushSaturationDynamicsKey, brush.m_saturationDynamics);
    component(kBrushBrightnessDynamicsKey, brush.m_brightnessDynamics);
    return brush;
}

} // namespace qik
