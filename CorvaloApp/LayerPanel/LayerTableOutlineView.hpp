// LayerTableOutlineView: the layer outline, a tree view whose tree decoration sits in the
// "outline" column (the "checkbox" column comes first). Section, spacer and pages rows span
// both columns and have no disclosure triangle (sections cannot be collapsed); row heights
// differ by kind (LayerTableRowDelegate). As a drag source it keeps the items being dragged
// for drop targets of this application, and hands the start of drags and the judging of
// drops to its controller through the hooks below. Main thread.
#pragma once

#include "CorvaloApp/DragAndDrop/InternalDraggingSource.hpp"

#include <QTreeView>

#include <functional>

namespace corvalo {

class LayerTableModel;

class LayerTableOutlineView final : public QTreeView, public InternalDraggingSource {
public:
    // Starts a drag of the selected rows.
    using DragStarter = std::function<void()>;
    // Told of every drag event before the view judges it: the source, and whether exactly
    // copying was asked for (Ctrl held).
    using DropContext = std::function<void(const QDropEvent& event)>;
    // The operation the last judged drop would do.
    using DropOperation = std::function<Qt::DropAction()>;

    explicit LayerTableOutlineView(QWidget* parent = nullptr);

    // The checkbox column's width: the visibility checkbox as this view's style sizes it, with
    // the style's checkbox spacing on either side; it follows a change of style.
    [[nodiscard]] int checkboxColumnWidth() const;

    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return m_draggedItems; }
    void setDraggedItems(std::vector<DraggedItem> items) { m_draggedItems = std::move(items); }
    void setDragHooks(DragStarter starter, DropContext context, DropOperation operation);
    // Spans the rows that have no cells of their own and keeps the sections open; run after
    // the model was reset or the sections came back.
    void updateRowSpans();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] LayerTableModel* layerModel() const;
    void applyDropOperation(QDropEvent& event) const;

    std::vector<DraggedItem> m_draggedItems;
    DragStarter m_dragStarter;
    DropContext m_dropContext;
    DropOperation m_dropOperation;
};

} // namespace corvalo
