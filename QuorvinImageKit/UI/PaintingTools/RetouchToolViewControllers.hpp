// The options panel of the toning and retouch brushes (dodge, burn, sponge, blur, sharpen,
// smudge): the brush panel with the tool's declared options (the tonal range; the sponge's
// mode and method; the smudge strength) as its rows lay them out, and without the brush colour:
// their brushes are white coverage masks. Main thread.
#pragma once

#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

namespace qik::ui {

class FilterBrushToolViewController final : public BrushToolViewController {
public:
    explicit FilterBrushToolViewController(const std::shared_ptr<BrushTool>& tool);

protected:
    QWidget* loadView() override;
};

[[nodiscard]] std::unique_ptr<ToolViewController> makeFilterBrushToolViewController(const std::shared_ptr<Tool>& tool);

} // namespace qik::ui
