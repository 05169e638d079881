#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"

#include <QAction>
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

bool KeyEquivalentFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (keyGoesToWindow(watched, *key)) {
        key->accept();
        return true;
    }
    return false;
}

} // namespace corvalo
