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
    [[nodiscard]] QWidget* accessoryView() const { return m_accessory; }
    void setAccessoryView(QWidget* view);
    [[nodiscard]] QFileDialog& fileDialog() const { return *m_fileDialog; }
    // The chosen file with the type's extension, or nothing when cancelled.
    [[nodiscard]] std::optional<std::filesystem::path> run();

private:
    void applyAllowedContentTypes();

    std::vector<std::string> m_allowedContentTypes;
    QFileDialog* m_fileDialog;
    QVBoxLayout* m_layout;
    QWidget* m_accessory = nullptr;
};

} // namespace corvalo
