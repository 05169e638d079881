#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <algorithm>

namespace qik {

namespace {

struct Placement {
    std::shared_ptr<GroupLayer> group;
    std::int64_t index = 0;
};

Placement placementOf(const ImageLayer& layer) {
    auto group = layer.owner();
    if (!group) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const auto& layers = group->layers();
    const auto it = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.get() == &layer; });
    if (it == layers.end()) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    return {std::move(group), static_cast<std::int64_t>(it - layers.begin())};
}

// The layer's output (mask and effects applied) kept where the selection selects; not
// yet inserted anywhere.
std::shared_ptr<ContentLayer> layerWithSelectedContent(const Page& page, const ImageLayer& source) {
    const auto& context = qic::RenderContext::defaultContext();
    const ci::Image output = source.outputImage(context).ciImage();
    const ci::Image selection = page.selectionMask()->canvas()->outputImage(context).ciImage();
    const ci::Image selected = qic::maskedByRedMask(output, selection).cropped(output.extent());
    auto layer = makeTitledContentLayer();
    if (auto* canvas = dynamic_cast<PaintableCanvas*>(layer->contentCanvas().get());
        canvas && !output.extent().isEmpty()) {
        canvas->setPixels(selected, output.extent(), CoordinateSpace::page, page.bitDepth());
    }
    return layer;
}

} // namespace

bool canAddLayerWithSelectedContent(const Page& /*page*/, const ImageLayer& layer) { return layer.owner() != nullptr; }

std::shared_ptr<ImageLayer> addLayerWithSelectedContent(Page& page, const std::shared_ptr<ImageLayer>& layer) {
    const Placement placement = placementOf(*layer);
    auto copy = layerWithSelectedContent(page, *layer);
    placement.group->addLayer(copy, placement.index + 1);
    page.undoManager()->setActionName(localizedString("New Layer by Copying Selection"));
    return copy;
}

bool canAddLayerByCuttingSelectedContent(const Page& page, const ContentLayer& layer) {
    return layer.owner() && !layer.locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked) &&
           !page.selectionMask()->canvas()->isEmpty();
}

std::shared_ptr<ImageLayer> addLayerByCuttingSelectedContent(Page& page, const std::shared_ptr<ContentLayer>& layer) {
    auto* source = dynamic_cast<PaintableCanvas*>(layer->contentCanvas().get());
    if (!source) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const Placement placement = placementOf(*layer);
    auto cut = layerWithSelectedContent(page, *layer);
    const fnd::UndoGroup group(page.undoManager());
    placement.group->addLayer(cut, placement.index + 1);
    source->erasePixels(*page.selectionMask()->canvas());
    page.undoManager()->setActionName(localizedString("New Layer by Cutting Selection"));
    return cut;
}

} // namespace qik
