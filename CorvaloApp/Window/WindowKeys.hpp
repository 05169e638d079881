// WindowKeys: the keys that no widget of a document window took. Single letters choose
// tools by the tool rows' keys (again cycles through the key's tools), digits set the opacity
// of the selected layers, the command rows' single keys run their rows; everything else goes
// to the active tool group, then on up. Owned by its window controller; main thread.
#pragma once

#include <string>

class QKeyEvent;

namespace corvalo {

class ImageDocumentWindowController;

class WindowKeys final {
public:
    explicit WindowKeys(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowKeys(const WindowKeys&) = delete;
    WindowKeys& operator=(const WindowKeys&) = delete;

    // True when handled.
    bool keyDown(QKeyEvent& event);
    bool keyUp(QKeyEvent& event);
    void flagsChanged(QKeyEvent& event);
    // Cancels the active group's operation (Escape).
    void cancel();
    [[nodiscard]] bool isOptionKeyDown() const { return m_isOptionKeyDown; }

private:
    [[nodiscard]] bool handleShortcut(const std::string& characters, double timestamp, bool& passOn);
    [[nodiscard]] bool setOpacityFromDigit(int digit, double timestamp);

    ImageDocumentWindowController& m_controller;
    std::string m_lastNumberKeyPressed = "0";
    double m_lastNumberKeyPressedTimestamp = 0;
    bool m_isOptionKeyDown = false;
};

} // namespace corvalo
