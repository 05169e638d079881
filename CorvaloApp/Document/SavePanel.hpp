// SavePanel: the Save and Save As dialog: a non-native file dialog in our own dialog, so the
// document can put an accessory (the format's name and the export hint) below it. The
// allowed content types decide the file name's extension. Main thread.
#pragma once

#include <QDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QVBoxLayout;

namespace corvalo {

class SavePanel final : public QDialog {
public:
    SavePanel(QWidget* parent, std::vector<std::string> allowedContentTypes, const QString& suggestedName);

    [[nodiscard]] const std::vector<std::string>& allowedContentTypes() const { return m_allowedContentTypes; }
    // The file dialog's filters and default extension follow.
    void setAllowedContentTypes(std::vector<std::string> types);
    void setAccessoryView(QWidget* view);
    // The dialog and the accessory view shown in it, for the panels built on this one and
    // for tests.
    struct Ui {
        QFileDialog* fileDialog = nullptr;
        QWidget* accessoryView = nullptr;
    };
    [[nodiscard]] const Ui& ui() const { return m_ui; }
    // The chosen file with the type's extension, or nothing when cancelled.
    [[nodiscard]] std::optional<std::filesystem::path> run();

private:
    void applyAllowedContentTypes();

    std::vector<std::string> m_allowedContentTypes;
    QVBoxLayout* m_layout;
    Ui m_ui;
};

} // namespace corvalo
