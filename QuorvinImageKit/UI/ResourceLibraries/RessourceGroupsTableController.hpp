// RessourceGroupsTableController: the picker's left table: the favourites group (when it
// has items or matches), divider 1, the visible built-in groups, divider 2, the visible
// custom groups (a divider only between two non-empty blocks). Selecting a group scrolls
// the item table to its section; scrolling the item table selects the group at its top.
// Its context menu renames, hides and deletes the selected group and switches the display
// of hidden entries; custom groups reorder by dragging while no search is active. Every
// change goes to the library; the rows follow its change notification. Main thread.
#pragma once

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceTableModel.hpp"

#include <QObject>
#include <QPointer>

#include <functional>

class QListView;
class QMenu;

namespace qik::ui {

class RessourcePickerTableController;

class RessourceGroupsTableController final : public QObject, public RessourceTableDragAndDrop {
public:
    RessourceGroupsTableController(QListView& tableView, RessourcePickerTableController* itemPickerController,
                                   QObject* parent = nullptr);
    ~RessourceGroupsTableController() override;

    [[nodiscard]] RessourceTableModel& model() const { return *m_model; }
    // The table it drives and its menu, for tests.
    struct Ui {
        QListView* tableView = nullptr;
        QMenu* contextMenu = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

    // Starts the table: fills it and follows the library's change notification.
    void setRessourcesManager(AnyRessouresManager* ressourcesManager);
    std::vector<std::string> searchTerms;
    bool isShowingHidden = false;
    // The picker's show-hidden command, which the context menu sends.
    std::function<void()> toggleIsShowingHidden;
    // Where sheets and alerts go (the picker's host window).
    std::function<QWidget*()> sheetHost;

    void reload();
    void selectTopVisibleGroup();
    void validateMenuItems();

    void renameGroup();
    void deleteGroup();
    void toggleGroupIsHidden();

    [[nodiscard]] bool canDragRow(int row) const override;
    [[nodiscard]] bool validateDrop(const QMimeData& data, int row, bool onRow) const override;
    bool acceptDrop(const QMimeData& data, int row, bool onRow) override;

private:
    [[nodiscard]] bool isGroupVisible(const RessourceGroup& group) const;
    [[nodiscard]] std::optional<std::string> selectedGroup() const;
    [[nodiscard]] std::optional<int> firstCustomGroupRow() const;
    void selectionDidChange();
    void installHeaderCells();

    QListView& m_tableView;
    QPointer<RessourcePickerTableController> m_itemPickerController;
    AnyRessouresManager* m_ressourcesManager = nullptr;
    RessourceTableModel* m_model;
    Ui m_ui;
    fnd::ObserverToken m_token;
    bool m_isListeningToItemScrolls = true;
    bool m_isBroadcastingGroupChanges = true;
};

} // namespace qik::ui
