/*
 * Moves transparency between a layer's pixels and its mask, and bakes transforms and effects into
 * pixels. Merging multiplies the mask into the canvas and deletes it; extracting does the reverse
 * and leaves opaque pixels. Each operation groups its changes for undo. The query methods check
 * locks, but apart from mergeLayerMask the operations don't, so callers have to ask first.
 */
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/ContentLayerRasterizing_p.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

namespace qik {

namespace {

constexpr EditingLocks kEditLocks = EditingLocks::contentLocked | EditingLocks::editingLocked;
// Merging and extracting rewrite the pixels' alpha, so a transparency lock blocks them as well;
// rasterizing effects is blocked only by the two locks above.
constexpr EditingLocks kFullLocks =
    EditingLocks::transparencyLocked | EditingLocks::contentLocked | EditingLocks::editingLocked;

} // namespace

bool ContentLayer::canMergeLayerMask() const { return !locks().containsAny(kFullLocks) && hasLayerMask(); }

void ContentLayer::mergeLayerMask() {
    const auto page = layerPage();
    auto* canvas = dynamic_cast<PaintableCanvas*>(m_contentCanvas.get());
    if (!page || !hasLayerMask() || !canvas || !canvas->pixelBuffer() || locks().containsAny(kFullLocks)) {
        return;
    }
    // The pixels are masked in the buffer's own space, so the mask is brought there by the inverse
    // transform. For a buffer shifted by (10, 20), mask point (15, 25) lands on buffer point (5,
    // 5).
    const ci::Image mask = layerMask()
                               ->outputImage(qic::RenderContext::defaultContext())
                               .ciImage()
                               .transformed(canvas->pixelBufferTransform().inverseMatrix());
    const ci::Image masked = qic::maskedByRedMask((*canvas->pixelBuffer())->image(), mask);
    const cg::Rect dirty = masked.extent().unionWith(canvas->contentExtent());
    {
        const fnd::UndoGroup group(undoManager());
        // Written before the mask is cleared, so the recipe never outlives the mask's pixels.
        canvas->setPixels(masked, dirty, CoordinateSpace::pixelBuffer, page->bitDepth());
        deleteLayerMask();
    }
    broadcastOutputImageChange(dirty);
}

bool ContentLayer::canExtractLayerMask() const {
    const auto* canvas = dynamic_cast<const PaintableImageCanvas*>(m_contentCanvas.get());
    return !locks().containsAny(kFullLocks) && canvas && canvas->pixelBuffer() && !hasLayerMask();
}

void ContentLayer::extractLayerMask() {
    const auto page = layerPage();
    auto* canvas = dynamic_cast<PaintableCanvas*>(m_contentCanvas.get());
    if (!page || !canvas || !canvas->pixelBuffer()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image content = (*canvas->pixelBuffer())->image();
    const fnd::UndoGroup group(undoManager());
    auto mask = PaintableMaskCanvas::make();
    // Sharing the canvas's transform lets the mask use the same buffer coordinates, so the alpha
    // is copied over without resampling.
    mask->setPixelBufferTransform(canvas->pixelBufferTransform());
    // Inverts the new mask's background: a white 1 becomes a black 0, which hides everything
    // outside the extracted shape.
    mask->setBackgroundColor(qic::PixelGray32{1.0f - mask->backgroundColor().grayComponent});
    const float g = mask->backgroundColor().grayComponent;
    const ci::Image grey =
        qic::maskFromTransparency(content).cropped(content.extent().unionWith(detail::pageRect(*page)));
    // Puts the background value behind the grey image so that the mask is opaque. The constant
    // image has no bounds, hence the second crop.
    const ci::Image maskImage = grey.compositedOver(ci::Image::constant({g, g, g, 1})).cropped(grey.extent());
    mask->setPixels(maskImage, content.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setLayerMask(mask);
    setHasLayerMask(true);
    // The mask is written first, while the canvas's buffer still holds the alpha it is made from.
    canvas->setPixels(qik_transparencyRemoved(content), content.extent(), CoordinateSpace::pixelBuffer,
                      page->bitDepth());
}

bool ContentLayer::canRasterizeEffects() const {
    return effects()->isTurnedOn() && !effects()->allEffects().empty() && !locks().containsAny(kEditLocks);
}

bool ContentLayer::canRasterizeTransform() const {
    if (ImageLayer::canRasterizeTransform()) {
        return true;
    }
    const auto* canvas = dynamic_cast<const PaintableCanvas*>(m_contentCanvas.get());
    return canvas && canvas->canRasterizeTransform();
}

bool ContentLayer::canBeRasterized() const {
    return ImageLayer::canBeRasterized() || canRasterizeEffects() || canRasterizeFill() || canRasterizeTransform();
}

void ContentLayer::rasterizeTransform() {
    const fnd::UndoGroup group(undoManager());
    // The mask is rasterized for every kind of content; a fill canvas is passed over by the cast
    // below.
    layerMask()->rasterize();
    if (auto* canvas = dynamic_cast<PaintableCanvas*>(m_contentCanvas.get())) {
        canvas->rasterizeTransform();
    }
}

void ContentLayer::rasterizeEffects() {
    const auto page = layerPage();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // Returns quietly, so rasterize() can call this step without asking whether there are effects.
    if (!effects()->isTurnedOn() || effects()->allEffects().empty()) {
        return;
    }
    const fnd::UndoGroup group(undoManager());
    const ci::Image image = ImageLayer::outputImage(qic::RenderContext::defaultNoCaching())
                                .ciImage()
                                .cropped(ImageLayer::outputImageExtent());
    auto canvas = detail::rasterCanvas(page, image, image.extent());
    canvas->setLocks(locks());
    canvas->setFeather(m_contentCanvas->feather());
    setContentCanvas(canvas);
    // A mask that is turned on already shaped the picture and would apply twice if kept. One that
    // is turned off had no part in it and stays.
    if (hasLayerMask() && isMaskTurnedOn()) {
        deleteLayerMask();
    }
    // The new pixels already contain the effects, so leaving them in place would draw them a
    // second time.
    effects()->deleteAll();
    detail::nameAction(page, "Rasterize Effects");
}

} // namespace qik
