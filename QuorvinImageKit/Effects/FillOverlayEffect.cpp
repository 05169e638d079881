/*
 * Fills the rectangle of a layer's shape with what a FillGenerator draws. The generator holds the
 * content and its settings, while the effect crops the drawn image to shapeExtent and passes on
 * the generator's changes cut to the same rectangle. make, copy and decode each construct the
 * object first and then call bind, and the other methods here rely on the generator it installs.
 */
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

std::shared_ptr<FillOverlayEffect> FillOverlayEffect::make() {
    auto overlay = std::shared_ptr<FillOverlayEffect>(new FillOverlayEffect);
    auto generator = FillGenerator::make();
    generator->setPositionReference(FillGenerator::PositionReference::layer);
    overlay->bind(std::move(generator), true);
    return overlay;
}

std::string FillOverlayEffect::name() const { return localizedString("Fill Overlay"); }

std::string FillOverlayEffect::effectDescription() const {
    return FillGenerator::localizedName(fillGenerator()->contentType());
}

std::shared_ptr<LayerEffect> FillOverlayEffect::copy() const {
    auto overlay = std::shared_ptr<FillOverlayEffect>(new FillOverlayEffect);
    copyCommonSettings(*overlay);
    overlay->bind(fillGenerator()->copy(), false);
    return overlay;
}

qic::Image FillOverlayEffect::outputImage(const qic::RenderContext& context) const {
    if (!inputEffectShapeProvider()) {
        return qic::Image::empty();
    }
    return fillGenerator()->outputImage(context).cropped(shapeExtent());
}

void FillOverlayEffect::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    // The generator is converted to its ImageProvider base before the comparison, so that both
    // addresses refer to the same subobject.
    if (&sender == static_cast<qic::ImageProvider*>(fillGenerator().get())) {
        broadcastOutputImageChange(rect.intersection(shapeExtent()));
    }
}

void FillOverlayEffect::encode(fnd::Encoder& encoder) const {
    LayerEffect::encode(encoder);
    // The generator writes into the same encoder as the common settings, and decode reads both
    // back from one decoder.
    fillGenerator()->encode(encoder);
}

std::shared_ptr<FillOverlayEffect> FillOverlayEffect::decode(const fnd::Decoder& decoder) {
    auto overlay = std::shared_ptr<FillOverlayEffect>(new FillOverlayEffect);
    auto generator = FillGenerator::decode(decoder);
    overlay->decodeCommonKeys(decoder.container());
    overlay->bind(std::move(generator), true);
    return overlay;
}

} // namespace qik
