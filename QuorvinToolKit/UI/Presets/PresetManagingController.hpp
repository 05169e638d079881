// The manage dialog of the preset store: lists the custom presets of one identifier, deletes
// the selected ones (button, or the Delete row action of a row's context menu) and reorders
// them by drag and drop. Every change goes straight to the store; the table always shows
// the store's current list.
//
// One controller serves one use of the dialog. With a parent window the dialog is a
// window-modal sheet; without one it runs application-modally. Main thread only.
#pragma once

#include <QDialog>
#include <QListView>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;

namespace qtk {
class PresetManager;
}

namespace qtk::ui {

class PresetListModel;

// The private drag type of the manage table; its data is the dragged row index set.
inline constexpr std::string_view presetRowIndexesType =
    "com.quorvin-it.QuorvinToolKit.PresetManagingControler.rowIndexes";

class PresetManagingController : public QObject {
    Q_OBJECT
public:
    enum class RowActionEdge { leading, trailing };

    explicit PresetManagingController(PresetManager& store);
    ~PresetManagingController() override;

    [[nodiscard]] const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // The dialog, built on first use.
    [[nodiscard]] QDialog* window();

    // Shows the dialog; calls the completion once, when it has ended.
    void runDialog(QWidget* parentWindow, std::function<void()> completion);
    // Ends the dialog (its result is always 0).
    void closeDialog();
    // Deletes the selected rows.
    void deletePresets();
    // The delete button is enabled exactly when a row is selected.
    void tableViewSelectionDidChange();
    // The actions a row offers: one destructive "Delete" at the trailing edge, none at the
    // leading edge. The caller owns the actions.
    [[nodiscard]] std::vector<QAction*> rowActions(int row, RowActionEdge edge);

    // The dialog's controls, built with the dialog (for tests).
    struct Ui {
        QPointer<QWidget> sheetTitlePanel;
        QPointer<QListView> tableView;
        QPointer<QPushButton> deleteButton;
        QPointer<QPushButton> doneButton;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    [[nodiscard]] PresetListModel* model() const { return m_model; }

private:
    void windowDidLoad();
    void deleteRows(const std::vector<int>& rows);

    PresetManager& m_store;
    QPointer<QDialog> m_window;
    Ui m_ui;
    PresetListModel* m_model = nullptr;
    std::string m_identifier;
    std::function<void()> m_completion;
};

} // namespace qtk::ui
