// Turning and mirroring the page (undo and failure as in PageResizing.hpp). Angles in
// degrees; positive turns clockwise as the page is shown. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

// Only ±90, ±180 and ±270 are accepted (anything else is fatal); the sides swap for the
// odd quarters.
void rotateOrthogonally(Page& page, double angle);
// Around the page centre; with `adjustPageSize` the page grows to the turned corners.
void rotate(Page& page, double angle, bool adjustPageSize);
void flipHorizontally(Page& page);
void flipVertically(Page& page);
void rotateContents(Page& page, double angle, cg::Point anchorPoint);

} // namespace qik
