/*
 * Makes the page's selection out of what another image covers. A mask canvas is copied as it is;
 * other sources are rendered, reduced to grey by transparencyMask and written over an unselected
 * background.
 */
#include "QuorvinImageKit/Page/SelectionFromTransparency.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/SelectionMaskEditing_p.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

namespace {

// The source's opacity as grey over the source's own extent (a mask is taken as it is).
ci::Image transparencyMask(const qic::Image& output) {
    switch (output.intent()) {
    case qic::Image::Intent::image:
        // Cropped because the mask should not reach beyond the source.
        return qic::maskFromTransparency(output.ciImage()).cropped(output.extent());
    case qic::Image::Intent::mask:
        return output.ciImage();
    case qic::Image::Intent::data:
        break;
    }
    QTK_FATAL("Cannot create mask from data.");
}

} // namespace

bool canSetSelectionFromTransparency(const Page& /*page*/, const Canvas& canvas) {
    return !canvas.contentExtent().isEmpty();
}

void setSelectionFromTransparency(Page& page, Canvas& canvas) {
    if (auto* mask = dynamic_cast<PaintableMaskCanvas*>(&canvas)) {
        page.selectionMask()->setCanvas(std::static_pointer_cast<PaintableMaskCanvas>(mask->copy()));
        detail::setChannelActionName(*page.selectionMask(), "Set Selection Mask");
        return;
    }
    setSelectionFromTransparencyOfImageProvider(page, canvas);
}

void setSelectionFromTransparencyOfImageProvider(Page& page, const qic::ImageProvider& provider) {
    PaintableMaskCanvas& canvas = *page.selectionMask()->canvas();
    {
        const fnd::UndoGroup group(page.selectionMask()->undoManager());
        const ci::Image t = transparencyMask(provider.outputImage(qic::RenderContext::defaultNoCaching()));
        const cg::Rect te = t.extent();
        // Thrown before the canvas is cleared, so the old selection survives.
        if (te.isEmpty()) {
            throw ImageKitError(ImageKitErrorKind::unknown);
        }
        // A source without bounds is limited to the page. Otherwise both areas are covered: x 50
        // to 150 on a page 100 wide gives 0 to 150.
        const cg::Rect r = te.isInfinite() ? page.extent() : te.unionWith(page.extent());
        // Nothing selected anywhere before the source's shape is written.
        canvas.clearCanvas();
        // Clearing leaves the mask white, meaning selected; inverting makes it black. Without
        // this, everything the source does not cover would stay selected.
        canvas.invert(nullptr);
        detail::writeOverBackground(canvas, t, r, page.bitDepth());
    }
    detail::setChannelActionName(*page.selectionMask(), "Set Selection Mask");
}

} // namespace qik
