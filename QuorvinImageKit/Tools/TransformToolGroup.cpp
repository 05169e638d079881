#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"

#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"

#include <array>

namespace qik {
namespace {

constexpr std::array transformGroupRows{
    ToolGroupRow{TransformToolGroup::groupName, "selectTransformToolGroup", false, makeToolGroup<TransformToolGroup>},
};

constexpr std::array transformToolRows{
    ToolKind{MoveTool::toolName, TransformToolGroup::groupName, 0, 'v', "MoveTool", "selectMoveTool",
             makeTool<MoveTool>},
    ToolKind{TransformTool::toolName, TransformToolGroup::groupName, 1, 0, "TransformTool", "selectTransformTool",
             makeTool<TransformTool>},
};

} // namespace

ToolFamily transformToolFamily() { return {transformGroupRows, transformToolRows}; }

TransformToolGroup::TransformToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTools(*this, transformToolRows, controller);
}

} // namespace qik
