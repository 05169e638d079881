// AdjustmentLayerToolGroup: the modal tool group in which the settings of an adjustment
// layer are edited. The window selects the layer first (so that it is the most selected
// item) and then makes the group and pushes it as its modal group; the group's one tool
// binds to that layer's adjustment as it is made. Apply, or any change of the target canvas,
// pops the group; every change is already on the page's undo manager, so there is nothing to
// apply and nothing to cancel.
//
// Its panel (the adjustment's name, Reset and Apply) is the user interface's: it installs
// the factory through setPanelFactory, and every group made afterwards gets its panel at
// construction. Without a factory (headless use) the group has no panel. Main thread.
#pragma once

#include "QuorvinImageKit/FilterTools/AdjustmentLayerTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qik {

class AdjustmentLayer;

class AdjustmentLayerToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "AdjustmentLayerToolGroup";
    using PanelFactory = std::function<std::unique_ptr<ToolGroupPanel>(AdjustmentLayerToolGroup& group)>;
    static void setPanelFactory(PanelFactory factory);

    // The layer is what the caller has just selected; the tool binds to the controller's
    // most selected item, so the layer itself is not kept.
    AdjustmentLayerToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller,
                             const std::shared_ptr<AdjustmentLayer>& layer);

    [[nodiscard]] std::string_view name() const override { return groupName; }
    [[nodiscard]] std::string_view viewControllerNibName() const override { return groupName; }

    [[nodiscard]] AdjustmentLayerTool& adjustmentLayerTool() const;
};

} // namespace qik
