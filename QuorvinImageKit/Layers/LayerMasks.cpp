/*
 * Adds and deletes a layer's mask, and passes rasterizing and pattern questions on to it. The flag
 * m_hasLayerMask says whether the mask counts, while the m_layerMask object is used even when the
 * flag is off. Adding sets the flag first and then shapes the mask; deleting drops the flag and
 * clears the canvas. Both work inside one undo group and tell the change observer last, when the
 * mask is in its final state.
 */
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "Platform/foundation/UndoManager.hpp"

namespace qik {

namespace {

constexpr EditingLocks kLayerEditLocks = EditingLocks::contentLocked | EditingLocks::editingLocked;

} // namespace

void ImageLayer::addLayerMask(NewLayerMaskType type) {
    const auto page = layerPage();
    // The group closes when the function is left, also by the exception below.
    const fnd::UndoGroup group(undoManager());
    setHasLayerMask(true);
    switch (type) {
    case NewLayerMaskType::revealingAll:
        break;
    case NewLayerMaskType::hidingAll:
        // A newly added mask reveals everything, so inverting it hides everything.
        m_layerMask->invert(nullptr);
        break;
    case NewLayerMaskType::fromSelectionMask:
    case NewLayerMaskType::fromInvertedSelectionMask: {
        if (!page) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        const auto& selection = page->selectionMask();
        // With an empty selection the mask stays all-revealing, for the inverted type as well.
        if (!selection->isEmpty()) {
            // A copy is taken so that the mask and the selection do not share a canvas; the
            // inversion below must follow, to act on the copy.
            setLayerMask(std::static_pointer_cast<PaintableMaskCanvas>(selection->canvas()->copy()));
            if (type == NewLayerMaskType::fromInvertedSelectionMask) {
                m_layerMask->invert(nullptr);
            }
        }
        break;
    }
    }
    if (auto observer = changeObserver()) {
        observer->layerDidAddLayerMask(*this);
    }
}

void ImageLayer::deleteLayerMask() {
    const auto page = layerPage();
    if (!page) {
        return;
    }
    const fnd::UndoGroup group(undoManager());
    setHasLayerMask(false);
    m_layerMask->clearCanvas();
    if (auto observer = changeObserver()) {
        observer->layerDidRemoveLayerMask(*this);
    }
}

bool ImageLayer::canBeRasterized() const {
    // Either one of the two locks is enough to forbid it.
    return m_hasLayerMask && m_layerMask->canBeRasterized() && !m_locks.containsAny(kLayerEditLocks);
}

// Checks neither flag nor locks itself; canBeRasterized answers that beforehand.
void ImageLayer::rasterize() { m_layerMask->rasterize(); }

PatternTable ImageLayer::usedPatterns() const {
    PatternTable table = m_effects->usedPatterns();
    table.merge(m_layerMask->usedPatterns());
    return table;
}

bool ImageLayer::canRasterizeTransform() const {
    return m_hasLayerMask && m_layerMask->canRasterizeTransform() && !m_locks.containsAny(kLayerEditLocks);
}

void ImageLayer::rasterizeTransform() { m_layerMask->rasterizeTransform(); }

} // namespace qik
