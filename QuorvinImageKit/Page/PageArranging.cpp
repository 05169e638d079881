// Stacking-order commands: to the front or back of the page, one step up or down within a
// group, and reversing a run of neighbours.
#include "QuorvinImageKit/Page/PageArranging.hpp"

#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageCommands_p.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"

#include <algorithm>

namespace qik {

namespace {

// Position counted from the bottom of the group, or -1 when the layer isn't a direct child of it.
std::int64_t pageArrangingPosition(const GroupLayer& group, const ImageLayer& layer) {
    const auto index = group.index(layer);
    return index ? static_cast<std::int64_t>(*index) : -1;
}

// Compares direct owners only, so a layer nested deeper inside the group doesn't count. The list
// must hold no null layers.
bool allOwnedBy(const Page::Layers& layers, const std::shared_ptr<GroupLayer>& group) {
    return std::all_of(layers.begin(), layers.end(), [&](const auto& layer) { return layer->owner() == group; });
}

// Looks only at the two ends, so the list must be non-empty, ordered from the bottom up and free
// of duplicates. Positions 2, 3, 4 pass because 4 - 2 equals 3 - 1; positions 2 and 5 fail because
// 3 is not 1.
bool isUnbroken(const Page::Layers& layers, const GroupLayer& group) {
    return pageArrangingPosition(group, *layers.back()) - pageArrangingPosition(group, *layers.front()) ==
           static_cast<std::int64_t>(layers.size()) - 1;
}

// Bring to front and send to back: anything outside the root can always go; a run of root
// children can unless it already sits at the requested end.
bool canMoveToEnd(const Page::Layers& layers, const std::shared_ptr<GroupLayer>& root, bool front) {
    if (layers.empty() || !layers.front()->owner()) {
        return false;
    }
    if (!allOwnedBy(layers, root)) {
        return true;
    }
    // With a gap there is always something to do, even if one layer already sits at the end: the
    // others close up to it.
    if (!isUnbroken(layers, *root)) {
        return true;
    }
    return front ? pageArrangingPosition(*root, *layers.back()) != root->layerCount() - 1
                 : pageArrangingPosition(*root, *layers.front()) != 0;
}

// A step stays within one group, so layers with different owners are refused. A broken run can
// step even when its outermost layer is at the end, since the layers behind the gap still have
// room.
bool canStep(const Page::Layers& layers, bool up) {
    if (layers.empty()) {
        return false;
    }
    const auto group = layers.front()->owner();
    if (!group || !allOwnedBy(layers, group)) {
        return false;
    }
    if (!isUnbroken(layers, *group)) {
        return true;
    }
    return up ? pageArrangingPosition(*group, *layers.back()) != group->layerCount() - 1
              : pageArrangingPosition(*group, *layers.front()) != 0;
}

// Sorts a copy, so the caller's selection keeps its order.
Page::Layers sortedByPosition(const Page::Layers& layers, const GroupLayer& group) {
    Page::Layers sorted = layers;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        return pageArrangingPosition(group, *a) < pageArrangingPosition(group, *b);
    });
    return sorted;
}

bool contains(const Page::Layers& layers, const std::shared_ptr<ImageLayer>& layer) {
    return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

} // namespace

bool canBringToFront(const Page& page, const Page::Layers& layers) {
    return canMoveToEnd(layers, page.rootLayer(), true);
}

void bringToFront(Page& page, const Page::Layers& layers) {
    if (!canBringToFront(page, layers)) {
        return;
    }
    detail::runInUndoGroup(page, "Bring to Front", [&] {
        // Going from the bottom up keeps the layers' relative order, as each lands on top of the
        // one before. With A B C D and A, C selected, the order becomes B C D A, then B D A C.
        for (const auto& layer : layers) {
            moveLayer(page, layer, page.rootLayer(), page.rootLayer()->layerCount());
        }
    });
}

bool canSendToBack(const Page& page, const Page::Layers& layers) {
    return canMoveToEnd(layers, page.rootLayer(), false);
}

void sendToBack(Page& page, const Page::Layers& layers) {
    if (!canSendToBack(page, layers)) {
        return;
    }
    detail::runInUndoGroup(page, "Send to Back", [&] {
        // Giving the i-th layer index i keeps the relative order at the bottom: with A B C D and
        // B, D selected, the result is B D A C.
        for (std::size_t i = 0; i < layers.size(); ++i) {
            moveLayer(page, layers[i], page.rootLayer(), static_cast<std::int64_t>(i));
        }
    });
}

bool canBringForward(const Page& /*page*/, const Page::Layers& layers) { return canStep(layers, true); }

void bringForward(Page& page, const Page::Layers& layers) {
    if (!canBringForward(page, layers)) {
        return;
    }
    detail::runInUndoGroup(page, "Bring Forward", [&] {
        // A selected layer never jumps over another selected one, so a run moves as a block.
        Page::Layers processed;
        // Starts with the topmost layer, so that each layer's upper neighbour has been dealt with
        // before its own turn.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            const auto& layer = *it;
            const auto group = layer->owner();
            if (!group) {
                continue;
            }
            // The cap keeps k + 1 a valid index for a layer already at the top, which then finds
            // itself there and stays. Otherwise k + 2 is the slot above the neighbour, counted
            // while the layer still sits at k. With A B C D and A, C, D selected, D stays, C is
            // held by D, and A passes B: B A C D.
            const std::int64_t k = std::min(pageArrangingPosition(*group, *layer), group->layerCount() - 2);
            if (!contains(processed, group->layer(k + 1))) {
                moveLayer(page, layer, group, k + 2);
            }
            // Recorded even when it didn't move, so that it holds back the selected layer below it
            // in turn.
            processed.push_back(layer);
        }
    });
}

bool canSendBackward(const Page& /*page*/, const Page::Layers& layers) { return canStep(layers, false); }

void sendBackward(Page& page, const Page::Layers& layers) {
    if (!canSendBackward(page, layers)) {
        return;
    }
    detail::runInUndoGroup(page, "Send Backward", [&] {
        Page::Layers processed;
        // The mirror of bringForward, so it starts with the bottom layer. With A B C D and A, B, D
        // selected, A stays at 0, B is held by A, and D passes C: A B D C.
        for (const auto& layer : layers) {
            const auto group = layer->owner();
            if (!group) {
                continue;
            }
            const std::int64_t target = std::max<std::int64_t>(pageArrangingPosition(*group, *layer) - 1, 0);
            if (!contains(processed, group->layer(target))) {
                moveLayer(page, layer, group, target);
            }
            processed.push_back(layer);
        }
    });
}

bool canReverseOrder(const Page& /*page*/, const Page::Layers& layers) {
    if (layers.size() < 2) {
        return false;
    }
    const auto group = layers.front()->owner();
    if (!group || !allOwnedBy(layers, group)) {
        return false;
    }
    // Sorted first because the run test reads only the ends, so here the selection may come in any
    // order.
    return isUnbroken(sortedByPosition(layers, *group), *group);
}

void reverseOrder(Page& page, const Page::Layers& layers) {
    if (!canReverseOrder(page, layers)) {
        return;
    }
    const auto group = layers.front()->owner();
    const auto sorted = sortedByPosition(layers, *group);
    // Taken before the first move, because the moves change the positions. It stays the target
    // throughout: with A B C D and B, C, D selected it is 1, and the order goes from A B C D to A
    // C B D to A D C B.
    const std::int64_t bottom = pageArrangingPosition(*group, *sorted.front());
    detail::runInUndoGroup(page, "Reverse Order", [&] {
        // Each layer goes below the ones moved before it.
        for (const auto& layer : sorted) {
            moveLayer(page, layer, group, bottom);
        }
    });
}

} // namespace qik
