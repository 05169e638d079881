/*
 * Shows the store's custom presets for one identifier as an editable list that can be reordered by
 * dragging. The model keeps no copy: its queries ask the store again, so row numbers are positions
 * in the current list. A drag carries row numbers as a binary property list; the drop decodes and
 * checks them, has the store move the presets inside a model reset, and then announces where the
 * block landed.
 */
#include "QuorvinToolKit/UI/Presets/PresetListModel.hpp"

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"
#include "QuorvinToolKit/UI/Presets/PresetManagingController.hpp"

#include <QMimeData>

#include <algorithm>
#include <optional>

namespace qtk::ui {

namespace {

namespace plist = fnd::plist;

QString dragType() {
    return QString::fromUtf8(presetRowIndexesType.data(), static_cast<qsizetype>(presetRowIndexesType.size()));
}

std::optional<QByteArray> encodeRows(const IndexSet& rows) {
    plist::Array array;
    for (const std::size_t row : rows) {
        array.emplace_back(row);
    }
    try {
        const std::vector<std::uint8_t> bytes = plist::binaryData(plist::Value(std::move(array)));
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// All or nothing: unreadable bytes, a value that is not an array, or a single bad element yield no
// set, so a drop does not move just part of the rows.
std::optional<IndexSet> decodeRows(const QByteArray& bytes) {
    try {
        const plist::Value value = plist::read(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        const auto* array = value.getIf<plist::Array>();
        if (!array) {
            return std::nullopt;
        }
        IndexSet rows;
        for (const plist::Value& element : *array) {
            const auto* row = element.getIf<std::int64_t>();
            // A negative number must stop here, since the cast below would turn -1 into the
            // largest size_t.
            if (!row || *row < 0) {
                return std::nullopt;
            }
            rows.insert(static_cast<std::size_t>(*row));
        }
        return rows;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

int PresetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_store.customPresetsForIdentifier(m_identifier).size());
}

QVariant PresetListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    const auto presets = m_store.customPresetsForIdentifier(m_identifier);
    if (!index.isValid() || index.row() >= static_cast<int>(presets.size())) {
        return {};
    }
    return QString::fromStdString(presets[static_cast<std::size_t>(index.row())]->name());
}

bool PresetListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const auto presets = m_store.customPresetsForIdentifier(m_identifier);
    if (role != Qt::EditRole || !index.isValid() || index.row() >= static_cast<int>(presets.size())) {
        return false;
    }
    // Writes through the pointer into the preset itself; dataChanged then makes the views read the
    // name again.
    presets[static_cast<std::size_t>(index.row())]->setName(value.toString().toStdString());
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags PresetListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the list itself. Only it accepts drops, which steers them into
    // the gaps between rows and away from the rows.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
}

QStringList PresetListModel::mimeTypes() const { return {dragType()}; }

QMimeData* PresetListModel::mimeData(const QModelIndexList& indexes) const {
    IndexSet rows;
    for (const QModelIndex& index : indexes) {
        if (index.isValid()) {
            rows.insert(static_cast<std::size_t>(index.row()));
        }
    }
    const std::optional<QByteArray> bytes = encodeRows(rows);
    if (!bytes) {
        // Without data the view starts no drag.
        return nullptr;
    }
    auto* data = new QMimeData();
    data->setData(dragType(), *bytes);
    return data;
}

bool PresetListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int /*column*/,
                                      const QModelIndex& parent) const {
    // Only between rows: a drop onto a row arrives with that row as parent. A drop on the
    // empty area below the rows is the gap after the last one.
    return data && action == Qt::MoveAction && !parent.isValid() && row >= -1 && data->hasFormat(dragType());
}

bool PresetListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    const std::optional<IndexSet> rows = decodeRows(data->data(dragType()));
    const int count = rowCount();
    // Row -1 is the empty area, so the gap becomes the end: with five rows that is gap 5, one past
    // the last row.
    const std::size_t gap = row < 0 ? static_cast<std::size_t>(count) : static_cast<std::size_t>(row);
    // The rows were numbered when the drag began, so they are checked against the present count;
    // the set's last element is its largest, which makes one comparison enough.
    if (!rows || rows->empty() || *rows->rbegin() >= static_cast<std::size_t>(count) ||
        gap > static_cast<std::size_t>(count)) {
        return false;
    }
    // The gap is counted with the moved rows still in place, so those above it must be taken off.
    // Moving rows 1 and 3 of five to gap 4 gives below = 2, and the block then stands at rows 2
    // and 3.
    const auto below =
        static_cast<std::size_t>(std::count_if(rows->begin(), rows->end(), [&](std::size_t r) { return r < gap; }));
    beginResetModel();
    m_store.moveCustomPresetsForIdentifier(m_identifier, *rows, gap);
    endResetModel();
    // Sent after the reset has ended, because a reset clears the view's selection and the receiver
    // builds new indexes from these numbers.
    Q_EMIT rowsMovedTo(static_cast<int>(gap - below), static_cast<int>(rows->size()));
    // The move is done here; the view must not remove the source rows afterwards.
    return true;
}

void PresetListModel::reload() {
    // The rows live in the store, so an empty reset is enough to make the views read again;
    // modelReset also reaches the controller, which updates its Delete button.
    beginResetModel();
    endResetModel();
}

} // namespace qtk::ui
