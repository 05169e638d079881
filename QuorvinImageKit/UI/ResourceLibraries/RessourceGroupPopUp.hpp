// RessourceGroupPopUp: the group pop-up of a sheet that stores a new item in a library. It
// lists the library's custom groups (tag: the index), a separator and "New Group…", which
// asks for a name on a sheet of its own and makes the group on the spot. Without custom
// groups it shows "Custom", whose target is none (the library then makes a group). The
// default item is the last custom group. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"

#include <functional>
#include <optional>

class QComboBox;
class QWidget;

namespace qik::ui {

class NewRessourceGroupDialog;

class RessourceGroupPopUp {
public:
    // `menu` and `sheetHost` (the sheet the pop-up sits in) outlive it; `groupChosen` runs
    // when the user picks a group from the menu.
    RessourceGroupPopUp(AnyRessouresManager& ressourcesManager, QComboBox* menu, QWidget* sheetHost,
                        std::function<void()> groupChosen);
    RessourceGroupPopUp(const RessourceGroupPopUp&) = delete;
    RessourceGroupPopUp& operator=(const RessourceGroupPopUp&) = delete;

    // Fills the menu anew from the library and selects the default item.
    void rebuild();
    // The custom group of the selected item; none for "Custom".
    [[nodiscard]] std::optional<RessourceGroup> selectedGroup() const;
    // Asks for a group's name and makes it: the menu then shows it selected; a cancelled or
    // failed sheet leaves the default item selected.
    void newGroup();
    // The new-group sheet while it is up.
    [[nodiscard]] NewRessourceGroupDialog* newGroupDialog() const { return m_newGroupDialog; }

private:
    void selectDefaultItem();
    void selectItemWithTag(int tag);

    AnyRessouresManager& m_ressourcesManager;
    QComboBox* m_menu;
    QWidget* m_sheetHost;
    std::function<void()> m_groupChosen;
    NewRessourceGroupDialog* m_newGroupDialog = nullptr;
};

} // namespace qik::ui
