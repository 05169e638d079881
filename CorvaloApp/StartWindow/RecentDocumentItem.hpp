// RecentDocumentItem: one recently opened document in the start window's collection: its
// thumbnail (a native document's stored "Thumbnail", a small decode of another image file,
// through the program's own readers where Qt has none, as for PSD, else the file's icon), its file name, its pixel size
// from the image file's header (none for native documents) and whether it is opening. The name, size and thumbnail
// are read off the main thread, only while a user can see the item, and a result is shown only while the item still
// shows the file it was read for and no later read of it started. A file is read again only when it changed on disk
// since its last read, so the collection keeps one item per file and a file saved again gets its new thumbnail.
// Whether it changed is asked on a worker too (a slow or network mount must not hold up the window), one look at a
// time: a look asked for while one runs is folded into it, or into one more after it where the running one may have
// looked already.
//
// Opening (a double click or the context menu's Open) goes through the start window; while
// it runs the context menu's Open is disabled. A failed open is not shown. Main thread.
#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace corvalo {

class DocumentError;
class NewPageSetupController;

// What an item shows of a file, read on any thread.
struct RecentDocumentDetails {
    QString name;
    // "4032 × 3024", or empty when the header names no whole width and height.
    QString pixelSize;
    // Null when the file gives none: the item shows the file's icon.
    QImage thumbnail;
};

// The largest thumbnail an item shows.
inline constexpr int recentThumbnailWidth = 210;
inline constexpr int recentThumbnailHeight = 140;

[[nodiscard]] RecentDocumentDetails readRecentDocumentDetails(const std::filesystem::path& url);

class RecentDocumentItem final : public std::enable_shared_from_this<RecentDocumentItem> {
public:
    [[nodiscard]] static std::shared_ptr<RecentDocumentItem> make();

    [[nodiscard]] const std::optional<std::filesystem::path>& representedObject() const { return m_url; }
    // Another file clears the item and, while it is shown, starts reading it; the same file again does nothing.
    void setRepresentedObject(std::optional<std::filesystem::path> url);
    // Whether a user can see the item (its window is on screen); a new item counts as shown. One not shown
    // reads nothing; shown again, it reads its file if it has not read it yet or the file changed since.
    void setShown(bool shown);
    // While shown: reads the file again when it changed on disk since it was read (another modification
    // time, size or file). Once the change is found, until the new details arrive, it shows the name alone,
    // not the old picture.
    void refresh();

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& additionalInfo() const { return m_additionalInfo; }
    [[nodiscard]] const QImage& image() const { return m_image; }
    [[nodiscard]] bool isOpening() const { return m_isOpening; }
    // How many reads the item has started.
    [[nodiscard]] std::uint64_t readCount() const { return m_readCount; }

    // An open queued for the next turn asks the controller whether it is still there first.
    NewPageSetupController* pageSetupController = nullptr;

    // A double click or Open: through the start window's openRecentDocument.
    void open();
    // Shows the file in the file manager.
    void showInFinder();
    // Open is enabled only while no open runs; every other item is enabled.
    void menuWillOpen(QMenu& menu) const;

    // Replaceable for tests.
    std::function<RecentDocumentDetails(const std::filesystem::path&)> detailsReader = readRecentDocumentDetails;
    std::function<void(const DocumentError&)> presentError;
    std::function<bool(const std::filesystem::path&)> revealFile;
    // Told after every change of what the item shows.
    std::function<void()> changed;

private:
    RecentDocumentItem();
    void clear();
    void tellChanged() const;
    void readIfChanged();

    // What tells one version of a file from another without reading it.
    struct FileStamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    [[nodiscard]] static std::optional<FileStamp> stampOf(const std::filesystem::path& url);
    void startLook();
    // What the worker of look `look` tells: nothing to read, a read started at the file's stamp, its details.
    void lookEnded(std::uint64_t look);
    void readStarted(std::uint64_t look, const std::optional<FileStamp>& stamp);
    void readEnded(std::uint64_t look, RecentDocumentDetails details);

    std::optional<std::filesystem::path> m_url;
    bool m_shown = true;
    // Whether a read of m_url started, and the file's stamp just before it (none for a missing file).
    bool m_hasRead = false;
    std::optional<FileStamp> m_readStamp;
    // The latest look at m_url, whether it still runs, and whether it has taken the file's stamp
    // (set by its worker); another look is due once it ends.
    std::uint64_t m_looks = 0;
    bool m_looking = false;
    std::shared_ptr<std::atomic<bool>> m_stampTaken;
    bool m_lookAgain = false;
    QString m_title;
    QString m_additionalInfo;
    QImage m_image;
    bool m_isOpening = false;
    std::uint64_t m_readCount = 0;
};

// Asks the desktop's file manager to show the file selected; without one, opens its folder.
bool revealInFileManager(const std::filesystem::path& url);

} // namespace corvalo
