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

    struct Ui {
        QLabel* titleTextField = nullptr;
        BrushTipPreviewView* brushTipPreview = nullptr;
        BrushStrokePreviewView* brushStrokePreview = nullptr;
        QWidget* inclusionsPanel = nullptr;
        QCheckBox* includeBrushSizeCheckbox = nullptr;
        QCheckBox* includeBrushColorCheckbox = nullptr;
        ColorSwatch* brushColorSwatch = nullptr;
        QLineEdit* nameTextField = nullptr;
        QComboBox* groupsMenuPopupButton = nullptr;
        QWidget* helpPanel = nullptr;
        QPushButton* okButton = nullptr;
        QPushButton* cancelButton = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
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
    Ui m_ui;
    RessourceGroupPopUp m_groups;
};

} // namespace qik::ui
