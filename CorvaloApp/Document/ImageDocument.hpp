// ImageDocument: the application's document. It owns exactly one PageContainer and hands
// every byte of reading and writing to the engine; it turns an imported file into an
// untitled native document, writes from a snapshot, duplicates without a file, makes and
// tells its windows, and keeps its change count, file and name.
//
// Change count: the engine reports undo activity through updateChangeCount (done +1,
// undone −1, redone +1); a save sets it back by what it had when the save's snapshot was
// taken, so edits made during a write stay counted. The document is edited while it is
// not zero.
//
// Writing: the snapshot (a copy of the container, the selected items' identifiers, the
// export options) is taken on the main thread; only the encoding of the copy and the
// atomic write run on the document's own serial queue, one write at a time, and the result
// comes back on the main queue. Close and quit wait for the writes in flight.
//
// Held by shared_ptr (the document controller keeps the open ones). Main thread, except
// fileData(), which runs on any thread over a snapshot only.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"
#include "CorvaloApp/Document/DocumentRecovery.hpp"
#include "CorvaloApp/Document/ExportConfiguration.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPrinter;

namespace qik {
class PageContainer;
}

namespace corvalo {

class ImageDocumentWindowController;
class SavePanel;
class WindowModelObserver;

// What a save's completion gets when the user cancelled its panel or question.
class UserCancelledError final : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

enum class SaveOperation { save, saveAs, saveTo, autosaveInPlace };
enum class ChangeType { done, undone, redone, cleared };

// What a write encodes: taken on the main thread, read by the worker only.
struct WriteSnapshot {
    std::shared_ptr<qik::PageContainer> container;
    std::string typeName;
    std::string mostSelectedItemID;
    std::set<std::string> selectedItemsIDs;
    double quality = 0.75;
    bool includeMetadata = true;
    bool includeLocationData = true;
};

class ImageDocument final : public qik::ImageKitDocument,
                            public DocumentWindowOwner,
                            public ActionResponder,
                            public std::enable_shared_from_this<ImageDocument> {
public:
    using Completion = std::function<void(std::exception_ptr error)>;

    // An empty container and nothing else.
    [[nodiscard]] static std::shared_ptr<ImageDocument> make();
    // A new untitled document of the type: one default page holding one empty layer, nothing
    // to undo, not edited. Throws what inserting the layer or the page throws.
    [[nodiscard]] static std::shared_ptr<ImageDocument> makeUntitled(std::string_view typeName);
    ~ImageDocument() override;

    // File, type and name.
    [[nodiscard]] const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    void setFileURL(std::optional<std::filesystem::path> url) { m_fileURL = std::move(url); }
    [[nodiscard]] std::optional<std::string> fileType() const override { return m_fileType; }
    // Posts imageKitDocumentFileTypeDidChangeNotification with the document.
    void setFileType(std::optional<std::string> type);
    // The set name, else the file's name without extension, else the untitled name.
    [[nodiscard]] std::string displayName() const;
    void setDisplayName(std::optional<std::string> name);
    // "Untitled", "Untitled 2", …: given by the document controller.
    void setUntitledName(std::string name) { m_untitledName = std::move(name); }
    [[nodiscard]] bool isUntitled() const { return !m_fileURL.has_value(); }

    // Changes.
    [[nodiscard]] bool isDocumentEdited() const override { return m_changeCount != 0; }
    [[nodiscard]] std::int64_t changeCount() const { return m_changeCount; }
    void updateChangeCount(ChangeType change);

    // Content.
    [[nodiscard]] const std::shared_ptr<qik::PageContainer>& pageContainer() const { return m_pageContainer; }
    // Another container replaces the current one and reaches every window; the same one
    // again does nothing.
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] const std::optional<ExportConfiguration>& exportConfiguration() const {
        return m_exportConfiguration;
    }
    void setExportConfiguration(std::optional<ExportConfiguration> configuration) {
        m_exportConfiguration = configuration;
    }
    bool isShowingLossyCompressionWarning = true;
    bool isShowingLossyImportWarning = true;

    // Reading: the file's pages replace the content; a type other than the native one makes
    // the document an untitled native document named after the file. Either way the document
    // is not edited. Throws the reader's errors and leaves the document as it was.
    // `meanwhile` runs on this thread while the file is read (see
    // qtk::ui::runShowingProgressAfter).
    void readFromFile(const std::filesystem::path& url, std::string_view typeName,
                      const std::function<void()>& meanwhile = {});

    // Writing.
    [[nodiscard]] WriteSnapshot takeWriteSnapshot(std::string_view typeName) const;
    [[nodiscard]] static std::vector<std::uint8_t> fileData(const WriteSnapshot& snapshot);
    [[nodiscard]] std::vector<std::string> writableTypes(SaveOperation operation) const;
    void saveToURL(const std::filesystem::path& url, std::string_view typeName, SaveOperation operation,
                   Completion completion = {});
    [[nodiscard]] bool hasWritesInFlight() const { return m_writesInFlight > 0; }
    // Runs the event loop until every write in flight has finished.
    void waitForWrites();
    // Save: in place when titled, else through the save panel. Save As: always the panel.
    void saveDocument(Completion completion = {});
    void saveDocumentAs(Completion completion = {});
    // Edited: a titled document writes in place without asking (its file as last opened or
    // saved copied aside first, once), an untitled one into its recovery entry.
    void autosave(Completion completion = {});
    // A document of a recovery entry left by an ended process: untitled, edited, named as
    // it was, and owning the entry from now on. Throws the reader's errors.
    [[nodiscard]] static std::shared_ptr<ImageDocument> makeRecovered(const DocumentRecovery::Entry& entry);
    // Reads the file again (its last save or autosave); untitled documents have nothing to
    // go back to.
    void revertToSaved();
    // The file as it was before the autosaves in place overwrote it (kept in recovery, by
    // this run or an ended one); none for an untitled document or when none was kept.
    [[nodiscard]] std::optional<std::filesystem::path> previousVersion() const;
    // Shows the previous version in place of the contents: the document is edited, so the
    // next autosave writes it back over the file, and the kept copy stays as it is.
    void revertToPreviousVersion();
    // The panel accessory: the format's name and a hint that Export writes other formats.
    // False, and the panel untouched, without a describable first type.
    bool prepareSavePanel(SavePanel& panel) const;

    // A new untitled native document holding a copy of the pages, shown in its own window,
    // named "<name> Copy", not edited. Throws the document controller's error, or the
    // unknown-error document error (10000).
    std::shared_ptr<ImageDocument> duplicate();

    // Windows.
    [[nodiscard]] std::vector<std::shared_ptr<ImageDocumentWindowController>> windowControllers() const {
        return m_windowControllers;
    }
    void makeWindowControllers();
    // A window of the document, not yet one of its windows (addWindowController).
    [[nodiscard]] std::shared_ptr<ImageDocumentWindowController> makeWindowController();
    void addWindowController(const std::shared_ptr<ImageDocumentWindowController>& controller);
    void showWindows();
    void addDocumentWindow();
    // Asks what to do with unsaved changes where needed (autosaving titled documents first)
    // and answers whether the document may close.
    void canClose(std::function<void(bool)> decision);
    // Closes every window and leaves the document controller. Its recovery entry goes too,
    // unless kept for the next start (ending on a signal).
    void close(bool keepRecoveryEntry = false);

    // Export: the panel the application installs writes a copy in another format; without
    // one the action is off.
    static inline std::function<void(ImageDocument&)> exportHandler;

    // Printing: one page per sheet, each page's picture fitted into the printable area.
    void printTo(QPrinter& printer) const;

    // qik::ImageKitDocument
    void updateChangeCount(qik::UndoManaged& item, int change, bool isDiscardable) override;
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageKitDocumentController>> documentControllers() const override;
    // Every report goes on, unchanged, to each window in order; the picture of each window
    // catches up on the next turn.
    void layerWasInserted(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerWasInserted(layer); });
        tellWindows();
    }
    void layerWillBeRemoved(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerWillBeRemoved(layer); });
    }
    void layerWasRemoved(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerWasRemoved(layer); });
        tellWindows();
    }
    void layerDidAddLayerMask(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerDidAddLayerMask(layer); });
        tellWindows();
    }
    void layerDidRemoveLayerMask(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerDidRemoveLayerMask(layer); });
        tellWindows();
    }
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer& layer) override {
        tellLayerObservers([&](qik::ImageLayerChangeObserver& c) { c.layerDidEnableOrDisableLayerMask(layer); });
        tellWindows();
    }
    void pageDidChangeExtent(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeExtent(page); });
        tellWindows();
    }
    void pageDidChangePreviewExtent(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangePreviewExtent(page); });
    }
    void pageDidChangeBitDepth(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeBitDepth(page); });
        tellWindows();
    }
    void pageDidChangeResolution(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeResolution(page); });
        tellWindows();
    }
    void pageDidChangeColorSpace(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeColorSpace(page); });
        tellWindows();
    }
    void pageDidChangeMetaData(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeMetaData(page); });
    }
    void pageWillMoveLayer(qik::Page& page, qik::ImageLayer& layer, qik::GroupLayer& destination,
                           std::int64_t index) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageWillMoveLayer(page, layer, destination, index); });
    }
    void pageDidMoveLayer(qik::Page& page, qik::ImageLayer& layer) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidMoveLayer(page, layer); });
        tellWindows();
    }
    void pageDidChangeSelectionMask(qik::Page& page) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidChangeSelectionMask(page); });
    }
    void pageDidInsertSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageDidInsertSavedSelectionMask(page, mask); });
        tellWindows();
    }
    void pageWillRemoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageWillRemoveSavedSelectionMask(page, mask); });
        tellWindows();
    }
    void pageWillMoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask, std::int64_t index) override {
        tellPageObservers([&](qik::PageChangeObserver& c) { c.pageWillMoveSavedSelectionMask(page, mask, index); });
        tellWindows();
    }
    void pageContainerDidAddPage(qik::PageContainer& container, qik::Page& page) override {
        tellPageContainerObservers(
            [&](qik::PageContainerChangeObserver& c) { c.pageContainerDidAddPage(container, page); });
        tellWindows();
    }
    void pageContainerDidRemovePage(qik::PageContainer& container, qik::Page& page, std::int64_t index) override {
        tellPageContainerObservers(
            [&](qik::PageContainerChangeObserver& c) { c.pageContainerDidRemovePage(container, page, index); });
        tellWindows();
    }
    void pageContainerDidMovePage(qik::PageContainer& container, qik::Page& page, std::int64_t fromIndex,
                                  std::int64_t toIndex) override {
        tellPageContainerObservers([&](qik::PageContainerChangeObserver& c) {
            c.pageContainerDidMovePage(container, page, fromIndex, toIndex);
        });
        tellWindows();
    }

    // DocumentWindowOwner
    void windowShouldClose(ImageDocumentWindowController& controller, std::function<void(bool)> decision) override;
    void windowDidClose(ImageDocumentWindowController& controller) override;
    [[nodiscard]] QString windowTitle() const override { return QString::fromStdString(displayName()); }
    [[nodiscard]] ActionResponder* documentResponder() override { return this; }
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    [[nodiscard]] std::vector<std::string> multiPageTypes() const override;
    [[nodiscard]] std::vector<std::string> mixedPageTypes() const override;
    [[nodiscard]] bool hasFileLocation() const override { return m_fileURL.has_value(); }
    [[nodiscard]] QString restorationIdentifier() const override;

    // ActionResponder
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item) override;
    bool performAction(std::string_view action) override;

private:
    ImageDocument();
    void tellWindows();
    // Each window hears the model's reports through its observer side, in the windows' order.
    void tellLayerObservers(const std::function<void(qik::ImageLayerChangeObserver&)>& report);
    void tellPageObservers(const std::function<void(qik::PageChangeObserver&)>& report);
    void tellPageContainerObservers(const std::function<void(qik::PageContainerChangeObserver&)>& report);
    void changeCountDidChange();
    void scheduleAutosave(bool firstChange);
    void finishWrite(const std::filesystem::path& url, const std::string& typeName, SaveOperation operation,
                     std::int64_t changeCountAtSnapshot, std::exception_ptr error, const Completion& completion);
    void saveThroughPanel(SaveOperation operation, Completion completion);
    void writeRecoveryEntry(Completion completion);
    void removeRecoveryEntry();

    std::shared_ptr<qik::PageContainer> m_pageContainer;
    std::optional<ExportConfiguration> m_exportConfiguration;
    std::optional<std::filesystem::path> m_fileURL;
    std::optional<std::string> m_fileType;
    std::optional<std::string> m_displayName;
    std::string m_untitledName;
    std::int64_t m_changeCount = 0;
    std::vector<std::shared_ptr<ImageDocumentWindowController>> m_windowControllers;
    dispatch::QueuePtr m_writeQueue;
    int m_writesInFlight = 0;
    std::uint64_t m_autosaveGeneration = 0;
    // Whether the document was edited when its change count last changed, and whether the
    // autosave waiting is the soon one of a first change (later changes do not put it off).
    bool m_wasEdited = false;
    bool m_firstChangeAutosavePending = false;
    // The entry an untitled document autosaves into, made by its first autosave.
    std::optional<std::string> m_recoveryIdentifier;
    // Whether the file as last opened or saved was copied aside before an autosave in place.
    bool m_previousVersionKept = false;
    bool m_closing = false;
    bool m_windowRefreshScheduled = false;
};

} // namespace corvalo
