#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"

#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include <algorithm>

namespace qik {

std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>
withSubitemsRemoved(const std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>& items) {
    std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> result;
    for (const auto& item : items) {
        const auto* layer = dynamic_cast<const ImageLayer*>(item.get());
        bool inside = false;
        for (auto ancestor = layer ? layer->owner() : nullptr; ancestor && !inside; ancestor = ancestor->owner()) {
            inside = std::any_of(items.begin(), items.end(),
                                 [&](const auto& other) { return other->identifier() == ancestor->identifier(); });
        }
        if (!inside) {
            result.push_back(item);
        }
    }
    return result;
}

} // namespace qik
