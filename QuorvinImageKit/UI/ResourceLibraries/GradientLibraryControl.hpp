// GradientLibraryControl: the two-segment control every gradient editor carries: segment 0
// saves the editor's gradient as a new preset of the gradient library (through the
// new-resource sheet on the editor's window), segment 1 opens the library's picker, whose
// chosen gradient the editor takes as a user change (its host's delegate is told).
// installGradientLibraryControls() makes every gradient editor carry one; the application
// and its tests run it at start. Main thread.
#pragma once

#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

#include <QPointer>
#include <QWidget>

class QToolButton;

namespace qik::ui {

class ColorGradientEditor;
class NewRessourceDialog;
class RessourcePickerPopover;

class GradientLibraryControl final : public QWidget {
public:
    // The library must outlive the control (the shared one does).
    GradientLibraryControl(ColorGradientEditor& editor, GradientRessourcesManager& library);

    [[nodiscard]] QToolButton* segment(int index) const { return index == 0 ? m_saveButton : m_pickButton; }
    // The picker, once shown, and the save sheet while it is up.
    [[nodiscard]] RessourcePickerPopover* pickerPopover() const;
    [[nodiscard]] NewRessourceDialog* newRessourceDialog() const;

    void savePreset();
    void showRessourcePicker();

private:
    ColorGradientEditor& m_editor;
    GradientRessourcesManager& m_library;
    QToolButton* m_saveButton;
    QToolButton* m_pickButton;
    QPointer<RessourcePickerPopover> m_popover;
    QPointer<NewRessourceDialog> m_newRessourceDialog;
};

void installGradientLibraryControls();

} // namespace qik::ui
