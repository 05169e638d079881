// RessourceTableModel: the flat list model under both tables of the resource picker. Each
// row is a group row or divider (the groups table) or a section header or resource row (the
// item table), named by TableItem values; the owner replaces all rows at once (a reset) and
// answers the drag-and-drop questions through RessourceTableDragAndDrop. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/TableItem.hpp"

#include <QAbstractListModel>

#include <optional>
#include <vector>

namespace qik::ui {

struct RessourceTableRow {
    // The section a row belongs to (the item table); for a header row the only value.
    std::optional<TableItem> section;
    // The row's own identifier; none for a section header.
    std::optional<TableItem> item;
    [[nodiscard]] bool isHeader() const { return section && !item; }
};

class RessourceTableDragAndDrop {
public:
    virtual ~RessourceTableDragAndDrop() = default;
    [[nodiscard]] virtual bool canDragRow(int row) const = 0;
    // `row` is the row the drop goes above (the row count: below the last); `onRow` a drop
    // onto the row itself.
    [[nodiscard]] virtual bool validateDrop(const QMimeData& data, int row, bool onRow) const = 0;
    virtual bool acceptDrop(const QMimeData& data, int row, bool onRow) = 0;
};

class RessourceTableModel final : public QAbstractListModel {
public:
    // The TableItem of a row (item, or section for a header) as its hash, for tests and tools.
    static constexpr int kRowIsHeaderRole = Qt::UserRole + 10;

    RessourceTableModel(QString dragType, RessourceTableDragAndDrop& dragAndDrop, QObject* parent = nullptr);

    void setRows(std::vector<RessourceTableRow> rows);
    [[nodiscard]] const std::vector<RessourceTableRow>& rows() const { return m_rows; }
    [[nodiscard]] const RessourceTableRow* row(int index) const;
    // The first row whose item (or, for a header, section) equals `item`.
    [[nodiscard]] std::optional<int> rowOf(const TableItem& item) const;
    [[nodiscard]] std::optional<int> headerRowOf(const TableItem& section) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    [[nodiscard]] QStringList mimeTypes() const override;
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    [[nodiscard]] Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    [[nodiscard]] bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The values dragged in `data` under this table's type, in order; data of another type
    // or that does not decode is skipped.
    [[nodiscard]] std::vector<TableItem> draggedItems(const QMimeData& data) const;

private:
    // Qt's drop position as the row above which it goes and whether it is onto a row.
    [[nodiscard]] std::pair<int, bool> dropPosition(int row, const QModelIndex& parent) const;

    QString m_dragType;
    RessourceTableDragAndDrop& m_dragAndDrop;
    std::vector<RessourceTableRow> m_rows;
};

} // namespace qik::ui
