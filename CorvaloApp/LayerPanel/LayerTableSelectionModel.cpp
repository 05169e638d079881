#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"

#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"

#include <algorithm>
#include <vector>

namespace corvalo {

namespace {

std::vector<int> pathOf(QModelIndex index) {
    std::vector<int> path;
    for (; index.isValid(); index = index.parent()) {
        path.push_back(index.row());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

bool precedesInOutline(const QModelIndex& a, const QModelIndex& b) {
    const auto pa = pathOf(a);
    const auto pb = pathOf(b);
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

LayerTableSelectionModel::LayerTableSelectionModel(LayerTableModel& model, QObject* parent)
    : QItemSelectionModel(&model, parent), m_model(model) {}

void LayerTableSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) {
    select(QItemSelection(index, index), command);
}

void LayerTableSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) {
    if (command == NoUpdate || !(command & (Clear | Select | Deselect | Toggle))) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    QModelIndexList proposed;
    if (!(command & Clear)) {
        proposed = selectedRows();
    }
    const auto contains = [&](const QModelIndex& row) { return proposed.contains(row); };
    for (const QModelIndex& index : selection.indexes()) {
        const QModelIndex row = index.siblingAtColumn(0);
        if (command & Toggle) {
            if (contains(row)) {
                proposed.removeAll(row);
            } else {
                proposed.append(row);
            }
        } else if (command & Deselect) {
            proposed.removeAll(row);
        } else if (!contains(row)) {
            proposed.append(row);
        }
    }
    const QModelIndexList allowed = allowedSelection(proposed);
    if (allowed.isEmpty()) {
        return;
    }
    selectDirectly(allowed);
}

void LayerTableSelectionModel::selectDirectly(const QModelIndexList& rows) {
    QItemSelection selection;
    for (const QModelIndex& row : rows) {
        if (row.isValid()) {
            selection.select(row.siblingAtColumn(0), row.siblingAtColumn(LayerTableModel::outlineColumn));
        }
    }
    QItemSelectionModel::select(selection, ClearAndSelect | Rows);
}

QModelIndexList LayerTableSelectionModel::allowedSelection(const QModelIndexList& proposedRows) const {
    QModelIndexList proposed = proposedRows;
    std::sort(proposed.begin(), proposed.end(), precedesInOutline);
    QModelIndexList layers;
    QModelIndexList channels;
    for (const QModelIndex& row : proposed) {
        const auto* item = m_model.item(row);
        if (!item) {
            continue;
        }
        if (item->kind == LayerTableItem::Kind::layer) {
            layers.append(row);
        } else if ((item->kind == LayerTableItem::Kind::selectionMask ||
                    item->kind == LayerTableItem::Kind::savedSelectionMask) &&
                   proposed.size() == 1) {
            channels.append(row);
        }
    }
    if (!channels.isEmpty()) {
        return layers.isEmpty() && channels.size() == 1 ? channels : QModelIndexList();
    }
    return layers;
}

} // namespace corvalo
