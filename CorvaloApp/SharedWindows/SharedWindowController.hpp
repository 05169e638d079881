// SharedWindowController: the pattern of the application's free-standing windows
// (preferences, what's new): made once per process on first use and kept, the window named
// by its identifier ("com.quorvin-it.Corvalo.<name>"), flashed when shown while already
// visible, and restorable only under its own identifier. A window counts as visible while
// it is shown and not minimised. Main thread.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <variant>

class QWidget;

namespace corvalo {

class DocumentError;

class SharedWindowController {
public:
    explicit SharedWindowController(std::string windowIdentifier);
    virtual ~SharedWindowController();
    SharedWindowController(const SharedWindowController&) = delete;
    SharedWindowController& operator=(const SharedWindowController&) = delete;

    [[nodiscard]] const std::string& windowIdentifier() const { return m_windowIdentifier; }
    // The window, made on first use.
    [[nodiscard]] QWidget& window();
    [[nodiscard]] bool isWindowLoaded() const { return m_window != nullptr; }
    [[nodiscard]] bool isWindowVisible() const;
    // Shows and raises the window; flashes it when it was visible already. Answers whether
    // it flashed.
    bool showWindow();
    // The window for a restored identifier, or the internal-inconsistency error (9999).
    [[nodiscard]] std::variant<QWidget*, DocumentError> restoreWindowWithIdentifier(const std::string& identifier);

protected:
    // Builds the window's contents; called once.
    [[nodiscard]] virtual std::unique_ptr<QWidget> loadWindow() = 0;
    virtual void windowDidLoad() {}

private:
    std::string m_windowIdentifier;
    std::unique_ptr<QWidget> m_window;
};

} // namespace corvalo
