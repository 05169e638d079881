/*
 * Turns mouse presses on a label into a callback, storing the click count before the call so that
 * the handler can read it from the view.
 */
#include "CorvaloApp/StartWindow/ClipboardPreviewView.hpp"

#include <QMouseEvent>

namespace corvalo {

ClipboardPreviewView::ClipboardPreviewView(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void ClipboardPreviewView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    sendAction(1);
}

void ClipboardPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    sendAction(2);
}

void ClipboardPreviewView::sendAction(int clickCount) {
    m_clickCount = clickCount;
    if (action) {
        action(*this);
    }
}

} // namespace corvalo
