// LayerTableSelectionModel: the outline's selection model. Clicks and keys propose rows; it
// keeps only what may be selected together: any number of layers, or one selection mask or
// saved mask alone. Sections, spacers, the pages row and the background never take the
// selection, and a proposal with nothing left keeps the selection as it was.
// selectDirectly() is for the panel's own selections (restored selections, dropped copies,
// merge results) and is not judged. Main thread.
#pragma once

#include <QItemSelectionModel>

namespace corvalo {

class LayerTableModel;

class LayerTableSelectionModel final : public QItemSelectionModel {
public:
    explicit LayerTableSelectionModel(LayerTableModel& model, QObject* parent = nullptr);

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    // Replaces the selection with these rows as they are.
    void selectDirectly(const QModelIndexList& rows);

    // The rows that may be selected of a proposal (in outline order): empty when nothing
    // of it may.
    [[nodiscard]] QModelIndexList allowedSelection(const QModelIndexList& proposedRows) const;

private:
    LayerTableModel& m_model;
};

// Whether `a` comes before `b` in the outline (depth first, parents before children).
[[nodiscard]] bool precedesInOutline(const QModelIndex& a, const QModelIndex& b);

} // namespace corvalo
