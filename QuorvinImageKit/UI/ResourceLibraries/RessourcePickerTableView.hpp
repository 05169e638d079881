// RessourcePickerTableView: the list view of a resource picker's rows. A dragged row shows
// its own picture under the pointer: the row as its delegate draws it unselected (the name
// and the gradient or brush previews) over a half-transparent background. Main thread.
#pragma once

#include <QListView>
#include <QModelIndexList>
#include <QPixmap>
#include <QPoint>

#include <memory>

class QDrag;

namespace qik::ui {

class RessourcePickerTableView final : public QListView {
public:
    using QListView::QListView;

    [[nodiscard]] QPixmap rowPicture(const QModelIndex& index) const;
    // The drag of the rows: the model's data and the first row's picture, held where the
    // pointer (in the viewport) took it. None without rows.
    [[nodiscard]] std::unique_ptr<QDrag> makeDrag(const QModelIndexList& indexes, QPoint pointer);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

} // namespace qik::ui
