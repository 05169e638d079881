// Aligning layers and alpha channels by their content: to one another while they
// disagree, else to the page. Items without a finite, non-empty extent take no part.
// Each command is one named undo step (channels moving with layers record into it) and
// does nothing when its predicate is false. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

[[nodiscard]] bool canAlignLeft(const Page& page, const Page::MovableItems& items);
void alignLeft(Page& page, const Page::MovableItems& items);
[[nodiscard]] bool canAlignHorizontalCenter(const Page& page, const Page::MovableItems& items);
void alignHorizontalCenter(Page& page, const Page::MovableItems& items);
[[nodiscard]] bool canAlignRight(const Page& page, const Page::MovableItems& items);
void alignRight(Page& page, const Page::MovableItems& items);
[[nodiscard]] bool canAlignTop(const Page& page, const Page::MovableItems& items);
void alignTop(Page& page, const Page::MovableItems& items);
[[nodiscard]] bool canAlignVerticalCenter(const Page& page, const Page::MovableItems& items);
void alignVerticalCenter(Page& page, const Page::MovableItems& items);
[[nodiscard]] bool canAlignBottom(const Page& page, const Page::MovableItems& items);
void alignBottom(Page& page, const Page::MovableItems& items);

} // namespace qik
