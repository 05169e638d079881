/*
 * Runs the export save panel and keeps its accessory's controls, size estimate and preview in
 * step. exportDocument loads the stored choices into the document's configuration, shows the
 * panel, then settles the type and file name and saves. In between, each control action records
 * its choice, restarts the estimate and refreshes the controls. An estimate encodes and decodes a
 * working copy on a serial queue, then returns to the main queue to touch the widgets. A shared
 * flag cancels an estimate, and a weak token tells whether the view still exists.
 */
#include "CorvaloApp/Export/ExportPanel.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Document/SavePanel.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/PagePicture.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"
#include "QuorvinImageKit/Import/PDFImport.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace d = defaults;

namespace {

constexpr double minimumQuality = 0.01;
constexpr double maximumQuality = 1.0;
constexpr int previewSide = 256;

// Keeps a quality within 0.01 to 1.0, the same span as the slider's 1 to 100. NaN and infinities
// are caught first and become 0.75, since std::clamp would pass a NaN through.
double clampedQuality(double quality) {
    return std::isfinite(quality) ? std::clamp(quality, minimumQuality, maximumQuality) : 0.75;
}

QString calculatingText() {
    return QString::fromStdString(fnd::localizedString("Calculating…", "Export save panel calculating size."));
}

// The configuration the panel starts from: the stored "Last Export" choices.
ExportConfiguration storedConfiguration(const fnd::UserDefaults& defaults) {
    ExportConfiguration configuration;
    // Each key is tested for presence first, so a choice never stored keeps the initial value
    // ExportConfiguration gives it.
    if (defaults.object(d::lastExportLossyCompressionQuality)) {
        configuration.lossyCompressionQuality = clampedQuality(defaults.real(d::lastExportLossyCompressionQuality));
    }
    if (defaults.object(d::lastExportIncludedMetadata)) {
        configuration.includeMetadata = defaults.boolean(d::lastExportIncludedMetadata);
    }
    if (defaults.object(d::lastExportIncludedLocationMetadata)) {
        configuration.includeLocationData = defaults.boolean(d::lastExportIncludedLocationMetadata);
    }
    return configuration;
}

// The file as written: with an extension of the type, the preferred one added otherwise.
std::filesystem::path withTypeExtension(std::filesystem::path url, std::string_view type) {
    const imageio::ContentType* contentType = imageio::contentType(type);
    if (!contentType || contentType->extensions.empty()) {
        return url;
    }
    // extension() includes the dot while the type's list is compared without it, and case is
    // ignored. For a type whose only extension is "png", "a.PNG" is kept as typed, while "a.v2"
    // becomes "a.v2.png": the extension is appended, not replaced, so dots within a name survive.
    std::string extension = url.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
        std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::ranges::find(contentType->extensions, extension) != contentType->extensions.end()) {
            return url;
        }
    }
    url += "." + std::string(contentType->preferredExtension());
    return url;
}

} // namespace

// The estimate queue must be serial: successive estimates encode the same working copy, and
// running two at once would share it between threads.
ExportPanelAccessoryView::ExportPanelAccessoryView(fnd::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_estimateQueue(dispatch::makeSerialQueue("Export estimate")) {
    auto* layout = new QHBoxLayout(this);
    auto* form = new QFormLayout;
    m_ui.fileFormatPopupButton = new QComboBox(this);
    form->addRow(tr("Format:"), m_ui.fileFormatPopupButton);
    m_ui.qualityPanel = new QWidget(this);
    auto* qualityRow = new QHBoxLayout(m_ui.qualityPanel);
    qualityRow->setContentsMargins(0, 0, 0, 0);
    m_ui.qualitySlider = new QSlider(Qt::Horizontal, m_ui.qualityPanel);
    m_ui.qualitySlider->setRange(1, 100);
    m_ui.qualityLabel = new QLabel(m_ui.qualityPanel);
    m_ui.qualityLabel->setMinimumWidth(m_ui.qualityLabel->fontMetrics().horizontalAdvance("100 %"));
    qualityRow->addWidget(new QLabel(tr("Quality:"), m_ui.qualityPanel));
    qualityRow->addWidget(m_ui.qualitySlider, 1);
    qualityRow->addWidget(m_ui.qualityLabel);
    form->addRow(m_ui.qualityPanel);
    m_ui.includeMetadataButton = new QCheckBox(tr("Include metadata"), this);
    m_ui.includeLocationDataButton = new QCheckBox(tr("Include location data"), this);
    form->addRow(m_ui.includeMetadataButton);
    form->addRow(m_ui.includeLocationDataButton);
    m_ui.filesizeLabel = new QLabel(this);
    form->addRow(tr("File size:"), m_ui.filesizeLabel);
    layout->addLayout(form, 1);
    auto* previewColumn = new QVBoxLayout;
    m_ui.imagePreview = new QLabel(this);
    m_ui.imagePreview->setAlignment(Qt::AlignCenter);
    m_ui.imagePreview->setMinimumSize(previewSide / 2, previewSide / 2);
    m_ui.imagePreviewSpinner = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, as the progress of an encode isn't known.
    m_ui.imagePreviewSpinner->setRange(0, 0);
    m_ui.imagePreviewSpinner->setTextVisible(false);
    m_ui.imagePreviewSpinner->hide();
    previewColumn->addWidget(m_ui.imagePreview, 1);
    previewColumn->addWidget(m_ui.imagePreviewSpinner);
    layout->addLayout(previewColumn);

    // activated and clicked report only the user's actions, so enterPanel and updateControls can
    // set the popup and the check boxes without triggering these handlers.
    connect(m_ui.fileFormatPopupButton, &QComboBox::activated, this, [this](int index) { selectFiletype(index); });
    // The controls' own refreshes block the slider's signals: only the user's moves arrive.
    connect(m_ui.qualitySlider, &QSlider::valueChanged, this, [this](int value) { updateQuality(value); });
    connect(m_ui.includeMetadataButton, &QCheckBox::clicked, this, [this](bool on) { updateIncludeMetadata(on); });
    connect(m_ui.includeLocationDataButton, &QCheckBox::clicked, this,
            [this](bool on) { updateIncludeAllLocationData(on); });
}

ExportPanelAccessoryView::~ExportPanelAccessoryView() { leavePanel(); }

// The document is held weakly, so each later use must lock and test it. The working copy is taken
// once here; changes made to the document afterwards do not reach the estimates.
void ExportPanelAccessoryView::setImageDocument(const std::shared_ptr<ImageDocument>& document) {
    m_document = document;
    m_workingCopy = document && document->pageContainer() ? document->pageContainer()->offscreenCopy() : nullptr;
}

// Reads the type from the panel each time instead of keeping a second copy, so the popup, the
// estimate and the final save can't disagree.
std::optional<std::string> ExportPanelAccessoryView::chosenType() const {
    if (!m_savePanel || m_savePanel->allowedContentTypes().empty()) {
        return std::nullopt;
    }
    return m_savePanel->allowedContentTypes().front();
}

// Call after setSavePanel and setImageDocument: without a panel no type gets chosen, and without a
// document there is nothing to estimate. May be called again, as the popup is cleared first.
void ExportPanelAccessoryView::enterPanel() {
    const auto& types = FileTypes::exportTypes();
    m_ui.fileFormatPopupButton->clear();
    for (const std::string& type : types) {
        const std::string description = FileTypes::localizedDescription(type);
        m_ui.fileFormatPopupButton->addItem(QString::fromStdString(description.empty() ? type : description));
    }
    const auto stored = m_defaults.string(d::lastExportFileType);
    // A stored type that is no longer among the export types is treated like none stored, and the
    // first export type is chosen. The popup is filled in the order of the types, so a position in
    // one is an index into the other.
    const auto found = stored ? std::ranges::find(types, *stored) : types.end();
    if (m_savePanel && !types.empty()) {
        if (found != types.end()) {
            m_savePanel->setAllowedContentTypes({*found});
            m_ui.fileFormatPopupButton->setCurrentIndex(static_cast<int>(found - types.begin()));
        } else {
            m_savePanel->setAllowedContentTypes({types.front()});
            m_ui.fileFormatPopupButton->setCurrentIndex(0);
        }
    }
    m_ui.includeMetadataButton->setChecked(m_defaults.boolean(d::lastExportIncludedMetadata));
    m_ui.includeLocationDataButton->setChecked(m_defaults.boolean(d::lastExportIncludedLocationMetadata));
    // Must follow the choice of type above, which decides whether the quality row shows. Where the
    // document has a configuration, its values replace the check box states just set from the
    // defaults.
    updateControls();
    updateFileSizeEstimate();
}

// Raises the flag that the queued blocks share, then drops this view's hold on it. A block already
// encoding finishes that step and discards its result at the next check. Calling this twice is
// harmless, which matters because exportDocument calls it and the destructor does so again.
void ExportPanelAccessoryView::leavePanel() {
    if (m_compressionTask) {
        m_compressionTask->store(true);
        m_compressionTask.reset();
    }
}

void ExportPanelAccessoryView::updateControls() {
    const auto document = m_document.lock();
    if (!document || !document->exportConfiguration()) {
        return;
    }
    const ExportConfiguration& configuration = *document->exportConfiguration();
    if (const auto type = chosenType()) {
        m_ui.qualityPanel->setVisible(FileTypes::contains(FileTypes::lossyTypes(), *type));
    }
    // Without the blocker, setValue would emit valueChanged and re-enter updateQuality, which
    // calls this method and restarts the estimate.
    const QSignalBlocker blocker(m_ui.qualitySlider);
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 in floating point and would
    // otherwise move the slider to 28.
    m_ui.qualitySlider->setValue(static_cast<int>(std::lround(configuration.lossyCompressionQuality * 100)));
    m_ui.qualityLabel->setText(QLocale().toString(configuration.lossyCompressionQuality, 'f', 2));
    m_ui.includeMetadataButton->setChecked(configuration.includeMetadata);
    // Without metadata there is no location to keep; the stored choice waits.
    m_ui.includeLocationDataButton->setChecked(configuration.includeMetadata && configuration.includeLocationData);
    m_ui.includeLocationDataButton->setEnabled(configuration.includeMetadata);
}

void ExportPanelAccessoryView::selectFiletype(int index) {
    const auto& types = FileTypes::exportTypes();
    if (index < 0 || static_cast<std::size_t>(index) >= types.size() || !m_savePanel) {
        return;
    }
    const std::string& type = types[static_cast<std::size_t>(index)];
    // The panel's type must change before the two calls below, as both read it back through
    // chosenType.
    m_savePanel->setAllowedContentTypes({type});
    updateFileSizeEstimate();
    updateControls();
    m_defaults.set(d::lastExportFileType, type);
}

// Takes the slider's scale, so 75 is stored as 0.75. The default is written even when the document
// is gone. It is written as given, and storedConfiguration clamps it when it is next read.
void ExportPanelAccessoryView::updateQuality(double percent) {
    if (!std::isfinite(percent)) {
        return;
    }
    if (const auto document = m_document.lock(); document && document->exportConfiguration()) {
        ExportConfiguration configuration = *document->exportConfiguration();
        configuration.lossyCompressionQuality = clampedQuality(percent / 100);
        document->setExportConfiguration(configuration);
    }
    updateFileSizeEstimate();
    updateControls();
    m_defaults.set(d::lastExportLossyCompressionQuality, percent / 100);
}

void ExportPanelAccessoryView::updateIncludeMetadata(bool on) {
    if (const auto document = m_document.lock(); document && document->exportConfiguration()) {
        // Changes a copy and sets it back whole, so the quality and the location choice keep their
        // values.
        ExportConfiguration configuration = *document->exportConfiguration();
        configuration.includeMetadata = on;
        document->setExportConfiguration(configuration);
    }
    updateFileSizeEstimate();
    updateControls();
    m_defaults.set(d::lastExportIncludedMetadata, on);
}

void ExportPanelAccessoryView::updateIncludeAllLocationData(bool on) {
    if (const auto document = m_document.lock(); document && document->exportConfiguration()) {
        ExportConfiguration configuration = *document->exportConfiguration();
        // Records the location choice on its own. updateControls shows it as off while metadata is
        // excluded, but the value stays in the configuration and returns when metadata is switched
        // on again.
        configuration.includeLocationData = on;
        document->setExportConfiguration(configuration);
    }
    updateFileSizeEstimate();
    updateControls();
    m_defaults.set(d::lastExportIncludedLocationMetadata, on);
}

void ExportPanelAccessoryView::updateFileSizeEstimate() {
    // Cancels the previous estimate before a new flag is made, so at most one estimate is live and
    // a late result can't overwrite a newer one.
    leavePanel();
    m_ui.filesizeLabel->setText(calculatingText());
    m_ui.imagePreviewSpinner->show();
    const auto document = m_document.lock();
    const auto type = chosenType();
    if (!m_workingCopy || !type || !document || !document->exportConfiguration()) {
        return;
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_compressionTask = cancelled;
    // The settings are copied on the main thread, so the worker never reads the document or its
    // configuration.
    Estimate estimate;
    estimate.type = *type;
    estimate.quality = document->exportConfiguration()->lossyCompressionQuality;
    estimate.includeMetadata = document->exportConfiguration()->includeMetadata;
    estimate.includeLocationData = document->exportConfiguration()->includeLocationData;
    std::weak_ptr<int> alive = m_alive;
    // Estimates run one at a time on the view's queue, so they never share the copy.
    m_estimateQueue->asyncAfter(
        dispatch::now() + estimateDelay, [copy = m_workingCopy, cancelled, estimate, alive, this]() mutable {
            // Dragging the slider queues a block for each value; those superseded during the delay
            // stop here, before the costly encode.
            if (cancelled->load()) {
                return;
            }
            std::vector<std::uint8_t> bytes;
            try {
                bytes = qik::documentFileData(*copy, estimate.type, estimate.quality, estimate.includeMetadata,
                                              estimate.includeLocationData);
            } catch (const std::exception&) {
                return;
            }
            // Checked again because encoding can take long enough for the choices to change;
            // decoding a stale result would be wasted work.
            if (bytes.empty() || cancelled->load()) {
                return;
            }
            // The desktop's decoders where they read the type, else the document readers.
            QImage picture = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
            std::shared_ptr<qik::PageContainer> pages;
            std::shared_ptr<qik::Page> pdfPage;
            if (picture.isNull()) {
                qik::ImportFile file;
                file.regularFileContents = imageio::Bytes(std::span<const std::uint8_t>(bytes));
                try {
                    if (estimate.type == qik::pdfFileType) {
                        // Back at the document's own resolution, so at its own pixel size: the
                        // reader's print resolution would render many times the pixels a
                        // preview can show.
                        const double resolution = copy->count() > 0 ? (*copy)[0]->resolution() : 72.0;
                        (void)qik::importPDF(
                            file,
                            [&](const std::shared_ptr<qik::Page>& page) {
                                // Only the first page is kept, as the preview shows a single
                                // picture.
                                if (!pdfPage) {
                                    pdfPage = page;
                                }
                            },
                            resolution);
                    } else {
                        pages = qik::readPageContainer(file, estimate.type);
                    }
                } catch (const std::exception&) {
                    return;
                }
            }
            estimate.byteCount = bytes.size();
            // Widgets and QPixmap belong to the main thread, so the decoded results are moved
            // there.
            dispatch::mainQueue()->async([picture = std::move(picture), pages = std::move(pages),
                                          pdfPage = std::move(pdfPage), cancelled, estimate, alive, this]() mutable {
                // The flag is set on this same thread, so it can't change between this test and
                // the updates below. `this` may be used only once the token proves the view still
                // exists; the worker block itself uses it for nothing but passing it on.
                if (cancelled->load() || !alive.lock()) {
                    return;
                }
                if (picture.isNull() && pdfPage) {
                    picture = pagePicture(*pdfPage, previewSide);
                } else if (picture.isNull() && pages && pages->count() > 0) {
                    picture = pagePicture(*(*pages)[0], previewSide);
                }
                if (picture.isNull()) {
                    return;
                }
                // SI units with one decimal: 1,234,567 bytes read "1.2 MB" in an English locale.
                m_ui.filesizeLabel->setText(
                    QLocale().formattedDataSize(static_cast<qint64>(estimate.byteCount), 1, QLocale::DataSizeSIFormat));
                m_ui.imagePreviewSpinner->hide();
                // Fits the longer side to 256 and keeps the proportions: 4000 by 3000 becomes 256
                // by 192. Smaller pictures are enlarged to the same bound.
                m_ui.imagePreview->setPixmap(QPixmap::fromImage(
                    picture.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                if (estimateShown) {
                    estimateShown(estimate);
                }
            });
        });
}

void exportDocument(ImageDocument& document, fnd::UserDefaults& defaults,
                    const std::function<std::optional<std::filesystem::path>(SavePanel&)>& run) {
    // Comes before the accessory is set up, because its controls and first estimate do nothing
    // useful without a configuration on the document.
    document.setExportConfiguration(storedConfiguration(defaults));
    const auto& types = FileTypes::exportTypes();
    if (types.empty()) {
        qik::systemBeep();
        return;
    }
    // The first export type is only a starting value; enterPanel replaces it with the stored one
    // when that is still offered.
    SavePanel panel(ImageAppDocumentController::windowFor(&document), {types.front()},
                    QString::fromStdString(document.displayName()));
    panel.setWindowTitle(QString::fromStdString(fnd::localizedString("Export", "Export save panel title.")));
    panel.ui().fileDialog->setLabelText(
        QFileDialog::Accept, QString::fromStdString(fnd::localizedString("Export", "Export save panel button.")));
    auto* accessory = new ExportPanelAccessoryView(defaults);
    accessory->setImageDocument(document.shared_from_this());
    accessory->setSavePanel(&panel);
    panel.setAccessoryView(accessory);
    accessory->enterPanel();
    const std::optional<std::filesystem::path> url = run ? run(panel) : panel.run();
    // Stops the estimate as soon as the panel is done, whether it was accepted or cancelled, so
    // none starts or reports during the save.
    accessory->leavePanel();
    if (!url) {
        return;
    }
    // Read after the panel has run, so it reflects the user's last choice in the popup.
    auto type = accessory->chosenType();
    if (!type || url->empty()) {
        qik::systemBeep();
        return;
    }
    // A name typed with the extension of another format the panel offers ("x.psd" while HEIF
    // is chosen) chooses that format, as the popup would have.
    if (const std::string typed = FileTypes::typeForFileName(url->filename().string());
        !typed.empty() && typed != *type && FileTypes::contains(types, typed)) {
        type = typed;
        defaults.set(d::lastExportFileType, typed);
    }
    // By now the type matches any recognized export extension that was typed. Other names get the
    // chosen type's extension appended, unless they already carry one of its own.
    document.saveToURL(withTypeExtension(*url, *type), *type, SaveOperation::saveTo);
}

} // namespace corvalo
