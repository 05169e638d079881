// The cells of the outline's layer rows: the colour-label cell with the visibility checkbox
// in the checkbox column, the layer cell and its row behaviour in the outline column. The
// view deletes a row's widgets with the row and keeps them with it when it moves.
#include "CorvaloApp/LayerPanel/ColorTableCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerSectionCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerRowView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "CorvaloApp/LayerPanel/SelectionMaskCellView.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QLineEdit>

namespace corvalo {

void LayerTableController::installRowCells(const QModelIndex& parent, int first, int last) {
    // Sections the user collapsed stay so when the outline is built again.
    if (!parent.isValid()) {
        for (int row = first; row <= last; ++row) {
            const QModelIndex section = m_model->index(row, 0);
            const auto* item = m_model->item(section);
            if (item && item->kind == LayerTableItem::Kind::section &&
                m_collapsedSections.contains(item->title.toStdString())) {
                m_ui.layerInspectorTable->collapse(section);
            }
        }
    }
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, LayerTableModel::outlineColumn, parent);
        const auto* item = m_model->item(index);
        if (!item) {
            continue;
        }
        if (item->kind == LayerTableItem::Kind::layer && item->layer && !m_ui.layerInspectorTable->indexWidget(index)) {
            auto* labelCell = new ColorTableCellView(m_host);
            labelCell->setObjectValue(item->layer);
            m_ui.layerInspectorTable->setIndexWidget(index.siblingAtColumn(LayerTableModel::checkboxColumn), labelCell);
            auto* cell =
                new LayerTableImageLayerCellView(m_host, LayerTableImageLayerCellView::layoutFor(*item->layer));
            cell->setObjectValue(item->layer);
            m_ui.layerInspectorTable->setIndexWidget(index, cell);
            new LayerTableImageLayerRowView(*m_ui.layerInspectorTable, index, *cell, labelCell);
        } else if (item->kind == LayerTableItem::Kind::section && !item->title.isEmpty() &&
                   !m_ui.layerInspectorTable->indexWidget(index.siblingAtColumn(0))) {
            m_ui.layerInspectorTable->setIndexWidget(
                index.siblingAtColumn(0), new LayerSectionCellView(*m_ui.layerInspectorTable, index.siblingAtColumn(0),
                                                                   [this](const QModelIndex& section, bool expand) {
                                                                       setSectionExpanded(section, expand);
                                                                   }));
        } else if (item->kind == LayerTableItem::Kind::page && !m_ui.layerInspectorTable->indexWidget(index)) {
            auto* cell = new LayerTableBackgroundCellView();
            cell->setObjectValue(m_model->page());
            m_ui.layerInspectorTable->setIndexWidget(index, cell);
        } else if (item->kind == LayerTableItem::Kind::selectionMask && !m_ui.layerInspectorTable->indexWidget(index)) {
            auto* cell = new SelectionMaskCellView(m_host);
            const auto shown = m_model->page();
            cell->setObjectValue(shown ? shown->selectionMask() : nullptr);
            m_ui.layerInspectorTable->setIndexWidget(index, cell);
        } else if (item->kind == LayerTableItem::Kind::savedSelectionMask && item->channel &&
                   !m_ui.layerInspectorTable->indexWidget(index)) {
            auto* cell = new SavedSelectionMaskCellView(m_host);
            cell->setObjectValue(item->channel);
            m_ui.layerInspectorTable->setIndexWidget(index, cell);
        }
        const QModelIndex children = index.siblingAtColumn(0);
        if (m_model->rowCount(children) > 0) {
            installRowCells(children, 0, m_model->rowCount(children) - 1);
        }
    }
}

QPixmap LayerTableController::dragPixmap(const QModelIndex& row) const {
    QWidget* widget = m_ui.layerInspectorTable->indexWidget(row.siblingAtColumn(LayerTableModel::outlineColumn));
    if (auto* cell = dynamic_cast<LayerTableImageLayerCellView*>(widget)) {
        return rowDragPixmap(*cell, cell->ui().imageView, cell->ui().textField);
    }
    if (auto* cell = dynamic_cast<MaskCellView*>(widget)) {
        return rowDragPixmap(*cell, &cell->thumbnailView(), &cell->textField());
    }
    return {};
}

void LayerTableController::setSectionExpanded(const QModelIndex& section, bool expand) {
    const auto* item = m_model->item(section);
    if (!item) {
        return;
    }
    if (expand) {
        m_collapsedSections.erase(item->title.toStdString());
    } else {
        m_collapsedSections.insert(item->title.toStdString());
    }
    m_ui.layerInspectorTable->setExpanded(section, expand);
}

void LayerTableController::rebindSelectionMaskCell() {
    const auto shown = m_model->page();
    for (const auto& child : m_model->selectionMasksSection().children) {
        if (child->kind != LayerTableItem::Kind::selectionMask) {
            continue;
        }
        const QModelIndex index = m_model->indexOfItem(*child, LayerTableModel::outlineColumn);
        if (auto* cell = dynamic_cast<SelectionMaskCellView*>(m_ui.layerInspectorTable->indexWidget(index))) {
            cell->setObjectValue(shown ? shown->selectionMask() : nullptr);
        }
    }
}

void LayerTableController::updateRowEmphasis() {
    const auto apply = [this](const auto& self, const QModelIndex& parent) -> void {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, LayerTableModel::outlineColumn, parent);
            if (auto* cell =
                    dynamic_cast<LayerTableImageLayerCellView*>(m_ui.layerInspectorTable->indexWidget(index))) {
                cell->setEmphasized(m_selectionModel->isSelected(index.siblingAtColumn(0)));
            }
            self(self, index.siblingAtColumn(0));
        }
    };
    apply(apply, {});
}

} // namespace corvalo
