#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/ContentLayerRasterizing_p.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

namespace qik {

bool ContentLayer::canMerge(const ImageLayer& other) const {
    if (!isTurnedOn() || !other.isTurnedOn()) {
        return false;
    }
    const auto group = owner();
    if (!group || group != other.owner()) {
        return false;
    }
    const auto below = group->index(*this);
    const auto above = group->index(other);
    if (!below || !above || *above != *below + 1) {
        return false;
    }
    return !locks().containsAny(EditingLocks::transparencyLocked | EditingLocks::contentLocked |
                                EditingLocks::editingLocked);
}

void ContentLayer::mergeLayer(const ImageLayer& other) {
    const auto page = layerPage();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (!canMerge(other)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const fnd::UndoGroup group(undoManager());
    fnd::UndoManager* um = group.undoManager();
    if (hasLayerMask() && !isMaskTurnedOn()) {
        // A turned-off mask hides nothing the user sees: applying it would lose visible
        // pixels, so it goes away (with undo) instead.
        deleteLayerMask();
    }
    if (hasLayerMask()) {
        mergeLayerMask();
    }

    // This layer alone, without its effects; a mask that could not be merged into the
    // pixels (fill content, no pixels) still acts on this layer only.
    const bool effectsOn = effects()->isTurnedOn();
    const qic::Image lower = [&] {
        const fnd::UndoRegistrationOff quiet(um);
        effects()->setTurnedOn(false);
        qic::Image image = ImageLayer::outputImage(qic::RenderContext::defaultNoCaching());
        effects()->setTurnedOn(effectsOn);
        return image;
    }();
    if (hasLayerMask()) {
        deleteLayerMask();
    }

    const bool clipping = isBaseLayer() && other.isClipped();
    qic::RenderContext context = qic::RenderContext::defaultNoCaching();
    context.background =
        clipping ? qic::Image(qik_transparencyRemoved(lower.ciImage()), qic::Image::Intent::image) : lower;
    ci::Image result = other.outputImage(context).ciImage();
    if (clipping) {
        // The clipped layer shows only where the base has alpha.
        result = qic::maskedByRedMask(result, qic::maskFromTransparency(lower.ciImage()));
    }

    setContentCanvas(detail::rasterCanvas(page, result, result.extent()));
    // The lower render above applied this layer's opacity and fill opacity to the pixels;
    // keeping them would apply them a second time.
    if (opacity() != 1) {
        setOpacity(1);
    }
    if (fillOpacity() != 1) {
        setFillOpacity(1);
    }
    broadcastOutputImageChange(cg::Rect::infinite());
}

} // namespace qik
