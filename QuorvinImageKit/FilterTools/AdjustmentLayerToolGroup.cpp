/*
 * Builds a modal tool group from one adjustment tool and, if a factory is installed, one panel.
 * The factory is shared by the whole process and is read during construction, so replacing it
 * leaves existing groups as they are.
 */
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {
namespace {

AdjustmentLayerToolGroup::PanelFactory& panelFactory() {
    // Created on first use, so a factory can be installed during static initialization of another
    // source file.
    static AdjustmentLayerToolGroup::PanelFactory factory;
    return factory;
}

} // namespace

void AdjustmentLayerToolGroup::setPanelFactory(PanelFactory factory) { panelFactory() = std::move(factory); }

AdjustmentLayerToolGroup::AdjustmentLayerToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller,
                                                   const std::shared_ptr<AdjustmentLayer>& /*layer*/)
    : ToolGroup(controller) {
    // The tool goes in before the factory runs, since the factory receives this group and
    // adjustmentLayerTool() is fatal while the tool list is empty.
    appendTool(Tool::make<AdjustmentLayerTool>(controller));
    if (const auto& factory = panelFactory()) {
        auto panel = factory(*this);
        if (!panel) {
            QTK_FATAL("AdjustmentLayerToolGroup: the panel factory made no panel");
        }
        setViewController(std::move(panel));
    }
}

AdjustmentLayerTool& AdjustmentLayerToolGroup::adjustmentLayerTool() const {
    auto* tool = tools().empty() ? nullptr : dynamic_cast<AdjustmentLayerTool*>(tools().front().get());
    if (!tool) {
        QTK_FATAL("AdjustmentLayerToolGroup: the first tool is no AdjustmentLayerTool");
    }
    return *tool;
}

} // namespace qik
