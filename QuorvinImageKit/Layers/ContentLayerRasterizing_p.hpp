// Shared steps of the content layer's rasterizing commands.
#pragma once

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/LayerPage.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik::detail {

inline cg::Rect pageRect(const LayerPage& page) {
    return {0, 0, static_cast<double>(page.size().width), static_cast<double>(page.size().height)};
}

inline void nameAction(const std::shared_ptr<LayerPage>& page, std::string_view key) {
    if (auto* um = page->undoManager()) {
        um->setActionName(localizedString(key));
    }
}

// A pixel canvas holding `image` (page space), ready to replace a content canvas.
inline std::shared_ptr<PaintableImageCanvas> rasterCanvas(const std::shared_ptr<LayerPage>& page,
                                                          const ci::Image& image, const cg::Rect& dirty) {
    auto canvas = PaintableImageCanvas::make();
    canvas->setPage(page);
    canvas->setPixels(image, dirty, CoordinateSpace::page, page->bitDepth());
    return canvas;
}

} // namespace qik::detail
