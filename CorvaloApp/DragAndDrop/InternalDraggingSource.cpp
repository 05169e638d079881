/*
 * Finds the application view behind a drop and the page its dragged items belong to, so a target
 * can judge the drag without reading its data.
 */
#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QObject>

#include <type_traits>

namespace corvalo {

const InternalDraggingSource* internalDraggingSource(const QObject* dropSource) {
    // QObject and InternalDraggingSource are unrelated bases, so this casts across the widget's
    // actual class; a null or foreign source gives null.
    return dynamic_cast<const InternalDraggingSource*>(dropSource);
}

std::shared_ptr<qik::Page> draggedItemsPage(const InternalDraggingSource* source) {
    if (!source || source->draggedItems().empty()) {
        return nullptr;
    }
    return std::visit(
        [](const auto& item) -> std::shared_ptr<qik::Page> {
            using T = std::decay_t<decltype(item)>;
            // Only the first item counts: if it is null the answer is null, even when later items
            // have a page.
            if (!item) {
                return nullptr;
            }
            if constexpr (std::is_same_v<T, std::shared_ptr<qik::Page>>) {
                return item;
            } else {
                return item->page();
            }
        },
        source->draggedItems().front());
}

} // namespace corvalo
