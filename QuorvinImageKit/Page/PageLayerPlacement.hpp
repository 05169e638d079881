// Finding the layer under a point and moving a layer within the page's tree. Main thread
// only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <cstdint>
#include <memory>

namespace qik {

// The layer under a page point: the topmost top-level layer that answers.
[[nodiscard]] std::shared_ptr<ImageLayer> hitTest(Page& page, const qic::IntegralPoint& point, bool includeGroups);
// Moves a layer to `index` of `group` (counted before the move) as one undo action that
// also restores every layer's clipping. The index is clamped to the group's children
// before anything is taken out; a layer or group of another page, or a group moved into
// itself or its subtree, throws the unknown error (701) with nothing changed; a layer
// missing from its owner throws the internal-inconsistency error (702).
void moveLayer(Page& page, const std::shared_ptr<ImageLayer>& layer, const std::shared_ptr<GroupLayer>& group,
               std::int64_t index);

} // namespace qik
