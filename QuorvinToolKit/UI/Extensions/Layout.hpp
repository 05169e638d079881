// Adds a child widget that always fills its parent, edge to edge. Children added this way
// share one cell and overlap; their order decides which one is on top.
#pragma once

class QWidget;

namespace qtk::ui {

enum class WindowOrderingMode { above, below };

// Above every other child.
void addSubviewFullsize(QWidget& parent, QWidget& subview);
// Above or below the sibling, or above or below every other child without one.
void addSubviewFullsize(QWidget& parent, QWidget& subview, WindowOrderingMode ordering, QWidget* relativeTo);

} // namespace qtk::ui
