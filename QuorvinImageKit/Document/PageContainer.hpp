// PageContainer: the root of every document: its ordered pages, its creation date and the
// document-level undo manager (page insertions, removals, moves and page renames). It keeps
// every page's link back to itself, keeps identifiers unique across the document, tells the
// owning document about structural changes (observer call first, notification second) and
// forwards what its own undo manager records to the document on the main queue.
//
// Threads: a container is used by one thread at a time. The document's own container lives
// on the main thread; the copies that saving encodes and the containers that reading builds
// live on a worker thread for the length of that run. Those have no document, so their
// observer calls go nowhere; their notifications are posted synchronously on the worker and
// reach only observers registered for that container (the notification centre is thread-safe
// and matches by object); their undo managers are their own and record nothing while a
// document is read. Made with make() and held by shared_ptr.
#pragma once

#include "Platform/foundation/Date.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class PageContainer : public PageOwner, public std::enable_shared_from_this<PageContainer> {
public:
    static constexpr std::string_view didAddPageNotification =
        "com.quorvin-it.QuorvinImageKit.PageContainer.didAddPage";
    static constexpr std::string_view didRemovePageNotification =
        "com.quorvin-it.QuorvinImageKit.PageContainer.didRemovePage";
    static constexpr std::string_view didMovePageNotification =
        "com.quorvin-it.QuorvinImageKit.PageContainer.didMovePage";
    // The gap between arranged pages and between their rows.
    static constexpr std::int64_t arrangementSpacing = 32;

    [[nodiscard]] static std::shared_ptr<PageContainer> make();
    PageContainer();
    ~PageContainer() override;
    PageContainer(const PageContainer&) = delete;
    PageContainer& operator=(const PageContainer&) = delete;

    [[nodiscard]] std::shared_ptr<ImageKitDocument> document() const override { return m_document.lock(); }
    void setDocument(const std::shared_ptr<ImageKitDocument>& document) { m_document = document; }
    [[nodiscard]] fnd::UndoManager* undoManager() const override { return m_undoManager.get(); }
    [[nodiscard]] std::vector<std::shared_ptr<Page>> pages() const override { return m_pages; }
    [[nodiscard]] std::int64_t count() const { return static_cast<std::int64_t>(m_pages.size()); }
    [[nodiscard]] const std::shared_ptr<Page>& operator[](std::int64_t index) const {
        return m_pages.at(static_cast<std::size_t>(index));
    }
    // Replaces the list entry only: no back link, undo, observer call or notification.
    void replacePage(std::int64_t index, std::shared_ptr<Page> page) {
        m_pages.at(static_cast<std::size_t>(index)) = std::move(page);
    }
    [[nodiscard]] std::optional<std::int64_t> indexOfPage(const Page& page) const;
    [[nodiscard]] auto begin() const { return m_pages.begin(); }
    [[nodiscard]] auto end() const { return m_pages.end(); }

    [[nodiscard]] const fnd::Date& creationDate() const { return m_creationDate; }
    void setCreationDate(fnd::Date date) { m_creationDate = date; }

    // Each throws the unknown error (701) without any change for a page already in the
    // container (insertion) or not in it (the others).
    void addPage(const std::shared_ptr<Page>& page);
    // An index outside 0 ... count throws the unknown error as well.
    void addPage(const std::shared_ptr<Page>& page, std::int64_t index);
    void removePage(const std::shared_ptr<Page>& page);
    // `index` is a drop position counted before the move (0 ... count).
    void movePage(const std::shared_ptr<Page>& page, std::int64_t index);
    // A retitled deep copy right after the page, with fresh identifiers throughout.
    std::shared_ptr<Page> duplicatePage(const std::shared_ptr<Page>& page);
    [[nodiscard]] bool canDeletePages(const std::vector<std::shared_ptr<Page>>& pages) const;
    // One undo step; never empties the container.
    void deletePages(const std::vector<std::shared_ptr<Page>>& pages);

    // Identity. The container's own identifier only serves the identifier look-ups of its
    // pages; it is listed by no one and never stored.
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    // Every identifiable object of every page, in page order.
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;
    void makeIdentifiersUnique(const std::vector<Identifiable*>& incoming) {
        enforceUniqueIDsForIdentifiables(incoming);
    }
    [[nodiscard]] Identifiable* item(std::string_view identifier);
    [[nodiscard]] std::shared_ptr<ImageLayer> layer(std::string_view identifier) const;
    // Merged in page order; the pattern met first wins an identifier.
    [[nodiscard]] PatternTable usedPatterns() const;
    [[nodiscard]] bool isLossilyImported() const;
    // Lays the pages out in rows by their origins; no undo, no notification.
    void arrangePages();
    // A deep copy without document, with its own undo manager and nothing to undo.
    [[nodiscard]] std::shared_ptr<PageContainer> copy() const;
    // A copy for work on another thread (an export's estimate): copy(), with its pages' caches
    // off. Nothing shows those pages, and a cache's render takes its recipe from the main thread,
    // which would read the copy's layers there while the other thread reads them too. Main thread.
    [[nodiscard]] std::shared_ptr<PageContainer> offscreenCopy() const;
    // The copy a save encodes on another thread: offscreenCopy(), its first page holding its
    // original's published picture when that shows every change (Page::holdPictureOf), so the
    // save's preview and thumbnail are not composited again. Main thread.
    [[nodiscard]] std::shared_ptr<PageContainer> snapshot() const;

    // The duplicate's title: the base of `title` (without a trailing copy word, or copy
    // word and number) followed by the copy word and, if taken, the first free number.
    [[nodiscard]] static std::string duplicateTitle(const std::string& title, const std::vector<std::string>& taken,
                                                    const std::string& copyWord);

    // ---- Native document format (PageContainerCoding.cpp) ----
    // What coders of documents, pages, layers and patterns carry in their user info.
    using CodingContext = PageContainerCodingContext;
    static constexpr std::string_view nativeFileType = "com.quorvin-it.corvalo.document";
    static constexpr std::string_view fileFormatVersion = "1.0";
    // Whether a stored format version is one this reader understands (text order).
    [[nodiscard]] static bool isReadableVersion(std::string_view version);
    // Needs at least one page. Preview and thumbnail failures only leave their keys out. They
    // are made first, and the pages' held pictures let go, before the layers are encoded.
    void encode(fnd::Encoder& encoder) const;
    // The decoder's user info must hold a PageContainerCodingContext (fatal otherwise).
    [[nodiscard]] static std::shared_ptr<PageContainer> decode(const fnd::Decoder& decoder);
    // The whole document as a binary property list, and back.
    [[nodiscard]] std::vector<std::uint8_t> nativeFileData() const;
    [[nodiscard]] static std::shared_ptr<PageContainer> fromNativeFileData(std::span<const std::uint8_t> bytes);
    // The first page fitted into 512 × 512 (never enlarged), as JPEG in sRGB.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> thumbnailJPEG() const;
    [[nodiscard]] static qic::IntegralSize thumbnailSize(qic::IntegralSize pageSize);
    // The preview (JPEG for one page, PDF for more) and the thumbnail a save stores; none for
    // either that fails (a failed thumbnail is told apart from a container without pages). One
    // page is rendered once for both, the thumbnail averaged down from the preview's pixels.
    struct SavedPictures {
        std::optional<std::vector<std::uint8_t>> preview;
        std::optional<std::vector<std::uint8_t>> thumbnail;
        bool thumbnailFailed = false;
    };
    [[nodiscard]] SavedPictures savedPictures() const;

    // ---- Flat export (PageContainerExport.cpp) ----
    // Every page for types that take several images, else the first; Cocoa 512 for a type
    // the image destination cannot write or an empty container.
    [[nodiscard]] std::vector<std::uint8_t> outputImageFileRepresentation(std::string_view type, bool includeMetadata,
                                                                          bool includeLocationData,
                                                                          double quality) const;

private:
    void insertPage(const std::shared_ptr<Page>& page, std::int64_t index);
    void takeOutPage(const std::shared_ptr<Page>& page, std::size_t index);
    void registerInverse(std::function<void(PageContainer&)> action);
    void undoManagerDidChange(const fnd::Notification& notification, int changeType);

    std::weak_ptr<ImageKitDocument> m_document;
    std::unique_ptr<fnd::UndoManager> m_undoManager;
    std::vector<std::shared_ptr<Page>> m_pages;
    fnd::Date m_creationDate;
    bool m_broadcastsInsertsAndRemovals = true;
    std::string m_identifier;
};

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::PageContainer>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::PageContainer>& c) { c->encode(encoder); }
    static std::shared_ptr<qik::PageContainer> decode(const Decoder& decoder) {
        return qik::PageContainer::decode(decoder);
    }
};

} // namespace fnd
