/*
 * Shows a brush stroke live over a canvas and, at the end, writes it into the canvas's pixels. A
 * maker builds the stroke, fills in what its kind needs and sets the overlay on the canvas; from
 * then on each change the stroke reports goes to the canvas as a rectangle to redraw.
 * overlayImage() composes the stroke with the content below, and endStroke() uses the same
 * composition for the final write, so preview and result follow one recipe. The overlay owns the
 * stroke, while the stroke's link back and the overlay's link to the canvas are weak.
 */
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

namespace qik {

BrushStrokeToolOverlay::BrushStrokeToolOverlay(Kind kind, std::unique_ptr<BrushStroke> stroke,
                                               const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent)
    : m_kind(kind), m_targetCanvas(canvas), m_toolOverlayExtent(extent), m_brushStroke(std::move(stroke)) {}

BrushStrokeToolOverlay::~BrushStrokeToolOverlay() { uninstall(); }

// Makes the overlay without connecting it: the makers set the delegate and the canvas's overlay
// last, once the fields overlayImage() reads are filled. Gives null without a canvas, when the
// canvas already has an overlay, or when no stroke can be made for the extent and depth.
std::shared_ptr<BrushStrokeToolOverlay> BrushStrokeToolOverlay::install(Kind kind, const Brush& brush, int bitDepth,
                                                                        bool isMask,
                                                                        const std::shared_ptr<PaintableCanvas>& canvas,
                                                                        const cg::Rect& extent) {
    if (!canvas || canvas->toolOverlay()) {
        return nullptr;
    }
    auto stroke = BrushStroke::make(brush, bitDepth, isMask, extent);
    if (!stroke) {
        return nullptr;
    }
    std::shared_ptr<BrushStrokeToolOverlay> overlay(
        new BrushStrokeToolOverlay(kind, std::move(stroke), canvas, extent));
    return overlay;
}

std::shared_ptr<BrushStrokeToolOverlay>
BrushStrokeToolOverlay::makeRegular(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
                                    const cg::Rect& extent, qic::BlendMode blendMode) {
    auto overlay = install(Kind::regular, brush, bitDepth, false, canvas, extent);
    if (overlay) {
        overlay->m_blendMode = blendMode;
        overlay->m_brushStroke->delegate = overlay;
        canvas->setToolOverlay(overlay);
    }
    return overlay;
}

std::shared_ptr<BrushStrokeToolOverlay>
BrushStrokeToolOverlay::makeEraser(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
                                   const cg::Rect& extent) {
    auto overlay = install(Kind::eraser, brush, bitDepth, false, canvas, extent);
    if (overlay) {
        overlay->m_brushStroke->delegate = overlay;
        canvas->setToolOverlay(overlay);
    }
    return overlay;
}

std::shared_ptr<BrushStrokeToolOverlay>
BrushStrokeToolOverlay::makeFiltering(Kind kind, const Brush& brush, int bitDepth,
                                      const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent,
                                      std::shared_ptr<ci::Filter> filter, qic::BlendMode blendMode) {
    // Other kinds are refused before a stroke is made. The filter must not be null, since
    // overlayImage() dereferences it unchecked.
    if (kind != Kind::generator && kind != Kind::filter) {
        return nullptr;
    }
    // The stroke is made as a mask here and in makeCopy(), because overlayImage() uses it to mask
    // another image; regular and eraser strokes are composited themselves.
    auto overlay = install(kind, brush, bitDepth, true, canvas, extent);
    if (overlay) {
        overlay->m_filter = std::move(filter);
        overlay->m_blendMode = blendMode;
        overlay->m_brushStroke->delegate = overlay;
        canvas->setToolOverlay(overlay);
    }
    return overlay;
}

std::shared_ptr<BrushStrokeToolOverlay>
BrushStrokeToolOverlay::makeCopy(const Brush& brush, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas,
                                 const cg::Rect& extent, qic::BlendMode blendMode, ci::Image sourceImage) {
    auto overlay = install(Kind::copy, brush, bitDepth, true, canvas, extent);
    if (overlay) {
        overlay->m_blendMode = blendMode;
        overlay->m_sourceImage = std::move(sourceImage);
        overlay->m_brushStroke->delegate = overlay;
        canvas->setToolOverlay(overlay);
    }
    return overlay;
}

// The area is the stroke's extent clipped to the overlay's: a stroke over x -5 to 15 on an overlay
// starting at x 0 gives x 0 to 15. A filter reports its whole extent whatever the stroke covers,
// and a null stroke extent is returned as it is.
cg::Rect BrushStrokeToolOverlay::overlayExtent() const {
    if (m_kind == Kind::filter) {
        return m_toolOverlayExtent;
    }
    const cg::Rect stroke = m_brushStroke->strokeExtent();
    return stroke.isNull() ? stroke : stroke.intersection(m_toolOverlayExtent);
}

ci::Image BrushStrokeToolOverlay::overlayImage(const ci::Image& image) const {
    const ci::Image stroke = m_brushStroke->strokeImage();
    switch (m_kind) {
    case Kind::regular:
        return qic::blended(stroke, image, m_blendMode, 1);
    case Kind::eraser:
        // Source-out keeps the image where the stroke is transparent: a stroke alpha of 0.75
        // leaves a quarter of the image.
        return image.applyingFilter("CISourceOutCompositing", {{std::string(ci::kInputBackgroundImageKey), stroke}});
    case Kind::generator:
    case Kind::filter: {
        if (m_kind == Kind::filter) {
            // Only a filter takes the content below as its input; a generator runs on the inputs
            // it already has. The filter object keeps this image after the call, although the
            // method is const.
            m_filter->setValue(ci::kInputImageKey, image);
        }
        // Without an output from the filter, the image itself stands in as the effect.
        const ci::Image effect = m_filter->outputImage().value_or(image);
        return qic::blended(qic::masked(effect, stroke), image, m_blendMode, 1);
    }
    case Kind::copy:
        return qic::blended(qic::masked(m_sourceImage, stroke), image, m_blendMode, 1);
    }
    return image;
}

void BrushStrokeToolOverlay::brushStrokeDidChange(const BrushStrokeChange& change) {
    // The union alone: the pieces are never cut.
    if (const auto canvas = m_targetCanvas.lock()) {
        canvas->broadcastOutputImageChange(change.enclosing());
    }
}

// Unlike install(), this does not look for another overlay first. The object must be owned by a
// shared_ptr, or shared_from_this() throws.
void BrushStrokeToolOverlay::attach() {
    m_brushStroke->delegate = shared_from_this();
    if (const auto canvas = m_targetCanvas.lock()) {
        canvas->setToolOverlay(shared_from_this());
    }
}

// Leaves a different overlay on the canvas alone, so it can be called repeatedly and late. It
// compares raw pointers because the destructor calls it too, when shared_from_this() no longer
// works.
void BrushStrokeToolOverlay::uninstall() {
    if (const auto canvas = m_targetCanvas.lock()) {
        const auto shown = canvas->toolOverlay();
        if (!shown || shown.get() == static_cast<ToolOverlayProtocol*>(this)) {
            canvas->setToolOverlay(nullptr);
        }
    }
}

// Returns true when pixels were written and false when the stroke covered nothing. Throws when the
// canvas or its page is gone, and passes on errors from composing or writing.
bool BrushStrokeToolOverlay::endStroke() {
    const auto canvas = m_targetCanvas.lock();
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const auto page = canvas->page();
    if (!page) {
        uninstall();
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    bool painted = false;
    try {
        const cg::Rect dirty = m_brushStroke->strokeExtent();
        if (!dirty.isNull() && !dirty.isEmpty()) {
            const ci::Image content = canvas->pixelBufferImage(CoordinateSpace::page).value_or(ci::Image::empty());
            // Composed from the content read just before, while the stroke is still at hand; the
            // write below is limited to the stroke's own extent, even for a filter.
            const ci::Image composed = overlayImage(content);
            // Taken off first, so that the write's own output is the canvas without the stroke.
            uninstall();
            canvas->setPixels(composed, dirty, CoordinateSpace::page, page->bitDepth());
            painted = true;
        }
    } catch (...) {
        // A failure while composing comes before the overlay was taken off, so it is removed here
        // and the same exception goes on.
        uninstall();
        throw;
    }
    // Covers the stroke that painted nothing, which skipped the removal above.
    uninstall();
    return painted;
}

} // namespace qik
