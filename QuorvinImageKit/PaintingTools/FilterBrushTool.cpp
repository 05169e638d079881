#include "QuorvinImageKit/PaintingTools/FilterBrushTool.hpp"

namespace qik {

FilterBrushTool::FilterBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : BrushTool(controller) {}

void FilterBrushTool::setUp() {
    BrushTool::setUp();
    // Here rather than in the constructor: a brush change reaches the panels through a task
    // that holds the tool weakly, which needs the finished shared object.
    Brush white = brush();
    white.setColor({1, 1, 1, 1});
    setBrushValue(std::move(white));
    Brush unflagged = brush();
    unflagged.setSettingColorFromPreset(false);
    setBrushValue(std::move(unflagged));
}

void FilterBrushTool::setBrushValue(Brush brush) {
    const Brush previous = this->brush();
    BrushTool::setBrushValue(std::move(brush));
    if (this->brush() == previous) {
        return;
    }
    Brush white = this->brush();
    white.setColor({1, 1, 1, 1});
    setBrushValue(std::move(white));
    Brush unflagged = this->brush();
    unflagged.setSettingColorFromPreset(false);
    setBrushValue(std::move(unflagged));
}

} // namespace qik
