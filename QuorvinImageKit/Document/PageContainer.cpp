/*
 * Keeps a document's ordered page list and makes changes to it undoable. Edits check their
 * arguments, then go through insertPage and takeOutPage, which update the list and the page's link
 * to its container, register the opposite edit and announce the change. A move runs both of these
 * silently, then registers and announces itself once. Undo manager notifications come back through
 * undoManagerDidChange, which updates the document's change count later on the main queue. Copies
 * are filled through the same addPage path with undo registration off.
 */
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/ChangeReporting/UndoReporting.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <charconv>
#include <cmath>

namespace qik {

namespace {

fnd::NotificationCenter& pageContainerCenter() { return fnd::NotificationCenter::defaultCenter(); }

[[noreturn]] void throwInvalidArgument() { throw ImageKitError(ImageKitErrorKind::unknownError); }

// Accepts one optional sign followed by ASCII digits: "7", "+7" and "-12" pass, while "", "+" and
// "+-3" fail, as does a number too large for 64 bits.
bool isDecimalInteger(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    std::string_view digits = word;
    if (digits.front() == '+' || digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    // Must fit a 64-bit signed integer, sign included.
    std::int64_t value = 0;
    // std::from_chars reads a leading minus but rejects a plus, so only the plus is cut off.
    const std::string_view all = word.front() == '+' ? std::string_view(word).substr(1) : std::string_view(word);
    const auto [end, error] = std::from_chars(all.data(), all.data() + all.size(), value);
    return error == std::errc() && end == all.data() + all.size();
}

// Neighbouring blanks give empty words, so joining the words with single blanks restores the text
// exactly; duplicateTitle relies on this. An empty text gives one empty word.
std::vector<std::string> splitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const auto blank = text.find(' ', start);
        words.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) {
            return words;
        }
        start = blank + 1;
    }
}

} // namespace

// Observers are added here and not in the constructor because a weak pointer to the container
// exists only once a shared_ptr owns it. The handlers hold it weakly: a strong reference kept by
// the notification center would stop the destructor, which removes them, from ever running.
std::shared_ptr<PageContainer> PageContainer::make() {
    auto container = std::make_shared<PageContainer>();
    std::weak_ptr<PageContainer> weak = container;
    auto observe = [&](std::string_view name, std::optional<int> changeType) {
        pageContainerCenter().addObserver(
            name, container->m_undoManager.get(),
            [weak, changeType](const fnd::Notification& n) {
                if (!changeType) {
                    return;
                }
                if (auto c = weak.lock()) {
                    c->undoManagerDidChange(n, *changeType);
                }
            },
            container.get());
    };
    observe(fnd::UndoManager::didOpenUndoGroupNotification, std::nullopt);
    observe(fnd::UndoManager::willCloseUndoGroupNotification, std::nullopt);
    observe(fnd::UndoManager::didCloseUndoGroupNotification, kChangeDone);
    observe(fnd::UndoManager::didUndoChangeNotification, kChangeUndone);
    observe(fnd::UndoManager::didRedoChangeNotification, kChangeRedone);
    return container;
}

PageContainer::PageContainer()
    : m_undoManager(std::make_unique<fnd::UndoManager>()), m_creationDate(fnd::Date::now()),
      m_identifier(newIdentifier()) {
    m_undoManager->setGroupsByEvent(true);
}

// Pages are shared, for instance with undo actions, and may outlive the container, so their link
// to it is cleared.
PageContainer::~PageContainer() {
    pageContainerCenter().removeObserver(this);
    for (const auto& page : m_pages) {
        page->setPageContainer(nullptr);
    }
}

// An empty answer from reportableUndoChange means there is nothing to count; otherwise its value
// says whether the change is discardable.
void PageContainer::undoManagerDidChange(const fnd::Notification& notification, int changeType) {
    const auto reported = reportableUndoChange(notification, m_undoManager.get(), changeType);
    if (!reported) {
        return;
    }
    const bool isDiscardable = *reported;
    std::weak_ptr<PageContainer> weak = weak_from_this();
    // The document is looked up when the block runs, not when the change happened. A container
    // that has gone by then, or has no document, is skipped.
    dispatch::mainQueue()->async([weak, changeType, isDiscardable] {
        auto self = weak.lock();
        auto document = self ? self->document() : nullptr;
        if (document) {
            document->updateChangeCount(*self, changeType, isDiscardable);
        }
    });
}

// Compares addresses, so a copy with the same identifiers is not found.
std::optional<std::int64_t> PageContainer::indexOfPage(const Page& page) const {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() == &page) {
            return static_cast<std::int64_t>(i);
        }
    }
    return std::nullopt;
}

// The action runs the public edit that reverses this one, and that edit registers its own inverse
// in turn, which is what makes redo work. Whatever it throws is presented here and does not travel
// into the undo manager.
void PageContainer::registerInverse(std::function<void(PageContainer&)> action) {
    if (!m_undoManager) {
        return;
    }
    m_undoManager->registerUndo<PageContainer>(shared_from_this(), [action = std::move(action)](PageContainer& c) {
        try {
            action(c);
        } catch (...) {
            presentError(std::current_exception());
        }
    });
}

void PageContainer::addPage(const std::shared_ptr<Page>& page) { addPage(page, count()); }

// An index equal to count() appends. All checks come before the first change, so a refused page
// leaves the list as it was.
void PageContainer::addPage(const std::shared_ptr<Page>& page, std::int64_t index) {
    // A page of no container is in no container's list, so only the others are looked for
    // (a file of 20000 pages scanned the list once for each).
    if (!page || (page->pageContainer() && indexOfPage(*page)) || index < 0 || index > count()) {
        throwInvalidArgument();
    }
    insertPage(page, index);
}

// Expects an index already checked against 0 to count(), and a container owned by a shared_ptr,
// which shared_from_this requires. The list is complete before the document and observers hear of
// the page.
void PageContainer::insertPage(const std::shared_ptr<Page>& page, std::int64_t index) {
    makeIdentifiersUnique(page->allIdentifiables());
    page->setPageContainer(shared_from_this());
    m_pages.insert(m_pages.begin() + index, page);
    // The action keeps the page alive and finds it again by identity, so it needs no index.
    registerInverse([page](PageContainer& c) { c.removePage(page); });
    if (m_broadcastsInsertsAndRemovals) {
        if (auto doc = document()) {
            doc->pageContainerDidAddPage(*this, *page);
        }
        pageContainerCenter().post(didAddPageNotification, this);
    }
}

// Expects the index to be the page's current one. The document is told after the page has left the
// list, and gets the position it had.
void PageContainer::takeOutPage(const std::shared_ptr<Page>& reference, std::size_t index) {
    // The caller may hand the list's own element, which the erase below destroys.
    const std::shared_ptr<Page> page = reference;
    page->setPageContainer(nullptr);
    m_pages.erase(m_pages.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_broadcastsInsertsAndRemovals) {
        if (auto doc = document()) {
            doc->pageContainerDidRemovePage(*this, *page, static_cast<std::int64_t>(index));
        }
        pageContainerCenter().post(didRemovePageNotification, this);
    }
    const auto at = static_cast<std::int64_t>(index);
    registerInverse([page, at](PageContainer& c) { c.addPage(page, at); });
}

void PageContainer::removePage(const std::shared_ptr<Page>& page) {
    const auto index = page ? indexOfPage(*page) : std::nullopt;
    if (!index) {
        throwInvalidArgument();
    }
    takeOutPage(page, static_cast<std::size_t>(*index));
}

// The index names a gap in the list as it stands before the move. In A B C D, moving A to 3 takes
// it out at 0 and puts it in at 2, giving B C A D. The gaps on either side of the page leave it in
// place and register no undo.
void PageContainer::movePage(const std::shared_ptr<Page>& page, std::int64_t index) {
    const auto found = page ? indexOfPage(*page) : std::nullopt;
    if (!found) {
        throwInvalidArgument();
    }
    const std::int64_t oldIndex = *found;
    const std::int64_t newIndex = oldIndex < index ? index - 1 : index;
    if (newIndex == oldIndex) {
        return;
    }
    if (newIndex < 0 || newIndex >= count()) {
        throwInvalidArgument();
    }
    // The two halves must not appear as a removal and an insertion, neither to observers nor on
    // the undo stack. The flag is restored on the error path too, or later edits would go
    // unannounced.
    m_broadcastsInsertsAndRemovals = false;
    try {
        const fnd::UndoRegistrationOff quiet(*m_undoManager);
        takeOutPage(page, static_cast<std::size_t>(oldIndex));
        insertPage(page, newIndex);
    } catch (...) {
        m_broadcastsInsertsAndRemovals = true;
        throw;
    }
    m_broadcastsInsertsAndRemovals = true;
    if (auto doc = document()) {
        doc->pageContainerDidMovePage(*this, *page, oldIndex, newIndex);
    }
    pageContainerCenter().post(didMovePageNotification, this);
    // Going back needs a gap index again. If D moved from 3 to 1, the way back is 4, which
    // movePage lowers to 3 because the page now sits before it; after a move towards the end, the
    // old index serves unchanged.
    const std::int64_t back = newIndex < oldIndex ? oldIndex + 1 : oldIndex;
    registerInverse([page, back](PageContainer& c) { c.movePage(page, back); });
}

// Drops a trailing copy word, or copy word and number, before adding a new one, so copies of
// copies do not pile up suffixes. With "Copy" as the word, "Sky Copy 2" becomes "Sky Copy 3" if
// "Sky Copy" and "Sky Copy 2" are taken. "Sky 7" keeps its number and becomes "Sky 7 Copy".
std::string PageContainer::duplicateTitle(const std::string& title, const std::vector<std::string>& taken,
                                          const std::string& copyWord) {
    std::vector<std::string> words = splitAtBlanks(title);
    std::string base = title;
    // A title that is only the copy word, or the copy word and a number, keeps it all, since
    // nothing would be left as a base: "Copy 2" gives "Copy 2 Copy".
    if (words.size() >= 2) {
        if (words.back() == copyWord) {
            words.pop_back();
        } else if (words.size() >= 3 && isDecimalInteger(words.back()) && words[words.size() - 2] == copyWord) {
            words.resize(words.size() - 2);
        }
        base.clear();
        for (std::size_t i = 0; i < words.size(); ++i) {
            base += (i ? " " : "") + words[i];
        }
    }
    auto isTaken = [&](const std::string& candidate) {
        return std::find(taken.begin(), taken.end(), candidate) != taken.end();
    };
    std::string candidate = base + " " + copyWord;
    for (std::int64_t n = 2; isTaken(candidate); ++n) {
        candidate = base + " " + copyWord + " " + std::to_string(n);
    }
    return candidate;
}

// An untitled page gives an untitled copy. The titles compared include the source's own, and the
// copy lands directly after its source.
std::shared_ptr<Page> PageContainer::duplicatePage(const std::shared_ptr<Page>& page) {
    const auto index = page ? indexOfPage(*page) : std::nullopt;
    if (!index) {
        throwInvalidArgument();
    }
    auto copy = page->copy();
    if (!copy->title().empty()) {
        std::vector<std::string> titles;
        for (const auto& p : m_pages) {
            if (!p->title().empty()) {
                titles.push_back(p->title());
            }
        }
        copy->setTitleQuietly(duplicateTitle(page->title(), titles, localizedString("Copy")));
    }
    addPage(copy, *index + 1);
    m_undoManager->setActionName(localizedString("Duplicate Page"));
    return copy;
}

bool PageContainer::canDeletePages(const std::vector<std::shared_ptr<Page>>& pages) const {
    for (const auto& page : pages) {
        if (!page || !indexOfPage(*page)) {
            return false;
        }
    }
    // The strict comparison keeps at least one page in the container.
    return pages.size() < m_pages.size();
}

void PageContainer::deletePages(const std::vector<std::shared_ptr<Page>>& pages) {
    if (!canDeletePages(pages)) {
        throwInvalidArgument();
    }
    for (const auto& page : pages) {
        // Looked up afresh for each page, since earlier removals shift the rest. Deleting B and C
        // from A B C D removes index 1 twice; undone in reverse order, C and then B return to
        // index 1, which restores the order.
        const auto index = indexOfPage(*page);
        if (!index) {
            throwInvalidArgument();
        }
        takeOutPage(page, static_cast<std::size_t>(*index));
    }
    m_undoManager->setActionName(localizedString("Delete Page"));
}

std::vector<Identifiable*> PageContainer::allIdentifiables() {
    std::vector<Identifiable*> all;
    for (const auto& page : m_pages) {
        auto items = page->allIdentifiables();
        all.insert(all.end(), items.begin(), items.end());
    }
    return all;
}

Identifiable* PageContainer::item(std::string_view identifier) {
    for (const auto& page : m_pages) {
        if (auto* found = page->item(identifier)) {
            return found;
        }
    }
    return nullptr;
}

// Unlike item, this returns shared ownership, so the layer stays alive for the caller. The first
// match in page order wins.
std::shared_ptr<ImageLayer> PageContainer::layer(std::string_view identifier) const {
    for (const auto& page : m_pages) {
        for (ImageLayer* layer : page->rootLayer()->allLayers()) {
            if (layer->identifier() == identifier) {
                return layer->shared_from_this();
            }
        }
    }
    return nullptr;
}

PatternTable PageContainer::usedPatterns() const {
    PatternTable table;
    for (const auto& page : m_pages) {
        // The qualified name is needed because the member function hides the free function of the
        // same name. If pages share a pattern identifier, try_emplace keeps the first page's
        // pattern.
        for (const auto& [identifier, pattern] : qik::usedPatterns(*page)) {
            table.try_emplace(identifier, pattern);
        }
    }
    return table;
}

bool PageContainer::isLossilyImported() const {
    return std::any_of(m_pages.begin(), m_pages.end(), [](const auto& p) { return p->isLossilyImported(); });
}

// Aims at a roughly square layout by dividing the total width by the root of the page count. Four
// pages 100 wide give a row width of 200, so with a spacing below 100 they form two rows of two.
// The width is tested after placing, so the page that crosses it stays in its row.
void PageContainer::arrangePages() {
    if (m_pages.empty()) {
        return;
    }
    std::int64_t total = 0;
    for (const auto& page : m_pages) {
        total += page->size().width;
    }
    const auto rowWidth =
        static_cast<std::int64_t>(static_cast<double>(total) / std::sqrt(static_cast<double>(m_pages.size())));
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t rowHeight = 0;
    for (const auto& page : m_pages) {
        page->setOrigin({x, y});
        x += page->size().width + arrangementSpacing;
        // Rows advance by the tallest page placed so far, as stored layouts expect.
        rowHeight = std::max(rowHeight, page->size().height);
        if (x >= rowWidth) {
            y += rowHeight + arrangementSpacing;
            x = 0;
        }
    }
}

// The copy takes over the creation date but keeps the new identifier that make gave it.
// Registration is off only while it is filled, so it starts with nothing to undo and its later
// edits register normally.
std::shared_ptr<PageContainer> PageContainer::copy() const {
    auto container = make();
    {
        const fnd::UndoRegistrationOff quiet(*container->m_undoManager);
        container->m_creationDate = m_creationDate;
        // The copies keep their sources' identifiers, unique already: no check per page.
        const DeferredUniqueIDs sameIdentifiers;
        for (const auto& page : m_pages) {
            container->addPage(page->copy());
        }
    }
    return container;
}

std::shared_ptr<PageContainer> PageContainer::offscreenCopy() const {
    auto container = copy();
    for (const auto& page : container->m_pages) {
        page->outputImageCache()->setEnabled(false);
    }
    return container;
}

std::shared_ptr<PageContainer> PageContainer::snapshot() const {
    auto container = offscreenCopy();
    // Only the first page's pixels go into the preview or the thumbnail.
    if (!m_pages.empty()) {
        // Copying keeps the page order, so both front pages correspond; the check above is needed
        // because front() on an empty list is undefined.
        container->m_pages.front()->holdPictureOf(*m_pages.front());
    }
    return container;
}

} // namespace qik
