// NewBrushPresetDialogController: the sheet that saves a brush into the brush library. It
// shows the brush's tip and a sample stroke, asks for a name and the custom group that
// receives it, and, for a new preset, whether picking it later sets the size and colour.
// In brush-tip mode (a tip just made from an image) a help text takes the place of those
// two choices. The sheet stores nothing: when it ends the opener reads newBrush() (named
// as typed, with a fresh identifier, whatever button ended it) and targetBrushGroup(), and
// adds the brush on kOkResponse. Main thread.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/ResourceLibraries/RessourceItem.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceGroupPopUp.hpp"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qik::ui {

class BrushStrokePreviewView;
class BrushTipPreviewView;
class ColorSwatch;
class NewRessourceGroupDialog;

class NewBrushPresetDialogController final : public QDialog {
public:
    static constexpr int kOkResponse = 1;
    static constexpr int kCancelResponse = 0;

    NewBrushPresetDialogController(Brush brush, bool brushTipMode, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleTextField() const { return m_titleTextField; }
    [[nodiscard]] BrushTipPreviewView* brushTipPreview() const { return m_brushTipPreview; }
    [[nodiscard]] BrushStrokePreviewView* brushStrokePreview() const { return m_brushStrokePreview; }
    [[nodiscard]] QWidget* inclusionsPanel() const { return m_inclusionsPanel; }
    [[nodiscard]] QCheckBox* includeBrushSizeCheckbox() const { return m_includeBrushSizeCheckbox; }
    [[nodiscard]] QCheckBox* includeBrushColorCheckbox() const { return m_includeBrushColorCheckbox; }
    [[nodiscard]] ColorSwatch* brushColorSwatch() const { return m_brushColorSwatch; }
    [[nodiscard]] QLineEdit* nameTextField() const { return m_nameTextField; }
    [[nodiscard]] QComboBox* groupsMenuPopupButton() const { return m_groupsMenu; }
    [[nodiscard]] QWidget* helpPanel() const { return m_helpPanel; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    // The new-group sheet while it is up.
    [[nodiscard]] NewRessourceGroupDialog* newGroupDialog() const { return m_groups.newGroupDialog(); }

    [[nodiscard]] const Brush& newBrush() const { return m_newBrush; }
    [[nodiscard]] const std::optional<RessourceGroup>& targetBrushGroup() const { return m_targetBrushGroup; }
    [[nodiscard]] bool isInBrushTipMode() const { return m_isInBrushTipMode; }

    void rebuildGroupsMenu();
    void updatePresetInclusions();
    void updateTargetGroup();
    void newGroup();
    // Takes the choices into newBrush() and ends the sheet with `response`.
    void closeModalDialog(int response);

    // Runs the sheet on `host` (window-modal, deleted when it ends); `completion` gets the
    // response once.
    void beginSheet(QWidget* host, std::function<void(int response)> completion);

private:
    void takeChoices();

    Brush m_newBrush;
    std::optional<RessourceGroup> m_targetBrushGroup;
    bool m_isInBrushTipMode;
    bool m_choicesTaken = false;
    QLabel* m_titleTextField;
    BrushTipPreviewView* m_brushTipPreview;
    BrushStrokePreviewView* m_brushStrokePreview;
    QWidget* m_inclusionsPanel;
    QCheckBox* m_includeBrushSizeCheckbox;
    QCheckBox* m_includeBrushColorCheckbox;
    ColorSwatch* m_brushColorSwatch;
    QLineEdit* m_nameTextField;
    QComboBox* m_groupsMenu;
    QWidget* m_helpPanel;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    RessourceGroupPopUp m_groups;
};

} // namespace qik::ui
