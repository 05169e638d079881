#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <cmath>

namespace qik {

namespace {

// The new page's size (sides rounded up) and the shift that brings its origin to (0, 0)
// (truncated toward zero); both throw for a rectangle without finite bounds.
struct Placement {
    qic::IntegralSize size;
    qic::IntegralPoint offset;
};

Placement placement(const cg::Rect& rect) {
    return {qic::IntegralSize(rect.size), qic::IntegralPoint::truncating(-rect.minX(), -rect.minY())};
}

} // namespace

void Page::crop(const cg::Rect& rect, bool eraseOutOfPagePixels) {
    const Placement p = placement(rect);
    fnd::UndoManager* um = m_undoManager.get();
    um->beginUndoGrouping();
    setSize(p.size);
    moveContents(p.offset.x, p.offset.y);
    if (eraseOutOfPagePixels) {
        try {
            m_rootLayer->eraseOutOfPagePixels();
            // The channels' erased pixels belong to the same undo step as the layers'.
            for (const auto& channel : allChannels()) {
                routedChannelWork(channel, [&] { channel->canvas()->eraseOutOfPagePixels(); });
            }
        } catch (...) {
            um->endUndoGrouping();
            throw;
        }
    }
    um->endUndoGrouping();
    setActionName("Crop", true);
}

void Page::cropToSelection() {
    if (m_selectionMask->isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image mask = m_selectionMask->canvas()->outputImage(qic::RenderContext::defaultContext()).ciImage();
    const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::monochrome, m_bitDepth, mask, extent(), "Temporary selection mask pixel buffer.");
    // Buffer pixel (0, 0) is the page's top-left pixel, so the bounds are page coordinates.
    const cg::Rect bounds = buffer->trimmedExtent(qic::PixelGray32(0.0f));
    if (bounds.isInfinite() || bounds.isEmpty() || bounds == extent()) {
        return;
    }
    crop(bounds, false);
    setActionName("Crop To Selection", true);
}

void Page::trimCanvas(TrimmingMode mode, TrimmingEdges edges) {
    // The page as it is now, not the cache's last published picture, which may lag behind.
    const ci::Image rendered = m_cache->outputImage(qic::RenderContext::defaultNoCaching()).ciImage();
    if (rendered.extent().isEmpty()) {
        return;
    }
    const cg::Rect page = extent();
    const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::rgb, m_bitDepth, qic::bySettingExtent(rendered, page), page, "Trim Buffer");
    qic::AnyPixel reference = qic::PixelRGBA32(0, 0, 0, 0);
    if (mode != TrimmingMode::transparentPixels) {
        const bool topLeft = mode == TrimmingMode::topLeftPixelColor;
        const auto at = buffer->subscript(topLeft ? 0 : m_size.width - 1, topLeft ? 0 : m_size.height - 1);
        if (at) {
            reference = *at;
        }
    }
    const cg::Rect r = buffer->trimmedExtent(reference);
    if (r.isNull()) {
        return;
    }
    const double top = edges.contains(TrimmingEdges::top) ? r.minY() : 0;
    const double bottom = edges.contains(TrimmingEdges::bottom) ? r.maxY() : page.height();
    const double left = edges.contains(TrimmingEdges::left) ? r.minX() : 0;
    const double right = edges.contains(TrimmingEdges::right) ? r.maxX() : page.width();
    const cg::Rect trim{left, top, right - left, bottom - top};
    if (trim == page) {
        return;
    }
    const Placement p = placement(trim);
    m_undoManager->beginUndoGrouping();
    setSize(p.size);
    moveContents(p.offset.x, p.offset.y);
    m_undoManager->endUndoGrouping();
    setActionName("Trim", true);
}

cg::Rect Page::revealRect() const {
    const cg::Rect content = m_rootLayer->outputImage(qic::RenderContext::defaultContext()).extent();
    return content.isNull() ? extent() : content.unionWith(extent());
}

bool Page::canRevealAll() const {
    const cg::Rect u = revealRect();
    return !u.isInfinite() && u.width() <= static_cast<double>(maxSize.width) &&
           u.height() <= static_cast<double>(maxSize.height) && u != extent();
}

void Page::revealAll() {
    if (!canRevealAll()) {
        return;
    }
    const Placement p = placement(revealRect());
    m_undoManager->beginUndoGrouping();
    setSize(p.size);
    moveContents(p.offset.x, p.offset.y);
    m_undoManager->endUndoGrouping();
    setActionName("Reveal All", true);
}

} // namespace qik
