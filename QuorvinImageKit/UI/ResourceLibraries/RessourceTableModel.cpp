/*
 * Serves a flat list of rows to Qt's views and leaves the drag and drop decisions to the
 * RessourceTableDragAndDrop it was given. Rows change only as a whole through setRows, and the
 * lookups scan that one vector from the front. A drag leaves as one row's bytes under the drag
 * type, and draggedItems turns such bytes back into a TableItem. A drop moves no row here:
 * acceptDrop acts on it, and new rows arrive by setRows.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceTableModel.hpp"

#include <QMimeData>

namespace qik::ui {

// The drag and drop object is kept by reference, so it must outlive the model.
RessourceTableModel::RessourceTableModel(QString dragType, RessourceTableDragAndDrop& dragAndDrop, QObject* parent)
    : QAbstractListModel(parent), m_dragType(std::move(dragType)), m_dragAndDrop(dragAndDrop) {}

void RessourceTableModel::setRows(std::vector<RessourceTableRow> rows) {
    // The reset makes views drop their indexes, selection included; pointers earlier returned by
    // row() dangle once the vector is replaced.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const RessourceTableRow* RessourceTableModel::row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size()) {
        return nullptr;
    }
    return &m_rows[static_cast<std::size_t>(index)];
}

// Items win over headers, wherever they stand: with a header for section A at row 0 and a row
// whose item is A at row 3, the answer is 3. The header is found only when no item matches.
std::optional<int> RessourceTableModel::rowOf(const TableItem& item) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].item == item) {
            return static_cast<int>(i);
        }
    }
    return headerRowOf(item);
}

std::optional<int> RessourceTableModel::headerRowOf(const TableItem& section) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].isHeader() && m_rows[i].section == section) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int RessourceTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant RessourceTableModel::data(const QModelIndex& index, int role) const {
    const RessourceTableRow* r = index.isValid() ? row(index.row()) : nullptr;
    if (!r) {
        return {};
    }
    if (role == kRowIsHeaderRole) {
        return r->isHeader();
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        // Relies on a row having a section whenever it has no item; a row with neither would read
        // an empty optional.
        const TableItem& named = r->item ? *r->item : *r->section;
        return QString::fromStdString(named.identifier());
    }
    return {};
}

Qt::ItemFlags RessourceTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // The invalid index stands for the list itself, and this flag is what lets Qt offer drops
        // between rows.
        return Qt::ItemIsDropEnabled;
    }
    const RessourceTableRow* r = row(index.row());
    if (!r) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Section headers and dividers stay enabled but cannot be selected. Whether a row can be
    // dragged is asked separately, so it does not depend on this.
    const bool selectable = r->item && (r->item->is(TableItem::Case::group) || r->item->isRessourceRow());
    if (selectable) {
        f |= Qt::ItemIsSelectable;
    }
    if (m_dragAndDrop.canDragRow(index.row())) {
        f |= Qt::ItemIsDragEnabled;
    }
    return f;
}

QStringList RessourceTableModel::mimeTypes() const { return {m_dragType}; }

QMimeData* RessourceTableModel::mimeData(const QModelIndexList& indexes) const {
    // The lists select one row at a time; the row travels as its binary property list.
    for (const QModelIndex& index : indexes) {
        const RessourceTableRow* r = row(index.row());
        // A header has no item to encode, so it is skipped even if canDragRow allows it. Null
        // comes back when no row yields bytes, and Qt then starts no drag.
        if (!r || !r->item || !m_dragAndDrop.canDragRow(index.row())) {
            continue;
        }
        if (auto bytes = r->item->pasteboardData()) {
            // The caller takes ownership of the returned object.
            auto* data = new QMimeData;
            data->setData(m_dragType, QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                                 static_cast<qsizetype>(bytes->size())));
            return data;
        }
    }
    return nullptr;
}

std::vector<TableItem> RessourceTableModel::draggedItems(const QMimeData& data) const {
    std::vector<TableItem> out;
    if (!data.hasFormat(m_dragType)) {
        return out;
    }
    // The array must stay alive until decoding is done, because the span below points into it.
    const QByteArray bytes = data.data(m_dragType);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (auto item = TableItem::fromPasteboardData(
            std::span<const std::uint8_t>(begin, static_cast<std::size_t>(bytes.size())))) {
        out.push_back(std::move(*item));
    }
    return out;
}

// Qt names a drop onto a row by a valid parent, and one on the empty area by row -1. With five
// rows, parent row 2 gives {2, true}, row 2 without a parent gives {2, false}, and row -1 gives
// {5, false}.
std::pair<int, bool> RessourceTableModel::dropPosition(int row, const QModelIndex& parent) const {
    if (parent.isValid()) {
        return {parent.row(), true};
    }
    return {row < 0 ? rowCount() : row, false};
}

bool RessourceTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                          const QModelIndex& parent) const {
    // Anything but a move is refused here and in dropMimeData alike. The data's format is not
    // looked at, so validateDrop has to judge it.
    if (!data || action != Qt::MoveAction) {
        return false;
    }
    const auto [at, onRow] = dropPosition(row, parent);
    return m_dragAndDrop.validateDrop(*data, at, onRow);
}

bool RessourceTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) {
    if (!data || action != Qt::MoveAction) {
        return false;
    }
    const auto [at, onRow] = dropPosition(row, parent);
    return m_dragAndDrop.acceptDrop(*data, at, onRow);
}

} // namespace qik::ui
