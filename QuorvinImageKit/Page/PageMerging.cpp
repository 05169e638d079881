// Folding layers together: merge down, merging a run of layers, merging what is visible
// into a new layer, and flattening.
#include "QuorvinImageKit/Page/PageMerging.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Page/PageCommands_p.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"

#include <algorithm>

namespace qik {

namespace {

// Children count from the bottom: position 0 is the lowest layer, and a larger position lies above
// it. A layer that is not a direct child gives -1, which callers test for before using the number.
std::int64_t pageMergingPosition(const GroupLayer& group, const ImageLayer& layer) {
    const auto index = group.index(layer);
    return index ? static_cast<std::int64_t>(*index) : -1;
}

bool isFullyLocked(const ImageLayer& layer) {
    return layer.locks().containsAny(
        {EditingLocks::transparencyLocked, EditingLocks::contentLocked, EditingLocks::editingLocked});
}

// Sorts a copy from bottom to top. Layers from outside the group have position -1 and come first,
// so canMerge notices them by looking at the bottom one.
Page::Layers mergingSortedByPosition(const Page::Layers& layers, const GroupLayer& group) {
    Page::Layers sorted = layers;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        return pageMergingPosition(group, *a) < pageMergingPosition(group, *b);
    });
    return sorted;
}

// Looks the position up at the moment of removal, so several layers can go in turn. With layers at
// 2, 3 and 4, removing 3 moves the last to 3, where the next call finds it.
void removeFromOwner(GroupLayer& owner, const ImageLayer& layer) {
    const std::int64_t at = pageMergingPosition(owner, layer);
    if (at < 0) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    owner.removeLayer(at);
}

// Hidden children of visible groups climb to the nearest hidden group or the root, so that
// deleting what is visible never takes them along.
void rescueHiddenLayers(GroupLayer& parent) {
    const auto children = parent.layers();
    for (const auto& child : children) {
        if (auto group = std::dynamic_pointer_cast<GroupLayer>(child)) {
            // Deeper groups go first, so a layer can climb several levels in one pass. With a
            // hidden layer in visible B inside visible A, the call for A moves it from B to A, and
            // the root's call then moves it from A to the root.
            rescueHiddenLayers(*group);
        }
    }
    for (const auto& child : children) {
        auto group = std::dynamic_pointer_cast<GroupLayer>(child);
        // A hidden group keeps its children: it will not be deleted itself, so it is where the
        // climb ends.
        if (!group || !group->isVisible()) {
            continue;
        }
        // Read after the recursion, so it includes the layers that have just climbed into this
        // group. It is a copy because the loop removes from the group.
        const auto inner = group->layers();
        for (const auto& hidden : inner) {
            if (!hidden->isVisible()) {
                removeFromOwner(*group, *hidden);
                parent.addLayer(hidden, parent.layerCount());
            }
        }
    }
}

std::shared_ptr<ContentLayer> pixelLayerHolding(const qic::Image& image, int bitDepth) {
    auto layer = makeTitledContentLayer();
    const auto extent = image.extent();
    if (!extent.isEmpty()) {
        static_cast<PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(image.ciImage(), extent, CoordinateSpace::page, bitDepth);
    }
    return layer;
}

} // namespace

bool canMergeDown(const Page& page, const std::shared_ptr<ImageLayer>& layer) {
    if (!layer || layer->page().get() != &page) {
        return false;
    }
    const auto owner = layer->owner();
    const std::int64_t p = owner ? pageMergingPosition(*owner, *layer) : -1;
    if (p < 1) {
        return false;
    }
    const auto lower = owner->layer(p - 1);
    if (!lower || !lower->canMerge(*layer)) {
        return false;
    }
    if (!layer->isTurnedOn() || !lower->isTurnedOn()) {
        return false;
    }
    // Only an unclipped layer over a clipped one is refused here; both clipped, both unclipped, or
    // a clipped layer over an unclipped base pass.
    return !lower->isClipped() || layer->isClipped();
}

std::shared_ptr<ImageLayer> mergeDown(Page& page, const std::shared_ptr<ImageLayer>& layer) {
    if (!layer || layer->page().get() != &page) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const auto owner = layer->owner();
    const std::int64_t p = owner ? pageMergingPosition(*owner, *layer) : -1;
    const auto lower = p >= 1 ? owner->layer(p - 1) : nullptr;
    if (!lower || !lower->canMerge(*layer)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    detail::runInUndoGroup(page, "Merge Down", [&] {
        lower->mergeLayer(*layer);
        removeFromOwner(*owner, *layer);
    });
    return lower;
}

bool canMerge(const Page& /*page*/, const Page::Layers& layers) {
    if (layers.size() < 2) {
        return false;
    }
    const auto group = layers.front()->owner();
    if (!group) {
        return false;
    }
    const auto sorted = mergingSortedByPosition(layers, *group);
    const auto& bottom = sorted.front();
    const auto& top = sorted.back();
    if (!std::dynamic_pointer_cast<ContentLayer>(bottom) || isFullyLocked(*bottom)) {
        return false;
    }
    if (pageMergingPosition(*group, *bottom) < 0 || pageMergingPosition(*group, *top) < 0) {
        return false;
    }
    for (const auto& layer : layers) {
        if (layer->owner() != group || !layer->isTurnedOn()) {
            return false;
        }
    }
    // An unbroken run spans one less than its number of layers: positions 2, 3 and 4 give 4 - 2 =
    // 2 for three layers and pass, while 2 and 4 give 2 where 1 is needed and are refused.
    if (pageMergingPosition(*group, *top) - pageMergingPosition(*group, *bottom) !=
        static_cast<std::int64_t>(sorted.size()) - 1) {
        return false;
    }
    // Clipped middles with an unclipped top would fold clipped content into a base it was
    // never clipped to.
    for (std::size_t i = 1; i + 1 < sorted.size(); ++i) {
        // The test works in both directions, so unclipped middles under a clipped top are refused
        // as well. The bottom is not compared, and a pair has no middle to check.
        if (sorted[i]->isClipped() != top->isClipped()) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<ImageLayer> merge(Page& page, const Page::Layers& layers) {
    const auto group = layers.empty() ? nullptr : layers.front()->owner();
    if (!group || !canMerge(page, layers)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const auto sorted = mergingSortedByPosition(layers, *group);
    const auto bottom = std::dynamic_pointer_cast<ContentLayer>(sorted.front());
    if (!bottom) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }

    // The bottom layer keeps its effects, so they must not be baked into its pixels too.
    const auto compositor = GroupLayer::LayerCompositor::make(qic::BlendMode::passThrough, sorted);
    const auto& effects = bottom->effects();
    const bool effectsOn = effects->isTurnedOn();
    // The switch serves only the render, so it is kept out of the undo history. The state read
    // beforehand is put back, so effects that were off stay off.
    page.undoManager()->disableUndoRegistration();
    effects->setTurnedOn(false);
    const qic::Image composite = compositor->outputImage(qic::RenderContext::defaultNoCaching());
    effects->setTurnedOn(effectsOn);
    page.undoManager()->enableUndoRegistration();
    compositor->setLayers({});

    auto canvas = PaintableImageCanvas::make();
    const auto extent = composite.extent();
    // When the composite is empty the canvas stays blank, and the bottom layer still takes it in
    // place of its old content.
    if (!extent.isEmpty()) {
        canvas->setPixels(composite.ciImage(), extent, CoordinateSpace::page, page.bitDepth());
    }

    detail::runInUndoGroup(page, "Merge Layers", [&] {
        bottom->setContentCanvas(canvas);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            removeFromOwner(*group, *sorted[i]);
        }
    });
    return bottom;
}

std::shared_ptr<ImageLayer> mergeVisibleLayers(Page& page, bool deleteVisibleLayers) {
    // The composite is taken before the tree changes, while the visible layers are still in it. It
    // comes from the root layer and, unlike in flattenImage, is not cropped to the page.
    const auto layer =
        pixelLayerHolding(page.rootLayer()->outputImage(qic::RenderContext::defaultNoCaching()), page.bitDepth());
    detail::runInUndoGroup(page, deleteVisibleLayers ? "Merge Visible Layers" : "Merge Visible Into New Layer", [&] {
        if (deleteVisibleLayers) {
            rescueHiddenLayers(*page.rootLayer());
            // After the rescue a visible group holds only visible layers, so removing the
            // root's visible children removes every visible layer, each within the tree.
            const auto children = page.rootLayer()->layers();
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                if ((*it)->isVisible()) {
                    removeFromOwner(*page.rootLayer(), **it);
                }
            }
        }
        // The count is read after the removals, so the new layer ends up above everything left,
        // the rescued hidden layers included.
        page.rootLayer()->addLayer(layer, page.rootLayer()->layerCount());
    });
    return layer;
}

std::shared_ptr<ImageLayer> flattenImage(Page& page) {
    const qic::Image rendered =
        page.outputImageCache()->outputImage(qic::RenderContext::defaultNoCaching()).cropped(page.extent());
    const auto layer = pixelLayerHolding(rendered, page.bitDepth());
    detail::runInUndoGroup(page, "Flatten Image", [&] {
        // Removes every top-level child, hidden ones included, which is why the picture was
        // rendered beforehand. The new layer then goes into an empty root at 0.
        while (page.rootLayer()->layerCount() > 0) {
            page.rootLayer()->removeLayer(page.rootLayer()->layerCount() - 1);
        }
        page.rootLayer()->addLayer(layer, 0);
    });
    return layer;
}

} // namespace qik
