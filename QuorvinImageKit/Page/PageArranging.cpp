// Stacking-order commands: to the front or back of the page, one step up or down within a
// group, and reversing a run of neighbours.
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <algorithm>

namespace qik {

namespace {

std::int64_t position(const GroupLayer& group, const ImageLayer& layer) {
    const auto index = group.index(layer);
    return index ? static_cast<std::int64_t>(*index) : -1;
}

bool allOwnedBy(const Page::Layers& layers, const std::shared_ptr<GroupLayer>& group) {
    return std::all_of(layers.begin(), layers.end(), [&](const auto& layer) { return layer->owner() == group; });
}

bool isUnbroken(const Page::Layers& layers, const GroupLayer& group) {
    return position(group, *layers.back()) - position(group, *layers.front()) ==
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
    if (!isUnbroken(layers, *root)) {
        return true;
    }
    return front ? position(*root, *layers.back()) != root->layerCount() - 1 : position(*root, *layers.front()) != 0;
}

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
    return up ? position(*group, *layers.back()) != group->layerCount() - 1 : position(*group, *layers.front()) != 0;
}

Page::Layers sortedByPosition(const Page::Layers& layers, const GroupLayer& group) {
    Page::Layers sorted = layers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return position(group, *a) < position(group, *b); });
    return sorted;
}

bool contains(const Page::Layers& layers, const std::shared_ptr<ImageLayer>& layer) {
    return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

} // namespace

void Page::runInUndoGroup(std::string_view actionKey, const std::function<void()>& moves) {
    m_undoManager->beginUndoGrouping();
    try {
        moves();
    } catch (...) {
        m_undoManager->endUndoGrouping();
        throw;
    }
    setActionName(actionKey, false);
    m_undoManager->endUndoGrouping();
}

bool Page::canBringToFront(const Layers& layers) const { return canMoveToEnd(layers, m_rootLayer, true); }

void Page::bringToFront(const Layers& layers) {
    if (!canBringToFront(layers)) {
        return;
    }
    runInUndoGroup("Bring to Front", [&] {
        for (const auto& layer : layers) {
            moveLayer(layer, m_rootLayer, m_rootLayer->layerCount());
        }
    });
}

bool Page::canSendToBack(const Layers& layers) const { return canMoveToEnd(layers, m_rootLayer, false); }

void Page::sendToBack(const Layers& layers) {
    if (!canSendToBack(layers)) {
        return;
    }
    runInUndoGroup("Send to Back", [&] {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            moveLayer(layers[i], m_rootLayer, static_cast<std::int64_t>(i));
        }
    });
}

bool Page::canBringForward(const Layers& layers) const { return canStep(layers, true); }

void Page::bringForward(const Layers& layers) {
    if (!canBringForward(layers)) {
        return;
    }
    runInUndoGroup("Bring Forward", [&] {
        // A selected layer never jumps over another selected one, so a run moves as a block.
        Layers processed;
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            const auto& layer = *it;
            const auto group = layer->owner();
            if (!group) {
                continue;
            }
            const std::int64_t k = std::min(position(*group, *layer), group->layerCount() - 2);
            if (!contains(processed, group->layer(k + 1))) {
                moveLayer(layer, group, k + 2);
            }
            processed.push_back(layer);
        }
    });
}

bool Page::canSendBackward(const Layers& layers) const { return canStep(layers, false); }

void Page::sendBackward(const Layers& layers) {
    if (!canSendBackward(layers)) {
        return;
    }
    runInUndoGroup("Send Backward", [&] {
        Layers processed;
        for (const auto& layer : layers) {
            const auto group = layer->owner();
            if (!group) {
                continue;
            }
            const std::int64_t target = std::max<std::int64_t>(position(*group, *layer) - 1, 0);
            if (!contains(processed, group->layer(target))) {
                moveLayer(layer, group, target);
            }
            processed.push_back(layer);
        }
    });
}

bool Page::canReverseOrder(const Layers& layers) const {
    if (layers.size() < 2) {
        return false;
    }
    const auto group = layers.front()->owner();
    if (!group || !allOwnedBy(layers, group)) {
        return false;
    }
    return isUnbroken(sortedByPosition(layers, *group), *group);
}

void Page::reverseOrder(const Layers& layers) {
    if (!canReverseOrder(layers)) {
        return;
    }
    const auto group = layers.front()->owner();
    const auto sorted = sortedByPosition(layers, *group);
    const std::int64_t bottom = position(*group, *sorted.front());
    runInUndoGroup("Reverse Order", [&] {
        // Each layer goes below the ones moved before it.
        for (const auto& layer : sorted) {
            moveLayer(layer, group, bottom);
        }
    });
}

} // namespace qik
