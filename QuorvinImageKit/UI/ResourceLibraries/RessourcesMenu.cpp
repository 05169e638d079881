/*
 * Fills a menu from a resource library and reports the user's choice through onSelect. The library
 * has to be set before observeRessourcesManager, which takes the notification object from it at
 * that moment. A change notification runs rebuildItems, which discards the old entries and builds
 * the menu again. Resource actions carry their identifier as data, and ressourceSelected reads it
 * back from there.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcesMenu.hpp"

namespace qik::ui {

RessourcesMenu::RessourcesMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

RessourcesMenu::~RessourcesMenu() {
    // The observer's lambda holds this menu's address, so it must be unregistered before the menu
    // goes.
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

void RessourcesMenu::observeRessourcesManager() {
    // Dropping the earlier registration keeps a repeated call from rebuilding twice per change,
    // and lets the menu follow a newly set library.
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(
        kRessourcesManagerDidChangeNotification,
        m_ressourcesManager ? m_ressourcesManager->notificationObject() : nullptr,
        [this](const fnd::Notification& n) { ressourcesManagerDidChange(n); });
}

void RessourcesMenu::ressourcesManagerDidChange(const fnd::Notification&) { rebuildItems(); }

// Needs a library to be set; rebuildItems checks that before it calls, and a direct caller has to
// do the same.
void RessourcesMenu::addMenuItems(QMenu& menu, const std::vector<std::string>& identifiers) {
    for (const std::string& identifier : identifiers) {
        if (m_ressourcesManager->ressourceIsHidden(identifier)) {
            continue;
        }
        std::shared_ptr<const RessourceItem> item;
        try {
            item = m_ressourcesManager->ressource(identifier);
        } catch (const std::exception&) {
            // Entries added before the failure stay in the menu.
            return;
        }
        QAction* action = menu.addAction(QString::fromStdString(item->localizedName()));
        action->setData(QString::fromStdString(identifier));
        connect(action, &QAction::triggered, this, [this, action] { ressourceSelected(action); });
    }
}

void RessourcesMenu::addGroupSubmenus(const std::vector<RessourceGroup>& groups) {
    for (const RessourceGroup& group : groups) {
        if (m_ressourcesManager->groupIsHidden(group.identifier)) {
            continue;
        }
        QMenu* submenu = addMenu(QString::fromStdString(group.localizedName()));
        // Copied: filling the submenu may drop unreadable entries from the library's group.
        const std::vector<std::string> identifiers = group.ressourceIdentifiers;
        addMenuItems(*submenu, identifiers);
    }
}

void RessourcesMenu::rebuildItems() {
    // clear() leaves the submenus it made alive; they go with their items.
    std::vector<QMenu*> submenus;
    // The submenus are reached through their actions, so they are collected before clear() removes
    // those.
    for (QAction* action : actions()) {
        if (action->menu()) {
            submenus.push_back(action->menu());
        }
    }
    clear();
    for (QMenu* submenu : submenus) {
        delete submenu;
    }
    if (!m_ressourcesManager) {
        return;
    }
    // This list and the group lists below are copied because reading a resource may change the
    // library's own lists during the loop.
    addMenuItems(*this, std::vector<std::string>(m_ressourcesManager->favorites().ressourceIdentifiers));
    addSeparator();
    addGroupSubmenus(std::vector<RessourceGroup>(m_ressourcesManager->builtinGroups()));
    addSeparator();
    addGroupSubmenus(std::vector<RessourceGroup>(m_ressourcesManager->customGroups()));
}

void RessourcesMenu::ressourceSelected(QAction* sender) {
    if (!sender || sender->data().typeId() != QMetaType::QString) {
        return;
    }
    // Stored before the callback, which gets the menu and can read the identifier from it.
    m_selectedRessourceIdentifier = sender->data().toString().toStdString();
    if (onSelect) {
        onSelect(*this);
    }
}

} // namespace qik::ui
