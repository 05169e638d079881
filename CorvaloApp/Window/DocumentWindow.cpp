#include "CorvaloApp/Window/DocumentWindow.hpp"

#include <QCloseEvent>
#include <QPointer>

namespace corvalo {

DocumentWindow::DocumentWindow(ShouldClose shouldClose, std::function<void()> didClose)
    : m_shouldClose(std::move(shouldClose)), m_didClose(std::move(didClose)) {}

void DocumentWindow::closeApproved() {
    m_approved = true;
    close();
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
    if (m_asking) {
        return;
    }
    m_asking = true;
    QPointer<DocumentWindow> self(this);
    m_shouldClose([self](bool mayClose) {
        if (!self) {
            return;
        }
        self->m_asking = false;
        if (mayClose) {
            self->closeApproved();
        }
    });
}

} // namespace corvalo
