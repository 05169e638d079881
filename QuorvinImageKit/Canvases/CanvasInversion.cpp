/*
 * Inverts a canvas's pixels, optionally within a selection, and for a mask canvas may invert the
 * background grey as well. The background is handled first, because it can change even when the
 * buffer holds no pixels.
 */
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Filter.hpp"

namespace qik {

void PaintableCanvas::invert(const PaintableMaskCanvas* mask) {
    const auto page = this->page();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    auto* self = dynamic_cast<PaintableMaskCanvas*>(this);
    bool flipped = false;
    // The background stands for everything beyond the buffer, so it flips just when the inversion
    // reaches there: with no selection, or with one whose own background is fully white.
    if (self && (!mask || mask->backgroundColor().grayComponent == 1.0f)) {
        self->setBackgroundColor(qic::PixelGray32{1.0f - self->backgroundColor().grayComponent});
        flipped = true;
    }
    ci::Image source = m_pixelBuffer ? (*m_pixelBuffer)->image() : ci::Image::empty();
    if (self && mask) {
        // Transparent places of the buffer read as the background, so that they invert too.
        // The buffer's own extent bounds the fill: the content extent is in page space.
        const float g = self->backgroundColor().grayComponent;
        source = source.compositedOver(ci::Image::constant({g, g, g, 1})).cropped(source.extent());
    }
    if (source.extent().isEmpty()) {
        // With no pixels to invert, the action is named only if the background changed.
        if (flipped) {
            setActionName("Invert");
        }
        return;
    }
    const ci::Image inverted = source.applyingFilter("CIColorInvert");
    ci::Image output = inverted;
    // An empty selection does not limit anything: the whole buffer stays inverted.
    if (mask && !mask->isEmpty()) {
        // The selection is rendered in page space, so the inverse matrix moves it onto the buffer
        // before masking.
        const ci::Image m = mask->outputImage(qic::RenderContext::defaultContext())
                                .ciImage()
                                .transformed(m_pixelBufferTransform.inverseMatrix());
        // The inverted pixels are cut to the selection, then laid atop the source, which keeps its
        // alpha and its unselected pixels.
        output = qic::maskedByRedMask(inverted, m)
                     .applyingFilter("CISourceAtopCompositing", {{std::string(ci::kInputBackgroundImageKey), source}});
    }
    setPixels(output, output.extent(), CoordinateSpace::pixelBuffer, page->bitDepth());
    setActionName("Invert");
}

} // namespace qik
