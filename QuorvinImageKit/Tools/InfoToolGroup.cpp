#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"

#include "QuorvinImageKit/Tools/CropTool.hpp"
#include "QuorvinImageKit/Tools/InfoTool.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

namespace qik {

InfoToolGroup::InfoToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    appendTool(Tool::make<InfoTool>(controller));
    appendTool(Tool::make<LayerEffectsTool>(controller));
    appendTool(Tool::make<CropTool>(controller));
}

} // namespace qik
