/*
 * Both actions start from the group's selected tool: reset follows it to the adjustment layer and
 * that layer's filter, while apply follows it to the document controller that takes the group off.
 */
#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolGroupViewController.hpp"

#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerTool.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

namespace qik::ui {

AdjustmentLayerToolGroupViewController::AdjustmentLayerToolGroupViewController(ToolGroup& group)
    : FilterToolGroupViewController(group, false) {}

void AdjustmentLayerToolGroupViewController::reset() {
    // The cast gives null both for no selected tool and for a tool of another type, so the tests
    // below cover either case.
    const auto tool = std::dynamic_pointer_cast<AdjustmentLayerTool>(toolGroup().selectedToolPointer());
    const auto layer = tool ? tool->adjustmentLayer() : nullptr;
    if (layer && layer->adjustmentFilter()) {
        layer->adjustmentFilter()->reset();
    }
}

void AdjustmentLayerToolGroupViewController::apply() {
    const auto tool = toolGroup().selectedToolPointer();
    const auto controller = tool ? tool->imageDocumentController() : nullptr;
    if (!controller) {
        return;
    }
    // The pop may release the group, and with it this panel: nothing of it is used after.
    controller->popModalToolGroup(toolGroup());
}

} // namespace qik::ui
