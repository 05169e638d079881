/*
 * Changes the page's bit depth or colour space, together with the layers where their pixels must
 * follow. The depth change and the colour conversion work inside an undo group, convert the layers
 * first and switch the page's own property last. If a layer throws, the group is reverted, the
 * earlier action name is put back and the exception goes on to the caller.
 */
#include "QuorvinImageKit/Page/PageDepthAndColorSpace.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageGeometry_p.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

namespace qik {

namespace {

// The undo action registers its own counterpart with the two depths swapped. After a change from 8
// to 16 it sets 8 and registers a return to 16, which becomes the redo.
void registerBitDepth(Page& page, int depth, int other) {
    page.registerUndo([depth, other](Page& p) {
        p.setBitDepth(depth);
        registerBitDepth(p, other, depth);
    });
}

} // namespace

void changeBithDepth(Page& page, int depth) {
    if (depth == page.bitDepth()) {
        return;
    }
    fnd::UndoManager* um = page.undoManager();
    fnd::UndoGroup group(um);
    const std::string name = um->currentActionName();
    try {
        page.rootLayer()->changeBitDepth(depth);
        // Masks convert in the page's undo step, so that Undo brings page, layers and masks
        // back to one depth.
        for (const auto& channel : detail::allChannels(page)) {
            detail::routedChannelWork(page, channel, [&] { channel->canvas()->changeBitDepth(depth); });
        }
    } catch (...) {
        group.endAndRevert();
        um->setActionName(name);
        throw;
    }
    // The page still reports the old depth here, because only the canvases have been converted so
    // far.
    const int previous = page.bitDepth();
    page.setBitDepth(depth);
    registerBitDepth(page, previous, depth);
    page.setActionName("Change Color Depth", true);
}

void replaceColorSpace(Page& page, const cg::ColorSpace& colorSpace) {
    const fnd::UndoGroup group(page.undoManager());
    page.setColorSpace(colorSpace);
}

void convertColorSpace(Page& page, const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) {
    if (colorSpace == page.colorSpace()) {
        return;
    }
    fnd::UndoManager* um = page.undoManager();
    // Kept as the source space for the layers and the background colour.
    const cg::ColorSpace old = page.colorSpace();
    fnd::UndoGroup group(um);
    const std::string name = um->currentActionName();
    try {
        for (const auto& layer : page.rootLayer()->layers()) {
            layer->convertColorSpace(old, colorSpace, intent);
        }
    } catch (...) {
        group.endAndRevert();
        um->setActionName(name);
        throw;
    }
    try {
        page.setCustomBackgroundColor(page.customBackgroundColor().converted(old, colorSpace, intent));
    } catch (const qic::ImageCoreError&) {
        // A colour that cannot be converted stays as it is.
    }
    page.setColorSpace(colorSpace);
}

} // namespace qik
