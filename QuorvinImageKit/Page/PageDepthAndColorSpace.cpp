#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

namespace qik {

void Page::registerBitDepth(int depth, int other) {
    registerUndo([depth, other](Page& p) {
        p.setBitDepth(depth);
        p.registerBitDepth(other, depth);
    });
}

void Page::changeBithDepth(int depth) {
    if (depth == m_bitDepth) {
        return;
    }
    fnd::UndoManager* um = m_undoManager.get();
    um->beginUndoGrouping();
    const std::string name = um->currentActionName();
    try {
        m_rootLayer->changeBitDepth(depth);
        // Masks convert in the page's undo step, so that Undo brings page, layers and masks
        // back to one depth.
        for (const auto& channel : allChannels()) {
            routedChannelWork(channel, [&] { channel->canvas()->changeBitDepth(depth); });
        }
    } catch (...) {
        um->endUndoGroupingAndRevert();
        um->setActionName(name);
        throw;
    }
    const int previous = m_bitDepth;
    setBitDepth(depth);
    registerBitDepth(previous, depth);
    setActionName("Change Color Depth", true);
    um->endUndoGrouping();
}

void Page::replaceColorSpace(const cg::ColorSpace& colorSpace) {
    m_undoManager->beginUndoGrouping();
    setColorSpace(colorSpace);
    m_undoManager->endUndoGrouping();
}

void Page::convertColorSpace(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) {
    if (colorSpace == m_colorSpace) {
        return;
    }
    fnd::UndoManager* um = m_undoManager.get();
    const cg::ColorSpace old = m_colorSpace;
    um->beginUndoGrouping();
    const std::string name = um->currentActionName();
    try {
        for (const auto& layer : m_rootLayer->layers()) {
            layer->convertColorSpace(old, colorSpace, intent);
        }
    } catch (...) {
        um->endUndoGroupingAndRevert();
        um->setActionName(name);
        throw;
    }
    try {
        setCustomBackgroundColor(m_customBackgroundColor.converted(old, colorSpace, intent));
    } catch (const qic::ImageCoreError&) {
        // A colour that cannot be converted stays as it is.
    }
    setColorSpace(colorSpace);
    um->endUndoGrouping();
}

} // namespace qik
