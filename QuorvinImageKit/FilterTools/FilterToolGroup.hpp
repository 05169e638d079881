// FilterToolGroup: the modal tool group through which a filter with settings is previewed
// and applied. The application's filter commands make the filter, make the group for the
// document window's controller, call beginPreview(of:) and push the group as the window's
// modal tool group; the group panel's Apply, Cancel and Reset end it.
//
// The group holds exactly one tool, a FilterTool, from construction on. Its panel (Apply,
// Cancel, Reset and the filter's name) is the user interface's: it installs the factory
// through setPanelFactory, and every group made afterwards gets its panel at construction.
// Without a factory (headless use) the group has no panel. Main thread.
#pragma once

#include "QuorvinImageKit/FilterTools/FilterTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qik {

class FilterToolGroup : public ToolGroup {
public:
    static constexpr std::string_view groupName = "FilterToolGroup";
    using FilterPanelFactory = std::function<std::unique_ptr<ToolGroupPanel>(FilterToolGroup& group)>;
    static void setPanelFactory(FilterPanelFactory factory);

    explicit FilterToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);

    [[nodiscard]] std::string_view name() const override { return groupName; }
    [[nodiscard]] std::string_view viewControllerNibName() const override { return groupName; }

    // The group's one tool; a group whose first tool is no FilterTool is a programming error.
    [[nodiscard]] FilterTool& filterTool() const;
    // As the tool's beginPreview(of:).
    virtual void beginPreview(const std::shared_ptr<Filter>& filter);
};

} // namespace qik
