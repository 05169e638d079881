/*
 * Writes a content layer as the shared layer keys plus its canvas, reads it back, and duplicates
 * it in memory. Reading puts the decoded canvas in place before attaching it, whereas copying
 * starts from a finished layer and exchanges its canvas through setContentCanvas.
 */
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

void ContentLayer::encode(fnd::Encoder& encoder) const {
    ImageLayer::encode(encoder);
    auto c = encoder.container();
    // The casts find the concrete kind, so that each canvas is encoded in its own form.
    if (const auto* canvas = dynamic_cast<const PaintableImageCanvas*>(m_contentCanvas.get())) {
        c.encode(kContentKey, *canvas);
    } else if (const auto* fill = dynamic_cast<const FillCanvas*>(m_contentCanvas.get())) {
        c.encode(kContentKey, *fill);
    } else {
        QTK_FATAL("Unsupported canvas type.");
    }
}

std::shared_ptr<ContentLayer> ContentLayer::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    auto canvas = decodeContentCanvas(c.decoder(kContentKey));
    canvas->setTitle("ContentLayer canvas");
    auto layer = std::shared_ptr<ContentLayer>(new ContentLayer);
    // Assigned directly because the constructor's canvas was never attached: it has no owner or
    // observer to release.
    layer->m_contentCanvas = std::move(canvas);
    layer->decodeCommonKeys(decoder);
    // Follows the common keys, since the canvas takes its name from the layer's identifier.
    layer->attachCanvas();
    layer->updateEffectShapeExtent();
    return layer;
}

std::shared_ptr<ImageLayer> ContentLayer::copy() const {
    auto layer = make();
    copyCommonProperties(*layer);
    if (const auto* canvas = dynamic_cast<const PaintableCanvas*>(m_contentCanvas.get())) {
        layer->setContentCanvas(canvas->copy());
    } else if (const auto* fill = dynamic_cast<const FillCanvas*>(m_contentCanvas.get())) {
        layer->setContentCanvas(fill->copy());
    }
    return layer;
}

} // namespace qik
