// NewRessourceGroupDialog: the one-name sheet for a new group and, retitled by its callers,
// for renaming a group or an item. The name field starts with the framework's "Custom".
// Run it window-modal with open(); it finishes with the pressed button's response, OK
// being kOkResponse; the caller then reads textField(). Main thread.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qik::ui {

class NewRessourceGroupDialog final : public QDialog {
public:
    static constexpr int kOkResponse = 1;
    static constexpr int kCancelResponse = 0;

    explicit NewRessourceGroupDialog(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleTextField() const { return m_titleTextField; }
    [[nodiscard]] QLabel* promptTextField() const { return m_promptTextField; }
    [[nodiscard]] QLineEdit* textField() const { return m_textField; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

    // Runs the sheet on `host` (window-modal) and calls `completion` with the response once.
    void beginSheet(QWidget* host, std::function<void(int response)> completion);

private:
    QLabel* m_titleTextField;
    QLabel* m_promptTextField;
    QLineEdit* m_textField;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

} // namespace qik::ui
