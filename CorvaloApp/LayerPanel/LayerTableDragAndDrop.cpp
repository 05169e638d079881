// Drags from the layer outline and drops on it.
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/DragAndDrop/MimeDataPasteboard.hpp"
#include "CorvaloApp/DragAndDrop/ModelDragData.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include <QDrag>
#include <QMimeData>

#include <algorithm>

namespace corvalo {

namespace {

using Kind = LayerTableItem::Kind;

} // namespace

std::unique_ptr<QMimeData> LayerTableController::dragData(const std::vector<DraggedItem>& items) const {
    return modelDragData(items);
}

// Collects the selected layers and channels in row order, hands their data to Qt and blocks until
// the drag ends. An empty result from dragData cancels the drag before the table's state is
// touched.
void LayerTableController::startOutlineDrag() {
    std::vector<DraggedItem> items;
    for (const auto& object : selectedItems()) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(object)) {
            items.emplace_back(std::move(layer));
        } else if (auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(object)) {
            items.emplace_back(std::move(channel));
        }
    }
    // The data is built before the items are moved into the table further down; after that
    // std::move the local vector can no longer be relied on.
    auto data = dragData(items);
    if (!data) {
        return;
    }
    m_ui.layerInspectorTable->setDraggedItems(std::move(items));
    auto* drag = new QDrag(m_ui.layerInspectorTable);
    // QDrag takes ownership of the mime data, hence the release.
    drag->setMimeData(data.release());
    // The image is that of the current row only, even when several rows are dragged. A row without
    // a cell image leaves Qt's default drag picture.
    if (const auto pixmap = dragPixmap(m_ui.layerInspectorTable->currentIndex()); !pixmap.isNull()) {
        drag->setPixmap(pixmap);
    }
    // exec returns only after the drop or the cancel, so the dragged items must be set before it
    // and cleared after it. Clearing earlier would leave validateDrop and acceptDrop without the
    // items they judge by.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_ui.layerInspectorTable->setDraggedItems({});
}

// Dropped files count only when a file maker is installed, because insertLayers needs that maker
// to turn a file into a layer. Without it, a drag of files alone gets no offer to copy.
bool LayerTableController::canReadLayers(const QMimeData& data) const {
    static constexpr std::array<std::string_view, 3> layerTypes{
        qik::pasteboardType::groupLayer, qik::pasteboardType::contentLayer, qik::pasteboardType::adjustmentLayer};
    return hasAnyFormat(data, layerTypes) || hasAnyFormat(data, qik::pasteboardReadableTypes()) ||
           (groupLayerFromFileMaker() && !readableDroppedFiles(data).empty());
}

bool LayerTableController::canReadSelectionMasks(const QMimeData& data) const {
    return hasAnyFormat(data, qik::alphaChannelReadableTypes) || !readableDroppedFiles(data).empty();
}

// Decides what a drop would do without changing the page. The cases follow the branches of
// acceptDrop, so a change to one method usually needs the same change in the other.
LayerTableController::DropOperation LayerTableController::validateDrop(const Drag& drag, const QModelIndex& itemIndex,
                                                                       int childIndex) const {
    const auto page = m_page.lock();
    const auto* item = m_model->item(itemIndex);
    if (!page || !item) {
        return DropOperation::none;
    }
    const auto source = draggedItemsPage(drag.source);
    const bool fromThisPage = source && source == page;
    const bool isLayerTarget = item == &m_model->layersSection() ||
                               (item->kind == Kind::layer && std::dynamic_pointer_cast<qik::GroupLayer>(item->layer));
    if (isLayerTarget) {
        // An exact copy is answered before the ancestry test below: a copied group may land inside
        // its original, since the copy is a different object and no cycle arises.
        if (fromThisPage && drag.isExactlyCopy) {
            return DropOperation::copy;
        }
        if (fromThisPage) {
            // acceptDrop applies the same reduction before it moves anything, so both methods
            // judge the same list. An empty list, as when only masks are dragged, is refused.
            const auto layers =
                qik::layersByRemovingIncludedSublayers(draggedItemsOfKind<qik::ImageLayer>(drag.source));
            if (layers.empty()) {
                return DropOperation::none;
            }
            // A group never goes into itself or below itself.
            for (const auto* target = item; target && target->kind == Kind::layer; target = target->parent) {
                if (std::find(layers.begin(), layers.end(), target->layer) != layers.end()) {
                    return DropOperation::none;
                }
            }
            return DropOperation::move;
        }
        // Items of another page are offered as copies, never as moves. Data from outside the panel
        // is judged by its formats instead.
        if (drag.source) {
            return drag.source->draggedItems().empty() ? DropOperation::none : DropOperation::copy;
        }
        return drag.data && canReadLayers(*drag.data) ? DropOperation::copy : DropOperation::none;
    }
    // Only a drop on the row itself (child index -1) replaces the selection mask; a position
    // between rows is not accepted here. Only the first dragged channel is compared, because
    // acceptDrop uses only that one.
    if (item->kind == Kind::selectionMask && childIndex == -1) {
        const auto channels = draggedItemsOfKind<qik::AlphaChannel>(drag.source);
        // The selection mask dropped on its own row would only copy itself.
        if (channels.empty() || channels.front() == page->selectionMask()) {
            return DropOperation::none;
        }
        return DropOperation::copy;
    }
    const auto n = page->savedSelectionMasksCount();
    // Saved masks start at child row 2 of this section. With n = 3 the accepted positions are 2 to
    // 5, which acceptDrop turns into mask indexes 0 to 3; -1 is a drop on the section itself and
    // appends.
    if (item == &m_model->selectionMasksSection() && (childIndex == -1 || (childIndex >= 2 && childIndex <= n + 2))) {
        if (!drag.data || !canReadSelectionMasks(*drag.data)) {
            return DropOperation::none;
        }
        if (!fromThisPage) {
            return DropOperation::copy;
        }
        const auto channels = draggedItemsOfKind<qik::AlphaChannel>(drag.source);
        // The page's selection mask stays where it is, so a drag that includes it is shown as a
        // copy, even when saved masks are dragged along. acceptDrop makes the same choice through
        // movesSelectionMask.
        if (channels.empty() || std::find(channels.begin(), channels.end(), page->selectionMask()) != channels.end()) {
            return DropOperation::copy;
        }
        return drag.isExactlyCopy ? DropOperation::copy : DropOperation::move;
    }
    return DropOperation::none;
}

// Opens no undo group of its own and lets errors through, so the caller supplies both. Layers
// moved before an error stay moved as far as this method is concerned.
void LayerTableController::moveLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                      const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    // From the lowest row up, each lands above the one moved before it.
    std::int64_t running = index;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const auto& layer = *it;
        const auto current = layer->owner() == group ? group->index(*layer) : std::nullopt;
        // A layer that leaves a place below the target shifts the rest down by one, so the running
        // index already points above it. Bottom to top A B C D, moving A and C to 4: A gives B C D
        // A, the index stays 4, C gives B D A C. A layer from above or from another group shifts
        // nothing below, so the index must grow.
        const bool wasBelow = current && static_cast<std::int64_t>(*current) < running;
        qik::moveLayer(*page, layer, group, running);
        if (!wasBelow) {
            ++running;
        }
    }
}

void LayerTableController::insertSavedSelectionMasks(const std::vector<std::shared_ptr<qik::AlphaChannel>>& masks,
                                                     std::int64_t index) {
    const auto page = m_page.lock();
    if (masks.empty() || !page) {
        return;
    }
    {
        // The inner block closes the undo group before the selection changes. If adding a mask
        // throws, the action name and the selection below are both skipped and the error reaches
        // the caller.
        fnd::UndoGroup group(page->undoManager());
        for (std::size_t i = 0; i < masks.size(); ++i) {
            page->addSavedSelectionMask(masks[i], index + static_cast<std::int64_t>(i));
        }
        if (auto* undo = page->undoManager()) {
            undo->setActionName(countedActionName("Insert Selection Mask(s)", "Drop Selection Mask(s) undo",
                                                  static_cast<std::int64_t>(masks.size())));
        }
    }
    selectItems(Items(masks.begin(), masks.end()), false);
}

// Carries out the drop and returns whether it was taken. The target picks the branch; within it,
// items of this page are moved unless a copy was asked for, other dragged items are copied, and
// data without items is read from files or the pasteboard.
bool LayerTableController::acceptDrop(const Drag& drag, const QModelIndex& itemIndex, int childIndex) {
    const auto page = m_page.lock();
    const auto* item = m_model->item(itemIndex);
    if (!page || !item) {
        return false;
    }
    auto* undo = page->undoManager();
    if (item->kind == Kind::selectionMask && childIndex == -1) {
        const auto channels = draggedItemsOfKind<qik::AlphaChannel>(drag.source);
        if (channels.empty()) {
            return false;
        }
        const auto& mask = page->selectionMask();
        // The mask object stays in place and only its canvas is replaced. The canvas is copied so
        // that later painting on one mask does not change the other. The cast is unchecked and
        // relies on the copy being a PaintableMaskCanvas.
        mask->setCanvas(std::static_pointer_cast<qik::PaintableMaskCanvas>(channels.front()->canvas()->copy()));
        if (auto* maskUndo = mask->undoManager()) {
            maskUndo->setActionName(fnd::localizedString("Set Selection Mask", "Set Selection Mask undo"));
        }
        return true;
    }
    const auto targetGroup = item == &m_model->layersSection() ? page->rootLayer()
                             : item->kind == Kind::layer       ? std::dynamic_pointer_cast<qik::GroupLayer>(item->layer)
                                                               : nullptr;
    if (targetGroup) {
        const int child = childIndex < 0 ? 0 : childIndex;
        // Outline rows count from the top, model indexes from the bottom. In a group of 5 layers,
        // child row 1 becomes index 4, just below the top layer; a drop on the group itself counts
        // as row 0 and becomes index 5, the top. The maximum keeps a row beyond the end at index
        // 0.
        const std::int64_t modelIndex = std::max<std::int64_t>(0, targetGroup->layerCount() - child);
        const auto dragged = draggedItemsOfKind<qik::ImageLayer>(drag.source);
        std::vector<std::shared_ptr<qik::ImageLayer>> samePage;
        std::copy_if(dragged.begin(), dragged.end(), std::back_inserter(samePage),
                     [&](const auto& layer) { return layer->page() == page; });
        // Requires at least one layer of this page; with an exact copy asked for, the same layers
        // go on to the copying branch below.
        if (!samePage.empty() && !drag.isExactlyCopy) {
            const auto moving = qik::layersByRemovingIncludedSublayers(samePage);
            std::exception_ptr error;
            {
                fnd::UndoGroup group(undo);
                try {
                    moveLayers(moving, targetGroup, modelIndex);
                } catch (...) {
                    // The error is held until the undo group has closed, so it is presented
                    // outside the group. Layers that moved before it remain moved under the named
                    // step, which is why the drop still reports true.
                    error = std::current_exception();
                }
                if (undo) {
                    undo->setActionName(countedActionName("Reorder Layer(s)", "Drag Reorder Layer(s) undo",
                                                          static_cast<std::int64_t>(moving.size())));
                }
            }
            if (error) {
                presentError(error);
            }
            return true;
        }
        if (!dragged.empty()) {
            const auto tops = qik::layersByRemovingIncludedSublayers(dragged);
            Items copies;
            {
                fnd::UndoGroup group(undo);
                std::int64_t at = modelIndex;
                // The lowest first, so the copies keep their order from the top down.
                for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
                    auto copy = (*it)->copy();
                    try {
                        targetGroup->addLayer(copy, at);
                        // The index advances only after a successful insertion, so a refused copy
                        // leaves no gap. With two layers and index 2, the lower copy lands at 2
                        // and the upper at 3.
                        ++at;
                        copies.push_back(copy);
                    } catch (const std::exception&) {
                        // One refused copy does not stop the others.
                    }
                }
                selectItems(copies, false);
                if (undo) {
                    undo->setActionName(countedActionName("Insert Layer(s)", "Drop Insert Layer(s) undo",
                                                          static_cast<std::int64_t>(dragged.size())));
                }
            }
            return true;
        }
        // Dragged items that hold no layers, such as masks, stop here. Otherwise their drag data,
        // which carries files meant for other programs, could be read back as dropped files.
        if (drag.source && !drag.source->draggedItems().empty()) {
            return false;
        }
        // Passes the outline row, not the model index, because insertLayers converts it against
        // the group's layer count itself.
        return insertLayers(drag, targetGroup, child);
    }
    if (item == &m_model->selectionMasksSection()) {
        // Undoes the two-row offset of the section: child row 2 is mask index 0. Rows 0 and 1
        // would give a negative index, and validateDrop refuses them.
        const std::int64_t insertion = childIndex < 0 ? page->savedSelectionMasksCount() : childIndex - 2;
        const auto dragged = draggedItemsOfKind<qik::AlphaChannel>(drag.source);
        std::vector<std::shared_ptr<qik::AlphaChannel>> samePage;
        std::copy_if(dragged.begin(), dragged.end(), std::back_inserter(samePage),
                     [&](const auto& mask) { return mask->page() == page; });
        const bool movesSelectionMask =
            std::find(samePage.begin(), samePage.end(), page->selectionMask()) != samePage.end();
        if (!samePage.empty() && !movesSelectionMask && !drag.isExactlyCopy) {
            fnd::UndoGroup group(undo);
            // Each lands after the one moved before it, so the masks keep their dragged order.
            std::int64_t at = insertion;
            for (const auto& mask : samePage) {
                page->moveSavedSelectionMask(mask, at);
                // Reads back where the mask really ended up instead of counting, since taking it
                // from an earlier place shifts the others. If it now sits at 2, the next goes to
                // 3.
                if (const auto now = page->indexOfSavedSelectionMask(*mask)) {
                    at = *now + 1;
                }
            }
            if (undo) {
                undo->setActionName(countedActionName("Reorder Selection Mask(s)",
                                                      "Drag Reorder Selection Mask(s) undo",
                                                      static_cast<std::int64_t>(samePage.size())));
            }
            return true;
        }
        if (!dragged.empty()) {
            std::vector<std::shared_ptr<qik::AlphaChannel>> copies;
            for (const auto& mask : dragged) {
                // A mask that yields no copy is skipped; the drop fails only when none could be
                // copied.
                if (auto copy = mask->copy()) {
                    copies.push_back(std::move(copy));
                }
            }
            if (copies.empty()) {
                return false;
            }
            Items inserted;
            {
                fnd::UndoGroup group(undo);
                std::int64_t at = insertion;
                // In the dragged order, each below the one before it.
                for (const auto& copy : copies) {
                    try {
                        page->addSavedSelectionMask(copy, at);
                        // Advances only on success, so the accepted copies stay adjacent when one
                        // is refused. The result is true if at least one went in.
                        ++at;
                        inserted.push_back(copy);
                    } catch (const std::exception&) {
                    }
                }
                selectItems(inserted, false);
                if (undo) {
                    undo->setActionName(countedActionName("Insert Selection Mask(s)", "Drop Selection Mask(s) undo",
                                                          static_cast<std::int64_t>(copies.size())));
                }
            }
            return !inserted.empty();
        }
        return insertSelectionMasks(drag, insertion);
    }
    return false;
}

// Gathers layers from files if there are any, otherwise from the pasteboard data, and inserts them
// through the host as one undo step. An error while reading does not stop the insertion of what
// was collected; it is presented at the end.
bool LayerTableController::insertLayers(const Drag& drag, const std::shared_ptr<qik::GroupLayer>& group,
                                        int childIndex) {
    const auto page = m_page.lock();
    if (!drag.data || !page) {
        return false;
    }
    std::vector<std::shared_ptr<qik::ImageLayer>> collected;
    std::exception_ptr firstError;
    const auto files = droppedFiles(*drag.data);
    if (!files.empty()) {
        if (const auto& maker = groupLayerFromFileMaker()) {
            firstError = readEachDroppedFile(files, [&](const std::filesystem::path& file) {
                if (auto layer = maker(file)) {
                    collected.push_back(std::move(layer));
                }
            });
        }
    } else {
        MimeDataPasteboard pasteboard(*drag.data);
        std::vector<std::shared_ptr<qik::ImageLayer>> layers;
        if (auto layer = qik::readLayer(pasteboard)) {
            // A single layer is tried first, then a whole container of pages. Going through each
            // page's children backwards gives a list from the top down, with the first page's
            // layers foremost. The layers are copied because they still belong to the container's
            // pages.
            layers.push_back(std::move(layer));
        } else if (const auto container = qik::readPageContainer(pasteboard)) {
            for (const auto& each : *container) {
                const auto& children = each->rootLayer()->layers();
                for (auto it = children.rbegin(); it != children.rend(); ++it) {
                    layers.push_back((*it)->copy());
                }
            }
        }
        if (layers.size() == 1) {
            collected.push_back(layers.front());
        } else if (layers.size() > 1) {
            // Several layers arrive as one group, so pasteboard data adds at most one entry to the
            // collected list. The second reversal adds them lowest first: a list b, a, d, c is
            // added as c, d, a, b.
            auto wrapper = qik::GroupLayer::make();
            for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
                wrapper->addLayer(*it);
            }
            collected.push_back(std::move(wrapper));
        }
    }
    bool inserted = false;
    if (!collected.empty()) {
        // Turns the top-first file order into the bottom-first order of the model.
        std::reverse(collected.begin(), collected.end());
        auto* undo = page->undoManager();
        // Opened only once there is something to insert, and closed at the end of this block,
        // before any error is presented.
        fnd::UndoGroup undoGroup(undo);
        try {
            m_host.insertGroupLayers(collected, group, std::max<std::int64_t>(0, group->layerCount() - childIndex));
            inserted = true;
            if (undo) {
                undo->setActionName(collected.size() == 1 ? fnd::localizedString("Place File", "Place File undo")
                                                          : fnd::localizedString("Place Files", "Place Files undo"));
            }
        } catch (...) {
            // A reading error came first and is kept; an insertion error is presented only if
            // reading had none.
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        presentError(firstError);
    }
    return inserted;
}

// The counterpart of insertLayers for masks, where one file may supply several. It needs no undo
// group here, since insertSavedSelectionMasks opens one and selects the result.
bool LayerTableController::insertSelectionMasks(const Drag& drag, std::int64_t index) {
    if (!drag.data) {
        return false;
    }
    std::vector<std::shared_ptr<qik::AlphaChannel>> collected;
    std::exception_ptr firstError;
    const auto files = droppedFiles(*drag.data);
    if (!files.empty()) {
        firstError = readEachDroppedFile(files, [&](const std::filesystem::path& file) {
            const auto masks = readSelectionMasks(file);
            collected.insert(collected.end(), masks.begin(), masks.end());
        });
    } else {
        MimeDataPasteboard pasteboard(*drag.data);
        if (auto channel = qik::readAlphaChannel(pasteboard)) {
            collected.push_back(std::move(channel));
        }
    }
    bool inserted = false;
    if (!collected.empty()) {
        try {
            insertSavedSelectionMasks(collected, index);
            // Reached only if every collected mask went in; an error partway leaves the result
            // false.
            inserted = true;
        } catch (...) {
            if (!firstError) {
                firstError = std::current_exception();
            }
        }
    }
    if (firstError) {
        presentError(firstError);
    }
    return inserted;
}

} // namespace corvalo
