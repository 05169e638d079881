/*
 * Carries the free-standing windows from one run to the next: the identifiers of the visible ones
 * are written to the settings, and later each is turned back into a window and shown.
 * restoreApplicationWindow() and shownApplicationWindows() cover the same five windows, so a
 * window added to one must be added to the other, or it is saved without coming back or is never
 * saved. The resource manager is handled apart from the controller list in both.
 */
#include "CorvaloApp/Application/WindowRestoration.hpp"

#include "CorvaloApp/DeviceImport/DeviceImportWindowController.hpp"
#include "CorvaloApp/Preferences/PreferencesWindowController.hpp"
#include "CorvaloApp/SharedWindows/WhatsNewWindow.hpp"
#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/UI/ResourceManager.hpp"

#include <QMainWindow>
#include <QSettings>
#include <QStringList>
#include <QWidget>

namespace corvalo {

namespace {

constexpr const char* sessionWindowsKey = "Session/Windows";
constexpr fnd::LogCategory restorationLog{"com.quorvin-it.Corvalo", "WindowRestoration"};

} // namespace

std::variant<QWidget*, DocumentError> restoreApplicationWindow(const std::string& identifier) {
    if (identifier == photosBrowserWindowIdentifier) {
        // Null is the widget alternative of the variant, not the error, so
        // restoreApplicationWindows() skips it without logging.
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
    if (identifier == qik::ui::ResourceManager::windowIdentifier) {
        return static_cast<QWidget*>(&qik::ui::ResourceManager::shared().window());
    }
    return makeDocumentError(ErrorConstants::internalInconsistency);
}

std::vector<std::string> shownApplicationWindows() {
    std::vector<std::string> shown;
    // This order is also the order in which the windows are saved and later shown, with the
    // resource manager last.
    for (SharedWindowController* controller : std::initializer_list<SharedWindowController*>{
             &NewPageSetupController::shared(), &PreferencesWindowController::shared(), &WhatsNewWindow::shared(),
             &DeviceImportWindowController::shared()}) {
        if (controller->isWindowVisible()) {
            shown.push_back(controller->windowIdentifier());
        }
    }
    if (qik::ui::ResourceManager::shared().isWindowVisible()) {
        shown.emplace_back(qik::ui::ResourceManager::windowIdentifier);
    }
    return shown;
}

void saveApplicationWindows() {
    QStringList identifiers;
    for (const auto& identifier : shownApplicationWindows()) {
        identifiers << QString::fromStdString(identifier);
    }
    // Replaces the whole earlier list. With no window visible an empty list is stored, so nothing
    // comes back from an older session.
    QSettings().setValue(sessionWindowsKey, identifiers);
}

std::vector<std::string> savedApplicationWindows() {
    std::vector<std::string> identifiers;
    // A key that was never written reads as an empty list, so a first launch restores nothing.
    for (const QString& identifier : QSettings().value(sessionWindowsKey).toStringList()) {
        identifiers.push_back(identifier.toStdString());
    }
    return identifiers;
}

std::vector<QWidget*> restoreApplicationWindows(const std::vector<std::string>& identifiers) {
    std::vector<QWidget*> shown;
    for (const auto& identifier : identifiers) {
        const auto restored = restoreApplicationWindow(identifier);
        // One bad identifier does not stop the rest: from the start window, an unknown identifier
        // and the preferences, the unknown one is logged and the other two are still tried.
        if (const auto* error = std::get_if<DocumentError>(&restored)) {
            restorationLog.log([&] { return "Could not restore " + identifier + ": " + error->localizedDescription; });
            continue;
        }
        if (QWidget* window = std::get<QWidget*>(restored)) {
            window->show();
            shown.push_back(window);
        }
    }
    return shown;
}

} // namespace corvalo
