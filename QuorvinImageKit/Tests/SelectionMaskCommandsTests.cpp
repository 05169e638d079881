#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

using namespace qiktest;
using qik::SelectionMode;

namespace {

constexpr cg::Rect kSelectionMaskLeft{0, 0, 4, 8};
constexpr cg::Rect kTop{0, 0, 8, 4};

std::shared_ptr<qik::AlphaChannel> savedMask(qik::Page& page, const cg::Rect& rect, float grey, float background) {
    auto mask = qik::AlphaChannel::make();
    page.addSavedSelectionMask(mask, static_cast<std::int64_t>(page.savedSelectionMasks().size()));
    paintMask(*mask, rect, grey, background);
    page.undoManager()->removeAllActions();
    return mask;
}

} // namespace

TEST(SelectionMode, RawValuesAndNames) {
    const std::pair<SelectionMode, const char*> cases[] = {{SelectionMode::newSelection, "New Selection Mask"},
                                                           {SelectionMode::add, "Add to Selection Mask"},
                                                           {SelectionMode::subtract, "Subtract from Selection Mask"},
                                                           {SelectionMode::intersect, "Intersect with Selection Mask"}};
    for (std::int64_t raw = 0; raw < 4; ++raw) {
        EXPECT_EQ(qik::selectionMode(raw), cases[raw].first);
        EXPECT_EQ(qik::rawValue(cases[raw].first), raw);
        EXPECT_EQ(qik::localizedName(cases[raw].first), cases[raw].second);
    }
    EXPECT_FALSE(qik::selectionMode(4));
    EXPECT_FALSE(qik::selectionMode(-1));
}

TEST(SelectionMaskCommands, DiscardClearsOnceAndRefusesANeutralMask) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    auto* um = selection.undoManager();
    paintMask(selection, kSelectionMaskLeft, 1, 0);
    selection.canvas()->setDensity(0.5);
    um->removeAllActions();

    discardSelectionMask(*page);
    um->runLoopCycle();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.canvas()->density(), 1);
    EXPECT_EQ(um->undoActionName(), "Discard Selection Mask");

    EXPECT_EQ(errorCode([&] { discardSelectionMask(*page); }), 900);
    um->runLoopCycle();
    um->undo();
    EXPECT_FALSE(um->canUndo()) << "the refused discard recorded nothing";
    EXPECT_FLOAT_EQ(maskValue(selection, 1, 1), 1);
    EXPECT_FLOAT_EQ(maskValue(selection, 6, 1), 0.5f) << "density 0.5 over background 0";
}

TEST(SelectionMaskCommands, SelectAllSelectsEveryPixelOfThePageInOneStep) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    paintMask(selection, kSelectionMaskLeft, 0.25f, 0);
    selection.undoManager()->removeAllActions();

    selectAll(*page);
    selection.undoManager()->runLoopCycle();
    EXPECT_FALSE(selection.isEmpty()) << "a whole selection, not the neutral mask";
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {6, 1}, {7, 7}}) {
        EXPECT_FLOAT_EQ(maskValue(selection, x, y), 1.0f) << x << "," << y;
    }
    EXPECT_EQ(selection.undoManager()->undoActionName(), "Select All");
    EXPECT_EQ(selection.undoManager()->undoCount(), 1U);
    selection.undoManager()->undo();
    EXPECT_NEAR(maskValue(selection, 1, 1), 0.25f, 1.0f / 255);
    EXPECT_NEAR(maskValue(selection, 6, 1), 0.0f, 1.0f / 255);
}

TEST(SelectionMaskCommands, InvertFlipsBackgroundAndPixels) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    invertSelectionMask(*page);
    EXPECT_TRUE(selection.canvas()->isBlack()) << "a neutral mask inverts to nothing selected";

    paintMask(selection, kSelectionMaskLeft, 0.25f, 0);
    invertSelectionMask(*page);
    selection.undoManager()->runLoopCycle();
    EXPECT_EQ(selection.undoManager()->undoActionName(), "Invert Selection Mask");
    EXPECT_NEAR(maskValue(selection, 1, 1), 0.75f, 1.0f / 255);
    EXPECT_NEAR(maskValue(selection, 6, 1), 1.0f, 1.0f / 255);
    invertSelectionMask(*page);
    EXPECT_NEAR(maskValue(selection, 1, 1), 0.25f, 1.0f / 255);
    EXPECT_NEAR(maskValue(selection, 6, 1), 0.0f, 1.0f / 255);

    selection.undoManager()->runLoopCycle();
    selection.undoManager()->undo();
    EXPECT_NEAR(maskValue(selection, 1, 1), 0.75f, 1.0f / 255);
}

TEST(SelectionMaskCommands, SaveAppendsAnIndependentCopyOnThePageUndo) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    auto first = savedMask(*page, kTop, 1, 0);
    paintMask(selection, kSelectionMaskLeft, 1, 0);

    saveSelectionMask(*page);
    ASSERT_EQ(page->savedSelectionMasks().size(), 2u);
    auto saved = page->savedSelectionMasks()[1];
    EXPECT_EQ(page->savedSelectionMasks()[0], first);
    EXPECT_EQ(saved->page(), page);
    EXPECT_NE(saved->identifier(), selection.identifier()) << "a clashing identifier is renewed";
    EXPECT_FLOAT_EQ(maskValue(*saved, 1, 6), 1);
    EXPECT_FLOAT_EQ(maskValue(*saved, 6, 6), 0);

    paintMask(selection, {}, 1, 1);
    selection.canvas()->clearCanvas();
    EXPECT_FLOAT_EQ(maskValue(*saved, 6, 6), 0) << "later edits of the selection do not reach the copy";

    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Save Selection Mask");
    page->undoManager()->undo();
    EXPECT_EQ(page->savedSelectionMasks().size(), 1u);
    EXPECT_FALSE(saved->page());
    page->undoManager()->redo();
    EXPECT_EQ(page->savedSelectionMasks().back(), saved);
}

TEST(SelectionMaskCommands, LoadCopiesTheSavedMaskAndRefusesTheSelectionItself) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    auto saved = savedMask(*page, kSelectionMaskLeft, 1, 0);

    EXPECT_EQ(errorCode([&] { loadSelectionMask(*page, page->selectionMask()); }), 701);
    EXPECT_TRUE(selection.isEmpty());

    loadSelectionMask(*page, saved);
    selection.undoManager()->runLoopCycle();
    EXPECT_EQ(page->savedSelectionMasks().size(), 1u);
    EXPECT_NE(selection.canvas(), saved->canvas());
    EXPECT_FLOAT_EQ(maskValue(selection, 1, 1), 1);
    EXPECT_FLOAT_EQ(maskValue(selection, 6, 1), 0);
    invertSelectionMask(*page);
    EXPECT_FLOAT_EQ(maskValue(*saved, 6, 1), 0) << "the saved mask is left alone";

    auto* um = selection.undoManager();
    um->runLoopCycle();
    um->undo();
    EXPECT_EQ(um->undoActionName(), "Load Selection Mask");
    um->undo();
    EXPECT_TRUE(selection.isEmpty());
}

// Selection: left half `a` over background 0; saved mask: top half `b` over `savedBackground`.
// Read at top-left (both), bottom-left (selection only), top-right (saved only), bottom-right
// (neither) and far outside both.
TEST(SelectionMaskCommands, CombiningFollowsTheBlendAndTheBackgroundRules) {
    using Command = void (*)(qik::Page&, const std::shared_ptr<qik::AlphaChannel>&);
    struct Case {
        const char* name;
        Command command;
        float a, b, savedBackground;
        float both, selectionOnly, savedOnly, neither, outside;
        const char* actionName;
    };
    const Case cases[] = {
        {"add", &qik::addSavedMaskToSelectionMask, 1, 1, 0, 1, 1, 1, 0, 0, "Add To Selection Mask"},
        {"add partial", &qik::addSavedMaskToSelectionMask, 0.75f, 0.5f, 0, 1, 0.75f, 0.5f, 0, 0,
         "Add To Selection Mask"},
        {"add to background 1", &qik::addSavedMaskToSelectionMask, 1, 0.2f, 1, 1, 1, 0.2f, 1, 1,
         "Add To Selection Mask"},
        {"subtract", &qik::subtractSavedMaskFromSelectionMask, 1, 1, 0, 0, 1, 0, 0, 0, "Subtract From Selection Mask"},
        {"subtract partial", &qik::subtractSavedMaskFromSelectionMask, 0.75f, 0.5f, 0, 0.25f, 0.75f, 0, 0, 0,
         "Subtract From Selection Mask"},
        {"subtract background 1", &qik::subtractSavedMaskFromSelectionMask, 1, 0.2f, 1, 0.8f, 0, 0, 0, 0,
         "Subtract From Selection Mask"},
        {"intersect", &qik::intersectSavedMaskWithSelectionMask, 1, 1, 0, 1, 0, 0, 0, 0,
         "Intersect With Selection Mask"},
        {"intersect partial", &qik::intersectSavedMaskWithSelectionMask, 0.75f, 0.5f, 0, 0.375f, 0, 0, 0, 0,
         "Intersect With Selection Mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = smallPage();
        auto& selection = *page->selectionMask();
        auto saved = savedMask(*page, kTop, c.b, c.savedBackground);
        paintMask(selection, kSelectionMaskLeft, c.a, 0);
        c.command(*page, saved);
        constexpr float tolerance = 1.5f / 255;
        EXPECT_NEAR(maskValue(selection, 1, 1), c.both, tolerance);
        EXPECT_NEAR(maskValue(selection, 1, 6), c.selectionOnly, tolerance);
        EXPECT_NEAR(maskValue(selection, 6, 1), c.savedOnly, tolerance);
        EXPECT_NEAR(maskValue(selection, 6, 6), c.neither, tolerance);
        EXPECT_NEAR(maskValue(selection, 40, 40), c.outside, tolerance);
        EXPECT_NEAR(maskValue(*saved, 1, 1), c.b, tolerance) << "the saved mask is unchanged";
        selection.undoManager()->runLoopCycle();
        EXPECT_EQ(selection.undoManager()->undoActionName(), c.actionName);

        selection.undoManager()->undo();
        EXPECT_NEAR(maskValue(selection, 1, 1), c.a, tolerance) << "one step takes the whole change back";
        EXPECT_NEAR(maskValue(selection, 6, 6), 0, tolerance);
        EXPECT_NEAR(maskValue(selection, 40, 40), 0, tolerance);
    }
}

TEST(SelectionMaskCommands, AddingANeutralSavedMaskToNoPixelsWritesNothing) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    auto saved = savedMask(*page, {}, 1, 1);
    paintMask(selection, {}, 1, 0);
    addSavedMaskToSelectionMask(*page, saved);
    EXPECT_FALSE(selection.canvas()->pixelBuffer());
    EXPECT_TRUE(selection.isEmpty()) << "the selection is neutral again";
}

TEST(SelectionMaskCommands, TheSelectionItselfIsRefusedBeforeAnyChange) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    paintMask(selection, kSelectionMaskLeft, 1, 0);
    selection.undoManager()->removeAllActions();
    for (auto command : {&qik::addSavedMaskToSelectionMask, &qik::subtractSavedMaskFromSelectionMask,
                         &qik::intersectSavedMaskWithSelectionMask}) {
        EXPECT_EQ(errorCode([&] { command(*page, page->selectionMask()); }), 701);
    }
    selection.undoManager()->runLoopCycle();
    EXPECT_FALSE(selection.undoManager()->canUndo());
    EXPECT_FLOAT_EQ(maskValue(selection, 1, 1), 1);
}

TEST(SavedSelectionMasks, InsertionIsCheckedAndRemovalUndoes) {
    auto page = smallPage();
    auto a = qik::AlphaChannel::make();
    auto b = qik::AlphaChannel::make();
    page->addSavedSelectionMask(a, 0);
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(a, 1); }), 701) << "already in the list";
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(b, 2); }), 701) << "beyond the end";
    EXPECT_EQ(errorCode([&] { page->addSavedSelectionMask(b, -1); }), 701);
    page->addSavedSelectionMask(b, 0);
    EXPECT_EQ(page->savedSelectionMasks(), (std::vector{b, a}));
    page->undoManager()->runLoopCycle();

    page->removeSavedSelectionMask(b);
    page->removeSavedSelectionMask(b);
    EXPECT_FALSE(b->page());
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Delete Selection Mask");
    page->undoManager()->undo();
    EXPECT_EQ(page->savedSelectionMasks(), (std::vector{b, a}));
    EXPECT_EQ(b->page(), page);
    EXPECT_EQ(page->indexOfSavedSelectionMask(*a), 1u);
}

TEST(SelectionMaskCommands, AFailedWriteClosesTheGroupAndKeepsTheBackgroundChange) {
    auto page = smallPage();
    auto& selection = *page->selectionMask();
    auto saved = savedMask(*page, kTop, 0.5f, 1);
    paintMask(selection, kSelectionMaskLeft, 1, 1);
    selection.canvas()->setLocks(qik::EditingLocks::contentLocked);
    auto* um = selection.undoManager();
    um->removeAllActions();

    EXPECT_EQ(errorCode([&] { subtractSavedMaskFromSelectionMask(*page, saved); }), 210);
    EXPECT_EQ(um->groupingLevel(), 1) << "only the event's own group stays open";
    EXPECT_EQ(selection.backgroundColor().grayComponent, 0.0f);
    um->runLoopCycle();
    EXPECT_NE(um->undoActionName(), "Subtract From Selection Mask") << "a failed step is not named";
    um->undo();
    EXPECT_EQ(selection.backgroundColor().grayComponent, 1.0f);
}
