/*
 * Each command here arrives at a rectangle in page coordinates, turns it into a whole-pixel size
 * and offset through placement, then sets the page size and shifts the contents inside one undo
 * group. The selection crop and the trim find their rectangle by rendering into a temporary buffer
 * and measuring it, while revealing takes the extent of the root layer's output. The selection
 * crop hands its rectangle to crop; trimming and revealing do the two steps themselves. The action
 * is named after the group's scope has closed.
 */
#include "QuorvinImageKit/Page/PageCropping.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageGeometry_p.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <cmath>

namespace qik {

namespace {

// The new page's size (sides rounded up) and the shift that brings its origin to (0, 0)
// (truncated toward zero); both throw for a rectangle without finite bounds.
struct PagePlacement {
    qic::IntegralSize size;
    qic::IntegralPoint offset;
};

// The origin is negated because the contents move against it. A rectangle at (10.6, -3.2)
// measuring 100.2 × 50 gives the size 101 × 50 and the offset (-10, 3).
PagePlacement placement(const cg::Rect& rect) {
    return {qic::IntegralSize(rect.size), qic::IntegralPoint::truncating(-rect.minX(), -rect.minY())};
}

} // namespace

void crop(Page& page, const cg::Rect& rect, bool eraseOutOfPagePixels) {
    const PagePlacement p = placement(rect);
    {
        const fnd::UndoGroup group(page.undoManager());
        page.setSize(p.size);
        moveContents(page, p.offset.x, p.offset.y);
        // Erasing comes after the resize and the shift, since what lies outside is decided by the
        // new page size and the moved contents.
        if (eraseOutOfPagePixels) {
            page.rootLayer()->eraseOutOfPagePixels();
            // The channels' erased pixels belong to the same undo step as the layers'.
            for (const auto& channel : detail::allChannels(page)) {
                detail::routedChannelWork(page, channel, [&] { channel->canvas()->eraseOutOfPagePixels(); });
            }
        }
    }
    page.setActionName("Crop", true);
}

void cropToSelection(Page& page) {
    if (page.selectionMask()->isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image mask = page.selectionMask()->canvas()->outputImage(qic::RenderContext::defaultContext()).ciImage();
    const qic::AnyPixelBuffer buffer =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, page.bitDepth(), mask, page.extent(),
                                      "Temporary selection mask pixel buffer.");
    // Buffer pixel (0, 0) is the page's top-left pixel, so the bounds are page coordinates.
    const cg::Rect bounds = buffer->trimmedExtent(qic::PixelGray32(0.0f));
    // Bounds equal to the page would change nothing, so returning here avoids an empty undo step.
    if (bounds.isInfinite() || bounds.isEmpty() || bounds == page.extent()) {
        return;
    }
    crop(page, bounds, false);
    // crop has already named the step "Crop"; this later call gives it the more specific name.
    page.setActionName("Crop To Selection", true);
}

void trimCanvas(Page& page, PageTrimmingMode mode, PageTrimmingEdges edges) {
    // The page as it is now, not the cache's last published picture, which may lag behind.
    const ci::Image rendered = page.outputImageCache()->outputImage(qic::RenderContext::defaultNoCaching()).ciImage();
    if (rendered.extent().isEmpty()) {
        return;
    }
    const cg::Rect pageRect = page.extent();
    // The rendering is given the page's extent so that the buffer, and the bounds measured in it,
    // line up with page coordinates.
    const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::rgb, page.bitDepth(), qic::bySettingExtent(rendered, pageRect), pageRect, "Trim Buffer");
    // Transparent black serves the transparent mode and is also the fallback when the corner pixel
    // cannot be read.
    qic::AnyPixel reference = qic::PixelRGBA32(0, 0, 0, 0);
    if (mode != PageTrimmingMode::transparentPixels) {
        const bool topLeft = mode == PageTrimmingMode::topLeftPixelColor;
        const auto at = buffer->subscript(topLeft ? 0 : page.size().width - 1, topLeft ? 0 : page.size().height - 1);
        if (at) {
            reference = *at;
        }
    }
    const cg::Rect r = buffer->trimmedExtent(reference);
    if (r.isNull()) {
        return;
    }
    // An edge that was not chosen keeps the page's own border. On a 100 × 80 page with r from (10,
    // 5) to (70, 75) and only top and left chosen, the trim is (10, 5) with size 90 × 75.
    const double top = edges.contains(PageTrimmingEdges::top) ? r.minY() : 0;
    const double bottom = edges.contains(PageTrimmingEdges::bottom) ? r.maxY() : pageRect.height();
    const double left = edges.contains(PageTrimmingEdges::left) ? r.minX() : 0;
    const double right = edges.contains(PageTrimmingEdges::right) ? r.maxX() : pageRect.width();
    const cg::Rect trim{left, top, right - left, bottom - top};
    if (trim == pageRect) {
        return;
    }
    const PagePlacement p = placement(trim);
    {
        const fnd::UndoGroup group(page.undoManager());
        page.setSize(p.size);
        moveContents(page, p.offset.x, p.offset.y);
    }
    page.setActionName("Trim", true);
}

namespace {

// The union with the page means that revealing never shrinks it. Content from x = -20 to 50 on a
// page 100 wide gives -20 to 100: a width of 120 and a shift of 20.
cg::Rect revealRect(const Page& page) {
    const cg::Rect content = page.rootLayer()->outputImage(qic::RenderContext::defaultContext()).extent();
    return content.isNull() ? page.extent() : content.unionWith(page.extent());
}

} // namespace

// False also when no content reaches beyond the page, because the union then equals the page's
// extent.
bool canRevealAll(const Page& page) {
    const cg::Rect u = revealRect(page);
    return !u.isInfinite() && u.width() <= static_cast<double>(Page::maxSize.width) &&
           u.height() <= static_cast<double>(Page::maxSize.height) && u != page.extent();
}

void revealAll(Page& page) {
    if (!canRevealAll(page)) {
        return;
    }
    const PagePlacement p = placement(revealRect(page));
    {
        const fnd::UndoGroup group(page.undoManager());
        page.setSize(p.size);
        moveContents(page, p.offset.x, p.offset.y);
    }
    page.setActionName("Reveal All", true);
}

} // namespace qik
