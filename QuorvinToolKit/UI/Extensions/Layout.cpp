/*
 * Fills a parent with a child, through a shared grid cell where the parent has a grid or no
 * layout, and otherwise through an event filter that copies the parent's size. Stacking order is
 * settled afterwards.
 */
#include "QuorvinToolKit/UI/Extensions/Layout.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QWidget>

namespace qtk::ui {

namespace {

// Keeps a child on its parent's rectangle where the parent's layout is another kind.
class FullsizePin final : public QObject {
public:
    // Owned by the child, so the pin and its filter end with it.
    FullsizePin(QWidget& parent, QWidget& child) : QObject(&child), m_child(child) {
        parent.installEventFilter(this);
        child.setGeometry(parent.rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == m_child.parentWidget()) {
            m_child.setGeometry(m_child.parentWidget()->rect());
        }
        // The parent still has to handle its own resize.
        return false;
    }

private:
    QWidget& m_child;
};

} // namespace

void addSubviewFullsize(QWidget& parent, QWidget& subview) {
    addSubviewFullsize(parent, subview, WindowOrderingMode::above, nullptr);
}

void addSubviewFullsize(QWidget& parent, QWidget& subview, WindowOrderingMode ordering, QWidget* relativeTo) {
    subview.setParent(&parent);
    QLayout* layout = parent.layout();
    if (!layout) {
        layout = new QGridLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        grid->addWidget(&subview, 0, 0);
    } else {
        new FullsizePin(parent, subview);
    }
    if (relativeTo && relativeTo->parentWidget() == &parent) {
        // Going below first matters for above: with A, B and the new S, S moves under A, then A
        // under S, giving A, S, B. The second step alone would lift A over B.
        subview.stackUnder(relativeTo);
        if (ordering == WindowOrderingMode::above) {
            relativeTo->stackUnder(&subview);
        }
    } else if (ordering == WindowOrderingMode::above) {
        subview.raise();
    } else {
        subview.lower();
    }
    // Changing the parent hides a widget.
    subview.show();
}

} // namespace qtk::ui
