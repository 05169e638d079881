#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"

#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"

namespace qik {

TransformToolGroup::TransformToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTool(Tool::make<MoveTool>(controller));
    appendTool(Tool::make<TransformTool>(controller));
}

} // namespace qik
