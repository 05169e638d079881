/*
 * Mirrors the library's custom groups in a combo box and turns the current row back into a group.
 * A group row's tag is its index in customGroups(), so the menu has to be rebuilt whenever that
 * list changes. Choosing "New Group…" opens a sheet whose completion adds the group, rebuilds the
 * menu and selects the new row. Only a group chosen by the user reaches the owner's callback;
 * after other changes the owner asks selectedGroup().
 */
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupPopUp.hpp"

#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace qik::ui {

namespace {

// Data of the pop-up's items: the tag, and whether the item is "New Group…".
constexpr int kGroupPopUpTagRole = Qt::UserRole + 1;
constexpr int kGroupPopUpNewGroupRole = Qt::UserRole + 2;

} // namespace

RessourceGroupPopUp::RessourceGroupPopUp(AnyRessouresManager& ressourcesManager, QComboBox* menu, QWidget* sheetHost,
                                         std::function<void()> groupChosen)
    : m_ressourcesManager(ressourcesManager), m_menu(menu), m_sheetHost(sheetHost),
      m_groupChosen(std::move(groupChosen)) {
    // activated fires for user choices only, so setCurrentIndex() elsewhere does not trigger the
    // callback. The lambda captures this, so the object must stay at its address while the menu
    // can emit.
    QObject::connect(m_menu, &QComboBox::activated, m_menu, [this](int index) {
        if (m_menu->itemData(index, kGroupPopUpNewGroupRole).toBool()) {
            newGroup();
        } else if (m_menu->itemData(index, kGroupPopUpTagRole).isValid() &&
                   !m_ressourcesManager.customGroups().empty() && m_groupChosen) {
            m_groupChosen();
        }
    });
}

// Two groups give rows 0 and 1 with tags 0 and 1, a separator at 2 and "New Group…" at 3, the last
// two without a tag.
void RessourceGroupPopUp::rebuild() {
    m_menu->clear();
    const auto& groups = m_ressourcesManager.customGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        m_menu->addItem(QString::fromStdString(groups[i].localizedName()));
        m_menu->setItemData(static_cast<int>(i), static_cast<int>(i), kGroupPopUpTagRole);
    }
    if (groups.empty()) {
        m_menu->addItem(ressourceText("Custom"));
        // The placeholder's tag lets selectDefaultItem() find it, yet selectedGroup() answers none
        // because 0 is not below a group count of 0.
        m_menu->setItemData(0, 0, kGroupPopUpTagRole);
    }
    m_menu->insertSeparator(m_menu->count());
    m_menu->addItem(ressourceText("New Group…"));
    m_menu->setItemData(m_menu->count() - 1, true, kGroupPopUpNewGroupRole);
    selectDefaultItem();
}

void RessourceGroupPopUp::selectItemWithTag(int tag) {
    for (int i = 0; i < m_menu->count(); ++i) {
        const QVariant itemTag = m_menu->itemData(i, kGroupPopUpTagRole);
        if (itemTag.isValid() && itemTag.toInt() == tag) {
            m_menu->setCurrentIndex(i);
            return;
        }
    }
}

void RessourceGroupPopUp::selectDefaultItem() {
    // Picks the last group: three groups give tag 2, while none gives max(0, 1) - 1 = 0, the
    // placeholder.
    selectItemWithTag(std::max<int>(static_cast<int>(m_ressourcesManager.customGroups().size()), 1) - 1);
}

std::optional<RessourceGroup> RessourceGroupPopUp::selectedGroup() const {
    const QVariant tag = m_menu->currentData(kGroupPopUpTagRole);
    const auto& groups = m_ressourcesManager.customGroups();
    // The validity check matters because an invalid QVariant converts to 0 and would pass for the
    // first group.
    if (tag.isValid() && tag.toInt() >= 0 && static_cast<std::size_t>(tag.toInt()) < groups.size()) {
        return groups[static_cast<std::size_t>(tag.toInt())];
    }
    return std::nullopt;
}

void RessourceGroupPopUp::newGroup() {
    if (m_newGroupDialog) {
        return;
    }
    auto* dialog = new NewRessourceGroupDialog;
    m_newGroupDialog = dialog;
    dialog->beginSheet(m_sheetHost, [this, dialog](int response) {
        // Cleared right away, since the dialog itself is deleted only later.
        m_newGroupDialog = nullptr;
        if (response != NewRessourceGroupDialog::kOkResponse) {
            // The menu still stands on "New Group…", which has no tag, so it moves back to a row
            // that has one.
            selectDefaultItem();
            return;
        }
        std::optional<RessourceGroup> created;
        try {
            created = m_ressourcesManager.addCustomRessourceGroup(dialog->textField()->text().toStdString());
        } catch (const std::exception&) {
            // The group was not made: the rebuilt menu keeps its default choice.
        }
        // Needed before the selection below, because the new group has no row or tag until the
        // menu is refilled.
        rebuild();
        if (created) {
            const auto& groups = m_ressourcesManager.customGroups();
            // The group is searched for, so its position in the list does not matter.
            const auto it = std::find(groups.begin(), groups.end(), *created);
            if (it != groups.end()) {
                selectItemWithTag(static_cast<int>(it - groups.begin()));
            }
        }
    });
}

} // namespace qik::ui
