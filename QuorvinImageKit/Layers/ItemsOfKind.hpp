// Filtering a list of the layer panel's items (layers and alpha channels, as shared
// pointers) by kind: a layer class or an interface such as EditingLockable.
#pragma once

#include <memory>
#include <vector>

namespace qik {

// The items of the list that are of the kind T, in order.
template <typename T, typename Items>
[[nodiscard]] std::vector<std::shared_ptr<T>> ofKind(const Items& items) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& item : items) {
        if (auto cast = std::dynamic_pointer_cast<T>(item)) {
            result.push_back(std::move(cast));
        }
    }
    return result;
}

} // namespace qik
