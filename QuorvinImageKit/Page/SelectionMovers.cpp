#include "QuorvinImageKit/Page/SelectionMovers.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

SelectedPixelsMover::SelectedPixelsMover(const std::shared_ptr<SelectionTool>& selectionTool,
                                         const std::shared_ptr<Page>& page,
                                         const std::shared_ptr<PaintableCanvas>& canvas)
    : selectionTool(selectionTool), canvas(canvas) {
    if (page) {
        pageSelectionMask = page->selectionMask();
    }
}

cg::Rect SelectedPixelsMover::overlayExtent() const {
    const auto mask = pageSelectionMask.lock();
    if (!mask) {
        return cg::Rect::null();
    }
    // The old place is part of what changes: a move cuts the pixels out there.
    cg::Rect extent = mask->contentExtent();
    if (!originalPageSelectionMaskContentExtent.isNull()) {
        extent = extent.unionWith(originalPageSelectionMaskContentExtent);
    }
    return extent.isNull() ? extent : extent.insetBy(-1, -1);
}

ci::Image SelectedPixelsMover::compositing(const ci::Image& image) const {
    if (!originalCanvasImage || !originalPageSelectionMaskImage) {
        return image;
    }
    const ci::Image lifted =
        qik_masked(*originalCanvasImage, *originalPageSelectionMaskImage).offset(currentOffset.x, currentOffset.y);
    const ci::Image backdrop = isCopying ? image : qik_masked(image, qic::inverted(*originalPageSelectionMaskImage));
    return lifted.compositedOver(backdrop);
}

} // namespace qik
