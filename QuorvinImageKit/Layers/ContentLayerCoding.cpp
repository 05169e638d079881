#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

namespace {
constexpr std::string_view kContentKey = "Content";
constexpr std::string_view kCanvasTypeKey = "Type";
constexpr std::string_view kImageCanvasType = "Image";
} // namespace

void ContentLayer::encode(fnd::Encoder& encoder) const {
    ImageLayer::encode(encoder);
    auto c = encoder.container();
    if (const auto* canvas = dynamic_cast<const PaintableImageCanvas*>(m_contentCanvas.get())) {
        c.encode(kContentKey, *canvas);
    } else {
        QTK_FATAL("Unsupported canvas type.");
    }
}

std::shared_ptr<ContentLayer> ContentLayer::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    const auto type = c.nestedContainer(kContentKey).decodeIfPresent<std::string>(kCanvasTypeKey);
    if (type && *type != kImageCanvasType) {
        throw c.nestedContainer(kContentKey)
            .dataCorruptedError(kCanvasTypeKey, "Cannot read a canvas of the type \"" + *type + "\".");
    }
    auto layer = std::shared_ptr<ContentLayer>(new ContentLayer);
    auto canvas = PaintableImageCanvas::decode(c.decoder(kContentKey));
    canvas->setTitle("ContentLayer canvas");
    layer->m_contentCanvas = std::move(canvas);
    layer->decodeCommonKeys(decoder);
    layer->attachCanvas();
    return layer;
}

std::shared_ptr<ImageLayer> ContentLayer::copy() const {
    auto layer = make();
    copyCommonProperties(*layer);
    if (const auto* canvas = dynamic_cast<const PaintableCanvas*>(m_contentCanvas.get())) {
        layer->setContentCanvas(canvas->copy());
    }
    return layer;
}

} // namespace qik
