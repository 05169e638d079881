// Stacking order: to the front or back of the page, one step up or down within a group,
// and reversing a run of neighbours. The array's first layer is the bottom of the
// selection; each command is one named undo step, does nothing when its predicate is
// false and throws only what moveLayer throws. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

[[nodiscard]] bool canBringToFront(const Page& page, const Page::Layers& layers);
void bringToFront(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canBringForward(const Page& page, const Page::Layers& layers);
void bringForward(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canSendBackward(const Page& page, const Page::Layers& layers);
void sendBackward(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canSendToBack(const Page& page, const Page::Layers& layers);
void sendToBack(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canReverseOrder(const Page& page, const Page::Layers& layers);
void reverseOrder(Page& page, const Page::Layers& layers);

} // namespace qik
