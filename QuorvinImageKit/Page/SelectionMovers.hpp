// The records a selection tool keeps while the user drags the selection mask or the
// selected pixels; the drags themselves are the selection tools'. Every reference is weak:
// a mover never keeps a tool, canvas, mask or overlay alive. Main thread only.
#pragma once

#include "QuorvinImageKit/Canvases/Canvas.hpp"

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>

namespace qik {

class AlphaChannel;
class Page;
class PaintableCanvas;
class SelectionTool;

// Dragging the selection mask: where the drag started and where the mask's origin was.
struct PageSelectionMaskMover {
    std::weak_ptr<SelectionTool> selectionTool;
    cg::Point startingPoint{};
    cg::Point pageSelectionMaskOrigin{};
};

// Dragging the selected pixels of a canvas, together with the selection mask. While the drag
// runs it is the canvas's overlay: the lifted pixels at their new place, cut out at the old
// one unless copying.
struct SelectedPixelsMover final : ToolOverlayProtocol {
    // The selection mask is that of `page`, the tool's page (none without a page): a tool
    // sits above the page, so it hands its page in. The rest starts empty: no drag begun,
    // not copying, no offset, page coordinates.
    SelectedPixelsMover(const std::shared_ptr<SelectionTool>& selectionTool, const std::shared_ptr<Page>& page,
                        const std::shared_ptr<PaintableCanvas>& canvas);

    // What changes: the old place and the new one, grown by one pixel; the null rectangle
    // once the mask is gone.
    [[nodiscard]] cg::Rect overlayExtent() const override;
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return space; }
    [[nodiscard]] ci::Image compositing(const ci::Image& image) const override;

    std::weak_ptr<SelectionTool> selectionTool;
    std::weak_ptr<PaintableCanvas> canvas;
    std::weak_ptr<AlphaChannel> pageSelectionMask;
    cg::Point startingPoint{};
    std::weak_ptr<ToolOverlayProtocol> previousToolOverlay;
    bool draggingDidBegin = false;
    bool isCopying = false;
    std::optional<ci::Image> originalPageSelectionMaskImage;
    cg::Rect originalPageSelectionMaskContentExtent = cg::Rect::null();
    std::optional<ci::Image> originalCanvasImage;
    // Drag plus snap, not rounded: the pixels keep the fraction the mask cannot.
    cg::Point currentOffset{};
    CoordinateSpace space = CoordinateSpace::page;
};

} // namespace qik
