/*
 * Draws a band along the shape's edge and fills it from the fill generator. image gets the band
 * from distanceBandMask, then masks the generator's output with it, except for a shaped gradient,
 * which shapedGradient builds from the distance to the edge. grown turns the shape's rectangle
 * into the stroke's, and the reported extent, the crops and the change broadcasts all rest on it.
 * encode and decode pass the same coder to the fill generator, so stroke and fill are stored
 * together.
 */
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/Gradients/ImageMapping.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <cstdio>

namespace qik {

namespace {

constexpr std::string_view kIsKnockingOutKey = "Is Knocking Out";
constexpr std::string_view kPositionKey = "Position";

} // namespace

// These strings are the stored form of the position, so changing one makes decode reject data
// written with the old one.
std::string_view StrokeEffect::rawValue(StrokePosition position) {
    switch (position) {
    case StrokePosition::outside:
        return "Outside";
    case StrokePosition::center:
        return "Center";
    case StrokePosition::inside:
        return "Inside";
    }
    return "Outside";
}

// Searches the listed positions for an exact match, so "outside" in lower case gives nullopt. A
// new position has to join this list as well as rawValue, or it would be written but not read
// back.
std::optional<StrokePosition> StrokeEffect::positionWithRawValue(std::string_view raw) {
    for (auto position : {StrokePosition::outside, StrokePosition::center, StrokePosition::inside}) {
        if (rawValue(position) == raw) {
            return position;
        }
    }
    return std::nullopt;
}

std::shared_ptr<StrokeEffect> StrokeEffect::make() {
    auto stroke = std::shared_ptr<StrokeEffect>(new StrokeEffect);
    auto generator = FillGenerator::make();
    generator->setPositionReference(FillGenerator::PositionReference::layer);
    stroke->bind(std::move(generator), true);
    return stroke;
}

std::string StrokeEffect::name() const { return localizedString("Stroke"); }

// The placeholders are replaced by hand rather than by passing the translated text to snprintf, so
// a translation may reorder or omit them. A radius of 12.6 reads "13 px – " and then the fill's
// name.
std::string StrokeEffect::effectDescription() const {
    // "%.f px – %@": the width, then the kind of fill.
    const std::string format = localizedString("%.f px – %@");
    char number[64];
    std::snprintf(number, sizeof number, "%.f", m_radius);
    std::string text = format;
    if (const auto at = text.find("%.f"); at != std::string::npos) {
        text.replace(at, 3, number);
    }
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, FillGenerator::localizedName(fillGenerator()->contentType()));
    }
    return text;
}

std::shared_ptr<LayerEffect> StrokeEffect::copy() const {
    auto stroke = std::shared_ptr<StrokeEffect>(new StrokeEffect);
    copyCommonSettings(*stroke);
    stroke->setKnockingOutContent(m_isKnockingOutContent);
    // The fill is copied too, so the two strokes do not share one generator.
    stroke->bind(fillGenerator()->copy(), false);
    stroke->setStrokePosition(m_strokePosition);
    return stroke;
}

void StrokeEffect::setStrokePosition(StrokePosition position) {
    change<StrokeEffect>(m_strokePosition, position, true, &StrokeEffect::setStrokePosition);
}

void StrokeEffect::setKnockingOutContent(bool knocksOut) {
    change<StrokeEffect>(m_isKnockingOutContent, knocksOut, false, &StrokeEffect::setKnockingOutContent);
}

// The stroke reaches a full radius beyond the shape when outside, half of it when centred and not
// at all when inside. With radius 3 and a centred stroke, edges at 10 and 20 move to 8.5 and 21.5,
// then out to the whole pixels 8 and 22.
cg::Rect StrokeEffect::grown(const cg::Rect& rect) const {
    switch (m_strokePosition) {
    case StrokePosition::outside:
        return rect.insetBy(-m_radius, -m_radius).integral();
    case StrokePosition::center:
        return rect.insetBy(-m_radius / 2, -m_radius / 2).integral();
    case StrokePosition::inside:
        return rect;
    }
    return rect;
}

cg::Rect StrokeEffect::outputImageExtent() const {
    if (!inputEffectShapeProvider()) {
        return cg::Rect::null();
    }
    return grown(shapeExtent());
}

void StrokeEffect::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto shape = inputEffectShapeProvider();
    if (!m_isTurnedOn || !shape) {
        return;
    }
    if (&sender == shape.get() || &sender == static_cast<qic::ImageProvider*>(fillGenerator().get())) {
        // A changed shape pixel can alter the band up to the stroke's reach away, so the rectangle
        // is grown before it is passed on.
        broadcastOutputImageChange(grown(rect));
    }
}

// Brings each position to one distance d that runs from 0 at the band's inner edge to the radius
// at its outer edge, then turns d into a level for the gradient. A missing distance provider gives
// an empty image.
qic::Image StrokeEffect::shapedGradient(const qic::RenderContext& context, const qic::Image& band) const {
    const double r = m_radius;
    const auto inner = inputInnerDistanceProvider();
    const auto outer = inputOuterDistanceProvider();
    std::optional<qic::Image> d;
    switch (m_strokePosition) {
    case StrokePosition::outside:
        if (outer) {
            d = qic::Image::mask(outer->outputImage(context).ciImage());
        }
        break;
    case StrokePosition::inside:
        if (inner) {
            // The inner distance grows into the shape, so it is taken from the radius: with radius
            // 10, the shape's edge gets 10 and a point 10 deep gets 0.
            d = qic::Image::mask(inner->outputImage(context).ciImage())
                    .colorMatrix({-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}, {r, r, r, 0});
        }
        break;
    case StrokePosition::center: {
        const auto s = shapeMask(context);
        if (inner && outer && s) {
            const qic::Image n =
                qic::Image::mask(inner->outputImage(context).ciImage())
                    .colorMatrix({-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
            // One signed distance, negative inside the shape and positive outside, chosen by the
            // shape's mask. Adding half the radius then moves −5 … 5 to 0 … 10 for a radius of 10.
            const qic::Image m =
                qic::Image::mask(qic::mixWithMask(n.ciImage(), outer->outputImage(context).ciImage(), s->ciImage()));
            const double h = r / 2;
            d = m.colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {h, h, h, 0});
        }
        break;
    }
    }
    if (!d) {
        return qic::Image::empty();
    }
    // Dividing by the radius plus one keeps a radius of 0 from dividing by zero. With radius 9,
    // the inner edge gets level 1 and the outer edge 1 − 9/10 = 0.1. Clamping comes before the
    // inversion, so distances beyond the band stay within 0 … 1.
    const double f = 1 / (r + 1);
    const qic::Image level =
        d->colorMatrix({f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}).saturated().inverted();
    try {
        const qic::Image g = qic::mapped(level, fillGenerator()->gradient());
        return qic::Image::image(qic::masked(g, band).cropped(outputImageExtent()).ciImage());
    } catch (const std::exception&) {
        // When the gradient cannot be mapped, the band shows the grey level itself.
        return qic::masked(qic::Image::image(level.ciImage()), band);
    }
}

qic::Image StrokeEffect::outputImage(const qic::RenderContext& context) const { return image(context, true); }

qic::Image StrokeEffect::outputImageUnderContent(const qic::RenderContext& context) const {
    return image(context, false);
}

qic::Image StrokeEffect::image(const qic::RenderContext& context, bool clipsToShape) const {
    if (!inputEffectShapeProvider()) {
        return qic::Image::empty();
    }
    const qic::Image band = distanceBandMask(context, m_strokePosition, m_radius, clipsToShape);
    // Without a mask there is no band to fill, so nothing is drawn.
    if (band.intent() != qic::Image::Intent::mask) {
        return qic::Image::empty();
    }
    const auto& generator = *fillGenerator();
    if (generator.contentType() == FillGenerator::ContentType::gradient &&
        generator.gradientType() == qic::GradientType::shaped) {
        return shapedGradient(context, band);
    }
    const qic::Image fill = generator.outputImage(context);
    return qic::masked(fill, band).cropped(outputImageExtent());
}

void StrokeEffect::encode(fnd::Encoder& encoder) const {
    LayerEffect::encode(encoder);
    auto c = encoder.container();
    c.encode(kIsKnockingOutKey, m_isKnockingOutContent);
    // The fill writes to the same encoder, not a nested one, so its keys must stay distinct from
    // the stroke's.
    fillGenerator()->encode(encoder);
    c.encode(kPositionKey, std::string(rawValue(m_strokePosition)));
}

std::shared_ptr<StrokeEffect> StrokeEffect::decode(const fnd::Decoder& decoder) {
    const auto context = PageContainerCodingContext::in(decoder.userInfo());
    // The flag that permits shaped gradients lives in this context, so decoding cannot go on
    // without it.
    if (!context) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    auto stroke = std::shared_ptr<StrokeEffect>(new StrokeEffect);
    const auto c = decoder.container();
    if (auto knocksOut = c.decodeIfPresent<bool>(kIsKnockingOutKey)) {
        stroke->m_isKnockingOutContent = *knocksOut;
    }
    // A stroke is the one owner of a fill that may follow the shape.
    const bool allowed = context->allowDecodingShapedGradients;
    // Raised for the fill's decoding alone and put back on both the normal and the throwing path.
    // The context outlives this call, and a flag left on would let a later fill outside a stroke
    // accept a shaped gradient.
    context->allowDecodingShapedGradients = true;
    std::shared_ptr<FillGenerator> generator;
    try {
        generator = FillGenerator::decode(decoder);
    } catch (...) {
        context->allowDecodingShapedGradients = allowed;
        throw;
    }
    context->allowDecodingShapedGradients = allowed;
    // A missing position keeps the member's initial value, while an unknown one fails the whole
    // decode as corrupt data.
    if (auto raw = c.decodeIfPresent<std::string>(kPositionKey)) {
        const auto position = positionWithRawValue(*raw);
        if (!position) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile,
                                  "Unknown stroke position \"" + *raw + "\".");
        }
        stroke->m_strokePosition = *position;
    }
    stroke->decodeCommonKeys(c);
    // Set after decoding, so the layer reference holds whatever the decoded fill carried.
    generator->setPositionReference(FillGenerator::PositionReference::layer);
    stroke->bind(std::move(generator), true);
    return stroke;
}

} // namespace qik
