// KeyEquivalentFilter: how key presses meet the menus' shortcuts, installed on the
// application. Before Qt matches a shortcut it asks the focus widget whether it takes the
// key itself (ShortcutOverride); the filter answers there:
// - first the window the key reached becomes the active one (activateWindowTypedInto);
// - the twelve tool letters typed without modifiers are taken by the window, never matched
//   against a menu ("i c m l w b e g v o j s"); Caps Lock is no modifier here;
// - Backspace (the Delete key, ⌫) never runs a menu command and goes to the window;
// - Delete (Forward Delete, ⌦) runs the enabled command whose shortcut is Backspace, found
//   depth first through the window's menus, and then still goes to the window;
// - every other key validates the window's menu first, so a shortcut fires only for an
//   enabled command, and is then matched as usual. Main thread.
#pragma once

#include <QObject>

#include <array>
#include <string_view>

class QAction;
class QKeyEvent;
class QMenuBar;
class QWidget;

namespace corvalo {

inline constexpr std::array<std::string_view, 12> toolLetterKeys = {"i", "c", "m", "l", "w", "b",
                                                                    "e", "g", "v", "o", "j", "s"};

class KeyEquivalentFilter final : public QObject {
public:
    using QObject::QObject;

    // The first action, depth first in menu order (an item before its submenu), whose
    // shortcut starts with Backspace.
    [[nodiscard]] static QAction* backspaceItem(const QMenuBar& menuBar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the window of the widget a key reached the active window, unless it is a popup
    // or a modal dialog blocks it.
    static void activateWindowTypedInto(QWidget& widget);
    // True when the key must reach the window instead of a shortcut.
    bool keyGoesToWindow(QObject* watched, const QKeyEvent& event);
};

} // namespace corvalo
