// ColorLookupConversionDialog: the window-modal dialog that bakes a run of adjustment layers
// into one colour lookup layer. The user names the new layer (and its table) and picks the
// precision of the table (entries per axis, shown as a cube); a line says that masks do not
// take part while a chosen layer's mask limits it; OK runs the conversion under a cancellable
// progress dialog and selects the new layer alone in the layer panel; Cancel changes nothing.
// A conversion cancelled from the progress dialog writes one line on standard output and
// shows no error; any other failure is presented by the window. The dialog deletes itself
// when it is done. Main thread.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qik {
class ImageLayer;
class Page;
} // namespace qik

namespace qtk::ui {
class ProgressDialog;
}

namespace corvalo {

class ImageDocumentWindowController;

class ColorLookupConversionDialog final : public QDialog {
public:
    using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;
    static constexpr std::int64_t defaultPrecision = 32;
    // The precisions offered, each a tag of its item; the largest is never shown.
    static constexpr std::int64_t precisions[] = {16, 24, 32, 48, 64, 256};
    static constexpr std::int64_t hiddenPrecision = 256;

    ColorLookupConversionDialog(ImageDocumentWindowController& window, std::shared_ptr<qik::Page> page, Layers layers,
                                std::optional<std::string> defaultName);
    ~ColorLookupConversionDialog() override;

    // Opens the dialog on the document window; throws the internal inconsistency without one.
    void beginSheet();

    [[nodiscard]] std::int64_t precision() const { return m_precision; }
    void setPrecision(std::int64_t precision);
    [[nodiscard]] QLineEdit* nameTextField() const { return m_nameTextField; }
    [[nodiscard]] QComboBox* precisionPopupButton() const { return m_precisionPopupButton; }
    [[nodiscard]] QLabel* precisionLabel() const { return m_precisionLabel; }
    // Shown while a chosen layer has a mask in use that is not blank.
    [[nodiscard]] QLabel* masksNoteLabel() const { return m_masksNoteLabel; }
    [[nodiscard]] QPushButton* okButton() const { return m_okButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    // The progress dialog of a running conversion; none before OK and after it ended.
    [[nodiscard]] qtk::ui::ProgressDialog* progressDialog() const { return m_progress.get(); }

private:
    void showPrecision();
    void closeDialog(int returnCode);
    void convert();

    std::weak_ptr<ImageDocumentWindowController> m_window;
    std::weak_ptr<qik::Page> m_page;
    Layers m_layers;
    std::int64_t m_precision = defaultPrecision;
    QPointer<QLineEdit> m_nameTextField;
    QPointer<QComboBox> m_precisionPopupButton;
    QPointer<QLabel> m_precisionLabel;
    QPointer<QLabel> m_masksNoteLabel;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
    std::unique_ptr<qtk::ui::ProgressDialog> m_progress;
};

} // namespace corvalo
