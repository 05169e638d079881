/*
 * Describes a toolbar group and its three tools as constant tables and builds the group from them.
 * infoToolFamily() hands out both tables, and the constructor fills the group from the same tool
 * rows, so a tool added to infoToolRows reaches both. Each row pairs a tool's name with the
 * factory that makes it.
 */
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"

#include "QuorvinImageKit/Tools/CropTool.hpp"
#include "QuorvinImageKit/Tools/InfoTool.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include <array>

namespace qik {
namespace {

constexpr std::array infoGroupRows{
    ToolGroupRow{InfoToolGroup::groupName, "selectInfoToolGroup", "Info Tools", false, makeToolGroup<InfoToolGroup>},
};

// "i" goes between the info and layer-effects tools; the crop tool has a key of its own.
constexpr std::array infoToolRows{
    ToolKind{InfoTool::toolName, InfoToolGroup::groupName, 0, 'i', "InfoTool", "selectInfoTool", "Info Tool",
             makeTool<InfoTool>},
    ToolKind{LayerEffectsTool::toolName, InfoToolGroup::groupName, 1, 'i', "LayerEffectsTool", "selectLayerEffectsToo",
             "Layer Effects Tool", makeTool<LayerEffectsTool>},
    ToolKind{CropTool::toolName, InfoToolGroup::groupName, 2, 'c', "CropTool", "selectCropTool", "Crop Tool",
             makeTool<CropTool>},
};

} // namespace

ToolFamily infoToolFamily() { return {infoGroupRows, infoToolRows}; }

InfoToolGroup::InfoToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    // Runs after the ToolGroup base is constructed, because the tools are appended to that base.
    appendTools(*this, infoToolRows, controller);
}

} // namespace qik
