/*
 * Holds back a close event until a callback has decided, and offers key events to hooks before Qt
 * handles them. Two flags steer closing: one lets the next close event through unasked, the other
 * keeps a second question from starting while the first is open. Both ways of accepting a close
 * end in the did-close callback.
 */
#include "CorvaloApp/Window/DocumentWindow.hpp"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <memory>
#include <optional>

namespace corvalo {

DocumentWindow::DocumentWindow(ShouldClose shouldClose, std::function<void()> didClose)
    : m_shouldClose(std::move(shouldClose)), m_didClose(std::move(didClose)) {}

void DocumentWindow::closeApproved() {
    // Set before close(), since closeEvent() runs inside that call and reads the flag.
    m_approved = true;
    close();
}

namespace {

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

void DocumentWindow::keyPressEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        if (flagsChanged) {
            // The hook has no say in what follows: modifier events go on to Qt either way, unlike
            // other keys, which stop at a hook that returns true.
            flagsChanged(*event);
        }
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (keyDown && keyDown(*event)) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void DocumentWindow::keyReleaseEvent(QKeyEvent* event) {
    if (isModifierKey(event->key())) {
        if (flagsChanged) {
            flagsChanged(*event);
        }
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    if (keyUp && keyUp(*event)) {
        event->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(event);
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (m_approved) {
        event->accept();
        if (m_didClose) {
            m_didClose();
        }
        return;
    }
    event->ignore();
    // A repeated request is ignored and asks nothing; the answer to the first question decides for
    // both.
    if (m_asking) {
        return;
    }
    m_asking = true;
    // The answer may come at once (no question, or a modal one) or later (after a save).
    struct Answer {
        // True while m_shouldClose is still running. An answer in that time is only stored and is
        // acted on below; a later one finds false and closes through closeApproved().
        bool inside = true;
        std::optional<bool> mayClose;
    };
    auto answer = std::make_shared<Answer>();
    QPointer<DocumentWindow> self(this);
    m_shouldClose([self, answer](bool mayClose) {
        if (answer->inside) {
            answer->mayClose = mayClose;
            return;
        }
        if (!self) {
            return;
        }
        self->m_asking = false;
        if (mayClose) {
            self->closeApproved();
        }
    });
    answer->inside = false;
    // No answer yet: the event stays ignored and m_asking stays set until the callback comes.
    if (!answer->mayClose) {
        return;
    }
    m_asking = false;
    if (*answer->mayClose) {
        // Qt ignores close() from inside a close event: accept this one instead.
        m_approved = true;
        event->accept();
        if (m_didClose) {
            m_didClose();
        }
    }
}

} // namespace corvalo
