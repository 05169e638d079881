#include "QuorvinImageKit/Page/SelectionMovers.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

namespace qik {

SelectedPixelsMover::SelectedPixelsMover(const std::shared_ptr<SelectionTool>& selectionTool,
                                         const std::shared_ptr<PaintableCanvas>& canvas)
    : selectionTool(selectionTool), canvas(canvas) {
    if (selectionTool) {
        if (const auto page = selectionTool->page()) {
            pageSelectionMask = page->selectionMask();
        }
    }
}

} // namespace qik
