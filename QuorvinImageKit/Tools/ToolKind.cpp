#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <string>

namespace qik {

std::vector<const ToolKind*> toolKindsOfGroup(std::span<const ToolKind> kinds, std::string_view group) {
    std::vector<const ToolKind*> ofGroup;
    for (const auto& kind : kinds) {
        if (kind.group == group) {
            ofGroup.push_back(&kind);
        }
    }
    std::ranges::stable_sort(ofGroup, {}, &ToolKind::order);
    return ofGroup;
}

std::shared_ptr<Tool> makeTool(const ToolKind& kind, const std::shared_ptr<ImageKitDocumentController>& controller) {
    if (!kind.make) {
        QTK_FATAL("ToolKind: " + std::string(kind.name) + " is not built yet");
    }
    auto tool = kind.make(controller);
    if (kind.icon != tool->name()) {
        tool->setIcon(Tool::iconNamed(kind.icon));
    }
    return tool;
}

void appendTools(ToolGroup& group, std::span<const ToolKind> kinds,
                 const std::shared_ptr<ImageKitDocumentController>& controller) {
    for (const auto* kind : toolKindsOfGroup(kinds, group.name())) {
        group.appendTool(makeTool(*kind, controller));
    }
}

} // namespace qik
