#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"

#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"

#include <array>

namespace qik {
namespace {

constexpr std::array transformGroupRows{
    ToolGroupRow{TransformToolGroup::groupName, "selectTransformToolGroup", "Transform Tools", false,
                 makeToolGroup<TransformToolGroup>},
};

constexpr std::array transformToolRows{
    ToolKind{MoveTool::toolName, TransformToolGroup::groupName, 0, 'v', "MoveTool", "selectMoveTool", "Move Tool",
             makeTool<MoveTool>},
    ToolKind{TransformTool::toolName, TransformToolGroup::groupName, 1, 0, "TransformTool", "selectTransformTool",
             "Transform Tool", makeTool<TransformTool>},
};

} // namespace

ToolFamily transformToolFamily() { return {transformGroupRows, transformToolRows}; }

TransformToolGroup::TransformToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    appendTools(*this, transformToolRows, controller);
}

} // namespace qik
