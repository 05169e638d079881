/*
 * Checks that switching a layer's effect stack off, or replacing the whole stack, can be undone,
 * and that the switch is reported through the owning layer. Edits made between two calls of
 * runLoopCycle form one undo step, so the tests close a cycle before they read the action name or
 * undo.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;

TEST(LayerEffects, SwitchIsUndoableAndAnnouncedThroughTheLayer) {
    auto page = qik::Page::make();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4});
    auto effects = layer->effects();
    EXPECT_TRUE(effects->isTurnedOn());
    EXPECT_TRUE(effects->allEffects().empty());
    EXPECT_EQ(effects->outputImageExtent(), (cg::Rect{0, 0, 4, 4})) << "no effect reaches beyond the shape";
    EXPECT_TRUE(qik::LayerEffects::make()->outputImageExtent().isNull()) << "nor without a shape";
    Counter relayed(qik::ImageLayer::effectsDidChangeNotification, layer->notificationObject());
    // Closes the step left by building the layer, so that the undo below takes back the switch
    // alone.
    page->undoManager()->runLoopCycle();
    effects->setTurnedOn(false);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Disable Layer Effects");
    EXPECT_EQ(relayed.count, 1);
    page->undoManager()->undo();
    EXPECT_TRUE(effects->isTurnedOn());
    // Baseline for the two checks below: neither an unregistered switch nor a delete on an empty
    // stack may move it.
    const std::size_t undos = page->undoManager()->undoCount();
    page->undoManager()->disableUndoRegistration();
    effects->setTurnedOn(false);
    page->undoManager()->enableUndoRegistration();
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), undos) << "nothing is registered while registration is off";
    effects->deleteAll();
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), undos) << "an empty stack has nothing to delete";
}

TEST(LayerEffects, InstallingAnotherStackIsUndoable) {
    auto page = qik::Page::make();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4});
    auto old = layer->effects();
    auto replacement = qik::LayerEffects::make();
    // Locked before the swap, so the new stack can have this lock only by taking it over from the
    // layer.
    layer->setLocks(qik::EditingLocks::positionLocked);
    layer->setEffects(replacement);
    EXPECT_EQ(replacement->locks(), qik::EditingLocks::positionLocked);
    EXPECT_EQ(replacement->page(), page);
    EXPECT_EQ(replacement->inputEffectShapeExtent(), (cg::Rect{0, 0, 4, 4}));
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(layer->effects(), old);
}

} // namespace
