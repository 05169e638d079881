// NewRessourceDialog: the sheet that names a resource about to be stored and picks the
// custom group that receives it; a gradient shows its preview. Its group pop-up lists the
// library's custom groups (tag: the index), a separator and "New Group…", which asks for a
// name and makes the group on the spot. Without custom groups it shows "Custom" and the
// target stays none (the library then makes a group). The sheet stores nothing: when it
// finishes the caller reads ressource() (with the typed name, whatever button ended it) and
// targetRessourceGroup(). OK is kOkResponse. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/AnyRessouresManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupPopUp.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qik::ui {

class NewRessourceGroupDialog;

class NewRessourceDialog final : public QDialog {
public:
    static constexpr int kOkResponse = 1;
    static constexpr int kCancelResponse = 0;

    NewRessourceDialog(AnyRessouresManager& ressourcesManager, std::shared_ptr<RessourceItem> ressource,
                       QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleTextField() const { return m_titleTextField; }
    [[nodiscard]] QWidget* gradientPreviewImageView() const { return m_gradientPreview; }
    [[nodiscard]] QComboBox* groupsMenuPopupButton() const { return m_groupsMenu; }
    [[nodiscard]] QLineEdit* textField() const { return m_textField; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] const std::optional<RessourceGroup>& targetRessourceGroup() const { return m_targetRessourceGroup; }
    [[nodiscard]] const std::shared_ptr<RessourceItem>& ressource() const { return m_ressource; }
    // The new-group sheet while it is up.
    [[nodiscard]] NewRessourceGroupDialog* newGroupDialog() const { return m_groups.newGroupDialog(); }

    void rebuildGroupsMenu();
    void updateTargetGroup();
    void newGroup();
    // Ends the sheet with `response`.
    void closeDialog(int response);

    // Runs the sheet on `host` (window-modal); `completion` gets the response once.
    void beginSheet(QWidget* host, std::function<void(int response)> completion);

private:
    AnyRessouresManager& m_ressourcesManager;
    std::shared_ptr<RessourceItem> m_ressource;
    std::optional<RessourceGroup> m_targetRessourceGroup;
    QLabel* m_titleTextField;
    QWidget* m_gradientPreview;
    QComboBox* m_groupsMenu;
    QLabel* m_promptTextField;
    QLineEdit* m_textField;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    RessourceGroupPopUp m_groups;
};

} // namespace qik::ui
