// Cropping, trimming and revealing the page (undo and failure as in PageResizing.hpp).
// Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

namespace qik {

// The rectangle becomes the page: its origin truncated toward zero moves to (0, 0), its
// sides are rounded up. With `eraseOutOfPagePixels` what lies outside is deleted from
// every canvas, in the same undo step.
void crop(Page& page, const cg::Rect& rect, bool eraseOutOfPagePixels);
// Code 702 for an empty selection; nothing happens when the selection covers the page or
// selects nothing.
void cropToSelection(Page& page);
// Cuts away, on the chosen edges, the rows and columns of the rendered page that equal
// the reference colour exactly. Never erases.
void trimCanvas(Page& page, PageTrimmingMode mode, PageTrimmingEdges edges);
[[nodiscard]] bool canRevealAll(const Page& page);
void revealAll(Page& page);

} // namespace qik
