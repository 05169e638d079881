#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QDragMoveEvent>
#include <QDropEvent>

namespace corvalo {

void PagesStripModel::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    beginResetModel();
    m_container = container;
    m_pages.clear();
    if (container) {
        m_pages.assign(container->begin(), container->end());
    }
    endResetModel();
}

std::shared_ptr<qik::Page> PagesStripModel::page(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_pages.size() ? m_pages[static_cast<std::size_t>(row)].lock()
                                                                      : nullptr;
}

void PagesStripModel::pageWasAdded(qik::Page& page) {
    const auto container = m_container.lock();
    const auto index = container ? container->indexOfPage(page) : std::nullopt;
    if (!index || static_cast<std::size_t>(*index) > m_pages.size()) {
        setPageContainer(container);
        return;
    }
    const int row = static_cast<int>(*index);
    beginInsertRows({}, row, row);
    m_pages.insert(m_pages.begin() + row, (*container)[*index]);
    endInsertRows();
}

void PagesStripModel::pageWasRemoved(std::int64_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_pages.size()) {
        setPageContainer(m_container.lock());
        return;
    }
    const int row = static_cast<int>(index);
    beginRemoveRows({}, row, row);
    m_pages.erase(m_pages.begin() + row);
    endRemoveRows();
}

void PagesStripModel::pageWasMoved(std::int64_t fromIndex, std::int64_t toIndex) {
    const auto count = static_cast<std::int64_t>(m_pages.size());
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) {
        setPageContainer(m_container.lock());
        return;
    }
    if (fromIndex == toIndex) {
        return;
    }
    const int from = static_cast<int>(fromIndex);
    const int to = static_cast<int>(toIndex);
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    auto page = m_pages[static_cast<std::size_t>(from)];
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + to, std::move(page));
    endMoveRows();
}

int PagesStripModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_pages.size());
}

QVariant PagesStripModel::data(const QModelIndex& index, int role) const {
    const auto page = this->page(index.row());
    if (!page || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return QString::fromStdString(page->titleOrPlaceholderTitle());
}

Qt::ItemFlags PagesStripModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::ItemIsDropEnabled;
}

PagesCollectionView::PagesCollectionView(QWidget* parent) : QListView(parent) {
    setObjectName("pagesCollectionView");
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridSize(QSize(88, 80));
    // The row that holds the strip is as high as the strip.
    setFixedHeight(89);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void PagesCollectionView::setDragHooks(DragStarter starter, DropHandler drop) {
    m_dragStarter = std::move(starter);
    m_dropHandler = std::move(drop);
}

int PagesCollectionView::dropIndex(const QPoint& position) const {
    const int count = model() ? model()->rowCount() : 0;
    const QModelIndex over = indexAt(position);
    if (!over.isValid()) {
        // Past the last page, or before the first.
        for (int row = 0; row < count; ++row) {
            if (position.x() < visualRect(model()->index(row, 0)).left()) {
                return row;
            }
        }
        return count;
    }
    const QRect rect = visualRect(over);
    return position.x() < rect.center().x() ? over.row() : over.row() + 1;
}

void PagesCollectionView::startDrag(Qt::DropActions) {
    if (m_dragStarter) {
        m_dragStarter();
    }
}

void PagesCollectionView::dragEnterEvent(QDragEnterEvent* event) { event->accept(); }

void PagesCollectionView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action =
        m_dropHandler ? m_dropHandler(*event, dropIndex(event->position().toPoint()), false) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
}

void PagesCollectionView::dropEvent(QDropEvent* event) {
    const int index = dropIndex(event->position().toPoint());
    const Qt::DropAction action = m_dropHandler ? m_dropHandler(*event, index, false) : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction || m_dropHandler(*event, index, true) == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace corvalo
