/*
 * Exercises the page commands that reorder, align and distribute layers, along with saved
 * selection masks, hit testing and the records behind selection drags. The PageArrangingTest
 * fixture gives a test an empty page, and its helpers fill it and read the result back as an order
 * string such as "G(in) top", lowest layer first. A typical test builds the layers, runs one
 * command, ends the event group with runLoopCycle, then checks the undo count and name before
 * undoing. Container and its document capture what the page reports, while Item stands in for a
 * layer where a test needs arbitrary extents.
 */
#include "LayerTreeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageArranging.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"
#include "QuorvinImageKit/Page/PageLayerPlacement.hpp"
#include "QuorvinImageKit/Page/SelectionMovers.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qiktest;
using qik::GroupLayer;
using qik::ImageLayer;
using qik::Page;

// Records the page's reports about moves and saved selections.
class PageArrangingDocument : public QuietDocument {
public:
    void layerWasInserted(ImageLayer&) override { log.push_back("inserted"); }
    void layerWillBeRemoved(ImageLayer&) override { log.push_back("willRemove"); }
    void layerWasRemoved(ImageLayer&) override { log.push_back("removed"); }
    // The index goes into the log because the layer and mask calls report different things: a
    // layer move passes on the index that was asked for, a mask move the place where the mask ends
    // up.
    void pageWillMoveLayer(Page&, ImageLayer&, GroupLayer&, std::int64_t index) override {
        log.push_back("willMove " + std::to_string(index));
    }
    void pageDidMoveLayer(Page&, ImageLayer&) override { log.push_back("didMove"); }
    void pageDidInsertSavedSelectionMask(Page&, qik::AlphaChannel&) override { log.push_back("insertMask"); }
    void pageWillRemoveSavedSelectionMask(Page&, qik::AlphaChannel&) override { log.push_back("removeMask"); }
    void pageWillMoveSavedSelectionMask(Page&, qik::AlphaChannel&, std::int64_t index) override {
        log.push_back("moveMask " + std::to_string(index));
    }
    // Holds the calls in the order they came, so tests can compare whole sequences. Building a
    // page may add entries too, which is why tests clear it just before the step they check.
    std::vector<std::string> log;
};

class Container : public PageListContainer<PageArrangingDocument> {
public:
    Container() : PageListContainer(false) {}
};

// A movable item with any extent, for values that pixel content cannot have.
class Item : public qik::ImageLayerOrAlphaChannel {
public:
    // Inside the parentheses extent and movable mean the parameters, outside them the members of
    // the same name.
    explicit Item(cg::Rect extent, bool movable = true) : extent(extent), movable(movable) {}
    const std::string& identifier() const override { return m_id; }
    void setIdentifier(std::string id) override { m_id = std::move(id); }
    std::vector<qik::Identifiable*> allIdentifiables() override { return {this}; }
    bool canBeMoved() const override { return movable; }
    // Records the offset and also shifts the extent, so a second command on the same item starts
    // from the moved position. A call with (0, 0) is recorded too, which lets tests tell "moved by
    // nothing" from "not asked at all".
    void move(std::int64_t dx, std::int64_t dy) override {
        moves.emplace_back(dx, dy);
        extent.origin.x += static_cast<double>(dx);
        extent.origin.y += static_cast<double>(dy);
    }
    cg::Rect contentExtent() const override { return extent; }
    cg::Rect outputImageExtent() const override { return extent; }
    qic::Image outputImage(const qic::RenderContext&) const override { return qic::Image::image(ci::Image()); }
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect&) override {}

    cg::Rect extent;
    bool movable;
    std::vector<std::pair<std::int64_t, std::int64_t>> moves;

private:
    std::string m_id = "item";
};

class PageArrangingTest : public ::testing::Test {
protected:
    // Some tests call this again midway to get a new page, so it must not rely on the state left
    // by an earlier run. Layers that a new page brings along are removed first, because the order
    // strings expected by the tests name only layers they added. The undo history is cleared last,
    // so that this removal isn't counted as a step.
    void SetUp() override {
        page = Page::make();
        while (page->rootLayer()->layerCount() > 0) {
            page->rootLayer()->removeLayer(std::int64_t{0});
        }
        page->undoManager()->removeAllActions();
    }
    // Without a group the layer lands on top of the root, so the order of calls in a test is the
    // order from bottom to top. Tests count undo steps right after building, so this helper must
    // leave none behind.
    std::shared_ptr<qik::ContentLayer> layer(const std::string& name, cg::Rect rect = {0, 0, 4, 4},
                                             const std::shared_ptr<GroupLayer>& into = nullptr) {
        auto made = pixelLayer(page, ci::Color{1, 0, 0, 1}, rect, into);
        quietly([&] { made->setTitle(name); });
        return made;
    }
    std::shared_ptr<GroupLayer> group(const std::string& name) {
        auto made = GroupLayer::make();
        page->rootLayer()->addLayer(made);
        quietly([&] { made->setTitle(name); });
        return made;
    }
    // The qualified name is needed: a plain quietly would find this member, which takes one
    // argument, and not the helper that also takes the page.
    void quietly(const std::function<void()>& change) { qiktest::quietly(*page, change); }
    std::string order() const { return layerOrder(*page->rootLayer()); }
    // Ends the event group first, since the step is counted and named only once the group is
    // closed. It finishes with the undo done, so the page is back in its earlier order and a
    // caller may go on to redo.
    void expectOneUndoStep(const std::string& name, const std::string& before) {
        auto& um = *page->undoManager();
        um.runLoopCycle();
        EXPECT_EQ(um.undoCount(), 1u);
        EXPECT_EQ(um.undoActionName(), name);
        um.undo();
        EXPECT_EQ(order(), before);
    }

    std::shared_ptr<Page> page;
};

// ---- layer placement ----

TEST_F(PageArrangingTest, MoveLayerIndexesCountBeforeTheMoveAndClampToTheGroup) {
    struct Case {
        std::size_t moved;
        std::int64_t index;
        std::string expected;
    };
    // Indexes refer to the list before the layer is taken out. Moving "a" to 2 in "a b c" means in
    // front of "c", which gives "b a c", and 3 means the very top. 99 is cut to the end and -4 to
    // the start.
    for (const Case& c :
         {Case{0, 3, "b c a"}, Case{0, 2, "b a c"}, Case{2, 0, "c a b"}, Case{0, 99, "b c a"}, Case{2, -4, "c a b"}}) {
        SetUp();
        layer("a");
        layer("b");
        layer("c");
        moveLayer(*page, page->rootLayer()->layer(static_cast<std::int64_t>(c.moved)), page->rootLayer(), c.index);
        EXPECT_EQ(order(), c.expected) << c.index;
        expectOneUndoStep("", "a b c");
        page->undoManager()->redo();
        EXPECT_EQ(order(), c.expected) << "redo of " << c.index;
    }
}

TEST_F(PageArrangingTest, MoveLayerReportsTheRequestedIndexAndNothingForAMoveInPlace) {
    auto container = std::make_shared<Container>();
    container->pageList.push_back(page);
    page->setPageContainer(container);
    auto a = layer("a");
    layer("b");
    container->doc->log.clear();
    // Both 0 and 1 leave "a" where it is: 0 is its own place and 1 is the gap straight above it.
    // Neither may reach the document or the undo history.
    moveLayer(*page, a, page->rootLayer(), 0);
    moveLayer(*page, a, page->rootLayer(), 1);
    EXPECT_TRUE(container->doc->log.empty());
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), 0u);
    // Index 2 is reported as given, although "a" ends at position 1 once it has left its old
    // place.
    moveLayer(*page, a, page->rootLayer(), 2);
    EXPECT_EQ(container->doc->log, (std::vector<std::string>{"willMove 2", "didMove"}));
}

TEST_F(PageArrangingTest, MoveLayerRefusesForeignItemsAndGroupsIntoThemselvesWithoutChange) {
    auto g = group("g");
    auto inner = GroupLayer::make();
    g->addLayer(inner);
    layer("x", {0, 0, 4, 4}, inner);
    auto a = layer("a");
    auto other = Page::make();
    auto foreign = pixelLayer(other, ci::Color{0, 0, 1, 1}, {0, 0, 2, 2});
    const std::string before = order();
    // Four refusals in turn: a group into itself, a group into its own descendant, a target group
    // on another page, and a layer from another page. The checks have to come before any change,
    // as the order, the nesting and the undo count are all compared afterwards.
    EXPECT_EQ(errorCode([&] { moveLayer(*page, g, g, 0); }), 701);
    EXPECT_EQ(errorCode([&] { moveLayer(*page, g, inner, 0); }), 701);
    EXPECT_EQ(errorCode([&] { moveLayer(*page, a, other->rootLayer(), 0); }), 701);
    EXPECT_EQ(errorCode([&] { moveLayer(*page, foreign, page->rootLayer(), 0); }), 701);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(g->layers().front(), inner);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), 0u);
}

TEST_F(PageArrangingTest, UndoOfAMoveRestoresEveryLayersClipping) {
    auto a = layer("a");
    auto b = layer("b");
    auto c = layer("c");
    b->setClipped(true);
    c->setClipped(true);
    // Forgets the steps made by setClipped, so that the one undo below can only be the move.
    page->undoManager()->removeAllActions();
    moveLayer(*page, a, page->rootLayer(), 3);
    // Clipping that changed with the move (here by hand, unrecorded) comes back with its undo.
    page->undoManager()->disableUndoRegistration();
    // The change is kept out of the history on purpose. If undo merely put "a" back, "b" would
    // stay unclipped; it passes only if the move saved the clipping flags of the layers and its
    // undo writes them back.
    b->setClipped(false);
    page->undoManager()->enableUndoRegistration();
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(order(), "a b c");
    EXPECT_TRUE(b->isClipped());
    EXPECT_TRUE(c->isClipped());
    EXPECT_FALSE(a->isClipped());
}

TEST(SelectionMovers, SelectedPixelsMoverStartsFromTheToolsPageAndHoldsEverythingWeakly) {
    auto page = Page::make();
    auto controller = std::make_shared<qiktest::TestController>();
    controller->page = page;
    std::shared_ptr<qik::SelectionTool> tool = qik::Tool::make<qik::RectangularSelectionTool>(controller);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    const auto canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    // The mover takes its selection mask from the page handed to it and starts with no drag begun:
    // both original images are unset and the original extent is null, not merely empty.
    qik::SelectedPixelsMover mover(tool, tool->selectedPage(), canvas);
    EXPECT_EQ(mover.selectionTool.lock(), tool);
    EXPECT_EQ(mover.canvas.lock(), canvas);
    EXPECT_EQ(mover.pageSelectionMask.lock(), page->selectionMask());
    EXPECT_FALSE(mover.draggingDidBegin || mover.isCopying);
    EXPECT_TRUE(mover.originalPageSelectionMaskContentExtent.isNull());
    EXPECT_FALSE(mover.originalPageSelectionMaskImage || mover.originalCanvasImage);
    EXPECT_EQ(mover.coordinateSpace(), qik::CoordinateSpace::page);

    // A tool without a page gives no mask; the records keep nothing alive.
    const qik::SelectedPixelsMover detached(qik::Tool::make<qik::RectangularSelectionTool>(nullptr), nullptr, canvas);
    EXPECT_TRUE(detached.selectionTool.expired());
    EXPECT_TRUE(detached.pageSelectionMask.expired());
    const qik::PageSelectionMaskMover maskMover{tool, {3, 4}, {1, 2}};
    // The local pointer is the last owner of the tool, so both records must expire here. A strong
    // reference in either one would keep the tool alive and fail the checks.
    tool.reset();
    EXPECT_TRUE(maskMover.selectionTool.expired());
    EXPECT_TRUE(mover.selectionTool.expired());
}

TEST_F(PageArrangingTest, HitTestAnswersWithTheUpperLayer) {
    layer("low", {0, 0, 10, 10});
    auto high = layer("high", {5, 5, 10, 10});
    EXPECT_EQ(hitTest(*page, {7, 7}, false), high);
    EXPECT_EQ(hitTest(*page, {2, 2}, false)->title(), "low");
    EXPECT_EQ(hitTest(*page, {50, 50}, false), nullptr);
}

TEST_F(PageArrangingTest, SavedSelectionMasksInsertRemoveAndMoveWithUndo) {
    auto container = std::make_shared<Container>();
    container->pageList.push_back(page);
    page->setPageContainer(container);
    auto& um = *page->undoManager();
    std::vector<std::shared_ptr<qik::AlphaChannel>> masks;
    for (int i = 0; i < 3; ++i) {
        masks.push_back(qik::AlphaChannel::make());
        page->addSavedSelectionMask(masks.back(), page->savedSelectionMasksCount());
    }
    EXPECT_EQ(page->savedSelectionMasks(), masks);
    EXPECT_EQ(masks[2]->page(), page);
    // A mask already in the list is refused, and so is an index outside 0 to the count. With three
    // masks 3 would still be valid, so 4 and -1 are the nearest wrong values.
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(masks[0], 0); }), 701);
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(qik::AlphaChannel::make(), 4); }), 701);
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(qik::AlphaChannel::make(), -1); }), 701);
    um.removeAllActions();

    // As with layers, the index counts before the move, so 3 puts the first mask behind the other
    // two.
    page->moveSavedSelectionMask(masks[0], 3);
    EXPECT_EQ(page->savedSelectionMasks(), (decltype(masks){masks[1], masks[2], masks[0]}));
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoActionName(), "");
    um.undo();
    EXPECT_EQ(page->savedSelectionMasks(), masks);

    // Removal also clears the mask's link to its page. Undo has to restore both the link and the
    // old position 1, not just append the mask.
    page->removeSavedSelectionMask(masks[1]);
    EXPECT_EQ(masks[1]->page(), nullptr);
    um.runLoopCycle();
    EXPECT_EQ(um.undoActionName(), "Delete Selection Mask");
    um.undo();
    EXPECT_EQ(page->savedSelectionMasks(), masks);
    EXPECT_EQ(masks[1]->page(), page);
    EXPECT_EQ(*page->indexOfSavedSelectionMask(*masks[1]), 1);

    // A mask not in the list is left alone; a move past the end lands at the end.
    container->doc->log.clear();
    page->removeSavedSelectionMask(qik::AlphaChannel::make());
    page->moveSavedSelectionMask(masks[1], 40);
    EXPECT_EQ(page->savedSelectionMasks(), (decltype(masks){masks[0], masks[2], masks[1]}));
    // The removal of an unknown mask leaves no entry. The requested 40 is reported as 2, the last
    // position in a list of three.
    EXPECT_EQ(container->doc->log, (std::vector<std::string>{"moveMask 2"}));
}

TEST_F(PageArrangingTest, AddedSavedSelectionMasksGetFreshIdentifiersWhenTheyClash) {
    auto first = qik::AlphaChannel::make();
    page->addSavedSelectionMask(first, 0);
    auto twin = qik::AlphaChannel::make();
    // Forces a clash by giving the new mask the identifier of one already on the page. The test
    // needs the page to change the identifier of the newcomer while adding it.
    twin->setIdentifier(first->identifier());
    page->addSavedSelectionMask(twin, 1);
    EXPECT_NE(twin->identifier(), first->identifier());
}

// ---- arranging ----

TEST_F(PageArrangingTest, BringForwardMovesScatteredSelectionWithoutJumpingSelectedLayers) {
    layer("A");
    auto s1 = layer("S1");
    layer("B");
    auto s2 = layer("S2");
    ASSERT_TRUE(canBringForward(*page, {s1, s2}));
    // S2 is already at the top and stays. S1 passes B but stops below S2, so the selected layers
    // keep their order among themselves.
    bringForward(*page, {s1, s2});
    EXPECT_EQ(order(), "A B S1 S2");
    expectOneUndoStep("Bring Forward", "A S1 B S2");
}

TEST_F(PageArrangingTest, BringForwardOfARunAtTheTopIsRefusedAndARunBelowMovesAsABlock) {
    auto s0 = layer("S0");
    layer("A");
    auto s1 = layer("S1");
    auto s2 = layer("S2");
    EXPECT_FALSE(canBringForward(*page, {s1, s2}));
    // Only S0 has room to rise. S1 and S2 fill the top of the list, so the command is allowed for
    // the whole selection as long as one of its layers can move.
    bringForward(*page, {s0, s1, s2});
    EXPECT_EQ(order(), "A S0 S1 S2");
}

TEST_F(PageArrangingTest, SendBackwardIsTheMirrorImage) {
    auto s1 = layer("S1");
    layer("A");
    auto s2 = layer("S2");
    layer("B");
    EXPECT_FALSE(canSendBackward(*page, {s1}));
    // S1 is at the bottom and stays, while S2 passes A and stops above S1.
    sendBackward(*page, {s1, s2});
    EXPECT_EQ(order(), "S1 S2 A B");
    expectOneUndoStep("Send Backward", "S1 A S2 B");
}

TEST_F(PageArrangingTest, PredicatesOnEmptyAndMixedSelections) {
    auto g = group("G");
    auto inner = layer("in", {0, 0, 4, 4}, g);
    auto top = layer("top");
    // The two layers have different parents. Single steps and reversing need a common parent and
    // refuse this; moving to the front or back doesn't, because it gathers the layers in the root.
    const Page::Layers mixed{inner, top};
    EXPECT_FALSE(canBringToFront(*page, {}));
    EXPECT_FALSE(canBringForward(*page, {}));
    EXPECT_FALSE(canSendBackward(*page, {}));
    EXPECT_FALSE(canSendToBack(*page, {}));
    EXPECT_FALSE(canReverseOrder(*page, {}));
    EXPECT_FALSE(canBringForward(*page, mixed));
    EXPECT_FALSE(canSendBackward(*page, mixed));
    EXPECT_FALSE(canReverseOrder(*page, mixed));
    EXPECT_TRUE(canBringToFront(*page, mixed));
    EXPECT_TRUE(canSendToBack(*page, mixed));
    // The next two are refused because the layer is already where the command would put it. The
    // last one fails because a single layer has no order to reverse.
    EXPECT_FALSE(canBringToFront(*page, {top}));
    EXPECT_FALSE(canSendToBack(*page, {g}));
    EXPECT_FALSE(canReverseOrder(*page, {top}));
}

TEST_F(PageArrangingTest, BringToFrontTakesLayersOutOfTheirGroups) {
    auto g = group("G");
    auto inner = layer("in", {0, 0, 4, 4}, g);
    layer("top");
    ASSERT_TRUE(canBringToFront(*page, {inner}));
    bringToFront(*page, {inner});
    EXPECT_EQ(order(), "G top in");
    EXPECT_TRUE(g->layers().empty());
    expectOneUndoStep("Bring to Front", "G(in) top");
    // Undo must return the layer to the same group object, not only to a group that prints the
    // same.
    EXPECT_EQ(inner->owner(), g);
}

TEST_F(PageArrangingTest, AFailingMoveClosesTheGroupUnnamedAndKeepsEarlierMoves) {
    auto g = group("G");
    auto inner = layer("in", {0, 0, 4, 4}, g);
    auto other = Page::make();
    auto foreign = pixelLayer(other, ci::Color{0, 0, 1, 1}, {0, 0, 2, 2});
    // The layers are moved one after another, so "in" has already left its group when the foreign
    // layer raises the error. That first move isn't rolled back, but it stays undoable.
    EXPECT_EQ(errorCode([&] { bringToFront(*page, {inner, foreign}); }), 701);
    EXPECT_EQ(order(), "G in");
    auto& um = *page->undoManager();
    EXPECT_EQ(um.groupingLevel(), 1) << "only the event group stays open";
    um.runLoopCycle();
    // The action name is empty because the command failed before it could set it.
    EXPECT_EQ(um.undoActionName(), "");
    um.undo();
    EXPECT_EQ(order(), "G(in)");
}

TEST_F(PageArrangingTest, SendToBackKeepsTheArrayOrderAtTheBottom) {
    layer("a");
    layer("b");
    auto c = layer("c");
    layer("d");
    auto e = layer("e");
    // The array order decides which layer is lowest: c goes to the bottom and e right above it,
    // with the rest keeping their order.
    sendToBack(*page, {c, e});
    EXPECT_EQ(order(), "c e a b d");
    expectOneUndoStep("Send to Back", "a b c d e");
}

TEST_F(PageArrangingTest, ReverseOrderTurnsAnUnbrokenRunUpsideDown) {
    layer("x");
    auto a = layer("a");
    auto b = layer("b");
    auto c = layer("c");
    // b lies between a and c, so these two are not an unbroken run.
    EXPECT_FALSE(canReverseOrder(*page, {a, c}));
    ASSERT_TRUE(canReverseOrder(*page, {c, a, b}));
    // The selection is passed out of order on purpose: the result follows the positions in the
    // list, not those in the array.
    reverseOrder(*page, {c, a, b});
    EXPECT_EQ(order(), "x c b a");
    expectOneUndoStep("Reverse Order", "x a b c");
}

// ---- aligning ----

std::shared_ptr<Item> item(double x, double y, double w, double h, bool movable = true) {
    return std::make_shared<Item>(cg::Rect{x, y, w, h}, movable);
}

TEST_F(PageArrangingTest, AlignValuesTargetsAndTruncation) {
    using Align = void (*)(Page&, const Page::MovableItems&);
    struct Case {
        const char* name;
        Align align;
        std::vector<cg::Rect> extents;
        std::vector<std::pair<std::int64_t, std::int64_t>> moves;
    };
    // When the edges differ, the items line up with the outermost one: a bottom of 10 moves by 20
    // to reach 30. When they already agree, or there is one item, the page is the target: right
    // edges at 50 move by 974 to 1024, and a centre at 20 moves by 364 to 384. Offsets are whole
    // numbers, so 12.7 to 10 is -2 and not -2.7. In the first case 5 and -6 bring the centres from
    // 10.5 and 21 to 15.5 and 15.
    const std::vector<Case> cases{
        {"centres differ", &qik::alignHorizontalCenter, {{0, 0, 21, 5}, {20, 0, 2, 5}}, {{5, 0}, {-6, 0}}},
        {"left edges differ", &qik::alignLeft, {{10, 0, 5, 5}, {30, 0, 5, 5}}, {{0, 0}, {-20, 0}}},
        {"truncated toward zero", &qik::alignLeft, {{10, 0, 5, 5}, {12.7, 0, 5, 5}}, {{0, 0}, {-2, 0}}},
        {"agreeing left edges go to the page", &qik::alignLeft, {{25, 0, 5, 5}, {25, 9, 3, 3}}, {{-25, 0}, {-25, 0}}},
        {"agreeing right edges go to the page",
         &qik::alignRight,
         {{0, 0, 50, 5}, {40, 0, 10, 5}},
         {{974, 0}, {974, 0}}},
        {"largest bottom", &qik::alignBottom, {{0, 0, 5, 10}, {0, 0, 5, 30}}, {{0, 20}, {0, 0}}},
        {"single centre to the page", &qik::alignVerticalCenter, {{0, 10, 5, 20}}, {{0, 364}}},
        {"smallest top", &qik::alignTop, {{0, 7, 5, 5}, {0, 3, 5, 5}}, {{0, -4}, {0, 0}}},
    };
    for (const auto& c : cases) {
        page->undoManager()->removeAllActions();
        Page::MovableItems items;
        // Keeps the items under their own type, since the list given to the command sees them only
        // through the base class and can't show their recorded moves.
        std::vector<std::shared_ptr<Item>> fakes;
        for (const auto& extent : c.extents) {
            fakes.push_back(std::make_shared<Item>(extent));
            items.push_back(fakes.back());
        }
        c.align(*page, items);
        for (std::size_t i = 0; i < fakes.size(); ++i) {
            // Has to stop the test on failure, because the next line reads the first entry. It
            // also shows that an item already in place still gets its one call, with (0, 0).
            ASSERT_EQ(fakes[i]->moves.size(), 1u) << c.name;
            EXPECT_EQ(fakes[i]->moves[0], c.moves[i]) << c.name << " item " << i;
        }
    }
}

TEST_F(PageArrangingTest, AlignToAnOddPageFloorsThePageCentre) {
    page->setSize({101, 50});
    auto one = item(15, 0, 10, 5); // centre 20
    alignHorizontalCenter(*page, {one});
    // The page centre 50.5 is floored to 50, and 50 - 20 gives 30.
    EXPECT_EQ(one->moves, (decltype(one->moves){{30, 0}}));
}

TEST_F(PageArrangingTest, AlignPredicatesIgnoreUnmeasurableItemsAndRefuseLockedOnes) {
    auto atZero = item(0, 0, 5, 5);
    EXPECT_FALSE(canAlignLeft(*page, {}));
    // A single item is measured against the page, and this one already touches its left edge, so
    // there is nothing to do. Empty and infinite extents below don't count as items at all.
    EXPECT_FALSE(canAlignLeft(*page, {atZero}));
    EXPECT_FALSE(canAlignLeft(*page, {item(0, 0, 0, 0), std::make_shared<Item>(cg::Rect::infinite())}));
    EXPECT_TRUE(canAlignLeft(*page, {item(40, 0, 5, 5)}));

    auto locked = item(30, 0, 5, 5, false);
    auto other = item(10, 0, 5, 5);
    EXPECT_FALSE(canAlignLeft(*page, {atZero, other, locked}));
    // All three bottoms agree at 5, so the target is the page's bottom and the locked item would
    // have to move as well.
    EXPECT_FALSE(canAlignBottom(*page, {atZero, other, locked}));
    // Calling the command in spite of the refusal does nothing and raises no error, unlike the
    // distribute commands.
    alignLeft(*page, {atZero, other, locked});
    EXPECT_TRUE(other->moves.empty());

    // An item without a measurable extent is left out before the locks matter, so its lock doesn't
    // block the others. The left edges that remain are 10 and 4, which moves the first by -6.
    auto lockedEmpty = item(0, 0, 0, 0, false);
    alignLeft(*page, {lockedEmpty, other, item(4, 0, 5, 5)});
    EXPECT_EQ(other->moves, (decltype(other->moves){{-6, 0}}));
    EXPECT_TRUE(lockedEmpty->moves.empty());
}

TEST_F(PageArrangingTest, AlignMovesLayersAndChannelsInOnePageUndoStep) {
    auto a = layer("a", {10, 10, 5, 5});
    auto b = layer("b", {30, 20, 5, 5});
    b->setLocks(qik::EditingLocks::positionLocked);
    auto channel = qik::AlphaChannel::make();
    page->addSavedSelectionMask(channel, 0);
    // The channel now records into its own undo manager. The alignment must still put its move
    // into the page's step and then restore this setting; otherwise one undo would bring back the
    // layers but leave the channel moved.
    channel->setUsesGlobalUndoManager(false);
    channel->canvas()->setPixels(solid(ci::Color{0, 0, 0, 1}, {40, 5, 5, 5}), {40, 5, 5, 5}, qik::CoordinateSpace::page,
                                 8);
    auto& um = *page->undoManager();
    um.removeAllActions();

    EXPECT_FALSE(canAlignLeft(*page, {a, b, channel}));
    b->setLocks({});
    // Clears what unlocking may have recorded, so the count of 1 below belongs to the alignment
    // alone.
    um.removeAllActions();
    alignLeft(*page, {a, b, channel});
    EXPECT_EQ(a->contentExtent().minX(), 10);
    EXPECT_EQ(b->contentExtent().minX(), 10);
    EXPECT_EQ(channel->contentExtent().minX(), 10);
    EXPECT_FALSE(channel->usesGlobalUndoManager());
    EXPECT_FALSE(channel->undoManager()->canUndo());
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoActionName(), "Align Left Edges");
    um.undo();
    EXPECT_EQ(b->contentExtent().minX(), 30);
    EXPECT_EQ(channel->contentExtent().minX(), 40);
}

// ---- distributing ----

TEST_F(PageArrangingTest, DistributeGapsAndCentresFollowTheWorkedExamples) {
    auto a = layer("A", {0, 0, 10, 4});
    auto b = layer("B", {12, 0, 20, 4});
    auto c = layer("C", {50, 0, 10, 4});
    ASSERT_TRUE(canDistributeHorizontalGaps(*page, {c, a, b}));
    // The layers span 60 and their widths add up to 40, which leaves 20 for two gaps of 10. B
    // therefore starts at 10 + 10 = 20, while the outer two stay. The order of the selection plays
    // no part.
    distributeHorizontalGaps(*page, {c, a, b});
    EXPECT_EQ(b->contentExtent().minX(), 20);
    EXPECT_EQ(a->contentExtent().minX(), 0);
    EXPECT_EQ(c->contentExtent().minX(), 50);
    // This refers to the manager of the current page. SetUp below replaces that page, so um must
    // not be used after it.
    auto& um = *page->undoManager();
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoActionName(), "Distribute Horizontal Gaps");
    um.undo();
    EXPECT_EQ(b->contentExtent().minX(), 12);

    SetUp();
    layer("A", {0, 0, 10, 4});
    auto narrow = layer("B", {12, 0, 3, 4});
    layer("C", {50, 0, 10, 4});
    const auto all = page->rootLayer()->layers();
    // The outer centres are 5 and 55, so the middle one belongs at 30. It is at 13.5, hence the
    // 16.5 to be rounded.
    distributeHorizontalCenters(*page, all);
    EXPECT_EQ(narrow->contentExtent().minX(), 29); // offset 17: 16.5 rounded away from zero
}

TEST_F(PageArrangingTest, DistributeRefusesWithTheUnknownErrorAndChangesNothing) {
    auto a = layer("A", {0, 0, 10, 4});
    auto b = layer("B", {20, 0, 10, 4});
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    page->undoManager()->removeAllActions();
    // The layer without pixels has no extent and doesn't count. That leaves two, and at least
    // three are needed for one to lie between the others.
    EXPECT_FALSE(canDistributeLeftEdges(*page, {a, b, empty}));
    EXPECT_EQ(errorCode([&] { distributeLeftEdges(*page, {a, b, empty}); }), 701);
    EXPECT_EQ(errorCode([&] { distributeVerticalGaps(*page, {a, b}); }), 701);

    auto c = layer("C", {40, 0, 10, 4}); // already evenly spaced
    EXPECT_FALSE(canDistributeLeftEdges(*page, {a, b, c}));
    EXPECT_EQ(errorCode([&] { distributeLeftEdges(*page, {a, b, c}); }), 701);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), 0u);
}

TEST_F(PageArrangingTest, DistributeAsksOnlyTheLayersThatMove) {
    auto a = layer("A", {0, 0, 10, 4});
    auto b = layer("B", {5, 0, 10, 4});
    auto c = layer("C", {40, 0, 10, 4});
    a->setLocks(qik::EditingLocks::positionLocked);
    c->setLocks(qik::EditingLocks::positionLocked);
    // The outer layers fix the range and don't move, so their locks are ignored. Only B has to go,
    // from 5 to 20, halfway between 0 and 40.
    ASSERT_TRUE(canDistributeLeftEdges(*page, {a, b, c}));
    distributeLeftEdges(*page, {a, b, c});
    EXPECT_EQ(b->contentExtent().minX(), 20);
    EXPECT_EQ(a->contentExtent().minX(), 0);

    // A locked middle layer that would have to move blocks the command.
    SetUp();
    auto first = layer("A", {0, 0, 10, 4});
    auto middle = layer("B", {5, 0, 10, 4});
    auto last = layer("C", {40, 0, 10, 4});
    middle->setLocks(qik::EditingLocks::positionLocked);
    // Clears the history after the lock is set, so that the count of 0 at the end proves the
    // refused command recorded nothing.
    page->undoManager()->removeAllActions();
    EXPECT_FALSE(canDistributeLeftEdges(*page, {first, middle, last}));
    EXPECT_EQ(errorCode([&] { distributeLeftEdges(*page, {first, middle, last}); }), 701);
    EXPECT_EQ(middle->contentExtent().minX(), 5);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), 0u);
}

TEST_F(PageArrangingTest, DistributeDropsChildrenOfSelectedGroupsAndOrdersTiesByList) {
    auto g = group("G");
    auto child = layer("child", {30, 0, 10, 4}, g);
    auto a = layer("A", {0, 0, 10, 4});
    auto d = layer("D", {90, 0, 10, 4});
    // G (30–40) counts once: A, G, D are three layers, G moves to 45.
    distributeLeftEdges(*page, {a, g, child, d});
    EXPECT_EQ(child->contentExtent().minX(), 45);

    SetUp();
    auto first = layer("first", {0, 0, 10, 4});
    auto m1 = layer("m1", {10, 0, 10, 4});
    auto m2 = layer("m2", {10, 0, 10, 4});
    auto last = layer("last", {90, 0, 10, 4});
    // The slots are 0, 30, 60 and 90. m1 and m2 share the left edge 10, and the upper one, m2,
    // takes the lower slot.
    distributeLeftEdges(*page, {first, m1, m2, last});
    EXPECT_EQ(m2->contentExtent().minX(), 30);
    EXPECT_EQ(m1->contentExtent().minX(), 60);
}

TEST_F(PageArrangingTest, OverlappingLayersGetEqualNegativeGaps) {
    auto a = layer("A", {0, 0, 20, 4});
    auto b = layer("B", {5, 0, 20, 4});
    auto c = layer("C", {20, 0, 20, 4}); // union 40, widths 60: gaps of -10
    // The missing 20 is split over two gaps, so B starts 10 before A ends: 20 - 10 = 10.
    distributeHorizontalGaps(*page, {a, b, c});
    EXPECT_EQ(b->contentExtent().minX(), 10);

    SetUp();
    auto p = layer("P", {0, 0, 20, 4});
    auto q = layer("Q", {10, 0, 20, 4});
    auto r = layer("R", {20, 0, 20, 4});
    auto s = layer("S", {24, 0, 10, 4}); // union 40, widths 70: gaps of -10
    // The missing 30 is split over three gaps. Q starts at 20 - 10 = 10 and ends at 30, so the
    // next layer starts at 20. That layer is S, not R: its left edge is further right, but its
    // centre (29 against 30) and right edge (34 against 40) come first. R closes the row and stays
    // at 20.
    distributeHorizontalGaps(*page, {p, q, r, s});
    EXPECT_EQ(q->contentExtent().minX(), 10);
    EXPECT_EQ(s->contentExtent().minX(), 20);
}

} // namespace
