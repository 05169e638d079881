// The drag data of model objects dragged out of a window (layers, channels or pages): each
// object's own pasteboard types (the first object's), and for other programs a URL list of
// one TIFF file per object, written into a fresh temporary folder when a target first asks
// for it. Main thread.
#pragma once

#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"

#include <memory>
#include <vector>

class QMimeData;

namespace corvalo {

// The drag data of the items; none when no item can be written.
[[nodiscard]] std::unique_ptr<QMimeData> modelDragData(const std::vector<DraggedItem>& items);

} // namespace corvalo
