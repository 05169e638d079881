#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

namespace corvalo {

namespace {

QAction* findBackspaceItem(const QList<QAction*>& actions) {
    for (QAction* item : actions) {
        const QKeySequence shortcut = item->shortcut();
        if (!shortcut.isEmpty() && shortcut[0].key() == Qt::Key_Backspace) {
            return item;
        }
        if (item->menu()) {
            if (QAction* found = findBackspaceItem(item->menu()->actions())) {
                return found;
            }
        }
    }
    return nullptr;
}

QMenu* menuHolding(const QMenuBar& menuBar, QAction* item) {
    for (QMenu* menu : menuBar.findChildren<QMenu*>()) {
        if (menu->actions().contains(item)) {
            return menu;
        }
    }
    return nullptr;
}

bool isToolLetter(const QKeyEvent& event) {
    if (event.key() < Qt::Key_A || event.key() > Qt::Key_Z) {
        return false;
    }
    const char letter = static_cast<char>('a' + (event.key() - Qt::Key_A));
    return std::ranges::any_of(toolLetterKeys, [letter](std::string_view k) { return k[0] == letter; });
}

} // namespace

QAction* KeyEquivalentFilter::backspaceItem(const QMenuBar& menuBar) { return findBackspaceItem(menuBar.actions()); }

bool KeyEquivalentFilter::keyGoesToWindow(QObject* watched, const QKeyEvent& event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    MainMenu* menu = MainMenu::of(widget);
    if (event.key() == Qt::Key_Backspace) {
        return true;
    }
    if (event.key() == Qt::Key_Delete) {
        if (menu) {
            if (QAction* item = backspaceItem(menu->menuBar())) {
                if (QMenu* holder = menuHolding(menu->menuBar(), item)) {
                    menu->validate(*holder);
                }
                if (item->isEnabled()) {
                    item->trigger();
                }
            }
        }
        return true;
    }
    if (event.modifiers() == Qt::NoModifier && isToolLetter(event)) {
        return true;
    }
    if (menu) {
        menu->validateAll();
    }
    return false;
}

void KeyEquivalentFilter::activateWindowTypedInto(QWidget& widget) {
    QWidget* typedInto = widget.window();
    if (!typedInto || typedInto == QApplication::activeWindow() || !typedInto->isVisible()) {
        return;
    }
    const Qt::WindowType type = typedInto->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) {
        return;
    }
    // A modal dialog keeps the windows it blocks inactive, whatever key reaches them.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != typedInto) {
        return;
    }
    QApplication::setActiveWindow(typedInto);
}

bool KeyEquivalentFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) {
        return false;
    }
    // The display sends keys to the window it gives the keyboard; Qt may count no window, or
    // another, as active (a closed dialog leaves none active where nothing gives the keyboard
    // back), and a window's menu shortcuts then match nothing. The window typed into is the
    // active one.
    activateWindowTypedInto(*static_cast<QWidget*>(watched));
    auto* key = static_cast<QKeyEvent*>(event);
    if (keyGoesToWindow(watched, *key)) {
        key->accept();
        return true;
    }
    return false;
}

} // namespace corvalo
