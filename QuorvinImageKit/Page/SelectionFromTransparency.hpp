// The selection becomes the opacity of a canvas, of a layer or of any image provider.
// Each names its undo step. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

[[nodiscard]] bool canSetSelectionFromTransparency(const Page& page, const Canvas& canvas);
void setSelectionFromTransparency(Page& page, Canvas& canvas);
void setSelectionFromTransparencyOfImageProvider(Page& page, const qic::ImageProvider& provider);

} // namespace qik
