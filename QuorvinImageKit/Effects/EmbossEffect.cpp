/*
 * Draws a bevel by lighting a height field built from the layer's shape. Rendering makes one
 * height inside the shape's mask and one outside, mixes them and turns their slopes into normals;
 * the dot product with the light gives a shading, split into a highlight and a shadow that are
 * painted over the context's background. Normals without a texture are kept under a mutex and
 * reused while their key matches, and that key holds a count raised when an input changes.
 * Decoding writes the members directly, without the setters, and binds the texture's generator
 * last.
 */
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"

#include "QuorvinImageKit/Effects/BevelPaintKernel_p.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/CoreFilters/QICBevelFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qik {

namespace {

// These strings are the document format, shared by encode and decode. With one of them changed,
// decode would no longer find that value in existing documents.
constexpr std::string_view kTypeKey = "Type";
constexpr std::string_view kTechniqueKey = "Technique";
constexpr std::string_view kDepthKey = "Depth";
constexpr std::string_view kIsReversedKey = "Is Reversed";
constexpr std::string_view kBlurRadiusKey = "Blur Radius";
constexpr std::string_view kHighlightColorKey = "Highlight Color";
constexpr std::string_view kHighlightBlendModeKey = "Highlight Blend Mode";
constexpr std::string_view kHighlightOpacityKey = "Highlight Opacity";
constexpr std::string_view kShadowColorKey = "Shadow Color";
constexpr std::string_view kShadowBlendModeKey = "Shadow Blend Mode";
constexpr std::string_view kShadowOpacityKey = "Shadow Opacity";
constexpr std::string_view kBumpPatternDepthKey = "Bump Pattern Depth";
constexpr std::string_view kBumpPatternKey = "Bump Pattern";
constexpr std::string_view kIsBumpPatternInvertedKey = "Is Bump Pattern Inverted";
constexpr std::string_view kContourKey = "Contour";
constexpr std::string_view kGlossContourKey = "Gloss Contour";
constexpr std::string_view kLightAltitudeKey = "Light Altitude";
constexpr std::string_view kEmbossIdentifierKey = "Identifier";
constexpr std::string_view kPatternKey = "Pattern";
constexpr std::string_view kTransformKey = "Transform";

constexpr std::string_view kPageExtentDidChangeNotification = "com.quorvin-it.QuorvinImageKit.Page.extentDidChange";

// NaN is caught first because std::clamp hands it through: its comparisons with both limits are
// false.
double unit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

// x ↦ a·x + b on red, green and blue, alpha kept, cropped to the input's extent.
qic::Image affine(const qic::Image& image, double a, double b) {
    return image.colorMatrix({a, 0, 0, 0}, {0, a, 0, 0}, {0, 0, a, 0}, {0, 0, 0, 1}, {b, b, b, 0});
}

qic::Image clamp(const qic::Image& image) { return image.saturated(); }

// The colour over the background where `amount` and the area say. The adding modes take
// the colour faded toward their neutral one (black, white) by the opacity and the amount,
// at full strength: a base near white still gains the whole faded share, as layered files
// draw it, rather than that share of the clipped sum.
ci::Image paint(const ci::Image& background, const qic::PixelRGBA32& color, const qic::Image& amount,
                const qic::Image& area, qic::BlendMode mode, double opacity) {
    if (mode != qic::BlendMode::linearDodge && mode != qic::BlendMode::linearBurn) {
        const qic::Image shown = qic::masked(qic::masked(qic::Image(color), amount), area);
        return qic::blended(shown.ciImage(), background, mode, opacity);
    }
    const float n = mode == qic::BlendMode::linearDodge ? 0.0f : 1.0f;
    // Opacity 0.5 and an amount of 0.8 give a weight of 0.4. Black in linear burn thus fades to
    // 0.6, and a base of 0.9 becomes 0.9 + 0.6 − 1 = 0.5.
    const qic::Image faded =
        qic::mixed(qic::Image(color), qic::Image(qic::PixelRGBA32{n, n, n, 1}), affine(amount, opacity, 0));
    // The opacity is already in the faded colour, so the blend gets 1; handing it on here would
    // apply it twice.
    return qic::blended(qic::masked(faded, area).ciImage(), background, mode, 1);
}

qic::Image mappedOrSame(const qic::Image& image, const CurvesData& contour) {
    if (isIdentityContour(contour)) {
        return image;
    }
    // A contour that cannot be mapped costs only its own shaping: the bevel is still drawn, as if
    // the contour were the identity.
    try {
        return qic::mapped(image, contour.grayMap());
    } catch (const std::exception&) {
        return image;
    }
}

[[noreturn]] void throwCorruptFile(std::string description) {
    throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, std::move(description));
}

// Lets a keyed container encode a pattern through the pattern's own encode. It holds a reference,
// so it must not outlive the pattern it is made from.
struct PatternForm {
    const Pattern& pattern;
    void encode(fnd::Encoder& encoder) const { pattern.encode(encoder); }
};

} // namespace

// The names go into documents, and embossTypeWithRawValue reads them back by comparing with this
// same function, so the two directions cannot drift apart.
std::string_view EmbossEffect::rawValue(EmbossType type) {
    switch (type) {
    case EmbossType::innerBevel:
        return "Inner Bevel";
    case EmbossType::outerBevel:
        return "Outer Bevel";
    case EmbossType::emboss:
        return "Emboss";
    case EmbossType::pillowEmboss:
        return "Pillow Emboss";
    case EmbossType::strokeEmboss:
        return "Stroke Emboss";
    }
    return "Inner Bevel";
}

std::optional<EmbossEffect::EmbossType> EmbossEffect::embossTypeWithRawValue(std::string_view raw) {
    // A type missing from this list would still be written by rawValue, but decode would refuse
    // the document.
    for (auto type : {EmbossType::innerBevel, EmbossType::outerBevel, EmbossType::emboss, EmbossType::pillowEmboss,
                      EmbossType::strokeEmboss}) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

std::string_view EmbossEffect::rawValue(Technique technique) {
    switch (technique) {
    case Technique::smooth:
        return "Smooth";
    case Technique::chiselHard:
        return "Chisel Hard";
    case Technique::chiselSoft:
        return "Chisel Soft";
    }
    return "Smooth";
}

// The match is exact, case included: "chisel hard" yields nothing, and decode then throws.
std::optional<EmbossEffect::Technique> EmbossEffect::techniqueWithRawValue(std::string_view raw) {
    for (auto technique : {Technique::smooth, Technique::chiselHard, Technique::chiselSoft}) {
        if (rawValue(technique) == raw) {
            return technique;
        }
    }
    return std::nullopt;
}

// The distance map gets its extent from setPage, its input from setInputEffectShapeProvider and
// its search limit from heights. No generator is bound yet, so make, copy and decode each bind one
// before they return the bevel.
EmbossEffect::EmbossEffect()
    : m_customInnerDistanceMap(qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::inner, 0,
                                                          std::numeric_limits<float>::min())) {}

// The handler holds only a weak pointer, so it would do nothing after this, but its registration
// would stay in the centre.
EmbossEffect::~EmbossEffect() { fnd::NotificationCenter::defaultCenter().removeObserver(m_pageExtentObservation); }

void EmbossEffect::bindBumpPatternGenerator(std::shared_ptr<FillGenerator> generator) {
    generator->setContentType(FillGenerator::ContentType::pattern);
    generator->setPositionReference(FillGenerator::PositionReference::layer);
    bind(std::move(generator), true);
}

std::shared_ptr<EmbossEffect> EmbossEffect::make() {
    auto bevel = std::shared_ptr<EmbossEffect>(new EmbossEffect);
    bevel->bindBumpPatternGenerator(FillGenerator::make());
    return bevel;
}

std::string EmbossEffect::name() const { return localizedString("Bevel & Emboss"); }

// Goes through the setters, whose limits leave values already in range as they are. The kept
// normals are not handed on; the copy makes its own when it first renders.
std::shared_ptr<LayerEffect> EmbossEffect::copy() const {
    auto bevel = std::shared_ptr<EmbossEffect>(new EmbossEffect);
    copyCommonSettings(*bevel);
    bevel->setEmbossType(m_embossType);
    bevel->setTechnique(m_technique);
    // Kept with the copy too: a copied bevel with its own light should look the same.
    bevel->setLightAltitude(m_lightAltitude);
    bevel->setDepth(m_depth);
    bevel->setReversed(m_isReversed);
    bevel->setBlurRadius(m_blurRadius);
    bevel->setHighlightColor(m_highlightColor);
    bevel->setHighlightBlendMode(m_highlightBlendMode);
    bevel->setHighlightOpacity(m_highlightOpacity);
    bevel->setShadowColor(m_shadowColor);
    bevel->setShadowBlendMode(m_shadowBlendMode);
    bevel->setShadowOpacity(m_shadowOpacity);
    bevel->setBumpPatternDepth(m_bumpPatternDepth);
    bevel->bind(fillGenerator()->copy(), true);
    bevel->setBumpPatternInverted(m_isBumpPatternInverted);
    bevel->setEffectShape(m_effectShape);
    bevel->setGlossShape(m_glossShape);
    return bevel;
}

// At depth 0 the texture is neither drawn nor encoded, so its pattern is not reported as used. The
// test has to agree with the one in encode, which may write only the pattern's identifier.
PatternTable EmbossEffect::usedPatterns() const {
    return m_bumpPatternDepth > 0 ? FilledEffect::usedPatterns() : PatternTable{};
}

// ---- settings

void EmbossEffect::setEmbossType(EmbossType type) {
    change<EmbossEffect>(m_embossType, type, true, &EmbossEffect::setEmbossType);
}

void EmbossEffect::setTechnique(Technique technique) {
    change<EmbossEffect>(m_technique, technique, true, &EmbossEffect::setTechnique);
}

void EmbossEffect::setLightAltitude(double degrees) {
    // Everything above 90 after the wrapping ends at 90, the light straight overhead: 120 is
    // stored as 90.
    change<EmbossEffect>(m_lightAltitude, std::min(wrappedDegrees(degrees), 90.0), true,
                         &EmbossEffect::setLightAltitude);
}

void EmbossEffect::setDepth(double depth) {
    // NaN takes the lower limit. The depth stays above 0, so the height scale in normals does too,
    // and the limits are those decode reads with.
    change<EmbossEffect>(m_depth, std::isnan(depth) ? 0.01 : std::clamp(depth, 0.01, 10.0), false,
                         &EmbossEffect::setDepth);
}

void EmbossEffect::setReversed(bool reversed) {
    change<EmbossEffect>(m_isReversed, reversed, false, &EmbossEffect::setReversed);
}

void EmbossEffect::setBlurRadius(double radius) {
    change<EmbossEffect>(m_blurRadius, std::isnan(radius) ? 0 : std::clamp(radius, 0.0, 16.0), false,
                         &EmbossEffect::setBlurRadius);
}

void EmbossEffect::setHighlightColor(const qic::PixelRGBA32& color) {
    change<EmbossEffect>(m_highlightColor, color, false, &EmbossEffect::setHighlightColor);
}

void EmbossEffect::setHighlightBlendMode(qic::BlendMode mode) {
    change<EmbossEffect>(m_highlightBlendMode, mode, false, &EmbossEffect::setHighlightBlendMode);
}

void EmbossEffect::setHighlightOpacity(double opacity) {
    change<EmbossEffect>(m_highlightOpacity, unit(opacity), false, &EmbossEffect::setHighlightOpacity);
}

void EmbossEffect::setShadowColor(const qic::PixelRGBA32& color) {
    change<EmbossEffect>(m_shadowColor, color, false, &EmbossEffect::setShadowColor);
}

void EmbossEffect::setShadowBlendMode(qic::BlendMode mode) {
    change<EmbossEffect>(m_shadowBlendMode, mode, false, &EmbossEffect::setShadowBlendMode);
}

void EmbossEffect::setShadowOpacity(double opacity) {
    change<EmbossEffect>(m_shadowOpacity, unit(opacity), false, &EmbossEffect::setShadowOpacity);
}

void EmbossEffect::setBumpPatternDepth(double depth) {
    change<EmbossEffect>(m_bumpPatternDepth, unit(depth), false, &EmbossEffect::setBumpPatternDepth);
}

void EmbossEffect::setBumpPatternInverted(bool inverted) {
    change<EmbossEffect>(m_isBumpPatternInverted, inverted, false, &EmbossEffect::setBumpPatternInverted);
}

void EmbossEffect::setEffectShape(const CurvesData& contour) {
    change<EmbossEffect>(m_effectShape, contour, false, &EmbossEffect::setEffectShape);
}

void EmbossEffect::setGlossShape(const CurvesData& contour) {
    change<EmbossEffect>(m_glossShape, contour, false, &EmbossEffect::setGlossShape);
}

void EmbossEffect::setStrokeRadius(double radius) {
    if (!std::isnan(radius) && radius == m_strokeRadius) {
        return;
    }
    // Announced once with the old extent and once with the new, since the radius can move the
    // output's edge. An outside stroke going from 10 to 4 must also redraw the 6 pixels it gives
    // up.
    broadcastOutputImageChange(outputImageExtent());
    m_strokeRadius = radius;
    broadcastOutputImageChange(outputImageExtent());
    postChange();
}

void EmbossEffect::setStrokePosition(StrokePosition position) {
    if (position == m_strokePosition) {
        return;
    }
    // Going from outside to inside takes the reach from the whole stroke radius to none, so the
    // extent has to be announced before the position changes as well as after.
    broadcastOutputImageChange(outputImageExtent());
    m_strokePosition = position;
    broadcastOutputImageChange(outputImageExtent());
    postChange();
}

// Reversing turns the light to the opposite side. The sum is not wrapped, as render takes only its
// sine and cosine: an angle of 120 reversed gives 570, the same direction as 210.
double EmbossEffect::lightAzimuth() const { return effectiveLightAngle() + 270 + (m_isReversed ? 180 : 0); }

double EmbossEffect::effectiveLightAltitude() const {
    if (m_isUsingGlobalLight) {
        // The cast gives null for no page as well as for a page without a global light, and both
        // fall back to the bevel's own altitude.
        if (const auto* light = dynamic_cast<const GlobalLightSource*>(page().get())) {
            return light->globalLightAltitude();
        }
    }
    return m_lightAltitude;
}

void EmbossEffect::globalLightChange() {
    // Only a bevel on the global light looks different now. Its kept normals stay valid, because
    // the light enters after them.
    if (m_isUsingGlobalLight) {
        broadcastOutputImageChange(outputImageExtent());
    }
    postChange();
}

// ---- wiring

void EmbossEffect::updateCustomInnerDistanceMapExtent() {
    // The distance map's extent can alter the heights but is not itself in NormalsKey, so the
    // count has to tell the kept normals that they are out of date.
    ++m_inputGeneration;
    const auto page = this->page();
    m_customInnerDistanceMap->setExtent(page ? page->extent() : cg::Rect::null());
}

void EmbossEffect::setPage(const std::shared_ptr<CanvasPage>& page) {
    // Compared before the base takes the new page, after which the two would be equal.
    const bool changed = page != this->page();
    FilledEffect::setPage(page);
    if (!changed) {
        return;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.removeObserver(m_pageExtentObservation);
    // With a null page no new observer follows, so the old token is cleared rather than left for
    // the destructor to remove again.
    m_pageExtentObservation = {};
    updateCustomInnerDistanceMapExtent();
    if (page) {
        std::weak_ptr<LayerEffect> weak = weak_from_this();
        // The cast to const void* yields the address of the whole page object, whatever base the
        // pointer is typed as; notifications are matched by that address. The weak pointer keeps
        // the notification centre from holding the bevel alive.
        m_pageExtentObservation = center.addObserver(
            kPageExtentDidChangeNotification, dynamic_cast<const void*>(page.get()),
            [weak](const fnd::Notification&) {
                if (auto self = std::static_pointer_cast<EmbossEffect>(weak.lock())) {
                    self->updateCustomInnerDistanceMapExtent();
                }
            },
            this);
    }
}

void EmbossEffect::setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    LayerEffect::setInputEffectShapeProvider(provider);
    // The bevel's own distance map has to follow the same shape as the base, or the soft chisel
    // would measure an earlier one.
    m_customInnerDistanceMap->setInputImageProvider(provider);
}

// ---- reach

std::optional<double> EmbossEffect::growth() const {
    // The outset in pixels, or none where the bevel stays within the shape's extent. For r = 10 an
    // outer bevel reaches 20 when smooth and 10 when chiselled, an emboss or pillow emboss 10 and
    // 5. A stroke emboss goes by the stroke instead: a stroke radius of 8 reaches 8 outside, 4
    // centred.
    const double r = m_radius;
    const bool smooth = m_technique == Technique::smooth;
    switch (m_embossType) {
    case EmbossType::innerBevel:
        return std::nullopt;
    case EmbossType::outerBevel:
        return smooth ? 2 * r : r;
    case EmbossType::emboss:
    case EmbossType::pillowEmboss:
        return smooth ? r : r / 2;
    case EmbossType::strokeEmboss:
        switch (m_strokePosition) {
        case StrokePosition::outside:
            return m_strokeRadius;
        case StrokePosition::center:
            return m_strokeRadius / 2;
        case StrokePosition::inside:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

cg::Rect EmbossEffect::outputImageExtent() const {
    const cg::Rect shape = shapeExtent();
    const auto g = growth();
    // A negative inset grows the rectangle, and integral rounds it outward to whole pixels: a
    // shape from 0 to 100 with a growth of 2.5 gives −3 to 103.
    return g ? shape.insetBy(-*g, -*g).integral() : shape;
}

void EmbossEffect::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    // Whatever changed, and whether the bevel is on or off, the kept normals are not its
    // normals any more.
    ++m_inputGeneration;
    const auto shape = inputEffectShapeProvider();
    if (!m_isTurnedOn || !shape) {
        return;
    }
    cg::Rect area = rect;
    if (&sender == static_cast<qic::ImageProvider*>(fillGenerator().get())) {
        if (m_bumpPatternDepth <= 0) {
            return; // the texture is not drawn
        }
        // However large the pattern's rectangle, its change shows only around the shape. For a
        // shape 100 pixels wide and a growth of 10, at most 120 are redrawn.
        area = area.intersection(shape->outputImageExtent());
    }
    // A changed input pixel can alter the output as far away as the bevel reaches, so the area
    // grows by the same amount as the extent.
    const auto g = growth();
    broadcastOutputImageChange(g ? area.insetBy(-*g, -*g).integral() : area);
}

// ---- rendering

std::optional<std::pair<qic::Image, qic::Image>> EmbossEffect::heights(const qic::RenderContext& context,
                                                                       const qic::Image& s) const {
    // The first image of the result is the height inside the shape and the second the height
    // outside; normals chooses between them with the shape's mask.
    const double r = m_radius;
    if (m_technique == Technique::smooth) {
        // Emboss and pillow emboss lie half inside and half outside the edge, so each side gets
        // half the size.
        const double blur = m_embossType == EmbossType::emboss || m_embossType == EmbossType::pillowEmboss ? r / 2 : r;
        // The shape over black everywhere, so that its surroundings blur in as low ground.
        const cg::Rect reach = outputImageExtent().insetBy(-2 * blur - 2, -2 * blur - 2).integral();
        // The crop lies 2 × blur + 2 pixels beyond the output, so its edge stays clear of the two
        // further pixels that normals reads: for a blur of 10 that is 22 pixels on each side.
        const qic::Image ground =
            qic::Image::mask(s.ciImage().compositedOver(qic::Image::hidingMask().ciImage())).cropped(reach);
        const qic::Image b = ground.boxBlurred(blur / 2, 2);
        switch (m_embossType) {
        case EmbossType::innerBevel:
        case EmbossType::strokeEmboss:
            return std::pair{b, qic::Image::hidingMask()};
        case EmbossType::outerBevel:
            return std::pair{qic::Image::emptyMask(), b};
        case EmbossType::emboss:
            // One ramp serves both sides: it climbs from 0 outside, through about a half at the
            // edge, to 1 inside.
            return std::pair{b, b};
        case EmbossType::pillowEmboss:
            // Inverting the outer side makes the height rise again away from the shape, which
            // leaves a valley along the edge: b is about a half there, and so is 1 − b.
            return std::pair{b, b.inverted()};
        }
    }
    const auto innerProvider = inputInnerDistanceProvider();
    const auto outerProvider = inputOuterDistanceProvider();
    if (!innerProvider || !outerProvider) {
        return std::nullopt;
    }
    qic::Image din = qic::Image::hidingMask();
    if (m_embossType == EmbossType::strokeEmboss) {
        try {
            // Measuring from the inverted band gives each pixel's distance to the stroke's edge.
            // The limit is rounded up, so a stroke radius of 2.5 is searched to 3. A failure
            // leaves all distances at 0, a flat stroke, instead of leaving the render with an
            // exception.
            din = qic::Image::mask(
                qic::distanceMap(s.inverted().ciImage(), outputImageExtent(), std::ceil(m_strokeRadius)));
        } catch (const std::exception&) {
            din = qic::Image::hidingMask();
        }
    } else if (m_technique == Technique::chiselHard) {
        din = qic::Image::mask(innerProvider->outputImage(context).ciImage());
    } else {
        // Set on each use, since the radius may have changed since the map was last read.
        m_customInnerDistanceMap->setSearchLimitRadius(r);
        din = qic::Image::mask(m_customInnerDistanceMap->outputImage(context).ciImage());
    }
    // A stroke emboss multiplies the outer distance by 0 below, so the outer map is not rendered
    // for it.
    const qic::Image dout = m_embossType == EmbossType::strokeEmboss
                                ? qic::Image::hidingMask()
                                : qic::Image::mask(outerProvider->outputImage(context).ciImage());
    // hi / r + t and ho / r + t of the table, each one affine step.
    qic::Image hi = din;
    qic::Image ho = dout;
    switch (m_embossType) {
    case EmbossType::innerBevel:
        // Depth in pixels becomes height. With r = 10, a pixel 5 deep is at 0.5 and the first one
        // inside at 0.1, while the first one outside, at distance 1, is at 0: the same step of 0.1
        // across the edge.
        hi = affine(din, 1 / r, 0);
        ho = affine(dout, -1 / r, 1 / r);
        break;
    case EmbossType::strokeEmboss:
        hi = affine(din, 1 / r, 0);
        // A constant 1 / r, the height of the band's first pixel inside, so the slope has no cliff
        // where the stroke ends.
        ho = affine(dout, 0, 1 / r);
        break;
    case EmbossType::outerBevel:
        // The first pixel inside is already at full height, and outside the height falls by 1 / r
        // a pixel: with r = 10 it is 0.9 at distance 1 and 0 at distance 10.
        hi = affine(din, 1 / r, 1 - 1 / r);
        ho = affine(dout, -1 / r, 1);
        break;
    case EmbossType::emboss:
        // Centres the slope on the edge: with r = 10 the first pixel inside is at 0.55 and the
        // first outside at 0.45.
        hi = affine(din, 1 / r, 0.5 - 0.5 / r);
        ho = affine(dout, -1 / r, 0.5 + 0.5 / r);
        break;
    case EmbossType::pillowEmboss:
        hi = affine(din, 1 / r, 0.5 - 0.5 / r);
        ho = affine(dout, 1 / r, 0.5 + 0.5 / r);
        break;
    }
    // Cuts the plateau: for an inner bevel with r = 10, a pixel 15 deep comes to 1.5 and must
    // count as 1, or the slope would run on into the shape.
    hi = clamp(hi);
    ho = clamp(ho);
    if (m_technique == Technique::chiselSoft) {
        // Caps the inner height by the mask's own softness: a coverage of 0.25 gives 0, 0.625
        // gives 0.5 and 1 gives 1, and the lower of cap and height wins. Half-covered edge pixels
        // thus stay low. Where the mask is 0, the outer height is used anyway.
        const qic::Image soft = affine(s, 4.0 / 3.0, -1.0 / 3.0);
        hi = qic::Image::mask(qic::blended(soft.ciImage(), hi.ciImage(), qic::BlendMode::darkerColor, 1));
    }
    return std::pair{hi, ho};
}

// Builds the height field in a fixed order: mix, contour, texture, scale, slopes, blur. What it
// and heights read must also be in the key that render compares, or lie behind the count of input
// changes; the texture is the exception, as textured normals are not kept.
std::optional<qic::Image> EmbossEffect::normals(const qic::RenderContext& context, const qic::Image& s,
                                                const qic::Image& area) const {
    const double r = m_radius;
    const auto h = heights(context, s);
    if (!h) {
        return std::nullopt;
    }
    // The slopes read one pixel around every output pixel.
    const cg::Rect field = outputImageExtent().insetBy(-2, -2);
    qic::Image height =
        qic::Image::mask(qic::mixWithMask(h->first.ciImage(), h->second.ciImage(), s.ciImage())).cropped(field);
    // Applied before the texture is added, so the contour bends the bevel's slope and leaves the
    // texture's relief as it is.
    height = mappedOrSame(height, m_effectShape);
    if (m_bumpPatternDepth > 0) {
        qic::Image texture = fillGenerator()->outputImage(context);
        if (m_isBumpPatternInverted) {
            // Inverted before the depth scales it. The other way round, a texture of depth 0.2
            // would lie between 0.8 and 1 instead of between 0 and 0.2.
            texture = texture.inverted();
        }
        const double d = m_bumpPatternDepth;
        texture =
            texture.luminosityImage().colorMatrix({d, 0, 0, 0}, {d, 0, 0, 0}, {d, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
        // Keeps the texture from raising the ground outside the painted area.
        texture = qic::masked(texture, area);
        height = qic::Image::mask(qic::blended(texture.ciImage(), height.ciImage(), qic::BlendMode::linearDodge, 1));
    }
    // Scales the height about its middle, since k · h + (1 − k) / 2 = 0.5 + k · (h − 0.5). A
    // chiselled slope climbs 1 / r a pixel, so times r · depth it climbs by the depth, whatever
    // the radius: r = 10 and depth 2 turn 0.1 a pixel into 2. The result may leave 0 … 1; only its
    // slopes count from here.
    const double k = r * m_depth;
    height = affine(height, k, (1 - k) / 2).cropped(field);

    qic::Image normals = qic::Image::mask(qic::surfaceNormals(height.ciImage()));
    // Blurring the normals and not the height softens the shading, while the area's edge, which is
    // a separate mask, keeps its sharpness.
    if (m_blurRadius > 0) {
        normals = normals.boxBlurred(m_blurRadius, 1);
    }
    return normals;
}

qic::Image EmbossEffect::outputImage(const qic::RenderContext& context) const { return render(context, true); }

// Sends each paint through the general operations instead of the kernel. Both paths are meant to
// give the same bits, so a change to the arithmetic of one belongs in the other too.
qic::Image EmbossEffect::composedOutputImage(const qic::RenderContext& context) const { return render(context, false); }

qic::Image EmbossEffect::render(const qic::RenderContext& context, bool fusesPaints) const {
    const auto shapeProvider = inputEffectShapeProvider();
    // All three inputs are required whatever the technique, though smooth heights read no
    // distances.
    if (!shapeProvider || !inputInnerDistanceProvider() || !inputOuterDistanceProvider()) {
        return qic::Image::empty();
    }
    const double r = m_radius;
    const cg::Rect extent = outputImageExtent();
    // For a stroke emboss the stroke's band takes the place of the shape, and every later step
    // treats it as one.
    const qic::Image s = m_embossType == EmbossType::strokeEmboss
                             ? distanceBandMask(context, m_strokePosition, m_strokeRadius, true)
                             : qic::maskRepresentation(shapeProvider->outputImage(context));
    // The image serves as a mixing weight and as the paint's limit, which only a mask can do.
    if (s.intent() != qic::Image::Intent::mask) {
        return qic::Image::empty();
    }
    qic::Image area = s;
    // The area says where paint may land. Inner bevel and stroke emboss keep to s itself; the
    // outer bevel takes a band of r, and the two embosses one of r / 2, as the other half of their
    // slope lies in the shape.
    if (m_embossType == EmbossType::outerBevel) {
        area = distanceBandMask(context, StrokePosition::outside, r, false);
    } else if (m_embossType == EmbossType::emboss || m_embossType == EmbossType::pillowEmboss) {
        area = distanceBandMask(context, StrokePosition::outside, r / 2, false);
    }
    if (area.intent() != qic::Image::Intent::mask) {
        return qic::Image::empty();
    }
    std::optional<qic::Image> normals;
    // The key holds nothing of the texture, neither depth, inversion nor pattern, so a textured
    // bevel works out its normals anew each time.
    if (context.disableCaching || m_bumpPatternDepth > 0) {
        normals = this->normals(context, s, area);
    } else {
        // Light, colours, opacities, blend modes and the gloss contour are left out on purpose:
        // they act after the normals, so changing one repaints from those already kept. A new
        // setting that shapes the height has to be added here, or the old relief would go on
        // showing.
        const NormalsKey key{m_embossType,     m_technique,   r,      m_depth,         m_blurRadius,     m_strokeRadius,
                             m_strokePosition, m_effectShape, extent, context.quality, m_inputGeneration};
        // Held while the normals are made, so a second thread that wants the same ones waits and
        // finds them instead of making them again.
        const std::scoped_lock lock(m_normalsMutex);
        if (!m_keptNormals || !(m_keptNormals->key == key)) {
            // Emptied before the new normals are made: if that fails, nothing outdated is left to
            // be painted below.
            m_keptNormals.reset();
            if (const auto made = this->normals(context, s, area)) {
                // The area is stored along with the normals, so both always come from the same
                // inputs.
                m_keptNormals = KeptNormals{key, made->insertingIntermediate(), area.insertingIntermediate()};
            }
        }
        if (m_keptNormals) {
            normals = m_keptNormals->normals;
            area = m_keptNormals->area;
        }
    }
    if (!normals) {
        return qic::Image::empty();
    }
    const double azimuth = lightAzimuth() * std::numbers::pi / 180;
    const double altitude = effectiveLightAltitude() * std::numbers::pi / 180;
    // A vector of length 1. An azimuth of 30° and an altitude of 30° give (0.75, 0.43, 0.5), and
    // an altitude of 90° gives (0, 0, 1).
    const ci::Vector light{std::cos(azimuth) * std::cos(altitude), std::sin(azimuth) * std::cos(altitude),
                           std::sin(altitude)};
    const auto dot = qic::dotProduct(normals->ciImage(), light);
    if (!dot) {
        return qic::Image::empty();
    }
    const qic::Image shading = mappedOrSame(qic::Image::mask(*dot), m_glossShape);
    // This is the sine of the altitude, the shading of level ground before any gloss contour.
    // Highlight and shadow are both measured from it, so that level ground gets neither. At 30° it
    // is 0.5: a shading of 0.75 gives a highlight of 0.5, and one of 0.25 a shadow of 0.5.
    const double c = std::cos((90 - effectiveLightAltitude()) * std::numbers::pi / 180);
    // The lower limits prevent a division by zero: 1 − c is 0 with the light overhead, and c is 0
    // with it at the horizon.
    const double hd = std::max(1 - c, 0.01);
    const double sd = std::max(c, 0.01);
    const qic::Image highlight = clamp(affine(shading, 1 / hd, -c / hd));
    // Clamped before it is inverted, so a lit pixel gets no shadow: a shading of 0.75 over 0.5 is
    // 1.5, then 1, then 0. The kernel is given the same scale and bias below and has to keep this
    // order.
    const qic::Image shadow = clamp(affine(shading, 1 / sd, 0)).inverted();

    // One paint over what lies under it: the adding modes fade their colour apart (see paint),
    // every other one takes its amount, colour, area and opacity from one kernel.
    const bool glossy = !isIdentityContour(m_glossShape);
    const auto painting = [&](const ci::Image& under, const qic::PixelRGBA32& color, const qic::Image& amount,
                              double scale, double bias, bool inverts, qic::BlendMode mode, double opacity) {
        if (!fusesPaints || mode == qic::BlendMode::linearDodge || mode == qic::BlendMode::linearBurn) {
            return paint(under, color, amount, area, mode, opacity);
        }
        // The opacity is applied once, either in the kernel or, for dissolve, in the blend;
        // whichever does not apply it gets 1.
        const bool dissolves = mode == qic::BlendMode::dissolve;
        const BevelPaintSettings settings{.light = light,
                                          .readsShading = glossy,
                                          .scale = scale,
                                          .bias = bias,
                                          .inverts = inverts,
                                          .color = color.ciColor(),
                                          .opacity = dissolves ? 1 : opacity};
        // With a gloss contour the kernel reads the shading already mapped; without one it takes
        // the dot product from the normals itself.
        const ci::Image shown =
            bevelPaintImage(glossy ? shading.ciImage() : normals->ciImage(), area.ciImage(), settings);
        return qic::blended(shown, under, mode, dissolves ? opacity : 1);
    };
    ci::Image painted = painting(context.background.ciImage(), m_highlightColor, highlight, 1 / hd, -c / hd, false,
                                 m_highlightBlendMode, m_highlightOpacity);
    // Goes over the result of the highlight, so the shadow's blend mode sees the highlighted
    // picture and swapping the two could change the colours.
    painted = painting(painted, m_shadowColor, shadow, 1 / sd, 0, true, m_shadowBlendMode, m_shadowOpacity);
    return {painted.cropped(extent), context.background.intent()};
}

// ---- keyed form

void EmbossEffect::encode(fnd::Encoder& encoder) const {
    LayerEffect::encode(encoder);
    auto c = encoder.container();
    c.encode(kTypeKey, std::string(rawValue(m_embossType)));
    c.encode(kTechniqueKey, std::string(rawValue(m_technique)));
    c.encode(kDepthKey, m_depth);
    c.encode(kIsReversedKey, m_isReversed);
    c.encode(kBlurRadiusKey, m_blurRadius);
    c.encode(kHighlightColorKey, m_highlightColor);
    c.encode(kHighlightBlendModeKey, m_highlightBlendMode);
    c.encode(kHighlightOpacityKey, m_highlightOpacity);
    c.encode(kShadowColorKey, m_shadowColor);
    c.encode(kShadowBlendModeKey, m_shadowBlendMode);
    c.encode(kShadowOpacityKey, m_shadowOpacity);
    // Own light and texture inversion are kept too, so that a reopened bevel looks the same.
    if (m_lightAltitude != 30) {
        // At 30 the key is left out, and decode then keeps the altitude a new bevel starts with.
        c.encode(kLightAltitudeKey, m_lightAltitude);
    }
    const auto& pattern = fillGenerator()->pattern();
    // Depth, pattern, transform and inversion are stored together or not at all: without a pattern
    // or at depth 0 there is no texture to describe.
    if (m_bumpPatternDepth > 0 && pattern) {
        c.encode(kBumpPatternDepthKey, m_bumpPatternDepth);
        const auto context = PageContainerCodingContext::in(encoder.userInfo());
        auto p = c.nestedContainer(kBumpPatternKey);
        // A self-contained form carries the pattern itself. Otherwise, and also without a context,
        // only its identifier is written, which decode looks up in the document's pattern table.
        if (context && context->encodeSelfContained) {
            p.encode(kPatternKey, PatternForm{*pattern});
        } else {
            p.encode(kEmbossIdentifierKey, pattern->identifier());
        }
        if (!fillGenerator()->patternTransform().isIdentiy()) {
            p.encode(kTransformKey, fillGenerator()->patternTransform());
        }
        if (m_isBumpPatternInverted) {
            c.encode(kIsBumpPatternInvertedKey, true);
        }
    }
    if (!isIdentityContour(m_effectShape)) {
        encodeContour(c, kContourKey, m_effectShape);
    }
    if (!isIdentityContour(m_glossShape)) {
        encodeContour(c, kGlossContourKey, m_glossShape);
    }
}

std::shared_ptr<EmbossEffect> EmbossEffect::decode(const fnd::Decoder& decoder) {
    // Values go straight into the members, so the setters' limits do not apply here; the numeric
    // keys hand theirs to the reader instead.
    auto bevel = std::shared_ptr<EmbossEffect>(new EmbossEffect);
    const auto c = decoder.container();
    // A missing key keeps the value of a new bevel, whereas a name that is not known fails the
    // whole decoding rather than becoming some default type.
    if (auto raw = c.decodeIfPresent<std::string>(kTypeKey)) {
        const auto type = embossTypeWithRawValue(*raw);
        if (!type) {
            throw c.dataCorruptedError(kTypeKey, "Unknown bevel type \"" + *raw + "\".");
        }
        bevel->m_embossType = *type;
    }
    if (auto raw = c.decodeIfPresent<std::string>(kTechniqueKey)) {
        const auto technique = techniqueWithRawValue(*raw);
        if (!technique) {
            throw c.dataCorruptedError(kTechniqueKey, "Unknown bevel technique \"" + *raw + "\".");
        }
        bevel->m_technique = *technique;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kDepthKey, 0.01, 10)) {
        bevel->m_depth = *v;
    }
    if (auto v = c.decodeIfPresent<bool>(kIsReversedKey)) {
        bevel->m_isReversed = *v;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kBlurRadiusKey, 0, 16)) {
        bevel->m_blurRadius = *v;
    }
    if (auto v = c.decodeIfPresent<qic::PixelRGBA32>(kHighlightColorKey)) {
        bevel->m_highlightColor = *v;
    }
    if (auto v = c.decodeIfPresent<qic::BlendMode>(kHighlightBlendModeKey)) {
        bevel->m_highlightBlendMode = *v;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kHighlightOpacityKey, 0, 1)) {
        bevel->m_highlightOpacity = *v;
    }
    if (auto v = c.decodeIfPresent<qic::PixelRGBA32>(kShadowColorKey)) {
        bevel->m_shadowColor = *v;
    }
    if (auto v = c.decodeIfPresent<qic::BlendMode>(kShadowBlendModeKey)) {
        bevel->m_shadowBlendMode = *v;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kShadowOpacityKey, 0, 1)) {
        bevel->m_shadowOpacity = *v;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kBumpPatternDepthKey, 0, 1)) {
        bevel->m_bumpPatternDepth = *v;
    }
    if (auto v = qtk::decodeIfPresent<double>(c, kLightAltitudeKey, 0, 90)) {
        bevel->m_lightAltitude = *v;
    }
    if (auto v = c.decodeIfPresent<bool>(kIsBumpPatternInvertedKey)) {
        bevel->m_isBumpPatternInverted = *v;
    }
    // Made even when no texture is stored, because encode asks the generator for its pattern
    // without a null check.
    auto generator = FillGenerator::make();
    if (c.contains(kBumpPatternKey)) {
        const auto p = c.nestedContainer(kBumpPatternKey);
        std::shared_ptr<Pattern> pattern;
        // An embedded pattern is preferred, so a self-contained form needs no pattern table.
        if (p.contains(kPatternKey)) {
            pattern = BitmapPattern::decode(p.decoder(kPatternKey));
        } else {
            const auto identifier = p.decode<std::string>(kEmbossIdentifierKey);
            const auto context = PageContainerCodingContext::in(decoder.userInfo());
            const auto found = context ? context->patterns.find(identifier) : PatternTable::const_iterator{};
            // The missing context has to be tested first: the iterator is then a default one that
            // must not be compared.
            if (!context || found == context->patterns.end()) {
                throwCorruptFile("The texture pattern \"" + identifier + "\" is missing from the document.");
            }
            pattern = found->second;
        }
        generator->setPattern(pattern);
        if (auto transform = p.decodeIfPresent<PixelBufferTransformAffine>(kTransformKey)) {
            generator->setPatternTransform(*transform);
        }
    }
    // An absent contour is passed over here and leaves the identity in place, as encode skips
    // identity contours; decodeContour itself expects the key to be there.
    if (c.contains(kContourKey)) {
        bevel->m_effectShape = decodeContour(c, kContourKey);
    }
    if (c.contains(kGlossContourKey)) {
        bevel->m_glossShape = decodeContour(c, kGlossContourKey);
    }
    bevel->decodeCommonKeys(c);
    // Bound only now, with its pattern and transform already set, so the bevel receives a finished
    // generator.
    bevel->bindBumpPatternGenerator(std::move(generator));
    return bevel;
}

} // namespace qik
