/*
 * Swaps a single child in a layout without margins, and implements two plain views, one painted
 * and one focusable. A swap puts the new view into the layout before the old one is hidden and
 * detached. The colour view paints a copy taken on waking, not the colour last set.
 */
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qtk::ui {

ViewSwitcher::ViewSwitcher(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The switcher's size is its container's business, not its content's.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void ViewSwitcher::setContentView(QWidget* view) {
    // A QPointer: a view deleted elsewhere reads as null here, and the next one is added as to an
    // empty switcher.
    QWidget* previous = m_contentView;
    m_contentView = view;
    if (view) {
        if (previous == view) {
            return;
        }
        if (previous) {
            // replaceWidget() hands back the old layout item, which the caller must delete. The
            // old view itself survives and is detached below.
            delete m_layout->replaceWidget(previous, view);
            previous->hide();
            previous->setParent(nullptr);
        } else {
            m_layout->addWidget(view);
        }
        view->show();
        updateGeometry();
        return;
    }
    if (previous) {
        m_layout->removeWidget(previous);
        previous->hide();
        previous->setParent(nullptr);
        updateGeometry();
    }
}

ColorView::ColorView(QWidget* parent) : QWidget(parent), m_color(QColor(Qt::red)) {}

void ColorView::awakeFromNib() {
    m_applied = m_color;
    update();
}

void ColorView::paintEvent(QPaintEvent*) {
    if (m_applied) {
        QPainter(this).fillRect(rect(), *m_applied);
    }
}

KeyView::KeyView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void KeyView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (window()->isVisible()) {
        setFocus(Qt::MouseFocusReason);
    }
}

} // namespace qtk::ui
