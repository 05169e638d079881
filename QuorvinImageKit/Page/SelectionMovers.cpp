#include "QuorvinImageKit/Page/SelectionMovers.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

SelectedPixelsMover::SelectedPixelsMover(const std::shared_ptr<SelectionTool>& selectionTool,
                                         const std::shared_ptr<Page>& page,
                                         const std::shared_ptr<PaintableCanvas>& canvas)
    : selectionTool(selectionTool), canvas(canvas) {
    if (page) {
        pageSelectionMask = page->selectionMask();
    }
}

} // namespace qik
