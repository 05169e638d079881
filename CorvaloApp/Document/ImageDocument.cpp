/*
 * Ties a page container to a file, a change count and a set of windows, and moves the contents
 * between memory and disk. Edits arrive as reports from undo managers; they move the count,
 * refresh the windows and schedule an autosave. A write takes a snapshot on the main thread,
 * encodes and stores it on the document's serial queue, then returns to the main queue, where a
 * save or an autosave of the document's own file takes the edits it covered off the count.
 * Untitled work, and edits its file cannot take, go to a recovery entry. Closing, reverting and
 * removing that entry first wait until m_writesInFlight is zero. Documents are made through
 * make(), because the container needs a link back to a document that is already shared.
 */
#include "CorvaloApp/Document/ImageDocument.hpp"

#include "CorvaloApp/Document/DocumentCommands.hpp"
#include "CorvaloApp/Document/DocumentReading.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImagePrintingView.hpp"
#include "CorvaloApp/Document/SavePanel.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QVBoxLayout>

namespace corvalo {

namespace {

// Releases the object on a later turn of the loop: windows are closed from inside their own
// close events, and documents from inside their windows'.
void releaseLater(std::shared_ptr<void> object) {
    // The block holds a reference until it runs, then drops it, so an object whose own method is
    // still on the stack outlives that call. The lambda is mutable because a captured pointer
    // could not be reset otherwise.
    dispatch::mainQueue()->async([object = std::move(object)]() mutable { object.reset(); });
}

ImageAppDocumentController& controller() { return ImageAppDocumentController::shared(); }

constexpr fnd::LogCategory documentRecoveryLog{"com.quorvin-it.Corvalo", "DocumentRecovery"};

} // namespace

// Each document has a serial queue of its own: its writes land in the order they were asked for,
// so an older snapshot cannot replace a newer one, and a slow write holds up no other document.
ImageDocument::ImageDocument()
    : m_pageContainer(qik::PageContainer::make()), m_writeQueue(dispatch::makeSerialQueue("ImageDocument.write")) {}

// The container is shared and may outlive the document, so its link back is cut here.
ImageDocument::~ImageDocument() {
    if (m_pageContainer) {
        m_pageContainer->setDocument(nullptr);
    }
}

// The link back needs a shared pointer that owns the document, and none exists while the
// constructor runs, so it is set in a second step.
std::shared_ptr<ImageDocument> ImageDocument::make() {
    std::shared_ptr<ImageDocument> document(new ImageDocument());
    document->m_pageContainer->setDocument(document);
    return document;
}

// Gives a document with one page holding one content layer. Both additions are made with undo
// registration off; otherwise the first Undo in a new document would take away its page or its
// layer.
std::shared_ptr<ImageDocument> ImageDocument::makeUntitled(std::string_view typeName) {
    auto document = make();
    document->setFileType(std::string(typeName));
    auto page = qik::Page::make();
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->rootLayer()->addLayer(qik::makeTitledContentLayer(), page->rootLayer()->layerCount());
    }
    {
        fnd::UndoRegistrationOff off(document->m_pageContainer->undoManager());
        document->m_pageContainer->addPage(page);
    }
    return document;
}

// Posts even when the type is the same as before. The sender is the address of the
// ImageKitDocument base, which can differ from the address of the whole object, so an observer
// that matches on the sender has to use the base pointer too.
void ImageDocument::setFileType(std::optional<std::string> type) {
    m_fileType = std::move(type);
    fnd::NotificationCenter::defaultCenter().post(qik::imageKitDocumentFileTypeDidChangeNotification,
                                                  static_cast<qik::ImageKitDocument*>(this));
}

// A name set explicitly wins, then the file name without its last extension, then the untitled
// name. A file "Sky.v2.psd" with no explicit name shows as "Sky.v2".
std::string ImageDocument::displayName() const {
    if (m_displayName) {
        return *m_displayName;
    }
    if (m_fileURL) {
        return m_fileURL->stem().string();
    }
    return m_untitledName;
}

// Passing nothing drops the explicit name, and the title falls back to the file's name or the
// untitled one.
void ImageDocument::setDisplayName(std::optional<std::string> name) {
    m_displayName = std::move(name);
    for (const auto& c : m_windowControllers) {
        c->synchronizeWindowTitleWithDocumentName();
    }
}

// The count is the signed distance from the last saved state, not a tally of edits: saved at 0, an
// undo gives -1 and the redo after it returns to 0.
void ImageDocument::updateChangeCount(ChangeType change) {
    switch (change) {
    case ChangeType::done:
    case ChangeType::redone:
        ++m_changeCount;
        break;
    case ChangeType::undone:
        --m_changeCount;
        break;
    case ChangeType::cleared:
        m_changeCount = 0;
        break;
    }
    changeCountDidChange();
}

// Takes the reports of the engine's undo managers. A code other than 0, 1 and 5 leaves the count
// alone but still refreshes the windows; a done report with nothing to undo does neither. An item
// without an undo manager is counted as reported.
void ImageDocument::updateChangeCount(qik::UndoManaged& item, int change, bool) {
    // The engine's codes: done 0, undone 1, redone 5. Building a page with registration off
    // still leaves an empty event group, whose close is reported as done; a close that left
    // nothing to undo changed nothing.
    if (change == 0 && item.undoManager() && !item.undoManager()->canUndo()) {
        return;
    }
    if (change == 0) {
        updateChangeCount(ChangeType::done);
    } else if (change == 1) {
        updateChangeCount(ChangeType::undone);
    } else if (change == 5) {
        updateChangeCount(ChangeType::redone);
    }
    tellWindows();
}

// Runs after each change of the count. A write that leaves newer edits behind also comes through
// here, which is what schedules the autosave for them.
void ImageDocument::changeCountDidChange() {
    for (const auto& c : m_windowControllers) {
        c->synchronizeWindowTitleWithDocumentName();
    }
    // True at the step from unedited to edited: 0 to 1 is a first change, 1 to 2 is not. It has to
    // be worked out before m_wasEdited takes the new state. A save that brings the document back
    // to unedited makes the next edit a first change again.
    const bool firstChange = isDocumentEdited() && !m_wasEdited;
    m_wasEdited = isDocumentEdited();
    if (isDocumentEdited()) {
        scheduleAutosave(firstChange);
    }
}

// Each call that schedules outdates the earlier timers, so a burst of edits ends in one write.
// Take an untitled document, which stays edited after its recovery entry is written, with delays
// of 300 ms and 5 s: edits at 0, 0.1, 2 and 4 s autosave at 0.3 s and at 9 s. A titled one whose
// writes finish at once is unedited again in between, so its edits at 2 and 4 s are first changes
// and autosave at 2.3 and 4.3 s.
void ImageDocument::scheduleAutosave(bool firstChange) {
    if (m_firstChangeAutosavePending && !firstChange) {
        // The soon autosave takes this change too.
        return;
    }
    // The minimum keeps the first wait from being the longer one: with autosaveDelay set to 100
    // ms, both waits are 100 ms.
    const auto delay = firstChange ? std::min(controller().firstChangeAutosaveDelay, controller().autosaveDelay)
                                   : controller().autosaveDelay;
    m_firstChangeAutosavePending = firstChange;
    const std::uint64_t generation = ++m_autosaveGeneration;
    std::weak_ptr<ImageDocument> weak = weak_from_this();
    dispatch::mainQueue()->asyncAfter(dispatch::now() + delay, [weak, generation] {
        const auto self = weak.lock();
        // An older generation means that a later edit or a revert has taken over from this timer.
        // A closing document starts no more autosaves.
        if (self && !self->m_closing && generation == self->m_autosaveGeneration) {
            self->m_firstChangeAutosavePending = false;
            if (self->m_writesInFlight > 0) {
                // A save or autosave is still writing: a second snapshot of the same changes
                // would take them off the count twice. Later, what is left.
                self->scheduleAutosave(false);
                return;
            }
            self->autosave();
        }
    });
}

// Ignores null and the container already in use. The old container is unlinked before the new one
// is linked, so it no longer points at this document, and the windows are switched last, when the
// new one is fully connected. Needs a document owned by a shared pointer, because of
// shared_from_this.
void ImageDocument::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    if (!container || container == m_pageContainer) {
        return;
    }
    if (m_pageContainer) {
        m_pageContainer->setDocument(nullptr);
    }
    m_pageContainer = container;
    m_pageContainer->setDocument(shared_from_this());
    for (const auto& c : m_windowControllers) {
        c->setPageContainer(m_pageContainer);
    }
}

namespace {

// A file whose contents the reader refused, named, in the words of the platform; the
// decoder's own text (a key path, a property-list offset) stays in the description for logs.
fnd::CocoaError unreadableDocumentError(const std::filesystem::path& url, std::string_view detail) {
    return fnd::CocoaError(
        fnd::CocoaError::Code::fileReadCorruptFile, url.string() + ": " + std::string(detail),
        formatLocalized(fnd::localizedString("The file “%@” couldn’t be opened because it isn’t in the correct format.",
                                             "Error text of a document whose contents cannot be read"),
                        {url.filename().string()}));
}

} // namespace

// The document is not touched until the read has succeeded, so a throw leaves it as it was. A
// native file becomes the document's own file. Any other type, say "Sky.psd", gives a document
// named "Sky" with no file URL, so a later Save goes through the panel instead of writing over the
// imported file.
void ImageDocument::readFromFile(const std::filesystem::path& url, std::string_view typeName,
                                 const std::function<void()>& meanwhile) {
    std::shared_ptr<qik::PageContainer> container;
    try {
        // Read on a worker: a read that takes a while shows so, naming the file. Readers have
        // no way to stop, so there is no Cancel.
        const auto& documents = controller();
        // The worker fills container and uses url and typeName by reference, so this relies on the
        // call returning after the work has ended, however long meanwhile and the dialog run.
        qtk::ui::runShowingProgressAfter(
            documents.progressDelay,
            QObject::tr("Opening “%1”…").arg(QString::fromStdString(url.filename().string())).toStdString(), false,
            [&, slowFileWork = documents.slowFileWork](qtk::ProgressIndicator&, const qtk::CancellationToken&) {
                // This is a copy made on the calling thread, so the worker does not read the
                // controller's member while the main thread may replace it.
                if (slowFileWork) {
                    slowFileWork(url);
                }
                container = readDocumentFile(url, std::string(typeName));
            },
            meanwhile);
    } catch (const fnd::DecodingError& error) {
        throw unreadableDocumentError(url, error.what());
    } catch (const fnd::CocoaError& error) {
        using Code = fnd::CocoaError::Code;
        // Damaged contents and an unknown property-list version are reworded. Other failures, such
        // as a missing file or denied access, are rethrown with their own code and text.
        if (error.code() != Code::fileReadCorruptFile && error.code() != Code::propertyListReadCorrupt &&
            error.code() != Code::propertyListReadUnknownVersion) {
            throw;
        }
        throw unreadableDocumentError(url, error.what());
    }
    setPageContainer(container);
    // The window is built on this thread next: the pages' first renders take their recipes
    // now instead of asking for them while it is (a large file's picture came that much later).
    for (const auto& page : container->pages()) {
        page->outputImageCache()->offerRecipe();
    }
    if (typeName == nativeTypeIdentifier) {
        m_fileURL = url;
        // What is on disk now is the version as opened, so the first autosave over it has to set a
        // copy aside.
        m_previousVersionKept = false;
        setFileType(std::string(typeName));
        m_changeCount = 0;
        changeCountDidChange();
        return;
    }
    // An imported file becomes an untitled native document named after the file. Its file is
    // still there as it was: nothing is changed until the user changes it.
    m_fileURL.reset();
    m_displayName = url.stem().string();
    setFileType(std::string(nativeTypeIdentifier));
    m_changeCount = 0;
    changeCountDidChange();
}

// Gathers on the calling thread what the worker will need, so that the worker never reads the live
// document. The selection comes from the first window and is left empty without one; without an
// export configuration, the snapshot keeps its own default settings.
WriteSnapshot ImageDocument::takeWriteSnapshot(std::string_view typeName) const {
    WriteSnapshot snapshot;
    snapshot.typeName = std::string(typeName);
    if (!m_windowControllers.empty()) {
        const auto& window = *m_windowControllers.front();
        const auto most = window.mostSelectedItem();
        // An item of another kind leaves the most-selected ID unset, though its identifier still
        // joins the selected ones below.
        if (most && (dynamic_cast<qik::ImageLayer*>(most.get()) || dynamic_cast<qik::AlphaChannel*>(most.get()))) {
            snapshot.mostSelectedItemID = most->identifier();
        }
        for (const auto& item : window.selectedItems(true)) {
            snapshot.selectedItemsIDs.insert(item->identifier());
        }
    }
    snapshot.container = m_pageContainer->snapshot();
    if (m_exportConfiguration) {
        snapshot.quality = m_exportConfiguration->lossyCompressionQuality;
        snapshot.includeMetadata = m_exportConfiguration->includeMetadata;
        snapshot.includeLocationData = m_exportConfiguration->includeLocationData;
    }
    return snapshot;
}

// Works from the snapshot alone, because it runs on the write queue, where the document may be
// changing or already gone.
std::vector<std::uint8_t> ImageDocument::fileData(const WriteSnapshot& snapshot) {
    return qik::documentFileData(*snapshot.container, snapshot.typeName, snapshot.quality, snapshot.includeMetadata,
                                 snapshot.includeLocationData);
}

// Save and Save As offer the native type alone; saveTo, used for copies, offers the export types.
// The list for a save therefore has a first entry, which saveThroughPanel takes as its default.
std::vector<std::string> ImageDocument::writableTypes(SaveOperation operation) const {
    if (operation == SaveOperation::saveTo) {
        return FileTypes::exportTypes();
    }
    return {std::string(nativeTypeIdentifier)};
}

// Returns before the file is written. The completion runs later on the main queue, with null on
// success or the error.
void ImageDocument::saveToURL(const std::filesystem::path& url, std::string_view typeName, SaveOperation operation,
                              Completion completion) {
    auto snapshot = std::make_shared<WriteSnapshot>(takeWriteSnapshot(typeName));
    // Read together with the snapshot, with no turn of the loop in between, so the number matches
    // the edits the snapshot holds.
    const std::int64_t changeCountAtSnapshot = m_changeCount;
    // The first autosave over the file as last opened or saved copies it aside first.
    DocumentRecovery* keepPrevious = nullptr;
    // Marked as kept before the worker has made the copy; finishWrite takes the mark back when the
    // autosave fails, so the next one tries again. Without a recovery store the pointer is null,
    // the mark stays false and the autosave goes ahead with no copy.
    if (operation == SaveOperation::autosaveInPlace && !m_previousVersionKept && m_fileURL == url) {
        keepPrevious = DocumentRecovery::shared();
        m_previousVersionKept = keepPrevious != nullptr;
    }
    // Raised before the block is queued, so a waitForWrites called straight afterwards already
    // sees this write. It goes up and down on the main thread, so it needs no lock.
    ++m_writesInFlight;
    // A save the user asked for that takes a while shows so on the window (a sheet, so nothing
    // is edited meanwhile); writing has no way to stop, so there is no Cancel. Autosaves stay
    // out of sight.
    std::shared_ptr<qtk::ui::ProgressDialog> progress;
    if (operation != SaveOperation::autosaveInPlace) {
        // The worker's block shares this pointer and may be the last to drop it, but a widget has
        // to be destroyed on the thread it lives in. deleteLater hands the deletion to that
        // thread's event loop.
        progress.reset(
            new qtk::ui::ProgressDialog(
                QObject::tr("Saving “%1”…").arg(QString::fromStdString(url.filename().string())).toStdString()),
            [](qtk::ui::ProgressDialog* dialog) { dialog->deleteLater(); });
        progress->scheduleModal(ImageAppDocumentController::windowFor(this),
                                static_cast<int>(controller().progressDelay.count()));
    }
    std::weak_ptr<ImageDocument> weak = weak_from_this();
    // The type name is copied because the characters behind a string view need not outlive this
    // call. The document is held weakly, so a queued write does not keep it alive.
    m_writeQueue->async([snapshot = std::move(snapshot), url, type = std::string(typeName), operation,
                         changeCountAtSnapshot, weak, keepPrevious, progress, slowFileWork = controller().slowFileWork,
                         completion = std::move(completion)]() mutable {
        std::exception_ptr error;
        try {
            if (slowFileWork) {
                slowFileWork(url);
            }
            std::error_code exists;
            // With no file at the path there is nothing to keep, and the write below simply
            // creates it. A failed check also reads as no file, since the overload with an error
            // code does not throw.
            if (keepPrevious && std::filesystem::exists(url, exists) && !keepPrevious->copyPreviousVersion(url)) {
                // Overwriting the only copy of what the user last saved is not an autosave's
                // call: the edits stay unsaved (and counted) until a copy or a save succeeds.
                throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, url.string());
            }
            // The whole file is encoded in memory before anything on disk is replaced, so an
            // encoder that throws leaves the old file as it was.
            const auto bytes = fileData(*snapshot);
            fnd::writeFileAtomically(url, bytes);
        } catch (...) {
            error = std::current_exception();
        }
        // The copy ends here, on the worker that used it.
        snapshot.reset();
        dispatch::mainQueue()->async([weak, url, type, operation, changeCountAtSnapshot, error, progress, completion] {
            // A write quicker than progressDelay ends before the dialog appears, and then there is
            // no modal state to end; dropping the last reference deletes it.
            if (progress && progress->isPresented()) {
                progress->endModal();
            }
            // The completion is answered even when the document has gone, since its caller may be
            // waiting for the result.
            if (const auto self = weak.lock()) {
                self->finishWrite(url, type, operation, changeCountAtSnapshot, error, completion);
            } else if (completion) {
                completion(error);
            }
        });
    });
}

// Settles a write on the main thread. A successful save or autosave makes the written file the
// document's file; saveTo leaves the URL, type and count alone, because it wrote a copy. Any
// failure is presented, and a failed autosave also sends the edits to the recovery entry.
void ImageDocument::finishWrite(const std::filesystem::path& url, const std::string& typeName, SaveOperation operation,
                                std::int64_t changeCountAtSnapshot, std::exception_ptr error,
                                const Completion& completion) {
    // Comes first because removeRecoveryEntry below waits for the count to reach zero: with this
    // finished write still counted, that wait would not end.
    --m_writesInFlight;
    if (error && operation == SaveOperation::autosaveInPlace) {
        m_previousVersionKept = false;
        // The file cannot take the edits (a full disk, a read-only folder): they go to the
        // recovery folder, offered back after a kill as untitled work is. When that fails
        // too, no older copy stays to be offered in their place; the document stays edited.
        std::weak_ptr<ImageDocument> weak = weak_from_this();
        writeRecoveryEntry([weak](std::exception_ptr recoveryError) {
            if (const auto self = weak.lock(); self && recoveryError) {
                self->removeRecoveryEntry();
            }
        });
    } else if (!error && operation == SaveOperation::autosaveInPlace && m_fileURL == url) {
        // The file holds the edits again: a copy kept while it could not is stale.
        removeRecoveryEntry();
    }
    if (error) {
        controller().presentError(error, this);
    } else if (operation != SaveOperation::saveTo) {
        // Compared before the URL is replaced. A document without a URL counts as moved, so an
        // import shown as "Sky" and saved as "Dusk" loses its explicit name and takes the title
        // "Dusk".
        const bool moved = m_fileURL != url;
        m_fileURL = url;
        if (m_fileType != typeName) {
            setFileType(typeName);
        }
        if (moved) {
            m_displayName.reset();
        }
        // Subtracts rather than clears, to keep edits made during the write: 3 at the snapshot and
        // two more since make 5, and 5 - 3 leaves 2 still to save.
        m_changeCount -= changeCountAtSnapshot;
        changeCountDidChange();
        // Autosaves skip this part: they do not reorder the recent documents, and the copy set
        // aside stays that of the last version opened or explicitly saved.
        if (operation != SaveOperation::autosaveInPlace) {
            controller().noteNewRecentDocument(*this);
            // The file now holds what the recovery entry held; the next autosave over it
            // keeps this save.
            removeRecoveryEntry();
            m_previousVersionKept = false;
        }
        controller().invalidateSessionState();
    }
    if (completion) {
        completion(error);
    }
}

// The count is lowered by blocks on the main queue, so this thread has to keep running that queue;
// blocking it would wait forever. Other main-queue work, such as autosave timers, can therefore
// run inside this call, and callers must expect state to have changed when it returns.
void ImageDocument::waitForWrites() {
    while (m_writesInFlight > 0) {
        dispatch::runMainFor(std::chrono::milliseconds(5));
    }
}

// A titled document is written back to its own file in its own type, or in the native type when
// none is set. An untitled one needs the panel for a place first.
void ImageDocument::saveDocument(Completion completion) {
    if (!isUntitled()) {
        saveToURL(*m_fileURL, m_fileType.value_or(std::string(nativeTypeIdentifier)), SaveOperation::save,
                  std::move(completion));
        return;
    }
    saveThroughPanel(SaveOperation::save, std::move(completion));
}

void ImageDocument::saveDocumentAs(Completion completion) {
    saveThroughPanel(SaveOperation::saveAs, std::move(completion));
}

// A dismissed panel, or no panel function at all, reaches the completion as UserCancelledError and
// is not presented as an error. That is how canClose learns that the window must stay open.
void ImageDocument::saveThroughPanel(SaveOperation operation, Completion completion) {
    SavePanelRequest request{this, writableTypes(operation), displayName()};
    const auto url = controller().runSavePanel ? controller().runSavePanel(request) : std::nullopt;
    if (!url) {
        if (completion) {
            completion(std::make_exception_ptr(UserCancelledError()));
        }
        return;
    }
    std::string type = request.allowedTypes.front();
    // A name typed with the extension of another type the program writes ("x.psd") is written
    // in that type, never as this type's data under that name. A layered file becomes the
    // document's file; a flat image is written as a copy, so the layers are not lost unasked.
    if (const std::string typed = FileTypes::typeForFileName(url->filename().string());
        !typed.empty() && typed != type && FileTypes::contains(FileTypes::exportTypes(), typed)) {
        // Reached when the typed extension maps to an export type other than the default. An
        // extension that maps to no type leaves the default in force.
        type = typed;
        // "x.psd" keeps the operation, so the document continues in that PSD file. A flat type
        // turns into saveTo, for which finishWrite leaves the document's URL, type and change
        // count as they were.
        if (typed != imageio::kTypePSD && typed != imageio::kTypePSB) {
            operation = SaveOperation::saveTo;
        }
    }
    saveToURL(*url, type, operation, std::move(completion));
}

// With no edits the completion is answered at once with success and nothing is written. An
// untitled document has no file to write to, so its edits go to the recovery entry.
void ImageDocument::autosave(Completion completion) {
    if (!isDocumentEdited()) {
        if (completion) {
            completion(nullptr);
        }
        return;
    }
    if (isUntitled()) {
        writeRecoveryEntry(std::move(completion));
        return;
    }
    saveToURL(*m_fileURL, m_fileType.value_or(std::string(nativeTypeIdentifier)), SaveOperation::autosaveInPlace,
              std::move(completion));
}

// Creates the entry on the first call and writes over its data on later ones. The data is in the
// native type whatever the document's file type is, because makeRecovered reads it back as native.
// The change count is not lowered: the edits are kept for a relaunch, but the user has not saved
// them.
void ImageDocument::writeRecoveryEntry(Completion completion) {
    DocumentRecovery* recovery = DocumentRecovery::shared();
    std::exception_ptr failed;
    if (recovery && !m_recoveryIdentifier) {
        try {
            m_recoveryIdentifier = recovery->makeEntry(displayName());
        } catch (...) {
            failed = std::current_exception();
        }
    }
    // Without a recovery store nothing has failed, so the completion gets null; when the entry
    // could not be made, it gets that error.
    if (!recovery || failed) {
        if (failed) {
            documentRecoveryLog.log(
                [&] { return "No recovery entry for " + displayName() + ": " + describeError(failed); });
        }
        if (completion) {
            completion(failed);
        }
        return;
    }
    auto snapshot = std::make_shared<WriteSnapshot>(takeWriteSnapshot(nativeTypeIdentifier));
    const auto url = recovery->dataPath(*m_recoveryIdentifier);
    ++m_writesInFlight;
    std::weak_ptr<ImageDocument> weak = weak_from_this();
    m_writeQueue->async([snapshot = std::move(snapshot), url, weak, completion = std::move(completion)]() mutable {
        std::exception_ptr error;
        try {
            fnd::writeFileAtomically(url, fileData(*snapshot));
        } catch (...) {
            error = std::current_exception();
        }
        snapshot.reset();
        dispatch::mainQueue()->async([weak, error, completion] {
            if (const auto self = weak.lock()) {
                // Lowered before the completion runs, because finishWrite's completion may call
                // removeRecoveryEntry, which waits for this count.
                --self->m_writesInFlight;
                if (error) {
                    // Not an alert every few seconds: the document itself is unharmed.
                    documentRecoveryLog.log(
                        [&] { return "Autosave of " + self->displayName() + " failed: " + describeError(error); });
                }
            }
            if (completion) {
                completion(error);
            }
        });
    });
}

// Does nothing when there is no entry. Waits first because a recovery write still queued would put
// the data back after the entry was removed. A caller that is itself finishing a write must have
// taken it off the count already.
void ImageDocument::removeRecoveryEntry() {
    if (!m_recoveryIdentifier) {
        return;
    }
    waitForWrites();
    if (DocumentRecovery* recovery = DocumentRecovery::shared()) {
        recovery->removeEntry(*m_recoveryIdentifier);
    }
    m_recoveryIdentifier.reset();
}

// Gives back an entry's contents as a document with no file URL, even when they came from a titled
// one. An unreadable entry throws before it is adopted.
std::shared_ptr<ImageDocument> ImageDocument::makeRecovered(const DocumentRecovery::Entry& entry) {
    auto document = make();
    document->setPageContainer(readDocumentFile(entry.data, std::string(nativeTypeIdentifier)));
    document->setFileType(std::string(nativeTypeIdentifier));
    document->m_displayName = entry.displayName;
    // Once adopted, later autosaves go on writing to the same entry. If adoption fails the
    // identifier stays unset, and the next autosave makes a new entry.
    if (DocumentRecovery* recovery = DocumentRecovery::shared(); recovery && recovery->adoptEntry(entry)) {
        document->m_recoveryIdentifier = entry.identifier;
    }
    // Marks the recovered work as edited, so it is autosaved and closing it asks about saving.
    document->updateChangeCount(ChangeType::done);
    return document;
}

// Waits first, so that an autosave under way cannot replace the file during the read or subtract
// from the count after it is cleared. When the read fails, the contents and the edits stay as they
// are.
void ImageDocument::revertToSaved() {
    if (isUntitled()) {
        return;
    }
    waitForWrites();
    try {
        setPageContainer(readDocumentFile(*m_fileURL, m_fileType.value_or(std::string(nativeTypeIdentifier))));
    } catch (...) {
        controller().presentError(std::current_exception(), this);
        return;
    }
    // Outdates any autosave timer still running. Since an outdated timer no longer clears the
    // pending flag, it is cleared by hand; left set, it would make scheduleAutosave skip later
    // edits.
    ++m_autosaveGeneration;
    m_firstChangeAutosavePending = false;
    updateChangeCount(ChangeType::cleared);
}

// Gives the copy set aside before the first autosave, or nothing for an untitled document, without
// a recovery store, or when no such file exists. The check uses an error code, so an unreadable
// folder gives nothing instead of throwing.
std::optional<std::filesystem::path> ImageDocument::previousVersion() const {
    DocumentRecovery* recovery = DocumentRecovery::shared();
    if (isUntitled() || !recovery) {
        return std::nullopt;
    }
    auto path = recovery->previousVersionPath(*m_fileURL);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

void ImageDocument::revertToPreviousVersion() {
    const auto previous = previousVersion();
    if (!previous) {
        return;
    }
    waitForWrites();
    try {
        setPageContainer(readDocumentFile(*previous, m_fileType.value_or(std::string(nativeTypeIdentifier))));
    } catch (...) {
        controller().presentError(std::current_exception(), this);
        return;
    }
    // The file on disk holds the autosaved contents: this is an edit until written over it.
    ++m_autosaveGeneration;
    // From zero and unedited, one done gives a count of 1 and passes for a first change, so the
    // restored contents are written to the file after the short delay, 300 ms by default.
    m_firstChangeAutosavePending = false;
    m_changeCount = 0;
    m_wasEdited = false;
    updateChangeCount(ChangeType::done);
}

// Gives the panel a row naming the format and a hint about exporting. False means no view was
// made, because the panel has no types or the first has no description; both checks come before
// anything is allocated.
bool ImageDocument::prepareSavePanel(SavePanel& panel) const {
    const auto& types = panel.allowedContentTypes();
    if (types.empty()) {
        return false;
    }
    const std::string description = FileTypes::localizedDescription(types.front());
    if (description.empty()) {
        return false;
    }
    auto* accessory = new QWidget;
    auto* column = new QVBoxLayout(accessory);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(new QLabel(
        QString::fromStdString(fnd::localizedString("File Format:", "NSSavePanel accessory view file format label.")),
        accessory));
    row->addWidget(new QLabel(QString::fromStdString(description), accessory));
    row->addStretch();
    column->addLayout(row);
    auto* hint =
        new QLabel(QString::fromStdString(fnd::localizedString(
                       "To export this document in another file format select \"Export…\" in the \"File\" menu.",
                       "NSSavePanel accessory view export hint.")),
                   accessory);
    hint->setObjectName("exportHint");
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    // Ignoring the label's own width keeps the long hint from widening the panel; it wraps to the
    // width it gets.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(hint);
    panel.setAccessoryView(accessory);
    return true;
}

// The copy gets its own copy of the pages, replacing the blank page it was made with, so edits in
// one do not reach the other. "Sky" becomes "Sky Copy", with the suffix localized. Failure to make
// the document throws; presenting that is left to the caller.
std::shared_ptr<ImageDocument> ImageDocument::duplicate() {
    auto copy = controller().makeUntitledDocument(nativeTypeIdentifier);
    if (!copy) {
        throw makeDocumentError(ErrorConstants::unknownError);
    }
    copy->setPageContainer(m_pageContainer->copy());
    if (const std::string name = displayName(); !name.empty()) {
        copy->setDisplayName(name + " " + fnd::localizedString("Copy", "Duplicate document display name suffix"));
    }
    controller().addDocument(copy);
    copy->makeWindowControllers();
    copy->showWindows();
    return copy;
}

// The document owns its windows, so a window gets a weak pointer back; a shared one would form a
// cycle and keep both alive.
std::shared_ptr<ImageDocumentWindowController> ImageDocument::makeWindowController() {
    return std::make_shared<ImageDocumentWindowController>(weak_from_this(), *this);
}

void ImageDocument::makeWindowControllers() { addWindowController(makeWindowController()); }

void ImageDocument::addWindowController(const std::shared_ptr<ImageDocumentWindowController>& controller) {
    m_windowControllers.push_back(controller);
    controller->setPageContainer(m_pageContainer);
    controller->synchronizeWindowTitleWithDocumentName();
}

void ImageDocument::showWindows() {
    for (const auto& c : m_windowControllers) {
        c->showWindow();
    }
}

// Another window on the same pages. The one just made is last in the list, and it alone is shown,
// so the others are left as they are.
void ImageDocument::addDocumentWindow() {
    makeWindowControllers();
    m_windowControllers.back()->showWindow();
}

std::vector<std::shared_ptr<qik::ImageKitDocumentController>> ImageDocument::documentControllers() const {
    return {m_windowControllers.begin(), m_windowControllers.end()};
}

std::vector<std::string> ImageDocument::multiPageTypes() const { return FileTypes::multiPageTypes(); }

std::vector<std::string> ImageDocument::mixedPageTypes() const { return FileTypes::mixedBitDepthTypes(); }

QString ImageDocument::restorationIdentifier() const {
    return m_fileURL ? QString::fromStdString(m_fileURL->string()) : QString();
}

namespace {

// The list may change while a window handles a report.
template <typename Observer>
void tellEach(const std::vector<std::shared_ptr<ImageDocumentWindowController>>& controllers,
              const std::function<void(Observer&)>& report) {
    // The copied list also holds a reference to each controller, so one closed by an earlier
    // report is still alive when its turn comes.
    for (const auto& c : std::vector(controllers)) {
        report(c->modelObserver());
    }
}

} // namespace

void ImageDocument::tellLayerObservers(const std::function<void(qik::ImageLayerChangeObserver&)>& report) {
    tellEach(m_windowControllers, report);
}

void ImageDocument::tellPageObservers(const std::function<void(qik::PageChangeObserver&)>& report) {
    tellEach(m_windowControllers, report);
}

void ImageDocument::tellPageContainerObservers(const std::function<void(qik::PageContainerChangeObserver&)>& report) {
    tellEach(m_windowControllers, report);
}

void ImageDocument::presentError(std::exception_ptr error) { controller().presentError(std::move(error), this); }

std::exception_ptr ImageDocument::internalInconsistencyError() const {
    return std::make_exception_ptr(makeDocumentError(ErrorConstants::internalInconsistency));
}

void ImageDocument::tellWindows() {
    if (m_windowRefreshScheduled || m_windowControllers.empty()) {
        return;
    }
    // A burst of model changes redraws once, on the next turn.
    m_windowRefreshScheduled = true;
    std::weak_ptr<ImageDocument> weak = weak_from_this();
    dispatch::mainQueue()->async([weak] {
        if (const auto self = weak.lock()) {
            // Cleared before the windows are told, so a change made while one of them refreshes
            // schedules another turn instead of being lost.
            self->m_windowRefreshScheduled = false;
            for (const auto& c : self->m_windowControllers) {
                c->modelObserver().documentDidChange();
            }
        }
    });
}

// Answers at once or after a write has finished. A titled document is not asked about: its edits
// are autosaved, and a failure keeps it open. An untitled one with edits is put to the user, and
// having no question function counts as cancel. Dismissing the save panel arrives as an error and
// so also answers false.
void ImageDocument::canClose(std::function<void(bool)> decision) {
    waitForWrites();
    if (!isDocumentEdited()) {
        decision(true);
        return;
    }
    if (!isUntitled()) {
        autosave([decision](std::exception_ptr error) { decision(!error); });
        return;
    }
    const SaveChangesAnswer answer =
        controller().askToSaveChanges ? controller().askToSaveChanges(*this) : SaveChangesAnswer::cancel;
    switch (answer) {
    case SaveChangesAnswer::save:
        saveDocument([decision](std::exception_ptr error) { decision(!error); });
        break;
    case SaveChangesAnswer::dontSave:
        decision(true);
        break;
    case SaveChangesAnswer::cancel:
        decision(false);
        break;
    }
}

// Closes without asking; canClose is the step that asks. keepRecoveryEntry leaves the entry on
// disk, where a later start can offer it again.
void ImageDocument::close(bool keepRecoveryEntry) {
    // Keeps the document alive through this method, since removing it from the controller may drop
    // the last other reference.
    const auto self = shared_from_this();
    // Set before waiting, because the wait runs the main queue and an autosave timer firing there
    // would otherwise start a new write.
    m_closing = true;
    waitForWrites();
    if (!keepRecoveryEntry) {
        removeRecoveryEntry();
    }
    // The list is emptied before the windows close, so that windowDidClose, if reached from one of
    // them, finds no match and does not start a second close.
    auto controllers = std::move(m_windowControllers);
    m_windowControllers.clear();
    for (const auto& c : controllers) {
        c->close();
        releaseLater(c);
    }
    controller().removeDocument(*this);
    releaseLater(self);
}

// With another window still open the document stays open, so there is nothing to ask; the last
// window goes by canClose's answer.
void ImageDocument::windowShouldClose(ImageDocumentWindowController&, std::function<void(bool)> decision) {
    if (m_windowControllers.size() > 1) {
        decision(true);
        return;
    }
    canClose(std::move(decision));
}

// A controller not in the list is ignored, as happens while close() is shutting the windows down.
// Closing the last listed window closes the document.
void ImageDocument::windowDidClose(ImageDocumentWindowController& closed) {
    const auto it = std::ranges::find_if(m_windowControllers, [&](const auto& c) { return c.get() == &closed; });
    if (it == m_windowControllers.end()) {
        return;
    }
    // Takes its reference before the erase: the controller is still inside its own close handling
    // and must outlive it.
    releaseLater(*it);
    m_windowControllers.erase(it);
    if (m_windowControllers.empty()) {
        close();
    }
}

// Prints from a copy of the pages, so the view does not work on the document's own container.
void ImageDocument::printTo(QPrinter& printer) const {
    // A document that was never named prints without a job title.
    const std::string title = m_displayName ? *m_displayName : m_fileURL ? m_fileURL->stem().string() : std::string();
    ImagePrintingView view(m_pageContainer->copy(), title);
    view.print(printer);
}

// Nothing means that the action is not a document command, which differs from false, a known
// command that is disabled now. The item may be null, and its text changes when the command
// supplies a title, as for one whose wording depends on state.
std::optional<bool> ImageDocument::validateAction(std::string_view action, QAction* item) {
    const auto* row = findDocumentCommand(action);
    if (!row) {
        return std::nullopt;
    }
    const auto answer = row->enabled(*this);
    if (item && answer.title) {
        item->setText(*answer.title);
    }
    return answer.enabled;
}

// False means that the action is not a document command. Whether the command is enabled is not
// checked here; validateAction answers that.
bool ImageDocument::performAction(std::string_view action) {
    const auto* row = findDocumentCommand(action);
    if (!row) {
        return false;
    }
    row->perform(*this);
    return true;
}

} // namespace corvalo
