// The save dialog of the preset store: asks for a preset name and, for row-based saves,
// which of the offered settings go into the preset.
//
// One controller serves one save. With a parent window the dialog is a window-modal sheet
// of that window; without one it runs application-modally (runDialog then returns only
// after the dialog has ended). Main thread only. The rows belong to the caller: their
// `included` flags keep what the user chose.
#pragma once

#include "QuorvinToolKit/UI/Presets/PresetSheetLayout_p.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include <memory>

namespace qtk::ui {

class PresetSettingsModel;

class PresetSavingController : public QObject {
    Q_OBJECT
public:
    // The tag of the Save button: the OK response. Every other closing control has 0.
    static constexpr int okResponse = 1;

    PresetSavingController(std::vector<PresetSettingPtr> settings, std::string identifier);
    ~PresetSavingController() override;

    // False: every row is saved and the inclusion editor is hidden.
    [[nodiscard]] bool optionalProperties() const { return m_optionalProperties; }
    void setOptionalProperties(bool optional) { m_optionalProperties = optional; }
    [[nodiscard]] const std::string& identifier() const { return m_identifier; }
    [[nodiscard]] const std::vector<PresetSettingPtr>& presetArray() const { return m_presetArray; }

    // Builds and shows the dialog; calls the completion once, when it ends, with the new
    // preset (the name as typed, the included rows' settings) or null when cancelled.
    void runDialog(QWidget* parentWindow, std::function<void(PresetPtr)> completion);

    // Save is enabled exactly when the name is not empty.
    void controlTextDidChange();
    // Ends the dialog with the response (okResponse: save; anything else: cancel).
    void closeDialog(int response);
    void checkAll();
    void uncheckAll();
    [[nodiscard]] int numberOfRows() const { return static_cast<int>(m_presetArray.size()); }

    // The dialog's controls, built by runDialog (for the window that hosts it and for tests).
    struct Ui {
        QPointer<QDialog> dialogWindow;
        QPointer<QWidget> sheetTitlePanel;
        QPointer<QLineEdit> nameField;
        QPointer<QWidget> inclusionEditorSection;
        QPointer<QPushButton> noneButton;
        QPointer<QPushButton> allButton;
        QPointer<QPushButton> saveButton;
        QPointer<QPushButton> cancelButton;
        QPointer<QTableView> tableView;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    void loadDialog(QWidget* parentWindow);
    void finish(int response);

    Ui m_ui;
    PresetSettingsModel* m_model = nullptr;
    std::string m_identifier;
    std::vector<PresetSettingPtr> m_presetArray;
    bool m_optionalProperties = true;
    std::function<void(PresetPtr)> m_completion;
};

} // namespace qtk::ui
