// Resampling the page, changing its canvas size and shifting its contents.
//
// Page coordinates: whole pixels from the top-left corner, y growing downward. Each
// geometry, depth and colour-space command (this header, PageRotation.hpp,
// PageCropping.hpp, PageDepthAndColorSpace.hpp) is one undo step of the page's undo
// manager; while it changes the selection mask and the saved selections they record into
// the page's undo manager, so one Undo brings everything back and their own undo
// histories are left empty. A command that fails part way takes back what it changed and
// rethrows, leaving nothing on either undo stack. Main thread only.
#pragma once

#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"

#include <cstdint>

namespace qik {

// Resamples every canvas to the new size and sets the resolution. Sides outside
// 1 ... maxSize or a resolution outside minResolution ... maxResolution throw code 701
// before anything changes. Redo runs the command again from its arguments.
void resizeImage(Page& page, qic::IntegralSize size, double resolution, PixelBufferTransformAffine::Quality quality);
// Changes the size without resampling; the content keeps its place at the anchor.
// Content that falls outside stays in the canvases.
void resizeCanvas(Page& page, qic::IntegralSize size, Anchor anchor);
// Shifts every layer, mask and saved selection; undone by the opposite shift.
void moveContents(Page& page, std::int64_t deltaX, std::int64_t deltaY);

} // namespace qik
