// AdjustmentLayerToolGroupViewController: the panel of the adjustment-layer tool group: the
// adjustment's localized name as its title, the tool's options pane, and Reset and Apply
// below. Reset puts the bound adjustment back to its settings at creation through its own
// setters (so on the page's undo); Apply only takes the group off the window, as the layer
// already holds every change. There is no Cancel. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"

namespace qik::ui {

class AdjustmentLayerToolGroupViewController final : public FilterToolGroupViewController {
public:
    explicit AdjustmentLayerToolGroupViewController(ToolGroup& group);

    // Nothing while the tool is bound to no adjustment layer.
    void reset() override;
    // Nothing without a selected tool or a document controller.
    void apply() override;
};

} // namespace qik::ui
