// Export: a copy of the document in one of the export formats, leaving the document's own
// file, type, name and edited state alone. The save panel, titled Export, carries an
// accessory with the format, the quality of the lossy formats, the metadata and location
// switches, and an estimate of the file's size with a preview of the encoded image. The
// estimate encodes a copy of the document taken when the panel opened, 250 ms after the
// last change, on a queue of its own; a newer change or closing the panel cancels it.
//
// The choices are kept in the "Last Export" defaults (on every change, also when the panel
// is cancelled) and in the document's export configuration, which the write reads. The
// chosen format is held by the panel's allowed type alone. Main thread.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"

#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;

namespace fnd {
class UserDefaults;
}
namespace qik {
class PageContainer;
}

namespace corvalo {

class ImageDocument;
class SavePanel;

class ExportPanelAccessoryView final : public QWidget {
public:
    struct Ui {
        QComboBox* fileFormatPopupButton = nullptr;
        QWidget* qualityPanel = nullptr;
        QSlider* qualitySlider = nullptr;
        QLabel* qualityLabel = nullptr;
        QLabel* filesizeLabel = nullptr;
        QCheckBox* includeMetadataButton = nullptr;
        QCheckBox* includeLocationDataButton = nullptr;
        QProgressBar* imagePreviewSpinner = nullptr;
        QLabel* imagePreview = nullptr;
    };

    // What an estimate encoded, told when it is shown.
    struct Estimate {
        std::string type;
        double quality = 0;
        bool includeMetadata = false;
        bool includeLocationData = false;
        std::size_t byteCount = 0;
    };

    explicit ExportPanelAccessoryView(fnd::UserDefaults& defaults, QWidget* parent = nullptr);
    ~ExportPanelAccessoryView() override;

    // Takes the copy the estimates encode.
    void setImageDocument(const std::shared_ptr<ImageDocument>& document);
    void setSavePanel(SavePanel* panel) { m_savePanel = panel; }

    // The panel opens: the formats, the stored choices, the controls, a first estimate.
    void enterPanel();
    // The panel closes: the pending estimate is cancelled.
    void leavePanel();

    void updateControls();
    void updateFileSizeEstimate();
    // The actions of the controls.
    void selectFiletype(int index);
    void updateQuality(double percent);
    void updateIncludeMetadata(bool on);
    void updateIncludeAllLocationData(bool on);

    // The type the panel writes: its first allowed type, or none.
    [[nodiscard]] std::optional<std::string> chosenType() const;

    std::chrono::milliseconds estimateDelay{250};
    std::function<void(const Estimate&)> estimateShown;

    [[nodiscard]] const Ui& ui() const { return m_ui; }

private:
    fnd::UserDefaults& m_defaults;
    Ui m_ui;
    std::weak_ptr<ImageDocument> m_document;
    SavePanel* m_savePanel = nullptr;
    std::shared_ptr<const qik::PageContainer> m_workingCopy;
    // The pending estimate's cancellation.
    std::shared_ptr<std::atomic<bool>> m_compressionTask;
    dispatch::QueuePtr m_estimateQueue;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Runs the Export panel for the document. `run` shows the panel and answers its file, or
// nothing when cancelled; tests answer it. A file named with the extension of another export
// type is written in that type; otherwise the file gets the chosen type's extension.
void exportDocument(ImageDocument& document, fnd::UserDefaults& defaults,
                    const std::function<std::optional<std::filesystem::path>(SavePanel&)>& run = {});

} // namespace corvalo
