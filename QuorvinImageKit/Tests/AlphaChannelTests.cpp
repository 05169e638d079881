/*
 * Checks how an alpha channel and its mask canvas stay tied together, and how changes to them are
 * undone and announced. The channel passes its identifier on to whichever canvas it holds, while
 * each of the two keeps its own locks. Lock changes and canvas replacements register with the
 * channel's undo manager, and the tests run one run loop cycle before they undo. Notifications are
 * counted to show that a real change posts once, an undo posts again, and setting the same canvas
 * posts nothing.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::AlphaChannel;
using qik::EditingLocks;

TEST(AlphaChannel, NewChannelAndItsCanvas) {
    auto channel = AlphaChannel::make();
    EXPECT_TRUE(channel->isEmpty());
    EXPECT_TRUE(channel->contentExtent().isNull());
    EXPECT_TRUE(channel->outputImageExtent().isNull()) << "no page";
    EXPECT_EQ(channel->canvas()->title(), "AlphaChannel canvas");
    EXPECT_EQ(channel->canvas()->owner().get(), static_cast<qik::CanvasOwner*>(channel.get()));
    channel->setIdentifier("A1");
    EXPECT_EQ(channel->canvas()->identifier(), "A1- Mask");
    auto page = qik::Page::make();
    channel->setPage(page);
    // The extent depends on the page: null without one, infinite as soon as one is set, even
    // though nothing is painted.
    EXPECT_TRUE(channel->outputImageExtent().isInfinite());
    // A background only just off white already counts as content, with no pixels in the canvas.
    channel->setBackgroundColor(qic::PixelGray32(0.99f));
    EXPECT_FALSE(channel->isEmpty());
}

TEST(AlphaChannel, LocksUseTheChannelsOwnUndoManager) {
    auto channel = AlphaChannel::make();
    Counter posted(qik::editingLocksDidChangeNotification, channel.get());
    channel->setLocks(EditingLocks::positionLocked);
    auto* um = channel->undoManager();
    ASSERT_TRUE(um);
    um->runLoopCycle();
    EXPECT_EQ(um->undoActionName(), "Lock Selection");
    um->undo();
    EXPECT_TRUE(channel->locks().isEmpty());
    EXPECT_EQ(um->redoActionName(), "Lock Selection");
    // One post for setting the lock and one for undoing it.
    EXPECT_EQ(posted.count, 2);
    EXPECT_TRUE(channel->canvas()->locks().isEmpty()) << "the canvas keeps locks of its own";
    channel->canvas()->setLocks(EditingLocks::editingLocked);
    // The canvas's editing lock blocks flipping the channel, although the channel's own locks are
    // empty; moving stays allowed.
    EXPECT_FALSE(channel->canBeFlipped());
    EXPECT_TRUE(channel->canBeMoved());

    channel->setLocks(EditingLocks::contentLocked);
    channel->setUsesGlobalUndoManager(true);
    EXPECT_FALSE(channel->undoManager()) << "no page, no global undo manager";
    channel->setUsesGlobalUndoManager(false);
    EXPECT_FALSE(channel->undoManager()->canUndo()) << "switching to the global manager emptied the own one";
    channel->setLocks({});
    // Two more posts, for locking the content and for clearing the locks. Switching undo managers
    // posts none.
    EXPECT_EQ(posted.count, 4);
}

TEST(AlphaChannel, ReplacingTheCanvasIsUndoableAndAnnounced) {
    auto channel = AlphaChannel::make();
    channel->setIdentifier("C");
    // Holding both canvases in locals keeps them alive, so the bare addresses compared below can't
    // be reused by another object.
    auto old = channel->canvas();
    int notices = 0;
    const void* lastOld = nullptr;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        AlphaChannel::canvasDidChangeNotification, channel.get(), [&](const fnd::Notification& n) {
            ++notices;
            // The cast needs exactly this shared pointer type in the user info; another type or a
            // missing key throws.
            lastOld = std::any_cast<std::shared_ptr<qik::PaintableMaskCanvas>>(n.userInfo.at("oldCanvas")).get();
        });
    channel->setCanvas(old);
    EXPECT_EQ(notices, 0);
    auto replacement = qik::PaintableMaskCanvas::make();
    channel->setCanvas(replacement);
    EXPECT_EQ(replacement->identifier(), "C- Mask");
    EXPECT_EQ(lastOld, old.get());
    channel->undoManager()->runLoopCycle();
    channel->undoManager()->undo();
    // Undo brings back the very same canvas object and not a copy, and reports the replacement as
    // the old one.
    EXPECT_EQ(channel->canvas(), old);
    EXPECT_EQ(old->identifier(), "C- Mask");
    EXPECT_EQ(lastOld, replacement.get());
    EXPECT_EQ(notices, 2);
    // The observer refers to locals of this test, so it must be gone before they are.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(AlphaChannel, PaintingTheSelectionMaskIsReportedAfterCanvasReplacementsToo) {
    auto page = qik::Page::make();
    page->setSize({16, 16});
    auto mask = page->selectionMask();
    Counter contentChanges(qik::PaintableCanvas::contentDidChangeNotification, mask->canvas()->notificationObject());
    // Two writes of different greys to the same square, with no servicing of the main queue in
    // between, so that they can fall into one notification.
    mask->canvas()->setPixels(solid({1, 1, 1, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page, 8);
    mask->canvas()->setPixels(solid({0.5, 0.5, 0.5, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page, 8);
    EXPECT_EQ(contentChanges.count, 0) << "posted when idle";
    dispatch::runMainFor(20ms);
    EXPECT_EQ(contentChanges.count, 1) << "a burst of writes posts once";
}

} // namespace
