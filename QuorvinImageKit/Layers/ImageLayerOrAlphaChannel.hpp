// ImageLayerOrAlphaChannel: the common type of what the layer panel lists (layers and
// alpha channels): an image provider with an identifier that can be moved. Main thread.
#pragma once

#include "QuorvinImageKit/Canvases/Canvas.hpp"

#include <memory>
#include <type_traits>
#include <vector>

namespace qik {

class ImageLayerOrAlphaChannel : public qic::ImageNode, public Identifiable, public Movable {};

// The items, in order, without every layer one of whose ancestors (owner, owner's owner, …)
// has the identifier of an item of the same list; identifiers are compared, not objects.
// Items that are not layers always stay.
[[nodiscard]] std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>
withSubitemsRemoved(const std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>& items);

// The same for a list of one adopting type.
template <typename T>
requires std::is_base_of_v<ImageLayerOrAlphaChannel, T>
[[nodiscard]] std::vector<std::shared_ptr<T>> withSubitemsRemoved(const std::vector<std::shared_ptr<T>>& items) {
    std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> general(items.begin(), items.end());
    std::vector<std::shared_ptr<T>> result;
    for (const auto& item : withSubitemsRemoved(general)) {
        result.push_back(std::static_pointer_cast<T>(item));
    }
    return result;
}

} // namespace qik
