/*
 * Turns a fill layer into a pixel layer, and runs all the rasterizing steps as one undoable
 * action.
 */
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayerRasterizing_p.hpp"

#include "Platform/foundation/UndoManager.hpp"

namespace qik {

bool ContentLayer::canRasterizeFill() const {
    return dynamic_cast<const FillCanvas*>(m_contentCanvas.get()) &&
           !locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
}

// Locks are not checked here; callers ask canRasterizeFill first. Without a page or a fill canvas
// it throws.
void ContentLayer::rasterizeFill() {
    const auto page = layerPage();
    auto* fill = dynamic_cast<FillCanvas*>(m_contentCanvas.get());
    if (!page || !fill) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect rect = detail::pageRect(*page);
    // Cropped to the page because a generated fill need not have bounds of its own.
    const ci::Image image =
        fill->fillGenerator()->outputImage(qic::RenderContext::defaultNoCaching()).ciImage().cropped(rect);
    auto canvas = detail::rasterCanvas(page, image, rect);
    canvas->setLocks(locks());
    canvas->setFeather(fill->feather());
    setContentCanvas(canvas);
    detail::nameAction(page, "Rasterize Fill");
}

void ContentLayer::rasterize() {
    const auto page = layerPage();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    // The outer group gathers the groups opened by the steps below, so one undo reverts them all.
    const fnd::UndoGroup group(undoManager());
    rasterizeTransform();
    if (dynamic_cast<FillCanvas*>(m_contentCanvas.get())) {
        rasterizeFill();
    }
    rasterizeEffects();
    // Named last, after the inner steps have set their own names.
    detail::nameAction(page, "Rasterize All");
}

} // namespace qik
