#include "CorvaloApp/Document/ImageAppDocumentController.hpp"

#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Document/RecentlyUsedList.hpp"
#include "CorvaloApp/Document/SavePanel.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Glimmora/UI/PreviewViewController.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>

#include <malloc.h>

namespace corvalo {

namespace {

constexpr const char* recentDocumentsKey = "RecentDocuments";
constexpr const char* sessionDocumentsKey = "Session/Documents";

QStringList toStrings(const std::vector<std::filesystem::path>& urls) {
    QStringList out;
    for (const auto& url : urls) {
        out << QString::fromStdString(url.string());
    }
    return out;
}

std::vector<std::filesystem::path> toPaths(const QStringList& strings) {
    std::vector<std::filesystem::path> out;
    for (const QString& s : strings) {
        out.emplace_back(s.toStdString());
    }
    return out;
}

std::optional<std::filesystem::path> defaultSavePanel(const SavePanelRequest& request) {
    SavePanel panel(ImageAppDocumentController::windowFor(request.document), request.allowedTypes,
                    QString::fromStdString(request.suggestedName));
    if (request.document) {
        request.document->prepareSavePanel(panel);
    }
    return panel.run();
}

std::vector<std::filesystem::path> defaultOpenPanel() {
    QStringList patterns;
    for (const auto& type : imageio::contentTypes()) {
        for (const auto extension : type.extensions) {
            patterns << "*." + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
        }
    }
    const QStringList files = QFileDialog::getOpenFileNames(
        QApplication::activeWindow(), QObject::tr("Open"), {},
        QObject::tr("Documents and images (%1)").arg(patterns.join(' ')), nullptr, QFileDialog::DontUseNativeDialog);
    return toPaths(files);
}

std::optional<std::filesystem::path> defaultPreviewPanel() {
    const QString file = QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QObject::tr("Preview Document"), {},
        QObject::tr("Corvalo documents (*.%1)")
            .arg(QString::fromStdString(FileTypes::preferredExtension(nativeTypeIdentifier))),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(file.toStdString());
}

bool defaultAskToReopenRecoveredDocuments(const std::vector<std::string>& names) {
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("Corvalo ended before these documents were saved. Do you want to reopen them?"));
    QStringList list;
    for (const auto& name : names) {
        list << QString::fromStdString(name);
    }
    box.setInformativeText(list.join('\n') + "\n\n" + QObject::tr("If you discard them, their changes are lost."));
    QPushButton* reopen = box.addButton(QObject::tr("Reopen"), QMessageBox::AcceptRole);
    box.addButton(QObject::tr("Discard"), QMessageBox::DestructiveRole);
    box.setDefaultButton(reopen);
    // Closing the question discards nothing.
    box.setEscapeButton(reopen);
    box.exec();
    return box.clickedButton() == reopen;
}

void defaultPresentError(std::exception_ptr error, ImageDocument* document) {
    QMessageBox box(ImageAppDocumentController::windowFor(document));
    box.setIcon(QMessageBox::Critical);
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError& e) {
        box.setText(QString::fromStdString(e.localizedDescription));
        if (e.localizedRecoverySuggestion) {
            box.setInformativeText(QString::fromStdString(*e.localizedRecoverySuggestion));
        }
    } catch (...) {
        box.setText(QString::fromStdString(describeError(error)));
    }
    box.exec();
}

} // namespace

SaveChangesAnswer defaultAskToSaveChanges(ImageDocument& document) {
    QMessageBox box(ImageAppDocumentController::windowFor(&document));
    box.setIcon(QMessageBox::Warning);
    box.setText(QObject::tr("Do you want to save the changes made to the document “%1”?")
                    .arg(QString::fromStdString(document.displayName())));
    box.setInformativeText(QObject::tr("Your changes will be lost if you don’t save them."));
    QPushButton* save = box.addButton(QObject::tr("&Save…"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QObject::tr("&Don’t Save"), QMessageBox::DestructiveRole);
    box.addButton(QObject::tr("&Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save) {
        return SaveChangesAnswer::save;
    }
    return box.clickedButton() == dontSave ? SaveChangesAnswer::dontSave : SaveChangesAnswer::cancel;
}

std::string describeError(std::exception_ptr error) { return errorSentence(std::move(error)); }

ImageAppDocumentController& ImageAppDocumentController::shared() {
    static ImageAppDocumentController* controller = new ImageAppDocumentController();
    return *controller;
}

namespace {

// A page's pictures and buffers are blocks of megabytes, made and freed on worker threads. By
// default the allocator raises its thresholds after the first such block is freed, so later
// ones stay in per-thread heaps whose free tops it never gives back (not even when asked):
// each worker keeps the most it once held, and closed documents' memory adds up. Fixed
// thresholds keep blocks of 4 MiB and more as mappings of their own, gone when freed, and
// give back a heap's free top beyond 1 MiB: a worker's heap gives its top back only as it
// frees (trimming on request reaches the main heap's top alone), and with a heap per worker
// a larger kept top each added up to hundreds of megabytes after every document closed.
void configureAllocator() {
    constexpr int mappedBlockBytes = 4 << 20;
    constexpr int keptHeapTopBytes = 1 << 20;
    (void)::mallopt(M_MMAP_THRESHOLD, mappedBlockBytes);
    (void)::mallopt(M_TRIM_THRESHOLD, keptHeapTopBytes);
}

} // namespace

ImageAppDocumentController::ImageAppDocumentController()
    : runSavePanel(defaultSavePanel), runOpenPanel(defaultOpenPanel), runPreviewPanel(defaultPreviewPanel),
      askToSaveChanges(defaultAskToSaveChanges), askToReopenRecoveredDocuments(defaultAskToReopenRecoveredDocuments),
      presentError([](std::exception_ptr error, ImageDocument* document) {
          try {
              std::rethrow_exception(error);
          } catch (const UserCancelledError&) {
              return;
          } catch (...) {
          }
          defaultPresentError(error, document);
      }) {
    configureAllocator();
}

QWidget* ImageAppDocumentController::windowFor(ImageDocument* document) {
    if (document && !document->windowControllers().empty()) {
        return document->windowControllers().front()->window();
    }
    return QApplication::activeWindow();
}

std::shared_ptr<ImageDocument> ImageAppDocumentController::documentForURL(const std::filesystem::path& url) const {
    std::error_code ec;
    for (const auto& document : m_documents) {
        if (document->fileURL() && std::filesystem::equivalent(*document->fileURL(), url, ec)) {
            return document;
        }
    }
    return nullptr;
}

void ImageAppDocumentController::addDocument(const std::shared_ptr<ImageDocument>& document) {
    if (std::ranges::find(m_documents, document) == m_documents.end()) {
        m_documents.push_back(document);
        invalidateSessionState();
        if (documentWasAdded) {
            documentWasAdded();
        }
    }
}

void ImageAppDocumentController::removeDocument(const ImageDocument& document) {
    const auto it = std::ranges::find_if(m_documents, [&](const auto& d) { return d.get() == &document; });
    if (it != m_documents.end()) {
        m_documents.erase(it);
        invalidateSessionState();
        scheduleMemoryRelease();
    }
}

void ImageAppDocumentController::scheduleMemoryRelease() {
    // Once the closed document's windows, pictures and renders have gone (a second after the
    // last of a burst of closes), the memory they freed goes back to the system: the tiles
    // renders keep for reuse, and the free pages inside the allocator's heaps.
    const std::uint64_t release = ++m_memoryReleaseGeneration;
    dispatch::mainQueue()->asyncAfter(dispatch::now() + memoryReleaseDelay, [this, release] {
        if (release != m_memoryReleaseGeneration) {
            return;
        }
        dispatch::globalQueue(dispatch::QoS::utility)->async([this, release] {
            ci::releasePooledTileMemory();
            ::malloc_trim(0);
            m_memoryReleasedGeneration.store(release, std::memory_order_release);
        });
    });
}

std::shared_ptr<ImageDocument> ImageAppDocumentController::makeUntitledDocument(std::string_view typeName) {
    auto document = ImageDocument::makeUntitled(typeName);
    // The lowest number no open untitled document uses: "Untitled", then "Untitled 2", …
    const std::string base = fnd::localizedString("Untitled", "Name of a new document");
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        if (std::ranges::none_of(m_documents,
                                 [&](const auto& d) { return d->isUntitled() && d->displayName() == name; })) {
            document->setUntitledName(name);
            break;
        }
    }
    return document;
}

std::shared_ptr<ImageDocument> ImageAppDocumentController::newDocument() {
    try {
        auto document = makeUntitledDocument(nativeTypeIdentifier);
        addDocument(document);
        document->makeWindowControllers();
        document->showWindows();
        return document;
    } catch (...) {
        presentError(std::current_exception(), nullptr);
        return nullptr;
    }
}

std::vector<std::shared_ptr<ImageDocument>> ImageAppDocumentController::reopenRecoveredDocuments() {
    DocumentRecovery* recovery = DocumentRecovery::shared();
    if (!recovery) {
        return {};
    }
    const auto entries = recovery->orphanedEntries();
    if (entries.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.displayName);
    }
    if (!askToReopenRecoveredDocuments || !askToReopenRecoveredDocuments(names)) {
        for (const auto& entry : entries) {
            recovery->removeEntry(entry.identifier);
        }
        return {};
    }
    std::vector<std::shared_ptr<ImageDocument>> reopened;
    for (const auto& entry : entries) {
        try {
            auto document = ImageDocument::makeRecovered(entry);
            addDocument(document);
            document->makeWindowControllers();
            document->showWindows();
            reopened.push_back(document);
        } catch (...) {
            // The entry stays: what cannot be read today is still the user's.
            presentError(std::current_exception(), nullptr);
        }
    }
    return reopened;
}

std::shared_ptr<ImageDocument> ImageAppDocumentController::openDocument(const std::filesystem::path& url) {
    try {
        return openDocumentOrThrow(url);
    } catch (const UserCancelledError&) {
        return nullptr;
    } catch (...) {
        // Said in a sentence that names the file: several may be opened at once.
        presentError(std::make_exception_ptr(makeOpenError(url, std::current_exception())), nullptr);
        return nullptr;
    }
}

std::shared_ptr<ImageDocument> ImageAppDocumentController::openDocumentOrThrow(const std::filesystem::path& given) {
    std::error_code ec;
    const std::filesystem::path url = std::filesystem::absolute(given, ec);
    if (auto open = documentForURL(url)) {
        open->showWindows();
        return open;
    }
    const std::string type = FileTypes::typeForFileName(url.filename().string());
    if (type.empty()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown, url.string());
    }
    auto document = ImageDocument::make();
    {
        // The canvas copies the page into a block as large as the page: its pages are taken
        // from the system while the file is read, which leaves cores idle, not after it (a
        // 6000 x 4000 page: some 100 ms of a core). The read keeps two or three busy: with
        // fewer than four, taking them ahead slows it as much as it saves.
        std::size_t copyBytes = 0;
        if (const auto size = dispatch::availableProcessors() >= 4 ? qik::pageSizeInHeader(url, type) : std::nullopt) {
            copyBytes = CanvasDisplayImage::bytesOfCopy(size->width, size->height);
        }
        const ci::ScopedZeroedLargeBlockReserve copyBlock(copyBytes);
        // The window is built while the file is read, as far as it goes without the pages: the
        // main thread only waits meanwhile, and after the read it shares the cores with the
        // page's first render. A window of a file that cannot be read is never shown.
        std::shared_ptr<ImageDocumentWindowController> window;
        document->readFromFile(url, type, [&] {
            window = document->makeWindowController();
            window->prepareWindow();
        });
        addDocument(document);
        // A read that returns has run meanwhile, which made the window or threw.
        document->addWindowController(window);
        document->showWindows();
    }
    // The file the user opened, also when it became an untitled document (an image file).
    noteNewRecentDocumentURL(url);
    return document;
}

void ImageAppDocumentController::openDocumentsFromPanel() {
    for (const auto& url : runOpenPanel ? runOpenPanel() : std::vector<std::filesystem::path>{}) {
        openDocument(url);
    }
}

void ImageAppDocumentController::previewDocumentFromPanel() {
    const auto file = runPreviewPanel ? runPreviewPanel() : std::nullopt;
    if (!file) {
        return;
    }
    const auto result = glimmora::openPreviewWindow(*file);
    if (result.exception && presentError) {
        presentError(result.exception, nullptr);
    }
}

std::vector<std::filesystem::path> ImageAppDocumentController::recentDocumentURLs() const {
    return toPaths(QSettings().value(recentDocumentsKey).toStringList());
}

void ImageAppDocumentController::setRecentDocumentURLs(const std::vector<std::filesystem::path>& urls) {
    QSettings settings;
    settings.setValue(recentDocumentsKey, toStrings(urls));
}

void ImageAppDocumentController::noteNewRecentDocument(const ImageDocument& document) {
    if (document.fileURL()) {
        noteNewRecentDocumentURL(*document.fileURL());
    }
}

void ImageAppDocumentController::noteNewRecentDocumentURL(const std::filesystem::path& url) {
    auto urls = recentDocumentURLs();
    std::erase(urls, url);
    urls.insert(urls.begin(), url);
    if (urls.size() > static_cast<std::size_t>(maximumRecentDocumentCount)) {
        urls.resize(maximumRecentDocumentCount);
    }
    setRecentDocumentURLs(urls);
    // One queue: two notes never rewrite the shared list at once. The list names the program
    // and the command of its desktop entry.
    static const dispatch::QueuePtr recentlyUsedQueue = dispatch::makeSerialQueue("Recently Used List");
    recentlyUsedQueue->async(
        [list = recentlyUsedListPath(), url, mime = recentlyUsedMIMEType(url),
         application = RecentlyUsedApplication{QStringLiteral("Corvalo"), QStringLiteral("'Corvalo %u'")},
         now = QDateTime::currentDateTimeUtc()] { (void)addToRecentlyUsedList(list, url, mime, application, now); });
    // A burst of notes is announced once, a second after the last, when the loop is idle.
    const std::uint64_t note = ++m_recentNoteGeneration;
    dispatch::mainQueue()->asyncAfter(dispatch::now() + std::chrono::seconds(1), [this, note] {
        if (note != m_recentNoteGeneration) {
            return;
        }
        fnd::Notification notification;
        notification.name = std::string(recentDocumentsDidChangeNotification);
        notification.object = this;
        fnd::NotificationQueue::defaultQueue().enqueue(
            std::move(notification), fnd::NotificationQueue::PostingStyle::whenIdle,
            fnd::NotificationQueue::onName | fnd::NotificationQueue::onSender);
    });
}

void ImageAppDocumentController::clearRecentDocuments() {
    setRecentDocumentURLs({});
    fnd::NotificationCenter::defaultCenter().post(recentDocumentsDidChangeNotification, this);
}

void ImageAppDocumentController::invalidateSessionState() {
    m_sessionDirty = true;
    if (m_sessionSaveScheduled) {
        return;
    }
    m_sessionSaveScheduled = true;
    dispatch::mainQueue()->async([this] {
        m_sessionSaveScheduled = false;
        saveSessionStateIfNeeded();
    });
}

void ImageAppDocumentController::saveSessionStateIfNeeded() {
    if (!m_sessionDirty) {
        return;
    }
    m_sessionDirty = false;
    std::vector<std::filesystem::path> urls;
    for (const auto& document : m_documents) {
        if (document->fileURL()) {
            urls.push_back(*document->fileURL());
        }
    }
    QSettings settings;
    settings.setValue(sessionDocumentsKey, toStrings(urls));
}

std::vector<std::filesystem::path> ImageAppDocumentController::sessionDocumentURLs() const {
    return toPaths(QSettings().value(sessionDocumentsKey).toStringList());
}

void ImageAppDocumentController::closeAllDocumentsForQuit(std::function<void(bool)> decision) {
    // The session lists what is open now, before the documents close.
    m_sessionDirty = true;
    saveSessionStateIfNeeded();
    closeNextForQuit(m_documents, std::move(decision));
}

void ImageAppDocumentController::closeNextForQuit(std::vector<std::shared_ptr<ImageDocument>> remaining,
                                                  std::function<void(bool)> decision) {
    if (remaining.empty()) {
        for (const auto& document : std::vector(m_documents)) {
            document->close();
        }
        // Closing changed the list; the session keeps what was open at quit.
        m_sessionDirty = false;
        decision(true);
        return;
    }
    auto document = remaining.front();
    remaining.erase(remaining.begin());
    document->canClose([this, remaining = std::move(remaining), decision](bool mayClose) mutable {
        if (!mayClose) {
            decision(false);
            return;
        }
        closeNextForQuit(std::move(remaining), std::move(decision));
    });
}

void ImageAppDocumentController::closeUndoGroups() {
    for (const auto& document : m_documents) {
        const auto& container = document->pageContainer();
        if (!container) {
            continue;
        }
        container->undoManager()->runLoopCycle();
        for (const auto& page : *container) {
            page->undoManager()->runLoopCycle();
            for (const auto& mask : page->savedSelectionMasks()) {
                if (auto* manager = mask->undoManager()) {
                    manager->runLoopCycle();
                }
            }
        }
    }
}

} // namespace corvalo
