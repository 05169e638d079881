// Changing the page's bit depth and colour space (undo and failure as in
// PageResizing.hpp). Main thread only.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

// 8 or 16; every layer, mask and channel canvas is converted.
void changeBithDepth(Page& page, int depth);
// The pixels stay as they are and are read in the new space from then on.
void replaceColorSpace(Page& page, const cg::ColorSpace& colorSpace);
// Converts every layer's colours and the custom background colour; channels are grey data
// and keep their values.
void convertColorSpace(Page& page, const cg::ColorSpace& colorSpace, cg::RenderingIntent intent);

} // namespace qik
