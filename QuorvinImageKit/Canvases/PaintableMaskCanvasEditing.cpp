#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>

namespace qik {

std::shared_ptr<PaintableMaskCanvas> PaintableMaskCanvas::decode(const fnd::Decoder& decoder) {
    auto canvas = make();
    const auto c = decoder.container();
    if (auto density = qtk::decodeIfPresent<double>(c, "Density", 0.0, 1.0)) {
        canvas->m_density = *density;
    }
    if (auto background = c.decodeIfPresent<qic::PixelGray32>("Background Color")) {
        canvas->m_backgroundColor = *background;
    }
    canvas->decodeBaseKeys(decoder);
    // Mask writes render grey; a colour buffer here means the stored form was damaged.
    if (const auto& buffer = canvas->pixelBuffer(); buffer && !(*buffer)->isMonochrome()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    return canvas;
}

void PaintableMaskCanvas::encode(fnd::Encoder& encoder) const {
    PaintableCanvas::encode(encoder);
    auto c = encoder.container();
    if (m_density < 1) {
        c.encode("Density", m_density);
    }
    c.encode("Background Color", m_backgroundColor);
}

void PaintableMaskCanvas::trimPixelBuffer() {
    if (const auto& buffer = pixelBuffer()) {
        cropPixelBuffer((*buffer)->trimmedExtent(m_backgroundColor));
    }
}

void PaintableMaskCanvas::clearCanvas() {
    const fnd::UndoGroup group(undoManager());
    PaintableCanvas::clearCanvas();
    setBackgroundColor(qic::PixelGray32{1.0f});
    setDensity(1);
    setFeather(0);
}

void PaintableMaskCanvas::setLocks(EditingLocks locks) {
    PaintableCanvas::setLocks(locks);
    if (locks.contains(EditingLocks::transparencyLocked)) {
        locks.remove(EditingLocks::transparencyLocked);
        PaintableCanvas::setLocks(locks);
    }
}

std::function<cg::Image()> PaintableMaskCanvas::thumbnailRenderer() const {
    // The recipe is taken here on the main thread; it renders on any thread.
    ci::Image image = pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty());
    const cg::Size box{thumbnailMaxWidth, thumbnailMaxHeight};
    if (const auto page = this->page()) {
        const float b = m_backgroundColor.grayComponent;
        const cg::Rect rect{0, 0, static_cast<double>(page->size().width), static_cast<double>(page->size().height)};
        // Scaled before it goes over the background: the page-sized background scaled down would
        // be resampled from every page pixel in float, seconds for the blank mask of each layer
        // row of a large file.
        // Turned upright within the page and scaled in one step.
        const double s = std::min({1.0, box.width / rect.width(), box.height / rect.height()});
        image = image.cropped(rect)
                    .transformed({s, 0, 0, -s, 0, s * rect.height()})
                    .compositedOver(ci::Image::constant({b, b, b, 1}))
                    .cropped({0, 0, rect.width() * s, rect.height() * s});
    } else {
        image = qik_proportionallyScaledDown(qic::flippedVertically(image), box);
    }
    if (const double d = m_density; d < 1) {
        image = qic::fadedTowardWhite(image, d);
    }
    return [image, box] { return thumbnailImage(image, box); };
}

} // namespace qik
