// What every one-step adjustment of a canvas shares: the page and source checks, the
// selection mask brought into buffer coordinates and the source-atop composite.
#pragma once

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <optional>

namespace qik::adjustments {

[[nodiscard]] inline ImageKitError error(ImageKitErrorKind kind) { return ImageKitError::makeError(kind); }

// The canvas's page, or code 702.
std::shared_ptr<CanvasPage> requirePage(const PaintableCanvas& canvas);
// The buffer's image; without a buffer the error of `missing`.
ci::Image requireSource(const PaintableCanvas& canvas, ImageKitErrorKind missing);
// The buffer's image with a finite, non-empty extent, or code 702.
ci::Image requireBoundedSource(const PaintableCanvas& canvas);

// The selection's mask image in the canvas's buffer coordinates; none for no mask, a blank
// mask, or (with `excludingCanvas`) the canvas itself.
std::optional<ci::Image> selectionInBufferSpace(const PaintableCanvas& canvas, const PaintableMaskCanvas* mask,
                                                bool excludingCanvas = false);

// What an adjustment that computes elsewhere takes from the canvas on the main thread.
struct AdjustmentInputs {
    ci::Image source;
    std::optional<ci::Image> selection;
    int bitDepth = 8;
};
// The page check (702), the buffer check (701) and the selection in buffer coordinates.
AdjustmentInputs gatherInputs(const PaintableCanvas& canvas, const PaintableMaskCanvas* mask);

// `image` drawn over `background` only where the background has pixels, keeping its alpha.
ci::Image atop(const ci::Image& image, const ci::Image& background);

} // namespace qik::adjustments
