/*
 * Checks how a page container edits its list of pages, and how those edits reach undo,
 * notifications and the attached document. Most tests build a container of titled pages, run an
 * edit, and compare the titles in list order before and after undoing it. Fixture clears the undo
 * history after filling the container, and its step() closes the undo group after each action, so
 * one undo() call matches one user action. PageContainerDocument records the callbacks it
 * receives, which lets tests check their number and content. Refused edits are recognised by their
 * error code.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::Page;
using qik::PageContainer;

// Turns each page callback into a short line such as "move 0 2", so a test can compare the kind
// and number of events without keeping references to pages.
class PageContainerDocument : public QuietDocument {
public:
    void pageContainerDidAddPage(PageContainer&, Page&) override { log.push_back("add"); }
    void pageContainerDidRemovePage(PageContainer&, Page&, std::int64_t index) override {
        log.push_back("remove " + std::to_string(index));
    }
    void pageContainerDidMovePage(PageContainer&, Page&, std::int64_t from, std::int64_t to) override {
        log.push_back("move " + std::to_string(from) + " " + std::to_string(to));
    }
    // Stores the address of the reporting object along with the change, which lets a test verify
    // who reported it. The last argument is not recorded.
    void updateChangeCount(qik::UndoManaged& item, int change, bool) override { changes.emplace_back(&item, change); }
    std::vector<std::string> log;
    std::vector<std::pair<qik::UndoManaged*, int>> changes;
};

// Returns 0 when nothing was thrown, so a refusal that fails to happen shows up as a mismatch with
// the expected code. Other exception types pass through and fail the test.
int pageContainerErrorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    }
    return 0;
}

// Adds an empty content layer, so that copies and duplicates have something below the root layer
// to carry over.
std::shared_ptr<Page> titledPage(const std::string& title) {
    auto page = Page::make();
    page->rootLayer()->addLayer(qik::ContentLayer::make());
    page->setTitleQuietly(title);
    return page;
}

struct Fixture {
    std::shared_ptr<PageContainer> container = PageContainer::make();
    // Keeps its own reference to each page, so a test can still name a page after it has been
    // removed from the container.
    std::vector<std::shared_ptr<Page>> pages;
    explicit Fixture(int count) {
        for (int i = 0; i < count; ++i) {
            pages.push_back(titledPage("P" + std::to_string(i)));
            container->addPage(pages.back());
        }
        // Filling the container records insertions. Clearing them here makes the first undo() in a
        // test act on the test's own edit, and lets canUndo() prove that an edit recorded nothing.
        container->undoManager()->removeAllActions();
    }
    [[nodiscard]] std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& page : *container) {
            out.push_back(page->title());
        }
        return out;
    }
    // One user action, as the event loop would close it.
    void step(const std::function<void()>& action) const {
        action();
        // Ends the undo group of this action, so that the next undo() takes back all of it and a
        // later step starts a group of its own.
        container->undoManager()->runLoopCycle();
    }
};

TEST(PageContainer, InsertionLinksPagesRefusesDuplicatesAndUndoes) {
    Fixture f(2);
    EXPECT_EQ(f.pages[0]->pageContainer(), f.container);
    EXPECT_EQ(pageContainerErrorCode([&] { f.container->addPage(f.pages[1]); }), 701);
    // The container holds two pages, so index 5 lies past the end and is refused rather than moved
    // to the last place.
    EXPECT_EQ(pageContainerErrorCode([&] { f.container->addPage(Page::make(), 5); }), 701);
    EXPECT_EQ(f.container->count(), 2);

    auto extra = titledPage("X");
    f.step([&] { f.container->addPage(extra, 1); });
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "X", "P1"}));
    f.container->undoManager()->undo();
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "P1"}));
    // Undoing an insertion also has to clear the page's link to its container, or the page would
    // still count as belonging to it.
    EXPECT_EQ(extra->pageContainer(), nullptr);
    f.container->undoManager()->redo();
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "X", "P1"}));

    EXPECT_EQ(pageContainerErrorCode([&] { f.container->removePage(Page::make()); }), 701);
}

TEST(PageContainer, MovesByDropPositionAndUndoesBack) {
    struct Case {
        int page;
        // Names a gap in the list as it stands before the move, from 0 before the first page to
        // the page count after the last.
        int dropIndex;
        std::vector<std::string> after;
    };
    // A gap above the page's old place drops by one once the page is taken out. Moving page 0 to
    // gap 3 makes it land at index 2, and moving it to gap 2 at index 1. Moving page 2 to gap 0
    // needs no correction.
    const Case cases[] = {
        {0, 3, {"P1", "P2", "P0"}},
        {2, 0, {"P2", "P0", "P1"}},
        {0, 2, {"P1", "P0", "P2"}},
    };
    for (const auto& c : cases) {
        Fixture f(3);
        auto doc = std::make_shared<PageContainerDocument>();
        f.container->setDocument(doc);
        Counter moved(PageContainer::didMovePageNotification, f.container.get());
        Counter added(PageContainer::didAddPageNotification, f.container.get());
        f.step([&] { f.container->movePage(f.pages[c.page], c.dropIndex); });
        EXPECT_EQ(f.titles(), c.after) << c.page << " to " << c.dropIndex;
        EXPECT_EQ(moved.count, 1);
        EXPECT_EQ(added.count, 0) << "a move is not an insertion";
        // One entry proves that the document hears of a single move and not of a removal followed
        // by an insertion. It is asserted because the next line reads the first entry.
        ASSERT_EQ(doc->log.size(), 1u);
        EXPECT_EQ(doc->log[0].rfind("move ", 0), 0u);
        f.container->undoManager()->undo();
        EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "P1", "P2"})) << c.page << " to " << c.dropIndex;
        // The page must still be linked after going through the move and its undo.
        EXPECT_EQ(f.pages[c.page]->pageContainer(), f.container);
    }
}

TEST(PageContainer, MoveToOwnPlaceDoesNothing) {
    Fixture f(3);
    f.step([&] {
        f.container->movePage(f.pages[1], 1);
        // Page 1 lies between gaps 1 and 2, so both drops leave it where it is: gap 2 minus the
        // page itself is index 1 again.
        f.container->movePage(f.pages[1], 2);
    });
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "P1", "P2"}));
    EXPECT_FALSE(f.container->undoManager()->canUndo());
    EXPECT_EQ(pageContainerErrorCode([&] { f.container->movePage(Page::make(), 0); }), 701);
}

TEST(PageContainer, DuplicateTitles) {
    struct Case {
        std::string title;
        // The titles to avoid. The title being duplicated need not be among them, as the last two
        // cases show with an empty list.
        std::vector<std::string> taken;
        std::string expected;
    };
    // An ending of "Copy" or "Copy" with a number is stripped first, then the candidates are tried
    // from the start. "Sky Copy 2" becomes "Sky", finds "Sky Copy" and "Sky Copy 2" taken, and
    // ends at "Sky Copy 3". "Sky Copy 7" falls back to the free "Sky Copy" instead of counting on
    // to 8.
    const Case cases[] = {
        {"Sky", {"Sky", "Sky Copy"}, "Sky Copy 2"},
        {"Sky Copy 2", {"Sky", "Sky Copy", "Sky Copy 2"}, "Sky Copy 3"},
        {"Copy", {"Copy"}, "Copy Copy"},
        {"Copy 2", {"Copy 2"}, "Copy 2 Copy"},
        {"Sky Copy 7", {"Sky Copy 7"}, "Sky Copy"},
        {"Sky Copy x", {"Sky Copy x"}, "Sky Copy x Copy"},
        {"Sky Copy 99999999999999999999", {}, "Sky Copy 99999999999999999999 Copy"},
        {"Sky Copy -3", {}, "Sky Copy"},
    };
    for (const auto& c : cases) {
        // Titles with nothing before the suffix, like "Copy 2", are kept whole and extended. So
        // are endings that give no usable number: "x" is not one, and twenty nines exceed the
        // range of 64 bits. A sign is accepted, so "Sky Copy -3" is reduced to "Sky" and yields
        // "Sky Copy".
        EXPECT_EQ(PageContainer::duplicateTitle(c.title, c.taken, "Copy"), c.expected) << c.title;
    }
}

TEST(PageContainer, DuplicateInsertsRetitledCopyWithFreshIdentifiers) {
    auto container = PageContainer::make();
    auto sky = titledPage("Sky");
    pixelLayer(sky, ci::Color{1, 0, 0, 1}, {0, 0, 10, 10});
    container->addPage(sky);
    container->addPage(titledPage("Sky Copy"));
    auto untitled = Page::make();
    container->addPage(untitled);

    // Taken before duplicating, so it serves twice: the copy may share none of these identifiers,
    // and the source must still have exactly these afterwards.
    std::set<std::string> before;
    for (auto* item : sky->allIdentifiables()) {
        before.insert(item->identifier());
    }
    auto copy = container->duplicatePage(sky);
    container->undoManager()->runLoopCycle();
    EXPECT_EQ(copy->title(), "Sky Copy 2");
    // The copy goes directly after its source, ahead of the existing "Sky Copy", and not to the
    // end of the list.
    EXPECT_EQ(container->indexOfPage(*copy), 1);
    EXPECT_EQ(container->undoManager()->undoActionName(), "Duplicate Page");
    EXPECT_EQ(copy->rootLayer()->layerCount(), sky->rootLayer()->layerCount());
    for (auto* item : copy->allIdentifiables()) {
        EXPECT_FALSE(before.contains(item->identifier())) << item->identifier();
    }
    std::set<std::string> after;
    for (auto* item : sky->allIdentifiables()) {
        after.insert(item->identifier());
    }
    EXPECT_EQ(after, before);

    // An empty title stays empty; no "Copy" is added to it.
    EXPECT_TRUE(container->duplicatePage(untitled)->title().empty());
    EXPECT_EQ(pageContainerErrorCode([&] { container->duplicatePage(Page::make()); }), 701);
}

TEST(PageContainer, DeletingNeverEmptiesAndUndoesInOneStep) {
    Fixture f(3);
    EXPECT_FALSE(f.container->canDeletePages(f.pages));
    // Deleting all pages would leave the container empty, so the request is refused as a whole and
    // the count stays at 3.
    EXPECT_EQ(pageContainerErrorCode([&] { f.container->deletePages(f.pages); }), 701);
    EXPECT_EQ(f.container->count(), 3);
    EXPECT_FALSE(f.container->canDeletePages({Page::make()}));
    // An empty list is allowed, as deleting nothing cannot empty the container.
    EXPECT_TRUE(f.container->canDeletePages({}));

    // The pages are listed against their order in the container, so undoing has to restore each
    // one by its own index and not by its place in this list.
    f.step([&] { f.container->deletePages({f.pages[2], f.pages[0]}); });
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P1"}));
    EXPECT_EQ(f.container->undoManager()->undoActionName(), "Delete Page");
    f.container->undoManager()->undo();
    EXPECT_EQ(f.titles(), (std::vector<std::string>{"P0", "P1", "P2"}));
    // Nothing is left to undo after one call, which proves that both removals were recorded as a
    // single step.
    EXPECT_FALSE(f.container->undoManager()->canUndo());
}

// A page is in one list at most: adding it again is refused and the list stays as it was,
// while a page whose container went away joins another.
TEST(PageContainer, AddsAPageOnce) {
    auto container = PageContainer::make();
    const auto page = Page::make();
    container->addPage(page);
    container->addPage(Page::make());
    EXPECT_THROW(container->addPage(page), qik::ImageKitError);
    EXPECT_THROW(container->addPage(page, 0), qik::ImageKitError);
    EXPECT_EQ(container->count(), 2);
    EXPECT_EQ(container->pages().front(), page);
    // The test keeps the page but gives up the container. The page's link back must neither keep
    // the container alive nor block the next insertion.
    container.reset();
    auto other = PageContainer::make();
    other->addPage(page);
    EXPECT_EQ(other->count(), 1);
}

TEST(PageContainer, ArrangesInRowsAdvancingByTallestSoFar) {
    auto container = PageContainer::make();
    for (std::int64_t height : {80, 50, 40, 30, 20}) {
        auto page = Page::make();
        page->setSize({100, height});
        container->addPage(page);
    }
    container->arrangePages();
    std::vector<qic::IntegralPoint> origins;
    for (const auto& page : *container) {
        origins.push_back(page->origin());
    }
    // Two pages of width 100 share a row, with gaps of 32, hence x = 132. The second row starts at
    // 80 + 32 = 112. The third adds 112 again because 80 is still the greatest height so far;
    // using the second row's own height of 40 would give 184.
    EXPECT_EQ(origins, (std::vector<qic::IntegralPoint>{{0, 0}, {132, 0}, {0, 112}, {132, 112}, {0, 224}}));
    // A container without pages must get through arranging without an error.
    PageContainer::make()->arrangePages();
}

TEST(PageContainer, InsertionMakesIdentifiersUniqueAndLooksThemUp) {
    auto container = PageContainer::make();
    auto first = Page::make();
    auto layer = pixelLayer(first, ci::Color{0, 1, 0, 1}, {0, 0, 4, 4});
    container->addPage(first);
    auto clash = Page::make();
    clash->setIdentifier(first->identifier());
    container->addPage(clash);
    // The newcomer is given a new identifier and the page already present keeps its own, so
    // earlier lookups by identifier still find the same object.
    EXPECT_NE(clash->identifier(), first->identifier());
    EXPECT_EQ(container->item(first->identifier()), first.get());
    EXPECT_EQ(container->layer(layer->identifier()), layer);
    EXPECT_EQ(container->layer("missing"), nullptr);
    EXPECT_FALSE(container->isLossilyImported());
    // One page marked this way is enough for the container to report it.
    clash->setLossilyImported(true);
    EXPECT_TRUE(container->isLossilyImported());
}

// A 2 x 2 tile of one colour.
std::shared_ptr<qik::Pattern> tile(const std::string& identifier, ci::Color color) {
    const cg::Rect rect{0, 0, 2, 2};
    return std::make_shared<qik::BitmapPattern>(
        identifier, "Tile",
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, solid(color, rect), rect, "Tile"));
}

// Works for a page's root layer and for a nested group alike, which lets a test place the same
// kind of fill at different depths.
void addPatternFill(const std::shared_ptr<qik::GroupLayer>& into, const std::shared_ptr<qik::Pattern>& pattern) {
    auto layer = qik::ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    canvas->fillGenerator()->setPattern(pattern);
    layer->setContentCanvas(canvas);
    into->addLayer(layer);
}

TEST(PageContainer, UsedPatternsReachIntoGroupsAndTheFirstPageWinsAnIdentifier) {
    const auto red = tile("stripes", {1, 0, 0, 1});
    // Shares its identifier with the red tile but has other pixels, so the combined table has to
    // choose between them.
    const auto blue = tile("stripes", {0, 0, 1, 1});
    const auto dots = tile("dots", {0, 1, 0, 1});
    auto container = PageContainer::make();
    auto first = Page::make();
    auto group = qik::GroupLayer::make();
    first->rootLayer()->addLayer(group);
    addPatternFill(group, red);
    pixelLayer(first, ci::Color{1, 1, 1, 1}, {0, 0, 4, 4});
    auto second = Page::make();
    addPatternFill(second->rootLayer(), blue);
    addPatternFill(second->rootLayer(), dots);
    container->addPage(first);
    container->addPage(second);

    EXPECT_EQ(usedPatterns(*first), (qik::PatternTable{{"stripes", red}}));
    // The first page is visited first and claims "stripes" for red, so blue is left out, while
    // "dots" has no rival and is added.
    EXPECT_EQ(container->usedPatterns(), (qik::PatternTable{{"dots", dots}, {"stripes", red}}));
    // A layer without a fill, and a layer whose effects hold nothing, use no pattern.
    EXPECT_TRUE(first->rootLayer()->layer(1)->usedPatterns().empty());
    // The group answers for itself alone, although its child uses red. Reaching into groups is the
    // work of the page's own search.
    EXPECT_TRUE(group->usedPatterns().empty());
}

TEST(PageContainer, CopyIsDeepHasNoDocumentAndNothingToUndo) {
    Fixture f(2);
    f.container->setDocument(std::make_shared<PageContainerDocument>());
    auto copy = f.container->copy();
    EXPECT_EQ(copy->document(), nullptr);
    ASSERT_EQ(copy->count(), 2);
    EXPECT_NE((*copy)[0], f.pages[0]);
    EXPECT_EQ((*copy)[0]->title(), "P0");
    // A copy of the container keeps the identifiers, unlike duplicatePage(), because the copied
    // pages do not share a list with the originals.
    EXPECT_EQ((*copy)[0]->identifier(), f.pages[0]->identifier());
    EXPECT_EQ((*copy)[1]->pageContainer(), copy);
    EXPECT_EQ(copy->creationDate(), f.container->creationDate());
    EXPECT_FALSE(copy->undoManager()->canUndo());
}

TEST(PageContainer, ForwardsTopLevelUndoChangesToTheDocumentOnTheMainQueue) {
    Fixture f(1);
    auto doc = std::make_shared<PageContainerDocument>();
    f.container->setDocument(doc);
    auto* um = f.container->undoManager();
    // This group opens inside the one that belongs to the current event, so closing it does not
    // yet complete a top-level change.
    um->beginUndoGrouping();
    f.container->addPage(Page::make());
    um->endUndoGrouping();
    // Forwarding happens later on the main queue, so the queue has to run for a while before an
    // empty list means anything.
    dispatch::runMainFor(10ms);
    EXPECT_TRUE(doc->changes.empty()) << "a nested group closing is not forwarded";
    um->runLoopCycle();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !doc->changes.empty(); }, 2s));
    // Lets any further delivery arrive before counting, so that a change reported twice would be
    // noticed.
    dispatch::drainMain();
    ASSERT_EQ(doc->changes.size(), 1u);
    EXPECT_EQ(doc->changes[0], (std::pair<qik::UndoManaged*, int>{f.container.get(), 0}));
    um->undo();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return doc->changes.size() >= 2; }, 2s));
    ASSERT_EQ(doc->changes.size(), 2u);
    // The value tells the document what happened: 0 for a newly finished change, 1 for an undo
    // and, below, 5 for a redo.
    EXPECT_EQ(doc->changes[1].second, 1);
    um->redo();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return doc->changes.size() >= 3; }, 2s));
    ASSERT_EQ(doc->changes.size(), 3u);
    EXPECT_EQ(doc->changes[2].second, 5);
}

} // namespace
