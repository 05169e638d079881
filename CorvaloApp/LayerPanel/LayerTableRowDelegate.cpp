#include "CorvaloApp/LayerPanel/LayerTableRowDelegate.hpp"

#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"

#include <QAbstractItemView>
#include <QPainter>

namespace corvalo {

namespace {
const LayerTableItem* itemOf(const QModelIndex& index) {
    const auto* model = dynamic_cast<const LayerTableModel*>(index.model());
    return model ? model->item(index) : nullptr;
}
} // namespace

QSize LayerTableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* item = itemOf(index);
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (item) {
        size.setHeight(LayerTableModel::rowHeight(*item));
    }
    return size;
}

void LayerTableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const auto* item = itemOf(index);
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    switch (item->kind) {
    case LayerTableItem::Kind::spacer:
        if (item->isDrawingSeparator) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left() + 8, y, option.rect.right() - 8, y);
            painter->restore();
        }
        return;
    case LayerTableItem::Kind::pageContainer:
        return;
    case LayerTableItem::Kind::section: {
        painter->save();
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(option.rect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          index.data().toString());
        painter->restore();
        return;
    }
    case LayerTableItem::Kind::layer:
    case LayerTableItem::Kind::selectionMask:
    case LayerTableItem::Kind::savedSelectionMask:
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
            view && view->indexWidget(index)) {
            // The row's cell draws its content; the row keeps its selection background.
            QStyleOptionViewItem background = option;
            initStyleOption(&background, index);
            background.text.clear();
            background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
            background.icon = QIcon();
            const QStyle* style = view->style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, view);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
        return;
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
}

void LayerTableRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const {
    // A checkable item's text is set beside its check indicator; the checkbox column's cell
    // holds the visibility checkbox itself in place of that indicator, so it takes the whole
    // column.
    if (index.column() == LayerTableModel::checkboxColumn && (index.flags() & Qt::ItemIsUserCheckable)) {
        editor->setGeometry(option.rect);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

} // namespace corvalo
