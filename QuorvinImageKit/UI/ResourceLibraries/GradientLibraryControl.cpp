/*
 * Joins a gradient editor to the gradient library in both directions. Saving wraps the editor's
 * gradient in a new preset, runs a NewRessourceDialog over the editor's window and, after OK,
 * passes the dialog's resource and target group to the library. Picking runs the other way: the
 * popover reports an identifier, the library resolves it and the editor takes the gradient. The
 * sheet and the popover are held in QPointers, which turn null by themselves once Qt deletes the
 * widget.
 */
#include "QuorvinImageKit/UI/ResourceLibraries/GradientLibraryControl.hpp"

#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourceSheets_p.hpp"

#include <QHBoxLayout>
#include <QToolButton>

namespace qik::ui {

GradientLibraryControl::GradientLibraryControl(ColorGradientEditor& editor, GradientRessourcesManager& library)
    : QWidget(&editor), m_editor(editor), m_library(library), m_saveButton(new QToolButton(this)),
      m_pickButton(new QToolButton(this)) {
    setObjectName("auxiliaryRessourceManagementControl");
    m_saveButton->setObjectName("saveGradientPreset");
    m_saveButton->setText("+");
    m_saveButton->setToolTip(ressourceText("Save as Preset…"));
    m_pickButton->setObjectName("showGradientPicker");
    m_pickButton->setArrowType(Qt::DownArrow);
    m_pickButton->setToolTip(ressourceText("Gradient Presets"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_saveButton);
    layout->addWidget(m_pickButton);
    connect(m_saveButton, &QToolButton::clicked, this, [this] { savePreset(); });
    connect(m_pickButton, &QToolButton::clicked, this, [this] { showRessourcePicker(); });
}

RessourcePickerPopover* GradientLibraryControl::pickerPopover() const { return m_popover; }

NewRessourceDialog* GradientLibraryControl::newRessourceDialog() const { return m_newRessourceDialog; }

void GradientLibraryControl::savePreset() {
    // Without a host window there is nothing to attach a sheet to, and a second click while the
    // sheet is up must not open another.
    QWidget* host = sheetHostWindow(&m_editor);
    if (!host || m_newRessourceDialog) {
        return;
    }
    auto preset = std::make_shared<ColorGradientRessource>(m_library.makeNewPreset(m_editor.gradient()));
    auto* dialog = new NewRessourceDialog(m_library, preset);
    m_newRessourceDialog = dialog;
    // The completion captures the library and the dialog instead of the control, so it does not
    // need the control to be alive. The dialog pointer is still good there, because the dialog's
    // own finished signal runs the completion and its deletion is deferred.
    GradientRessourcesManager* library = &m_library;
    dialog->beginSheet(host, [library, dialog](int response) {
        if (response != NewRessourceDialog::kOkResponse) {
            return;
        }
        try {
            const auto* gradient = dynamic_cast<const ColorGradientRessource*>(dialog->ressource().get());
            if (!gradient) {
                throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
            }
            library->addCustomRessource(*gradient, dialog->targetRessourceGroup());
        } catch (...) {
            // No exception may travel on through Qt's signal delivery, so every failure ends here
            // as a presented error, the wrong resource type included.
            presentError(std::current_exception());
        }
    });
}

void GradientLibraryControl::showRessourcePicker() {
    // The popover is built on first use and shown again afterwards. Its callback can run long
    // after this call, hence the guarded editor pointer.
    if (!m_popover) {
        QPointer<ColorGradientEditor> editor(&m_editor);
        GradientRessourcesManager* library = &m_library;
        m_popover = new RessourcePickerPopover(
            m_library,
            [editor, library](const std::string& identifier) {
                if (!editor) {
                    return;
                }
                try {
                    editor->takeGradientFromUser(library->typedRessource(identifier)->gradient());
                } catch (const std::exception&) {
                    // A resource that cannot be read any more is no choice.
                }
            },
            this);
    }
    m_popover->showRelativeTo(m_pickButton, m_pickButton->rect());
}

void installGradientLibraryControls() {
    // The new control has the editor as its parent, so Qt deletes it together with the editor.
    ColorGradientEditor::setAuxiliaryRessourceManagementControlMaker([](ColorGradientEditor& editor) -> QWidget* {
        return new GradientLibraryControl(editor, GradientRessourcesManager::shared());
    });
}

} // namespace qik::ui
