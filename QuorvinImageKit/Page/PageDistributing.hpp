// Spacing three or more layers evenly between the two outermost, which stay. Each command
// is one named undo step; one whose predicate is false throws the unknown error (701) with
// nothing changed. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

namespace qik {

[[nodiscard]] bool canDistributeHorizontalGaps(const Page& page, const Page::Layers& layers);
void distributeHorizontalGaps(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeVerticalGaps(const Page& page, const Page::Layers& layers);
void distributeVerticalGaps(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeLeftEdges(const Page& page, const Page::Layers& layers);
void distributeLeftEdges(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeHorizontalCenters(const Page& page, const Page::Layers& layers);
void distributeHorizontalCenters(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeRightEdges(const Page& page, const Page::Layers& layers);
void distributeRightEdges(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeTopEdges(const Page& page, const Page::Layers& layers);
void distributeTopEdges(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeVerticalCenters(const Page& page, const Page::Layers& layers);
void distributeVerticalCenters(Page& page, const Page::Layers& layers);
[[nodiscard]] bool canDistributeBottomEdges(const Page& page, const Page::Layers& layers);
void distributeBottomEdges(Page& page, const Page::Layers& layers);

} // namespace qik
