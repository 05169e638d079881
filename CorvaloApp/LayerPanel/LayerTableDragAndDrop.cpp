// Drags from the layer outline and drops on it.
#include "CorvaloApp/LayerPanel/DroppedFileReading.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "CorvaloApp/LayerPanel/MimeDataPasteboard.hpp"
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
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <fstream>

namespace corvalo {

namespace {

using Kind = LayerTableItem::Kind;

template <typename T>
std::vector<std::shared_ptr<T>> draggedOf(const LayerTableController::Drag& drag) {
    std::vector<std::shared_ptr<T>> items;
    if (!drag.source) {
        return items;
    }
    for (const auto& item : drag.source->draggedItems()) {
        if (const auto* object = std::get_if<std::shared_ptr<T>>(&item); object && *object) {
            items.push_back(*object);
        }
    }
    return items;
}

bool hasAnyType(const QMimeData& data, std::span<const std::string_view> types) {
    return std::any_of(types.begin(), types.end(), [&](std::string_view type) {
        return data.hasFormat(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
    });
}

std::vector<std::filesystem::path> readableFiles(const QMimeData& data) {
    auto files = droppedFiles(data);
    std::erase_if(files, [](const auto& file) { return !isReadableDroppedFile(file); });
    return files;
}

bool hasPageContainerTypes(const QMimeData& data) {
    const auto types = qik::pasteboardReadableTypes();
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& type) { return data.hasFormat(QString::fromStdString(type)); });
}

// Drag data of layers, channels or pages: each object's own pasteboard types (the first
// object's), and for other programs a URL list of one TIFF file per object, written into a
// fresh temporary folder when a target first asks for it.
class LayerPanelDragData final : public QMimeData {
public:
    struct Entry {
        std::shared_ptr<const fnd::PasteboardWriting> writer;
        std::string fileName;
    };
    explicit LayerPanelDragData(std::vector<Entry> entries) : m_entries(std::move(entries)) {
        for (const auto& type : m_entries.front().writer->writableTypes(m_pasteboard)) {
            m_types.append(QString::fromStdString(type));
        }
    }

    [[nodiscard]] QStringList formats() const override { return QStringList{"text/uri-list"} + m_types; }
    [[nodiscard]] bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferredType) const override {
        if (type != QStringLiteral("text/uri-list")) {
            if (!m_types.contains(type)) {
                return {};
            }
            const auto data = m_entries.front().writer->pasteboardPropertyList(type.toStdString());
            return data ? QByteArray(reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()))
                        : QVariant();
        }
        if (m_urls.isEmpty()) {
            writeFiles();
        }
        if (preferredType.id() == QMetaType::QByteArray || preferredType.id() == QMetaType::QString) {
            QByteArray list;
            for (const QUrl& url : m_urls) {
                list += url.toEncoded() + "\r\n";
            }
            return preferredType.id() == QMetaType::QString ? QVariant(QString::fromUtf8(list)) : QVariant(list);
        }
        QVariantList urls;
        for (const QUrl& url : m_urls) {
            urls.append(url);
        }
        return urls;
    }

private:
    void writeFiles() const {
        QTemporaryDir folder(QDir::tempPath() + "/corvalo-drag-XXXXXX");
        if (!folder.isValid()) {
            return;
        }
        folder.setAutoRemove(false);
        for (const auto& entry : m_entries) {
            const auto data = entry.writer->pasteboardPropertyList(fnd::pasteboardType::tiff);
            if (!data) {
                continue;
            }
            // Names are made unique within the folder: two layers may share a title.
            std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / entry.fileName;
            for (int n = 2; std::filesystem::exists(file); ++n) {
                file = file.parent_path() /
                       (std::filesystem::path(entry.fileName).stem().string() + " " + std::to_string(n) + ".tiff");
            }
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
            if (out) {
                m_urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
            }
        }
    }

    std::vector<Entry> m_entries;
    QStringList m_types;
    fnd::MemoryPasteboard m_pasteboard{std::string(fnd::pasteboardName::drag)};
    mutable QList<QUrl> m_urls;
};

} // namespace

std::unique_ptr<QMimeData> LayerTableController::dragData(const std::vector<DraggedItem>& items) const {
    std::vector<LayerPanelDragData::Entry> entries;
    for (const auto& item : items) {
        if (const auto* layer = std::get_if<std::shared_ptr<qik::ImageLayer>>(&item)) {
            entries.push_back({std::make_shared<qik::LayerPasteboardWriter>(*layer), (*layer)->filePromiseFileName()});
        } else if (const auto* channel = std::get_if<std::shared_ptr<qik::AlphaChannel>>(&item)) {
            entries.push_back(
                {std::make_shared<qik::AlphaChannelPasteboardWriter>(*channel), (*channel)->promisedFileName()});
        } else if (const auto* page = std::get_if<std::shared_ptr<qik::Page>>(&item)) {
            entries.push_back({std::make_shared<qik::PagePasteboardWriter>(*page), qik::pagePromisedFileName(**page)});
        }
    }
    if (entries.empty()) {
        return nullptr;
    }
    return std::make_unique<LayerPanelDragData>(std::move(entries));
}

void LayerTableController::startOutlineDrag() {
    std::vector<DraggedItem> items;
    for (const auto& object : selectedItems()) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(object)) {
            items.emplace_back(std::move(layer));
        } else if (auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(object)) {
            items.emplace_back(std::move(channel));
        }
    }
    auto data = dragData(items);
    if (!data) {
        return;
    }
    m_outline->setDraggedItems(std::move(items));
    auto* drag = new QDrag(m_outline);
    drag->setMimeData(data.release());
    if (const auto pixmap = dragPixmap(m_outline->currentIndex()); !pixmap.isNull()) {
        drag->setPixmap(pixmap);
    }
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_outline->setDraggedItems({});
}

std::shared_ptr<qik::Page> LayerTableController::sourcePage(const Drag& drag) const {
    if (!drag.source || drag.source->draggedItems().empty()) {
        return nullptr;
    }
    const auto& first = drag.source->draggedItems().front();
    if (const auto* page = std::get_if<std::shared_ptr<qik::Page>>(&first)) {
        return *page;
    }
    if (const auto* layer = std::get_if<std::shared_ptr<qik::ImageLayer>>(&first)) {
        return *layer ? (*layer)->page() : nullptr;
    }
    const auto& channel = std::get<std::shared_ptr<qik::AlphaChannel>>(first);
    return channel ? channel->page() : nullptr;
}

bool LayerTableController::canReadLayers(const QMimeData& data) const {
    static constexpr std::array<std::string_view, 3> layerTypes{
        qik::pasteboardType::groupLayer, qik::pasteboardType::contentLayer, qik::pasteboardType::adjustmentLayer};
    return hasAnyType(data, layerTypes) || hasPageContainerTypes(data) ||
           (groupLayerFromFileMaker() && !readableFiles(data).empty());
}

bool LayerTableController::canReadSelectionMasks(const QMimeData& data) const {
    return hasAnyType(data, qik::alphaChannelReadableTypes) || !readableFiles(data).empty();
}

LayerTableController::DropOperation LayerTableController::validateDrop(const Drag& drag, const QModelIndex& itemIndex,
                                                                       int childIndex) const {
    const auto page = m_page.lock();
    const auto* item = m_model->item(itemIndex);
    if (!page || !item) {
        return DropOperation::none;
    }
    const auto source = sourcePage(drag);
    const bool fromThisPage = source && source == page;
    const bool isLayerTarget = item == &m_model->layersSection() ||
                               (item->kind == Kind::layer && std::dynamic_pointer_cast<qik::GroupLayer>(item->layer));
    if (isLayerTarget) {
        if (fromThisPage && drag.isExactlyCopy) {
            return DropOperation::copy;
        }
        if (fromThisPage) {
            const auto layers = qik::layersByRemovingIncludedSublayers(draggedOf<qik::ImageLayer>(drag));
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
        if (drag.source) {
            return drag.source->draggedItems().empty() ? DropOperation::none : DropOperation::copy;
        }
        return drag.data && canReadLayers(*drag.data) ? DropOperation::copy : DropOperation::none;
    }
    if (item->kind == Kind::selectionMask && childIndex == -1) {
        const auto channels = draggedOf<qik::AlphaChannel>(drag);
        // The selection mask dropped on its own row would only copy itself.
        if (channels.empty() || channels.front() == page->selectionMask()) {
            return DropOperation::none;
        }
        return DropOperation::copy;
    }
    const auto n = page->savedSelectionMasksCount();
    if (item == &m_model->selectionMasksSection() && (childIndex == -1 || (childIndex >= 2 && childIndex <= n + 2))) {
        if (!drag.data || !canReadSelectionMasks(*drag.data)) {
            return DropOperation::none;
        }
        if (!fromThisPage) {
            return DropOperation::copy;
        }
        const auto channels = draggedOf<qik::AlphaChannel>(drag);
        if (channels.empty() || std::find(channels.begin(), channels.end(), page->selectionMask()) != channels.end()) {
            return DropOperation::copy;
        }
        return drag.isExactlyCopy ? DropOperation::copy : DropOperation::move;
    }
    return DropOperation::none;
}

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

bool LayerTableController::acceptDrop(const Drag& drag, const QModelIndex& itemIndex, int childIndex) {
    const auto page = m_page.lock();
    const auto* item = m_model->item(itemIndex);
    if (!page || !item) {
        return false;
    }
    auto* undo = page->undoManager();
    if (item->kind == Kind::selectionMask && childIndex == -1) {
        const auto channels = draggedOf<qik::AlphaChannel>(drag);
        if (channels.empty()) {
            return false;
        }
        const auto& mask = page->selectionMask();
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
        const std::int64_t modelIndex = std::max<std::int64_t>(0, targetGroup->layerCount() - child);
        const auto dragged = draggedOf<qik::ImageLayer>(drag);
        std::vector<std::shared_ptr<qik::ImageLayer>> samePage;
        std::copy_if(dragged.begin(), dragged.end(), std::back_inserter(samePage),
                     [&](const auto& layer) { return layer->page() == page; });
        if (!samePage.empty() && !drag.isExactlyCopy) {
            const auto moving = qik::layersByRemovingIncludedSublayers(samePage);
            std::exception_ptr error;
            {
                fnd::UndoGroup group(undo);
                try {
                    moveLayers(moving, targetGroup, modelIndex);
                } catch (...) {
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
        if (drag.source && !drag.source->draggedItems().empty()) {
            return false;
        }
        return insertLayers(drag, targetGroup, child);
    }
    if (item == &m_model->selectionMasksSection()) {
        const std::int64_t insertion = childIndex < 0 ? page->savedSelectionMasksCount() : childIndex - 2;
        const auto dragged = draggedOf<qik::AlphaChannel>(drag);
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
            auto wrapper = qik::GroupLayer::make();
            for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
                wrapper->addLayer(*it);
            }
            collected.push_back(std::move(wrapper));
        }
    }
    bool inserted = false;
    if (!collected.empty()) {
        std::reverse(collected.begin(), collected.end());
        auto* undo = page->undoManager();
        fnd::UndoGroup undoGroup(undo);
        try {
            m_host.insertGroupLayers(collected, group, std::max<std::int64_t>(0, group->layerCount() - childIndex));
            inserted = true;
            if (undo) {
                undo->setActionName(collected.size() == 1 ? fnd::localizedString("Place File", "Place File undo")
                                                          : fnd::localizedString("Place Files", "Place Files undo"));
            }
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
