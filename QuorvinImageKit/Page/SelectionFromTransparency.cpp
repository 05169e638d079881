#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionMaskEditing_p.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {

namespace {

// The source's opacity as grey over the source's own extent (a mask is taken as it is).
ci::Image transparencyMask(const qic::Image& output) {
    switch (output.intent()) {
    case qic::Image::Intent::image:
        return qic::maskFromTransparency(output.ciImage()).cropped(output.extent());
    case qic::Image::Intent::mask:
        return output.ciImage();
    case qic::Image::Intent::data:
        break;
    }
    QTK_FATAL("Cannot create mask from data.");
}

} // namespace

bool Page::canSetSelectionFromTransparency(const Canvas& canvas) const { return !canvas.contentExtent().isEmpty(); }

void Page::setSelectionFromTransparency(Canvas& canvas) {
    if (auto* mask = dynamic_cast<PaintableMaskCanvas*>(&canvas)) {
        m_selectionMask->setCanvas(std::static_pointer_cast<PaintableMaskCanvas>(mask->copy()));
        detail::setChannelActionName(*m_selectionMask, "Set Selection Mask");
        return;
    }
    setSelectionFromTransparencyOfImageProvider(canvas);
}

void Page::setSelectionFromTransparencyOfImageProvider(const qic::ImageProvider& provider) {
    PaintableMaskCanvas& canvas = *m_selectionMask->canvas();
    {
        detail::ScopedUndoGroup group(m_selectionMask->undoManager());
        const ci::Image t = transparencyMask(provider.outputImage(qic::RenderContext::defaultNoCaching()));
        const cg::Rect te = t.extent();
        if (te.isEmpty()) {
            throw ImageKitError(ImageKitErrorKind::unknown);
        }
        const cg::Rect r = te.isInfinite() ? extent() : te.unionWith(extent());
        // Nothing selected anywhere before the source's shape is written.
        canvas.clearCanvas();
        canvas.invert(nullptr);
        detail::writeOverBackground(canvas, t, r, m_bitDepth);
    }
    detail::setChannelActionName(*m_selectionMask, "Set Selection Mask");
}

} // namespace qik
