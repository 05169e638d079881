/*
 * Tracks the pointer over one layer row, telling the row's cell when it is hovered and toggling
 * the layer's clipping on an Option-click along the row's bottom edge. Events from the viewport,
 * the cells and their child widgets come through one event filter, and every position is converted
 * to viewport coordinates before it is tested against the row. Scrolling and modifier changes
 * bring no mouse move, so these work from the tracker's last global position. Without an outline
 * the handlers do nothing.
 */
#include "CorvaloApp/LayerPanel/LayerTableImageLayerRowView.hpp"

#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/PointerTracking.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <QChildEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

namespace corvalo {

// Built on the first call and kept. The pixmap has 48 by 48 pixels at ratio 2, so drawing and hot
// spot use 24 by 24 units and (12, 12) is the centre. The white pass, 4 wide, must come before the
// black one, 2 wide, to leave a 1-unit white rim on both sides.
const QCursor& clippingCursor() {
    static const QCursor cursor = [] {
        QPixmap picture(QSize(24, 24) * 2);
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& [color, width] : {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(QPointF(7, 4), QPointF(7, 14));
            painter.drawLine(QPointF(7, 14), QPointF(18, 14));
            painter.drawLine(QPointF(14, 10), QPointF(18, 14));
            painter.drawLine(QPointF(14, 18), QPointF(18, 14));
        }
        painter.end();
        return QCursor(picture, 12, 12);
    }();
    return cursor;
}

// The cell is the QObject parent, so this object dies with it and the connections made with this
// as context end too.
LayerTableImageLayerRowView::LayerTableImageLayerRowView(QTreeView& outline, const QModelIndex& row,
                                                         LayerTableImageLayerCellView& cell, QWidget* checkboxCell)
    : QObject(&cell), m_viewport(outline.viewport()), m_row(row), m_cell(cell) {
    outline.viewport()->installEventFilter(this);
    filter(cell);
    if (checkboxCell) {
        filter(*checkboxCell);
    }
    QObject::connect(outline.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateHover(); });
    QObject::connect(&PointerTracker::instance(), &PointerTracker::optionModifierChanged, this,
                     [this](Qt::KeyboardModifiers modifiers) {
                         if (this->outline()) {
                             updateCursor(m_viewport->mapFromGlobal(PointerTracker::instance().lastGlobalPosition()),
                                          modifiers);
                         }
                     });
}

QTreeView* LayerTableImageLayerRowView::outline() const {
    return m_viewport ? qobject_cast<QTreeView*>(m_viewport->parentWidget()) : nullptr;
}

void LayerTableImageLayerRowView::filter(QWidget& widget) {
    widget.installEventFilter(this);
    for (auto* child : widget.findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

// visualRect covers just the index's own column, so only its top and height are kept and the width
// is the viewport's. An invalid index gives an empty rectangle, which contains no point.
QRect LayerTableImageLayerRowView::rowRect() const {
    const QTreeView* view = outline();
    if (!view || !m_row.isValid()) {
        return {};
    }
    const QRect cell = view->visualRect(m_row);
    return {0, cell.top(), m_viewport->width(), cell.height()};
}

// QRect::bottom() is top + height - 1, hence the + 1: a row at top 100 with height 40 has bottom
// 139, and the band ends on 139 as well.
QRect LayerTableImageLayerRowView::clippingBand() const {
    const QRect row = rowRect();
    return {row.left(), row.bottom() + 1 - clippingBandHeight, row.width(), clippingBandHeight};
}

void LayerTableImageLayerRowView::updateHover() {
    if (!outline()) {
        return;
    }
    const QPoint point = m_viewport->mapFromGlobal(PointerTracker::instance().lastGlobalPosition());
    // A partly scrolled row reaches beyond the viewport, so the point must lie in both rectangles.
    m_cell.setMouseIsOver(m_viewport->isVisible() && m_viewport->rect().contains(point) && rowRect().contains(point));
}

bool LayerTableImageLayerRowView::isInClippingBand(QPoint point, Qt::KeyboardModifiers modifiers) const {
    const auto& layer = m_cell.objectValue();
    return containsOption(modifiers) && clippingBand().contains(point) && layer && layer->canBeClipped();
}

void LayerTableImageLayerRowView::updateCursor(QPoint point, Qt::KeyboardModifiers modifiers) {
    if (!outline()) {
        return;
    }
    // The band lies inside the row, so it has to be tested first. Outside the row the cursor is
    // left alone, because the viewport is shared with the other rows.
    if (isInClippingBand(point, modifiers)) {
        m_viewport->setCursor(clippingCursor());
    } else if (rowRect().contains(point)) {
        m_viewport->setCursor(Qt::ArrowCursor);
    }
}

bool LayerTableImageLayerRowView::eventFilter(QObject* watched, QEvent* event) {
    if (!outline()) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* viewport = m_viewport;
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Controls added to a cell later (a properties button) are filtered too.
        if (watched != viewport) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                child->installEventFilter(this);
            }
        }
        break;
    case QEvent::MouseMove: {
        // Seen once per widget it passes: only the first, at the widget under the pointer.
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = viewport->mapFromGlobal(mouse->globalPosition().toPoint());
        m_cell.setMouseIsOver(rowRect().contains(point));
        updateCursor(point, mouse->modifiers());
        break;
    }
    // Leaving a child widget may just mean moving elsewhere in the row, so only the viewport's own
    // event ends the hover.
    case QEvent::Leave:
        if (watched == viewport) {
            m_cell.setMouseIsOver(false);
        }
        break;
    case QEvent::LayoutRequest:
    case QEvent::Show:
        if (watched == viewport || widget == &m_cell) {
            updateHover();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = viewport->mapFromGlobal(mouse->globalPosition().toPoint());
        if (mouse->button() == Qt::LeftButton && isInClippingBand(point, mouse->modifiers())) {
            // A copy of the shared pointer keeps the layer alive while its change is being
            // announced. Returning true then stops the click from reaching the widget it was meant
            // for.
            const auto layer = m_cell.objectValue();
            layer->setClipped(!layer->isClipped());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace corvalo
