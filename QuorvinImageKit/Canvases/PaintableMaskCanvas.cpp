/*
 * Greyscale mask on top of the base canvas's pixel store: the output is the desaturated pixels
 * laid over a constant background grey, so a mask with a page has a value everywhere, even without
 * a buffer. Density and background grey shape that output without touching the buffer. Their
 * setters ignore an unchanged value, then announce the affected area, register an undo and
 * schedule the thumbnail.
 */
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

std::shared_ptr<PaintableMaskCanvas> PaintableMaskCanvas::make() {
    return std::shared_ptr<PaintableMaskCanvas>(new PaintableMaskCanvas);
}

void PaintableMaskCanvas::setDensity(double density) {
    const double previous = m_density;
    // NaN keeps the present density and so ends at the equality test; other values are clamped to
    // 0 … 1.
    m_density = std::isnan(density) ? previous : std::clamp(density, 0.0, 1.0);
    if (m_density == previous) {
        return;
    }
    broadcastOutputImageChange(page() ? outputImage(qic::RenderContext::defaultContext()).extent() : cg::Rect::null());
    fnd::NotificationCenter::defaultCenter().post(densityDidChangeNotification, notificationObject());
    if (auto* um = undoManager()) {
        // Undo runs this same setter, which registers the opposite change and so provides redo.
        um->registerUndo<PaintableCanvas>(shared_from_this(), [previous](PaintableCanvas& canvas) {
            static_cast<PaintableMaskCanvas&>(canvas).setDensity(previous);
        });
        um->setActionName(localizedString("Undo Change Density"));
    }
    scheduleThumbnailUpdate();
}

void PaintableMaskCanvas::setBackgroundColor(qic::PixelGray32 gray) {
    const qic::PixelGray32 previous = m_backgroundColor;
    if (gray.grayComponent == previous.grayComponent) {
        return;
    }
    m_backgroundColor = gray;
    // The background has no bounds, so a new grey can change the output anywhere, not just under
    // the buffer.
    broadcastOutputImageChange(cg::Rect::infinite());
    enqueueContentNotification();
    if (auto* um = undoManager()) {
        um->registerUndo<PaintableCanvas>(shared_from_this(), [previous](PaintableCanvas& canvas) {
            static_cast<PaintableMaskCanvas&>(canvas).setBackgroundColor(previous);
        });
    }
    scheduleThumbnailUpdate();
}

bool PaintableMaskCanvas::isEmpty() const {
    return !pixelBuffer() && m_backgroundColor.grayComponent == 1.0f && !toolOverlay();
}

bool PaintableMaskCanvas::isBlack() const {
    return !pixelBuffer() && m_backgroundColor.grayComponent == 0.0f && !toolOverlay();
}

ci::Image PaintableMaskCanvas::backgroundImage(float gray) const { return ci::Image::constant({gray, gray, gray, 1}); }

cg::Rect PaintableMaskCanvas::outputImageExtent() const {
    // Every page's group and selection mask asked it as it was made: a picture built and
    // thrown away twice a page while a file of many pages opened.
    return page() ? cg::Rect::infinite() : cg::Rect::null();
}

qic::Image PaintableMaskCanvas::outputImage(const qic::RenderContext&) const {
    if (!page()) {
        return qic::Image::mask(ci::Image::empty());
    }
    const ci::Image grey = qik_desaturated(canvasImage());
    const float b = m_backgroundColor.grayComponent;
    // Lower density lifts the background toward white: background 0 at density 0.5 gives 1 - (1 -
    // 0) * 0.5 = 0.5, and density 0 gives 1.
    const float g = m_density < 1 ? 1.0f - (1.0f - b) * static_cast<float>(m_density) : b;
    return qic::Image::mask(grey.compositedOver(backgroundImage(g)));
}

void PaintableMaskCanvas::setPixels(const ci::Image& image, const cg::Rect& dirtyRect, CoordinateSpace space,
                                    int bitDepth) {
    // Transparent parts take the background grey before storing. The constant image is infinite,
    // so the crop restores the incoming image's extent.
    const ci::Image opaque =
        image.compositedOver(backgroundImage(m_backgroundColor.grayComponent)).cropped(image.extent());
    PaintableCanvas::setPixels(opaque, dirtyRect, space, bitDepth);
}

std::shared_ptr<PaintableCanvas> PaintableMaskCanvas::copy() const {
    auto canvas = std::static_pointer_cast<PaintableMaskCanvas>(PaintableCanvas::copy());
    // The copy has no owner yet, so these setters register no undo.
    canvas->setDensity(m_density);
    canvas->setBackgroundColor(m_backgroundColor);
    return canvas;
}

} // namespace qik
