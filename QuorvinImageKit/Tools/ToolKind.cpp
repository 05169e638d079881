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
    // Rows with an equal order keep their table order. The pointers lead into the caller's table,
    // which must outlive the result.
    std::ranges::stable_sort(ofGroup, {}, &ToolKind::order);
    return ofGroup;
}

std::shared_ptr<Tool> makeTool(const ToolKind& kind, const std::shared_ptr<ImageKitDocumentController>& controller) {
    if (!kind.make) {
        QTK_FATAL("ToolKind: " + std::string(kind.name) + " is not built yet");
    }
    auto tool = kind.make(controller);
    // Artwork is looked up when the row's icon differs from the tool's name; otherwise the tool
    // keeps the icon it has.
    if (kind.icon != tool->name()) {
        tool->setIcon(Tool::iconNamed(kind.icon));
    }
    return tool;
}

namespace {

StandInToolMaker& standInToolMaker() {
    static StandInToolMaker maker = nullptr;
    return maker;
}

} // namespace

void setStandInToolMaker(StandInToolMaker maker) { standInToolMaker() = maker; }

void appendTools(ToolGroup& group, std::span<const ToolKind> kinds,
                 const std::shared_ptr<ImageKitDocumentController>& controller, bool paintsWithPrimaryColor) {
    for (const auto* kind : toolKindsOfGroup(kinds, group.name())) {
        if (kind->make) {
            group.appendTool(makeTool(*kind, controller));
        } else if (const auto maker = standInToolMaker()) {
            group.appendTool(maker(*kind, paintsWithPrimaryColor, controller));
        }
    }
}

} // namespace qik
