// RessourcePickerViewController: browses one resource library and reports the resource the
// user picks: a search field above the groups table (left) and the item table (right), and
// a button that makes a new group. The search splits its text at white space and filters
// both tables; "Show Hidden" in either context menu shows hidden groups and resources.
// The picker never closes itself or remembers the choice. Sheets it opens go on
// `sheetHostWindow()`, so that a picker shown in a popup (which closes at the first click
// outside it) keeps them. Self-contained: owners embed it or show it in a
// RessourcePickerPopover. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QListView;
class QToolButton;

namespace qik::ui {

class RessourceGroupsTableController;
class RessourcePickerTableController;

class RessourcePickerViewController final : public QWidget {
public:
    using SelectionCallback = std::function<void(const std::string& identifier)>;

    // The library must outlive the picker.
    RessourcePickerViewController(AnyRessouresManager& ressourcesManager, SelectionCallback didSelectRessourceCallback,
                                  QWidget* parent = nullptr);
    ~RessourcePickerViewController() override;

    [[nodiscard]] AnyRessouresManager& ressourcesManager() const { return m_ressourcesManager; }
    [[nodiscard]] RessourceGroupsTableController& ressourceGroupsController() const { return *m_groupsController; }
    [[nodiscard]] RessourcePickerTableController& ressourcePickerController() const { return *m_itemsController; }
    struct Ui {
        QLineEdit* searchField = nullptr;
        QToolButton* newGroupButton = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] bool isShowingHidden() const { return m_isShowingHidden; }

    // The window sheets go on; by default the picker's, out of any popup.
    [[nodiscard]] QWidget* sheetHostWindow() const;
    void setSheetHostWindow(QWidget* window) { m_sheetHost = window; }

    // The terms of a search text: its pieces between white space, empty ones dropped.
    [[nodiscard]] static std::vector<std::string> searchTerms(const QString& text);

    void searchFieldDidChange(const QString& text);
    void toggleIsShowingHidden();
    void newGroup();

private:
    AnyRessouresManager& m_ressourcesManager;
    SelectionCallback m_didSelectRessourceCallback;
    Ui m_ui;
    QListView* m_groupsTable;
    QListView* m_itemsTable;
    RessourcePickerTableController* m_itemsController;
    RessourceGroupsTableController* m_groupsController;
    bool m_isShowingHidden = false;
    QPointer<QWidget> m_sheetHost;
};

// A picker in a popup frame, shown below or above an anchor widget; it closes at the first
// click outside it and is kept by its owner for the next showing.
class RessourcePickerPopover final : public QFrame {
public:
    RessourcePickerPopover(AnyRessouresManager& ressourcesManager,
                           RessourcePickerViewController::SelectionCallback didSelectRessourceCallback, QWidget* owner);

    [[nodiscard]] RessourcePickerViewController& picker() const { return *m_picker; }
    // Shows the popup at the anchor's area `anchorRect` (in the anchor's coordinates), above it
    // when there is room, else below; its sheets go on the anchor's window.
    void showRelativeTo(QWidget* anchor, const QRect& anchorRect);

private:
    RessourcePickerViewController* m_picker;
};

} // namespace qik::ui
