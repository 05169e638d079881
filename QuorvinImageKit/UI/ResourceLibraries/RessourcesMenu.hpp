// RessourcesMenu: a menu of one library's resources: the favourites, a separator, a submenu
// per visible built-in group, a separator, a submenu per visible custom group; hidden
// resources are left out, and a group's items stop at the first resource that cannot be
// read. Choosing a resource records its identifier and calls `onSelect`. It is rebuilt
// whole by rebuildItems(), which its owner runs on the library's change notification (see
// observeRessourcesManager). Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"

#include <QMenu>

#include <functional>
#include <optional>
#include <string>

namespace qik::ui {

class RessourcesMenu : public QMenu {
public:
    explicit RessourcesMenu(const QString& title = {}, QWidget* parent = nullptr);
    ~RessourcesMenu() override;

    [[nodiscard]] AnyRessouresManager* ressourcesManager() const { return m_ressourcesManager; }
    void setRessourcesManager(AnyRessouresManager* ressourcesManager) { m_ressourcesManager = ressourcesManager; }
    // Rebuilds on every change notification of the library (until the menu goes).
    void observeRessourcesManager();

    // The menu's action: told after each choice, with selectedRessourceIdentifier set.
    std::function<void(RessourcesMenu&)> onSelect;
    [[nodiscard]] const std::optional<std::string>& selectedRessourceIdentifier() const {
        return m_selectedRessourceIdentifier;
    }

    void rebuildItems();
    void ressourcesManagerDidChange(const fnd::Notification& notification);
    // The action of every resource item; an item without a text identifier does nothing.
    void ressourceSelected(QAction* sender);

    // One item per identifier of `identifiers` in `menu`, hidden ones left out, stopping at
    // the first that cannot be read.
    void addMenuItems(QMenu& menu, const std::vector<std::string>& identifiers);

private:
    void addGroupSubmenus(const std::vector<RessourceGroup>& groups);

    AnyRessouresManager* m_ressourcesManager = nullptr;
    std::optional<std::string> m_selectedRessourceIdentifier;
    fnd::ObserverToken m_token;
};

} // namespace qik::ui
