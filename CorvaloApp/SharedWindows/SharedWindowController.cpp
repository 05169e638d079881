/*
 * Builds one window lazily through the subclass's loadWindow and keeps it as long as the
 * controller lives. Showing and restoring both go through window(), so either may be what first
 * creates it. A foreign identifier is refused before anything is built.
 */
#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"

#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"

#include <QWidget>

namespace corvalo {

SharedWindowController::SharedWindowController(std::string windowIdentifier)
    : m_windowIdentifier(std::move(windowIdentifier)) {}

SharedWindowController::~SharedWindowController() = default;

QWidget& SharedWindowController::window() {
    if (!m_window) {
        m_window = loadWindow();
        m_window->setObjectName(QString::fromStdString(m_windowIdentifier));
        // The hook runs after m_window is set, so a subclass may call window() from it without
        // loading a second time.
        windowDidLoad();
    }
    return *m_window;
}

bool SharedWindowController::isWindowVisible() const {
    return m_window && m_window->isVisible() && !m_window->isMinimized();
}

bool SharedWindowController::showWindow() {
    const bool wasVisible = isWindowVisible();
    QWidget& w = window();
    w.show();
    w.raise();
    w.activateWindow();
    if (wasVisible) {
        qtk::ui::throbWindow(w);
    }
    return wasVisible;
}

std::variant<QWidget*, DocumentError>
SharedWindowController::restoreWindowWithIdentifier(const std::string& identifier) {
    if (identifier != m_windowIdentifier) {
        return makeDocumentError(ErrorConstants::internalInconsistency);
    }
    return &window();
}

} // namespace corvalo
