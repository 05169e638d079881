// The pages strip: a horizontal list of the document's pages in the Pages row of the layer
// outline. PagesStripModel adapts the page container: it keeps its own list of the pages
// and changes it when told that the container added, removed or moved a page, one begin/end
// pair each. PagesCollectionView shows it, keeps the dragged pages for drop targets of this
// application, and hands drags and drops to its controller; drops land between pages (the
// drop index is the item it lands before). Main thread.
#pragma once

#include "CorvaloApp/LayerPanel/InternalDraggingSource.hpp"

#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class PagesStripModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] std::shared_ptr<qik::Page> page(int row) const;
    void pageWasAdded(qik::Page& page);
    void pageWasRemoved(std::int64_t index);
    void pageWasMoved(std::int64_t fromIndex, std::int64_t toIndex);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::weak_ptr<qik::PageContainer> m_container;
    std::vector<std::weak_ptr<qik::Page>> m_pages;
};

class PagesCollectionView final : public QListView, public InternalDraggingSource {
public:
    using DragStarter = std::function<void()>;
    // Judges (`accept` false) or carries out a drop before the page at `index`; answers the
    // operation or whether it was done (anything but IgnoreAction).
    using DropHandler = std::function<Qt::DropAction(const QDropEvent& event, int index, bool accept)>;

    explicit PagesCollectionView(QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return m_draggedItems; }
    void setDraggedItems(std::vector<DraggedItem> items) { m_draggedItems = std::move(items); }
    void setDragHooks(DragStarter starter, DropHandler drop);
    // The index a drop at the point lands before.
    [[nodiscard]] int dropIndex(const QPoint& position) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::vector<DraggedItem> m_draggedItems;
    DragStarter m_dragStarter;
    DropHandler m_dropHandler;
};

} // namespace corvalo
