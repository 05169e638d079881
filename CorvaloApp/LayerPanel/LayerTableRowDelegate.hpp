// LayerTableRowDelegate: the heights and the plain drawing of the outline's rows: spacers
// are clear and draw their separator line when asked, section rows their title in bold,
// other rows as the style draws an item (their own cells come with the row cells). Main
// thread.
#pragma once

#include <QStyledItemDelegate>

namespace corvalo {

class LayerTableRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

} // namespace corvalo
