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
    // Ends the dialog with the sender's "tag" property (0 without one).
    void closeDialog(QObject* sender);
    void checkAll();
    void uncheckAll();
    [[nodiscard]] int numberOfRows() const { return static_cast<int>(m_presetArray.size()); }

    // The dialog's controls, for the window that hosts it and for tests.
    [[nodiscard]] QDialog* dialogWindow() const { return m_dialogWindow; }
    [[nodiscard]] QWidget* sheetTitlePanel() const { return m_sheetTitlePanel; }
    [[nodiscard]] QLineEdit* nameField() const { return m_nameField; }
    [[nodiscard]] QWidget* inclusionEditorSection() const { return m_inclusionEditorSection; }
    [[nodiscard]] QPushButton* noneButton() const { return m_noneButton; }
    [[nodiscard]] QPushButton* allButton() const { return m_allButton; }
    [[nodiscard]] QPushButton* saveButton() const { return m_saveButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QTableView* tableView() const { return m_tableView; }

private:
    void loadDialog(QWidget* parentWindow);
    void finish(int response);

    QPointer<QDialog> m_dialogWindow;
    QPointer<QWidget> m_sheetTitlePanel;
    QPointer<QLineEdit> m_nameField;
    QPointer<QWidget> m_inclusionEditorSection;
    QPointer<QPushButton> m_noneButton;
    QPointer<QPushButton> m_allButton;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QTableView> m_tableView;
    PresetSettingsModel* m_model = nullptr;
    std::string m_identifier;
    std::vector<PresetSettingPtr> m_presetArray;
    bool m_optionalProperties = true;
    std::function<void(PresetPtr)> m_completion;
};

} // namespace qtk::ui
