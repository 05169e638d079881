// FillCanvasPropertiesToolGroup: the modal tool group in which a fill layer's settings are
// edited. The window selects the fill layer first and then makes the group and pushes it;
// its one tool edits the fill on the canvas. Closing, or any change of the target canvas,
// pops the group; every change is already on the page's undo manager.
//
// Its panel (blend mode, opacity, clipping and the fill's editor, with Close) is the user
// interface's: it installs the factory through setPanelFactory, and every group made
// afterwards gets its panel at construction. Without a factory (headless use) the group has
// no panel. Main thread.
#pragma once

#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qik {

class FillCanvas;

class FillCanvasPropertiesToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "FillCanvasPropertiesToolGroup";
    using PanelFactory = std::function<std::unique_ptr<ToolGroupPanel>(FillCanvasPropertiesToolGroup& group)>;
    static void setPanelFactory(PanelFactory factory);

    // The canvas is the one whose layer the caller has just selected; it is not kept, the
    // tool follows the window's target.
    FillCanvasPropertiesToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller,
                                  const std::shared_ptr<FillCanvas>& canvas);

    [[nodiscard]] std::string_view name() const override { return groupName; }
    [[nodiscard]] std::string_view viewControllerNibName() const override { return groupName; }

    [[nodiscard]] FillCanvasPropertiesTool& fillCanvasPropertiesTool() const;
};

} // namespace qik
