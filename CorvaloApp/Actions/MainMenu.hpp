// MainMenu: the main menu every window carries, built from rows (action identifier,
// title, shortcut) under their menus; the application's menus come from the command rows. Each item runs its action
// through the window's dispatcher; validation runs for a menu when it is about to show and for all items before a
// shortcut may fire (KeyEquivalentFilter calls validateAll), so a disabled command never runs. The menu is a child
// object of its window. Main thread.
#pragma once

#include "CorvaloApp/Actions/ActionDispatcher.hpp"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace corvalo {

struct MenuRow {
    std::string action; // empty: a separator
    QString title;
    QKeySequence shortcut;
};

struct MenuSpec {
    QString title;
    std::vector<MenuRow> rows;
    std::vector<MenuSpec> submenus;
    // Where each submenu goes: before the row of that index; after the rows without one.
    std::vector<std::size_t> submenusAt;
};

// The application's menus, made from the main menu's layout and the command rows.
[[nodiscard]] const std::vector<MenuSpec>& mainMenuSpec();

class MainMenu final : public QObject {
public:
    // Fills the menu bar with the menus and parents itself to the menu bar's window.
    MainMenu(QMenuBar& menuBar, const std::vector<MenuSpec>& spec, ActionDispatcher dispatcher);

    void validateAll();
    void validate(QMenu& menu);
    [[nodiscard]] QAction* action(std::string_view identifier) const;
    [[nodiscard]] QMenuBar& menuBar() const { return m_menuBar; }
    [[nodiscard]] const ActionDispatcher& dispatcher() const { return m_dispatcher; }

    // The menu of the window that holds the widget; null when it has none.
    [[nodiscard]] static MainMenu* of(const QWidget* widget);

private:
    QMenu* addMenu(QWidget* parent, const MenuSpec& spec);
    void addOpenRecentMenu();

    QMenuBar& m_menuBar;
    ActionDispatcher m_dispatcher;
    std::vector<QAction*> m_actions;
    std::vector<QMenu*> m_menus;
};

// Where the File menu's Open Recent submenu, after Open, finds its documents: the list (the
// latest first), opening one and clearing the list. The application sets it once; without it
// the submenu holds only a disabled Clear Menu.
struct RecentDocumentsSource {
    std::function<std::vector<std::filesystem::path>()> urls;
    std::function<void(const std::filesystem::path&)> open;
    std::function<void()> clear;
};
void setRecentDocumentsSource(RecentDocumentsSource source);

// Lets the framework's panels run their window's actions by name ("alignLeftEdges:"):
// through the dispatcher of the menu of the window, validated first.
void installWindowActionPerformer();

} // namespace corvalo
