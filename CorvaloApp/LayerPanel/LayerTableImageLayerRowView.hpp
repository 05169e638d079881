// LayerTableImageLayerRowView: the behaviour of one layer row of the outline on top of the
// view's own: it tells the row's layer cell whether the pointer is over the row, shows the
// clipping cursor while Option is held over the bottom 8 points of the row of a layer that
// can be clipped, and turns an Option-click in that band into clipping or releasing the
// layer, which then reaches neither a control of the row nor the selection.
//
// The row is the band of the viewport at the height of its index, whatever widget is
// there: the object filters the viewport and every widget of the row's two cells. The hover
// state is set afresh when the row is made, when the outline scrolls and when it is laid
// out again, from the pointer's last known position. Main thread.
#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QTreeView;
class QWidget;

namespace corvalo {

class LayerTableImageLayerCellView;

class LayerTableImageLayerRowView final : public QObject {
public:
    static constexpr int clippingBandHeight = 8;

    // Owned by the layer cell; filters the outline's viewport and both cells.
    LayerTableImageLayerRowView(QTreeView& outline, const QModelIndex& row, LayerTableImageLayerCellView& cell,
                                QWidget* checkboxCell);

    // The row's rectangle and its clipping band, in the viewport's coordinates.
    [[nodiscard]] QRect rowRect() const;
    [[nodiscard]] QRect clippingBand() const;
    // Sets the cell's hover state from the pointer's last known position.
    void updateHover();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(QWidget& widget);
    void updateCursor(QPoint viewportPoint, Qt::KeyboardModifiers modifiers);
    [[nodiscard]] bool isInClippingBand(QPoint viewportPoint, Qt::KeyboardModifiers modifiers) const;

    // The outline, found from its viewport: while the outline is being destroyed its viewport
    // still reports events, and the outline is then no longer a tree view.
    [[nodiscard]] QTreeView* outline() const;

    QPointer<QWidget> m_viewport;
    QPersistentModelIndex m_row;
    LayerTableImageLayerCellView& m_cell;
};

// The cursor shown over a clipping band: a bent arrow, its hot spot at its centre.
[[nodiscard]] const QCursor& clippingCursor();

} // namespace corvalo
