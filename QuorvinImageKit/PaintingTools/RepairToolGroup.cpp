/*
 * Fills the repair group as it is constructed, by handing itself and the family's tools to
 * appendTools.
 */
#include "QuorvinImageKit/PaintingTools/RepairToolGroup.hpp"

#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"

namespace qik {

RepairToolGroup::RepairToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
