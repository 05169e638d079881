/*
 * Draws inner and outer glows and inner and drop shadows through one pipeline: the shape's
 * coverage, or its distance map, becomes a mask, which is shaped step by step and then coloured.
 * outputImage first tries softShadowOutputImage, which hands the plain soft edge case to one
 * combined kernel, and otherwise runs composedOutputImage, so a change to a step they share must
 * be made in both. outputImageExtent bounds both results, and invalidateInputImage turns input
 * changes into output changes. The setters go through change, several limiting the value first,
 * whereas decode writes the fields directly.
 */
#include "QuorvinImageKit/Effects/GlowEffect.hpp"

#include "QuorvinImageKit/Effects/SoftShadowKernel_p.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kNoiseKey = "Noise";
constexpr std::string_view kSpreadKey = "Spread";
constexpr std::string_view kGlowRangeKey = "Range";
constexpr std::string_view kGlowColorKey = "Color";
constexpr std::string_view kGlowGradientKey = "Gradient";
constexpr std::string_view kGlowTechniqueKey = "Technique";
constexpr std::string_view kSourceKey = "Source";
constexpr std::string_view kDistanceKey = "Distance";
constexpr std::string_view kIsKnockedOutKey = "Is Knocked Out";
constexpr std::string_view kGlowContourKey = "Contour";

// NaN fails every comparison, so std::clamp alone would hand it on; it becomes 0 here.
double glowUnit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

qic::ColorGradient defaultGlowGradient() {
    // White throughout, opaque at 0 and clear at 1. The mask is inverted before the gradient maps
    // it, so full level picks the opaque end and level 0 the clear one.
    const qic::PixelRGBA32 white{1, 1, 1, 1};
    return *qic::ColorGradient::make({{white, 0}, {white, 1}}, {{1, 0}, {0, 1}});
}

qic::Image multiplied(const qic::Image& top, const qic::Image& over) {
    return qic::Image::mask(qic::blended(top.ciImage(), over.ciImage(), qic::BlendMode::multiply, 1));
}

// The mask with its levels scaled, cropped to its extent and clamped to 0 … 1.
qic::Image scaled(const qic::Image& mask, double f) {
    // The level is read from the first channel and written to all three colour channels; alpha
    // passes through unchanged.
    return mask.colorMatrix({f, 0, 0, 0}, {f, 0, 0, 0}, {f, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}).saturated();
}

} // namespace

GlowEffect::GlowEffect(GlowType type) : m_glowType(type), m_gradient(defaultGlowGradient()) {}

std::shared_ptr<GlowEffect> GlowEffect::make(GlowType type) {
    auto glow = std::shared_ptr<GlowEffect>(new GlowEffect(type));
    switch (type) {
    case GlowType::innerGlow:
    case GlowType::outerGlow:
        glow->setBlendMode(qic::BlendMode::screen);
        break;
    case GlowType::innerShadow:
        glow->setBlendMode(qic::BlendMode::multiply);
        glow->m_color = {0, 0, 0, 1};
        glow->m_shadowDistance = 5;
        break;
    case GlowType::dropShadow:
        glow->setBlendMode(qic::BlendMode::multiply);
        glow->m_color = {0, 0, 0, 1};
        glow->m_shadowDistance = 25;
        break;
    }
    glow->setOpacity(0.35);
    return glow;
}

std::string GlowEffect::name() const {
    switch (m_glowType) {
    case GlowType::innerGlow:
        return localizedString("Inner Glow");
    case GlowType::outerGlow:
        return localizedString("Outer Glow");
    case GlowType::innerShadow:
        return localizedString("Inner Shadow");
    case GlowType::dropShadow:
        return localizedString("Drop Shadow");
    }
    return {};
}

std::shared_ptr<LayerEffect> GlowEffect::copy() const {
    auto glow = std::shared_ptr<GlowEffect>(new GlowEffect(m_glowType));
    copyCommonSettings(*glow);
    glow->setNoise(m_noise);
    glow->setSpread(m_spread);
    glow->setRange(m_range);
    glow->setContentType(m_contentType);
    glow->setColor(m_color);
    glow->setGradient(m_gradient);
    glow->setTechnique(m_technique);
    glow->setGlowSource(m_glowSource);
    glow->setShadowDistance(m_shadowDistance);
    glow->setLayerKnocksOutEffect(m_layerKnocksOutEffect);
    glow->setEffectShape(m_effectShape);
    return glow;
}

void GlowEffect::setNoise(double noise) { change<GlowEffect>(m_noise, glowUnit(noise), false, &GlowEffect::setNoise); }

void GlowEffect::setSpread(double spread) {
    change<GlowEffect>(m_spread, glowUnit(spread), false, &GlowEffect::setSpread);
}

void GlowEffect::setRange(double range) {
    // A shadow is held at 0.5 whatever is asked for, and NaN falls back to the same value.
    // Rendering multiplies a glow's soft mask by 1 / range, so 1 leaves the level alone, 0.5
    // doubles it and 0.25 makes it four times as strong; the lower limit caps that gain.
    const double value = std::isnan(range) || isShadow() ? 0.5 : std::clamp(range, minimumRange, 1.0);
    change<GlowEffect>(m_range, value, false, &GlowEffect::setRange);
}

void GlowEffect::setContentType(ContentType type) {
    change<GlowEffect>(m_contentType, type, false, &GlowEffect::setContentType);
}

void GlowEffect::setColor(const qic::PixelRGBA32& color) {
    change<GlowEffect>(m_color, color, false, &GlowEffect::setColor);
}

void GlowEffect::setGradient(const qic::ColorGradient& gradient) {
    change<GlowEffect>(m_gradient, gradient, false, &GlowEffect::setGradient);
}

void GlowEffect::setTechnique(Technique technique) {
    // A shadow has no precise form; its pane never offers one and its file forms never hold one.
    if (isShadow()) {
        technique = Technique::soft;
    }
    change<GlowEffect>(m_technique, technique, false, &GlowEffect::setTechnique);
}

void GlowEffect::setGlowSource(GlowSource source) {
    change<GlowEffect>(m_glowSource, source, false, &GlowEffect::setGlowSource);
}

void GlowEffect::setShadowDistance(double distance) {
    const double value = std::isnan(distance) ? 0 : std::clamp(distance, 0.0, maximumShadowDistance);
    change<GlowEffect>(m_shadowDistance, value, true, &GlowEffect::setShadowDistance);
}

void GlowEffect::setLayerKnocksOutEffect(bool knocksOut) {
    change<GlowEffect>(m_layerKnocksOutEffect, knocksOut, false, &GlowEffect::setLayerKnocksOutEffect);
}

void GlowEffect::setEffectShape(const CurvesData& contour) {
    change<GlowEffect>(m_effectShape, contour, false, &GlowEffect::setEffectShape);
}

// The extent, the invalidated area and both drawing paths take their offset from here, so they
// stay in step when the light or the distance changes.
cg::Vector GlowEffect::shadowOffset() const { return offsetAlongAngle(effectiveLightAngle(), m_shadowDistance); }

void GlowEffect::globalLightChange() {
    // With a distance of 0 the offset is zero, so a new light angle moves nothing and no redraw is
    // needed. The change itself is posted either way.
    if (m_isUsingGlobalLight && m_shadowDistance > 0) {
        broadcastOutputImageChange(outputImageExtent());
    }
    postChange();
}

cg::Rect GlowEffect::outputImageExtent() const {
    const cg::Rect shape = shapeExtent();
    if (isInner()) {
        return shape;
    }
    // A shape of 100 × 50 at the origin with a radius of 10 gives 120 × 70 at (-10, -10). A drop
    // shadow moves this whole rectangle by its offset, and only then is it rounded out to whole
    // pixels, so a fractional offset does not cut off an edge.
    cg::Rect extent = shape.insetBy(-m_radius, -m_radius);
    if (m_glowType == GlowType::dropShadow) {
        const cg::Vector offset = shadowOffset();
        extent = extent.offsetBy(offset.dx, offset.dy);
    }
    return extent.integral();
}

void GlowEffect::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto shape = inputEffectShapeProvider();
    if (!m_isTurnedOn || !shape) {
        return;
    }
    const auto inner = inputInnerDistanceProvider();
    const auto outer = inputOuterDistanceProvider();
    // Only the shape and its two distance maps count as inputs. A distance provider that is null
    // matches no sender, since a reference has a real address.
    if (&sender != shape.get() && &sender != inner.get() && &sender != outer.get()) {
        return;
    }
    if (isInner()) {
        broadcastOutputImageChange(rect.intersection(shape->outputImageExtent()).integral());
        return;
    }
    // A changed pixel spreads through both box blurs of a soft mask, which together reach about
    // one radius; twice the radius covers that with room for rounding. A precise mask uses the
    // radius alone.
    const double grow = m_technique == Technique::soft ? 2 * m_radius : m_radius;
    cg::Rect area = rect.insetBy(-grow, -grow);
    if (m_glowType == GlowType::dropShadow) {
        const cg::Vector offset = shadowOffset();
        area = area.offsetBy(offset.dx, offset.dy);
    }
    broadcastOutputImageChange(area);
}

qic::Image GlowEffect::outputImage(const qic::RenderContext& context) const {
    // An empty optional means that the settings or the shape's image do not suit the combined
    // kernel, not that there is nothing to draw.
    if (auto fused = softShadowOutputImage(context)) {
        return *fused;
    }
    return composedOutputImage(context);
}

std::optional<qic::Image> GlowEffect::softShadowOutputImage(const qic::RenderContext& context) const {
    // Only a mask made of the blur, spread, offset and knock-out alone: the other steps
    // keep their general operations.
    if (isInner() || m_technique != Technique::soft || m_glowSource != GlowSource::edge || m_noise > 0 ||
        m_contentType != ContentType::color || !isIdentityContour(m_effectShape)) {
        return std::nullopt;
    }
    const auto shape = inputEffectShapeProvider();
    if (!shape) {
        return std::nullopt;
    }
    const qic::Image image = shape->outputImage(context);
    SoftShadowSettings settings;
    switch (image.intent()) {
    case qic::Image::Intent::image:
        // An image carries its coverage in alpha, the fourth channel, while a mask carries it as a
        // level in the first. Data has no coverage to read, so it goes to the general path.
        settings.coverageChannel = 3;
        break;
    case qic::Image::Intent::mask:
        // A mask's level is its coverage only where it is defined: an infinite one.
        if (!image.ciImage().extent().isInfinite()) {
            return std::nullopt;
        }
        settings.coverageChannel = 0;
        break;
    case qic::Image::Intent::data:
        return std::nullopt;
    }
    // The two passes of half the size each, rounded as the box blur rounds its radius.
    settings.boxRadius = static_cast<int>(std::max(0.0, std::round(std::min(m_radius / 2, 1000.0))));
    // A glow's mask is doubled and the spread widens it, each step clamped; doubling is exact,
    // so one product of the two clamps alike.
    settings.gain = isShadow() ? 1.0f : static_cast<float>(1 / m_range);
    if (m_spread > 0) {
        // A spread of 0.5 doubles the gain, so a glow with a range of 0.5 ends at 2 × 2 = 4.
        // Keeping the spread just below 1 avoids a division by zero: a full spread gives a huge
        // but finite gain that drives practically any coverage to 1.
        settings.gain *= static_cast<float>(1 / (1 - std::min(m_spread, 1 - 0x1p-53)));
    }
    // A shadow without spread has a gain of 1, and averaging levels within 0 … 1 cannot leave that
    // range, so it needs no clamp.
    settings.clamps = !isShadow() || m_spread > 0;
    settings.offset = isShadow() ? shadowOffset() : cg::Vector{0, 0};
    settings.knocksOut = m_layerKnocksOutEffect;
    settings.color = m_color.ciColor();
    settings.extent = outputImageExtent();
    return qic::Image::image(softShadowImage(image.ciImage(), settings));
}

bool GlowEffect::isCutByDistanceBand() const {
    if (isInner()) {
        return false;
    }
    // Far from the shape the mask is 0, which the inversion before mapping turns into 1, the
    // gradient's end. If the last opacity stop is not clear, the paint would carry on there
    // without fading and stop only at the rectangle's edge, so it has to be cut along the shape's
    // outline instead.
    const bool gradientKeepsOn = m_contentType == ContentType::gradient && !m_gradient.opacityStops().empty() &&
                                 m_gradient.opacityStops().back().opacity() != 0;
    // The same happens when the contour lifts level 0: its first table entry is what an empty mask
    // turns into.
    const bool contourKeepsOn = !isIdentityContour(m_effectShape) && m_effectShape.grayMap().front() != 0;
    return gradientKeepsOn || contourKeepsOn;
}

qic::Image GlowEffect::composedOutputImage(const qic::RenderContext& context) const {
    const auto shapeImage = shapeMask(context);
    if (!shapeImage) {
        return qic::Image::empty();
    }
    const qic::Image& s = *shapeImage;
    const cg::Rect shape = shapeExtent();
    const bool inner = isInner();
    const bool precise = m_technique == Technique::precise && !isShadow();

    // The shape over black everywhere, so that outside its rectangle reads as outside.
    const qic::Image opaqueShape = qic::Image::mask(s.ciImage().compositedOver(qic::Image::hidingMask().ciImage()));

    qic::Image m = qic::Image::emptyMask();
    if (precise) {
        const auto provider = inner ? inputInnerDistanceProvider() : inputOuterDistanceProvider();
        if (!provider) {
            return qic::Image::empty();
        }
        // The level falls in a straight line from 1 at distance 0 to 0 at radius + 1. With a
        // radius of 9, a distance of 5 gives 1 - 5 / 10 = 0.5, and distances of 10 or more give 0.
        m = scaled(qic::Image::mask(provider->outputImage(context).ciImage()), 1 / (m_radius + 1)).inverted();
        if (m_range != 0.5) {
            // A range of 0.5 would give a factor of 1, so it is skipped above; 0.25 doubles the
            // level and 1 halves it.
            m = scaled(m, 0.5 / m_range);
        }
    } else {
        // The size is how far the blur reaches, as layered files mean it (a shadow of size 10
        // fades out 10 pixels from the shape): two passes of half the radius each. The source
        // need not reach further than the radius.
        const cg::Rect reach = shape.insetBy(-m_radius - 2, -m_radius - 2).integral();
        // An inner effect blurs what lies outside the shape, so that it bleeds inwards over the
        // edge; an outer one blurs the shape itself. The inverted shape goes on beyond the layer
        // and is cropped before blurring.
        const qic::Image base = inner ? opaqueShape.inverted().cropped(reach) : s;
        m = base.boxBlurred(m_radius / 2, 1).boxBlurred(m_radius / 2, 1);
        if (!isShadow()) {
            // The range of 0.5 doubles the blur's level, which is half at the shape's edge.
            m = scaled(m, 1 / m_range);
        }
    }
    if (m_spread > 0) {
        m = scaled(m, 1 / (1 - std::min(m_spread, 1 - 0x1p-53)));
    }
    if (m_glowSource == GlowSource::center) {
        // Inverting moves the strength from the edge to the middle: a level of 0.8 near the edge
        // becomes 0.2. Multiplying by the shape removes the outside, which the inversion has just
        // made strong.
        m = multiplied(m.inverted(), s);
    }
    const bool hasContour = !isIdentityContour(m_effectShape);
    if (hasContour) {
        try {
            m = qic::mapped(m, m_effectShape.grayMap());
        } catch (const std::exception&) {
            // the mask stays as it was
        }
    }
    if (m_noise > 0) {
        // The grain is centred on zero by taking 0.5 from each colour channel, then multiplied
        // into the mask with the noise setting as opacity. This comes before the offset, so the
        // grain travels with a shadow.
        const qic::Image noise =
            qic::Image::mask(qic::RandomNoiseGenerator::uniform())
                .colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {-0.5, -0.5, -0.5, 0});
        m = qic::Image::mask(qic::blended(noise.ciImage(), m.ciImage(), qic::BlendMode::multiply, m_noise));
    }
    const cg::Vector offset = isShadow() ? shadowOffset() : cg::Vector{0, 0};
    const bool moved = offset.dx != 0 || offset.dy != 0;
    if (moved) {
        m = m.offset(offset);
    }
    if (m_layerKnocksOutEffect) {
        // The knock-out uses the shape where the layer stands, so it must follow the offset; done
        // earlier, the hole would move along with the shadow. An inner effect keeps what lies
        // inside the shape, an outer one what lies outside.
        m = inner ? multiplied(m, opaqueShape) : multiplied(m, opaqueShape.inverted());
    }

    std::optional<qic::Image> content;
    if (m_contentType == ContentType::gradient) {
        try {
            // The gradient runs from the strongest level to the weakest: 1 maps to its start, 0.25
            // to position 0.75. Its own opacity stops do the fading, so the mask is not applied
            // again.
            content = qic::mapped(m.inverted(), m_gradient);
        } catch (const std::exception&) {
            // the colour stands in
        }
    }
    if (!content) {
        content = qic::masked(qic::Image(m_color), m);
    }
    if (isCutByDistanceBand()) {
        // The band is built around the unmoved shape and has to take the shadow's offset too, or
        // it would cut the paint in the wrong place. Anything but a mask is ignored, leaving the
        // content uncut.
        qic::Image band = distanceBandMask(context, StrokePosition::outside, m_radius, false);
        if (moved) {
            band = band.offset(offset);
        }
        if (band.intent() == qic::Image::Intent::mask) {
            content = qic::masked(*content, band);
        }
    }
    return qic::Image::image(content->cropped(outputImageExtent()).ciImage());
}

// ---- keyed form

void GlowEffect::encode(fnd::Encoder& encoder) const {
    LayerEffect::encode(encoder);
    auto c = encoder.container();
    if (isShadow()) {
        encodeLightKeys(c);
    }
    if (m_noise > 0) {
        c.encode(kNoiseKey, m_noise);
    }
    if (m_spread > 0) {
        c.encode(kSpreadKey, m_spread);
    }
    if (!isShadow()) {
        // A glow writes either its gradient or its colour, and the key that is present tells
        // decode which content type to restore.
        if (m_contentType == ContentType::gradient) {
            c.encode(kGlowGradientKey, m_gradient);
        } else {
            c.encode(kGlowColorKey, m_color);
        }
        c.encode(kGlowTechniqueKey, std::string(m_technique == Technique::soft ? "Soft" : "Precise"));
        if (m_range != 0.5) {
            c.encode(kGlowRangeKey, m_range);
        }
        c.encode(kSourceKey, std::string(m_glowSource == GlowSource::edge ? "Edge" : "Center"));
    } else {
        c.encode(kGlowColorKey, m_color);
        c.encode(kDistanceKey, m_shadowDistance);
        if (m_glowType == GlowType::dropShadow) {
            c.encode(kIsKnockedOutKey, m_layerKnocksOutEffect);
        }
    }
    if (!isIdentityContour(m_effectShape)) {
        encodeContour(c, kGlowContourKey, m_effectShape);
    }
}

std::shared_ptr<GlowEffect> GlowEffect::decode(const fnd::Decoder& decoder, GlowType type) {
    // A setting whose key is absent keeps the value it was constructed with. Values out of range
    // or unknown names are meant to stop the decoding rather than be limited as the setters do.
    auto glow = std::shared_ptr<GlowEffect>(new GlowEffect(type));
    const auto c = decoder.container();
    const bool shadow = glow->isShadow();
    if (auto noise = qtk::decodeIfPresent<double>(c, kNoiseKey, 0, 1)) {
        glow->m_noise = *noise;
    }
    if (auto spread = qtk::decodeIfPresent<double>(c, kSpreadKey, 0, 1)) {
        glow->m_spread = *spread;
    }
    if (auto color = c.decodeIfPresent<qic::PixelRGBA32>(kGlowColorKey)) {
        glow->m_contentType = ContentType::color;
        glow->m_color = *color;
    }
    if (!shadow) {
        // Read after the colour, so the gradient decides the content type if a container holds
        // both. Shadows skip this branch along with range, technique and source.
        if (auto gradient = c.decodeIfPresent<qic::ColorGradient>(kGlowGradientKey)) {
            glow->m_contentType = ContentType::gradient;
            glow->m_gradient = *gradient;
        }
        if (auto range = qtk::decodeIfPresent<double>(c, kGlowRangeKey, minimumRange, 1)) {
            glow->m_range = *range;
        }
        if (auto raw = c.decodeIfPresent<std::string>(kGlowTechniqueKey)) {
            if (*raw != "Soft" && *raw != "Precise") {
                throw c.dataCorruptedError(kGlowTechniqueKey, "Unknown technique \"" + *raw + "\".");
            }
            glow->m_technique = *raw == "Soft" ? Technique::soft : Technique::precise;
        }
        if (auto raw = c.decodeIfPresent<std::string>(kSourceKey)) {
            if (*raw != "Edge" && *raw != "Center") {
                throw c.dataCorruptedError(kSourceKey, "Unknown glow source \"" + *raw + "\".");
            }
            glow->m_glowSource = *raw == "Edge" ? GlowSource::edge : GlowSource::center;
        }
    } else {
        if (auto distance = qtk::decodeIfPresent<double>(c, kDistanceKey, 0, maximumShadowDistance)) {
            glow->m_shadowDistance = *distance;
        }
        if (type == GlowType::dropShadow) {
            if (auto knocked = c.decodeIfPresent<bool>(kIsKnockedOutKey)) {
                glow->m_layerKnocksOutEffect = *knocked;
            }
        }
    }
    if (c.contains(kGlowContourKey)) {
        glow->m_effectShape = decodeContour(c, kGlowContourKey);
    }
    glow->decodeCommonKeys(c);
    return glow;
}

} // namespace qik
