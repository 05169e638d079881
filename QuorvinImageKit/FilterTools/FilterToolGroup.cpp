/*
 * Makes the one-tool group and gives it a panel from a process-wide factory, read once at
 * construction, so a later setPanelFactory leaves existing groups as they are. Preview calls are
 * passed on to the tool at the front of the tool list, so the FilterTool must stay first.
 */
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {
namespace {

FilterToolGroup::FilterPanelFactory& filterPanelFactory() {
    static FilterToolGroup::FilterPanelFactory factory;
    return factory;
}

} // namespace

void FilterToolGroup::setPanelFactory(FilterPanelFactory factory) { filterPanelFactory() = std::move(factory); }

FilterToolGroup::FilterToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    // The tool goes in before the factory runs, so a panel may already ask for filterTool().
    appendTool(Tool::make<FilterTool>(controller));
    if (const auto& factory = filterPanelFactory()) {
        auto panel = factory(*this);
        if (!panel) {
            QTK_FATAL("FilterToolGroup: the panel factory made no panel");
        }
        setViewController(std::move(panel));
    }
}

FilterTool& FilterToolGroup::filterTool() const {
    auto* tool = tools().empty() ? nullptr : dynamic_cast<FilterTool*>(tools().front().get());
    if (!tool) {
        QTK_FATAL("FilterToolGroup: the first tool is no FilterTool");
    }
    return *tool;
}

void FilterToolGroup::beginPreview(const std::shared_ptr<Filter>& filter) { filterTool().beginPreview(filter); }

} // namespace qik
