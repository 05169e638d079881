/*
 * Builds the brush panel and hides its colour controls, which have to exist by then.
 */
#include "QuorvinImageKit/UI/PaintingTools/RetouchToolViewControllers.hpp"

namespace qik::ui {

FilterBrushToolViewController::FilterBrushToolViewController(const std::shared_ptr<BrushTool>& tool)
    : BrushToolViewController(tool) {}

QWidget* FilterBrushToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();
    hideBrushColorControls();
    return panel;
}

std::unique_ptr<ToolViewController> makeFilterBrushToolViewController(const std::shared_ptr<Tool>& tool) {
    // The cast checks nothing, so the caller must pass a BrushTool.
    return std::make_unique<FilterBrushToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

} // namespace qik::ui
