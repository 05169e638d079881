/*
 * Builds the tool group for fill settings. A panel factory kept for the whole process supplies the
 * panel when one is installed; the single tool is appended afterwards and found again as the first
 * entry of the group's tools.
 */
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {
namespace {

FillCanvasPropertiesToolGroup::PanelFactory& fillPanelFactory() {
    static FillCanvasPropertiesToolGroup::PanelFactory factory;
    return factory;
}

} // namespace

void FillCanvasPropertiesToolGroup::setPanelFactory(PanelFactory factory) { fillPanelFactory() = std::move(factory); }

FillCanvasPropertiesToolGroup::FillCanvasPropertiesToolGroup(
    const std::shared_ptr<ImageKitDocumentController>& controller, const std::shared_ptr<FillCanvas>& /*canvas*/)
    : ToolGroup(controller) {
    // The factory runs before the tool is appended, so it must not call fillCanvasPropertiesTool()
    // on the group it receives: that lookup would end in the fatal error.
    if (const auto& factory = fillPanelFactory()) {
        auto panel = factory(*this);
        if (!panel) {
            QTK_FATAL("FillCanvasPropertiesToolGroup: the panel factory made no panel");
        }
        setViewController(std::move(panel));
    }
    appendTool(Tool::make<FillCanvasPropertiesTool>(controller));
}

FillCanvasPropertiesTool& FillCanvasPropertiesToolGroup::fillCanvasPropertiesTool() const {
    auto* tool = tools().empty() ? nullptr : dynamic_cast<FillCanvasPropertiesTool*>(tools().front().get());
    if (!tool) {
        QTK_FATAL("FillCanvasPropertiesToolGroup: the first tool is no FillCanvasPropertiesTool");
    }
    return *tool;
}

} // namespace qik
