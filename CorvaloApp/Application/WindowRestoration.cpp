#include "CorvaloApp/Application/WindowRestoration.hpp"

#include "CorvaloApp/DeviceImport/DeviceImportWindowController.hpp"
#include "CorvaloApp/Preferences/PreferencesWindowController.hpp"
#include "CorvaloApp/SharedWindows/WhatsNewWindow.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"

namespace corvalo {

std::variant<QWidget*, DocumentError> restoreApplicationWindow(const std::string& identifier) {
    if (identifier == photosBrowserWindowIdentifier) {
        return static_cast<QWidget*>(nullptr);
    }
    // Only the window asked for is made.
    if (identifier == NewPageSetupController::identifier) {
        return NewPageSetupController::shared().restoreWindowWithIdentifier(identifier);
    }
    if (identifier == PreferencesWindowController::identifier) {
        return PreferencesWindowController::shared().restoreWindowWithIdentifier(identifier);
    }
    if (identifier == WhatsNewWindow::identifier) {
        return WhatsNewWindow::shared().restoreWindowWithIdentifier(identifier);
    }
    if (identifier == DeviceImportWindowController::identifier) {
        return DeviceImportWindowController::shared().restoreWindowWithIdentifier(identifier);
    }
    return makeDocumentError(ErrorConstants::internalInconsistency);
}

} // namespace corvalo
