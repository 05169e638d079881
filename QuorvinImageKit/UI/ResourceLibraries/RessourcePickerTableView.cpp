/*
 * Turns the draggable selected rows into a drag that carries the first row's own picture. When the
 * view starts a drag, it keeps the rows whose flags allow dragging, has the drag built from the
 * model's data and that picture, then runs it with a chosen drop action. No draggable row, or no
 * data from the model, ends the attempt silently.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableView.hpp"

#include <QAbstractItemDelegate>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace qik::ui {

QPixmap RessourcePickerTableView::rowPicture(const QModelIndex& index) const {
    const QRect rect = visualRect(index);
    if (!index.isValid() || rect.isEmpty()) {
        return {};
    }
    // The pixmap is sized in device pixels but painted in logical ones: a 200 by 20 row at ratio 2
    // gets 400 by 40 pixels and stays sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    QColor background = palette().color(QPalette::Base);
    background.setAlphaF(0.5);
    painter.fillRect(QRect(QPoint(0, 0), rect.size()), background);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(QPoint(0, 0), rect.size());
    // Dragged, the row looks unselected and without the pointer over it.
    option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.widget = this;
    itemDelegateForIndex(index)->paint(&painter, option, index);
    return picture;
}

std::unique_ptr<QDrag> RessourcePickerTableView::makeDrag(const QModelIndexList& indexes, QPoint pointer) {
    if (indexes.isEmpty() || !model()) {
        return nullptr;
    }
    QMimeData* data = model()->mimeData(indexes);
    if (!data) {
        return nullptr;
    }
    auto drag = std::make_unique<QDrag>(this);
    drag->setMimeData(data);
    const QModelIndex first = indexes.front();
    drag->setPixmap(rowPicture(first));
    const QRect rect = visualRect(first);
    // The picture starts at the row's corner, so the hot spot is relative to it and kept inside:
    // with a 20-high row at top 40, a pointer at y 75 gives 35, clamped to 19. The inner max keeps
    // the upper bound from falling below 0, which std::clamp requires.
    drag->setHotSpot(QPoint(std::clamp(pointer.x() - rect.left(), 0, std::max(rect.width() - 1, 0)),
                            std::clamp(pointer.y() - rect.top(), 0, std::max(rect.height() - 1, 0))));
    return drag;
}

void RessourcePickerTableView::startDrag(Qt::DropActions supportedActions) {
    QModelIndexList indexes;
    for (const QModelIndex& index : selectedIndexes()) {
        if (model()->flags(index) & Qt::ItemIsDragEnabled) {
            indexes.append(index);
        }
    }
    // The cursor position is global, while visualRect works in viewport coordinates, hence the
    // mapping.
    const auto drag = makeDrag(indexes, viewport()->mapFromGlobal(QCursor::pos()));
    if (!drag) {
        return;
    }
    // As the list view chooses: its own default when offered, else a copy.
    Qt::DropAction action = Qt::IgnoreAction;
    if (defaultDropAction() != Qt::IgnoreAction && (supportedActions & defaultDropAction())) {
        action = defaultDropAction();
    } else if ((supportedActions & Qt::CopyAction) && dragDropMode() != QAbstractItemView::InternalMove) {
        action = Qt::CopyAction;
    }
    drag->exec(supportedActions, action);
}

} // namespace qik::ui
