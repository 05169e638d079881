#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"

#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QStyleOptionButton>

namespace corvalo {

LayerTableOutlineView::LayerTableOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName("layerInspectorTable");
    setHeaderHidden(true);
    setTreePosition(LayerTableModel::outlineColumn);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setExpandsOnDoubleClick(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void LayerTableOutlineView::setDragHooks(DragStarter starter, DropContext context, DropOperation operation) {
    m_dragStarter = std::move(starter);
    m_dropContext = std::move(context);
    m_dropOperation = std::move(operation);
}

int LayerTableOutlineView::checkboxColumnWidth() const {
    // What a checkbox without a title asks for (its size hint), measured before any exists.
    QStyleOptionButton option;
    option.initFrom(this);
    const int box = style()->sizeFromContents(QStyle::CT_CheckBox, &option, QSize(), this).width();
    return box + 2 * style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

void LayerTableOutlineView::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    if (event->type() == QEvent::StyleChange && header()->count() == 2) {
        header()->resizeSection(LayerTableModel::checkboxColumn, checkboxColumnWidth());
    }
}

LayerTableModel* LayerTableOutlineView::layerModel() const { return dynamic_cast<LayerTableModel*>(model()); }

void LayerTableOutlineView::updateRowSpans() {
    auto* layers = layerModel();
    if (!layers) {
        return;
    }
    // The checkbox column is as narrow as its box; the outline column takes the rest.
    if (header()->count() == 2) {
        header()->setStretchLastSection(true);
        header()->setSectionResizeMode(LayerTableModel::checkboxColumn, QHeaderView::Fixed);
        header()->resizeSection(LayerTableModel::checkboxColumn, checkboxColumnWidth());
    }
    const QModelIndex root;
    for (int row = 0; row < layers->rowCount(root); ++row) {
        const QModelIndex section = layers->index(row, 0, root);
        setFirstColumnSpanned(row, root, true);
        expand(section);
        if (layers->item(section) == &layers->pagesSection() && layers->rowCount(section) == 1) {
            setFirstColumnSpanned(0, section, true);
        }
        if (layers->item(section) == &layers->selectionMasksSection()) {
            for (int child = 0; child < layers->rowCount(section); ++child) {
                const auto* item = layers->item(layers->index(child, 0, section));
                setFirstColumnSpanned(child, section, item && item->kind == LayerTableItem::Kind::spacer);
            }
        }
    }
}

void LayerTableOutlineView::startDrag(Qt::DropActions) {
    // The model follows the page, so a finished move takes nothing out of it here.
    if (m_dragStarter) {
        m_dragStarter();
    }
}

void LayerTableOutlineView::applyDropOperation(QDropEvent& event) const {
    if (!event.isAccepted() || !m_dropOperation) {
        return;
    }
    const Qt::DropAction action = m_dropOperation();
    if (action == Qt::IgnoreAction) {
        event.ignore();
    } else {
        event.setDropAction(action);
        event.accept();
    }
}

void LayerTableOutlineView::dragEnterEvent(QDragEnterEvent* event) {
    if (m_dropContext) {
        m_dropContext(*event);
    }
    QTreeView::dragEnterEvent(event);
    // Whether the drop is allowed depends on where it lands: dragMoveEvent decides.
    event->accept();
}

void LayerTableOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    if (m_dropContext) {
        m_dropContext(*event);
    }
    QTreeView::dragMoveEvent(event);
    applyDropOperation(*event);
}

void LayerTableOutlineView::dropEvent(QDropEvent* event) {
    if (m_dropContext) {
        m_dropContext(*event);
    }
    QTreeView::dropEvent(event);
    applyDropOperation(*event);
}

void LayerTableOutlineView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const auto* layers = layerModel();
    const auto* item = layers ? layers->item(index) : nullptr;
    if (item && item->kind != LayerTableItem::Kind::layer) {
        return;
    }
    QTreeView::drawBranches(painter, rect, index);
}

} // namespace corvalo
