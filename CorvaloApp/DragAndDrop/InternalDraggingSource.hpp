// InternalDraggingSource: a view of this application whose drags carry model objects (the
// layer outline and the pages strip of any document window). A drop target that finds its
// drag's source widget adopting it judges the drag by these items before it reads any data
// (reading the URL list would write the promised files). Main thread.
#pragma once

#include <memory>
#include <variant>
#include <vector>

namespace qik {
class AlphaChannel;
class ImageLayer;
class Page;
} // namespace qik

class QObject;

namespace corvalo {

using DraggedItem =
    std::variant<std::shared_ptr<qik::Page>, std::shared_ptr<qik::ImageLayer>, std::shared_ptr<qik::AlphaChannel>>;

class InternalDraggingSource {
public:
    virtual ~InternalDraggingSource() = default;
    // The items of the drag in progress, in row order; empty between drags.
    [[nodiscard]] virtual const std::vector<DraggedItem>& draggedItems() const = 0;
};

// The source of a drop when it is one of ours.
[[nodiscard]] const InternalDraggingSource* internalDraggingSource(const QObject* dropSource);

// The dragged items of the kind, in row order; none without a source.
template <typename T>
[[nodiscard]] std::vector<std::shared_ptr<T>> draggedItemsOfKind(const InternalDraggingSource* source) {
    std::vector<std::shared_ptr<T>> items;
    if (!source) {
        return items;
    }
    for (const auto& item : source->draggedItems()) {
        if (const auto* object = std::get_if<std::shared_ptr<T>>(&item); object && *object) {
            items.push_back(*object);
        }
    }
    return items;
}

// The page of the first dragged item (itself when it is a page); none without a source or
// items.
[[nodiscard]] std::shared_ptr<qik::Page> draggedItemsPage(const InternalDraggingSource* source);

} // namespace corvalo
