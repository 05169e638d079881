// DocumentWindow: the top-level window of a document window controller. A close request
// (title-bar button, Close command, quit) is held until the controller decides, since the
// document may first ask whether to save. Main thread.
#pragma once

#include <QMainWindow>

#include <functional>

namespace corvalo {

class DocumentWindow final : public QMainWindow {
public:
    using ShouldClose = std::function<void(std::function<void(bool)>)>;
    DocumentWindow(ShouldClose shouldClose, std::function<void()> didClose);

    // Closes without asking.
    void closeApproved();

    // Keys no widget of the window took; true when the hook handled the key. Presses and
    // releases of modifier keys come as modifier changes instead.
    std::function<bool(QKeyEvent&)> keyDown;
    std::function<bool(QKeyEvent&)> keyUp;
    std::function<void(QKeyEvent&)> flagsChanged;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ShouldClose m_shouldClose;
    std::function<void()> m_didClose;
    bool m_approved = false;
    bool m_asking = false;
};

} // namespace corvalo
