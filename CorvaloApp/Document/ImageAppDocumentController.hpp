// ImageAppDocumentController: the application's one document controller. It keeps the open
// documents, names untitled ones ("Untitled", "Untitled 2", …, the lowest number free),
// opens files (an open file is shown again, not read twice), keeps the recent-documents
// list and announces its changes, and saves the session (the open titled documents) in
// QSettings when it changed and at quit, so the next launch reopens it.
//
// New makes an untitled document; the application's New shows the start window, which
// makes one through makeUntitledDocument, and every document added closes it (through
// documentWasAdded). Recent-document notes
// announce "com.quorvin-it.Pictavo.RecentDocumentsDidChange" once, a second after the
// last of a burst, when the loop is idle; clearing announces it at once.
//
// The dialogs it and the documents need (open and save panels, the save-changes question,
// error presentation) are replaceable functions, so tests answer them. Main thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace corvalo {

class ImageDocument;

enum class SaveChangesAnswer { save, dontSave, cancel };
// The question closing an edited document asks by default, as a modal message box whose
// buttons each have a mnemonic.
[[nodiscard]] SaveChangesAnswer defaultAskToSaveChanges(ImageDocument& document);

struct SavePanelRequest {
    ImageDocument* document = nullptr;
    std::vector<std::string> allowedTypes;
    std::string suggestedName;
};

class ImageAppDocumentController {
public:
    static constexpr std::string_view recentDocumentsDidChangeNotification =
        "com.quorvin-it.Pictavo.RecentDocumentsDidChange";
    static constexpr int maximumRecentDocumentCount = 10;

    [[nodiscard]] static ImageAppDocumentController& shared();

    [[nodiscard]] const std::vector<std::shared_ptr<ImageDocument>>& documents() const { return m_documents; }
    [[nodiscard]] std::shared_ptr<ImageDocument> documentForURL(const std::filesystem::path& url) const;
    void addDocument(const std::shared_ptr<ImageDocument>& document);
    void removeDocument(const ImageDocument& document);

    // An untitled document of the type with its untitled name, not yet added or shown.
    [[nodiscard]] std::shared_ptr<ImageDocument> makeUntitledDocument(std::string_view typeName);
    // New: an untitled native document, added and shown; errors are presented.
    std::shared_ptr<ImageDocument> newDocument();
    // Opens and shows the file (or shows it again when open); errors are presented, as a
    // sentence naming the file with the reason (makeOpenError), and give nothing.
    std::shared_ptr<ImageDocument> openDocument(const std::filesystem::path& url);
    // The same, throwing the error instead of presenting it.
    std::shared_ptr<ImageDocument> openDocumentOrThrow(const std::filesystem::path& url);
    // The Open panel, then openDocument for each file chosen.
    void openDocumentsFromPanel();
    // File > Preview Document: a panel for one native document, then a window of the preview
    // the file stores (its pages are not opened); errors are presented.
    void previewDocumentFromPanel();

    [[nodiscard]] std::vector<std::filesystem::path> recentDocumentURLs() const;
    // The document's file (nothing for an untitled one), as noteNewRecentDocumentURL.
    void noteNewRecentDocument(const ImageDocument& document);
    // Puts the file first in the list, and into the desktop's recently-used list (written
    // on a queue of its own, off the main thread). Every file opened is noted this way, an
    // imported image (which opens as an untitled document) included.
    void noteNewRecentDocumentURL(const std::filesystem::path& url);
    // Clears this program's list; the desktop's list, which other programs share, is kept.
    void clearRecentDocuments();

    // The session: saved now when something changed since the last save.
    void invalidateSessionState();
    void saveSessionStateIfNeeded();
    [[nodiscard]] std::vector<std::filesystem::path> sessionDocumentURLs() const;

    // Quit: asks each document in turn; answers true when all may close, after closing
    // them and saving the session. Writes in flight are waited for.
    void closeAllDocumentsForQuit(std::function<void(bool)> decision);

    // At start-up: the documents a killed or signalled run left in recovery, offered back
    // with askToReopenRecoveredDocuments; reopened ones are added and shown, declined ones
    // removed. Gives the documents reopened.
    std::vector<std::shared_ptr<ImageDocument>> reopenRecoveredDocuments();

    // Runs a step of every open document's undo managers at the end of a loop turn.
    void closeUndoGroups();

    // Dialogs, replaceable.
    std::function<std::optional<std::filesystem::path>(const SavePanelRequest&)> runSavePanel;
    std::function<std::vector<std::filesystem::path>()> runOpenPanel;
    std::function<std::optional<std::filesystem::path>()> runPreviewPanel;
    std::function<SaveChangesAnswer(ImageDocument&)> askToSaveChanges;
    // Whether to reopen the recovered documents of the names; false discards them.
    std::function<bool(const std::vector<std::string>& names)> askToReopenRecoveredDocuments;
    std::function<void(std::exception_ptr, ImageDocument*)> presentError;
    // Told after a document joins the open ones (the start window closes then).
    std::function<void()> documentWasAdded;
    // How long a document waits after a change before it autosaves.
    std::chrono::milliseconds autosaveDelay{std::chrono::seconds(5)};
    // How long one that was as saved waits after its first change: a kill a second after an
    // edit must not take it. The changes that follow wait autosaveDelay.
    std::chrono::milliseconds firstChangeAutosaveDelay{std::chrono::milliseconds(300)};
    // How long after the last document closed its freed memory goes back to the system.
    std::chrono::milliseconds memoryReleaseDelay{std::chrono::seconds(1)};
    // How long an open or a save runs before a progress dialog shows it.
    std::chrono::milliseconds progressDelay{500};
    // Runs on the worker before each open's read and each save's write of a file (tests make
    // them slow); none by default.
    std::function<void(const std::filesystem::path&)> slowFileWork;

    // The window errors and panels attach to: the document's first, else the active one.
    [[nodiscard]] static QWidget* windowFor(ImageDocument* document);

    // Whether the memory the last close freed has yet to go back to the system (false once it
    // has, and before any close): what is measured after that is not changed by it.
    [[nodiscard]] bool isReleasingMemory() const {
        return m_memoryReleasedGeneration.load(std::memory_order_acquire) != m_memoryReleaseGeneration;
    }

private:
    ImageAppDocumentController();
    void setRecentDocumentURLs(const std::vector<std::filesystem::path>& urls);
    void scheduleMemoryRelease();
    void closeNextForQuit(std::vector<std::shared_ptr<ImageDocument>> remaining, std::function<void(bool)> decision);

    std::vector<std::shared_ptr<ImageDocument>> m_documents;
    bool m_sessionDirty = false;
    bool m_sessionSaveScheduled = false;
    std::uint64_t m_recentNoteGeneration = 0;
    std::uint64_t m_memoryReleaseGeneration = 0;
    // The last release that has finished, set by its worker.
    std::atomic<std::uint64_t> m_memoryReleasedGeneration = 0;
};

// The user-facing text of an error of any of the application's and the engine's kinds.
[[nodiscard]] std::string describeError(std::exception_ptr error);

} // namespace corvalo
