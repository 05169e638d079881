#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

// The effects stand-in holds no effect kinds yet, so these cover the fill opacity; pasting a
// stack of effects waits for them.

namespace {

using namespace qiktest;
using fnd::Pasteboard;
using fnd::plist::Dictionary;
using qik::ImageLayer;

class LayerEffectsPasteboard : public ::testing::Test {
protected:
    void SetUp() override {
        Pasteboard::setGeneral(general);
        page->undoManager()->removeAllActions();
    }
    void TearDown() override { Pasteboard::setGeneral(nullptr); }

    void putItem(const Dictionary& record) {
        general->clearContents();
        general->setData(ImageLayer::effectsPasteboardType, fnd::plist::binaryData(fnd::plist::Value(record)));
    }

    std::shared_ptr<fnd::MemoryPasteboard> general = std::make_shared<fnd::MemoryPasteboard>();
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> source = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 2, 2});
    std::shared_ptr<qik::ContentLayer> target = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 2, 2});
};

TEST_F(LayerEffectsPasteboard, NothingToCopyLeavesThePasteboardAlone) {
    general->setData(fnd::pasteboardType::string, {'k', 'e', 'e', 'p'});
    EXPECT_FALSE(source->canCopyEffects());
    source->copyEffects();
    EXPECT_EQ(general->types(), std::vector<std::string>{std::string(fnd::pasteboardType::string)});
    EXPECT_FALSE(target->canPasteEffects());
}

TEST_F(LayerEffectsPasteboard, FillOpacityPastesAsOneUndoStepAndKeepsTheTargetsEffects) {
    source->setFillOpacity(0.4);
    ASSERT_TRUE(source->canCopyEffects());
    source->copyEffects();
    EXPECT_EQ(general->types(), std::vector<std::string>{std::string(ImageLayer::effectsPasteboardType)});

    target->setFillOpacity(0.7);
    page->undoManager()->runLoopCycle();
    const auto effects = target->effects();
    ASSERT_TRUE(target->canPasteEffects());
    target->pasteEffects();
    page->undoManager()->runLoopCycle();
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 0.4);
    EXPECT_EQ(target->effects(), effects);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Paste Effects");
    page->undoManager()->undo();
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 0.7);
}

TEST_F(LayerEffectsPasteboard, AFillOpacityOfOneLeavesTheTargetsAsItWas) {
    putItem(Dictionary{{"fillOpacity", 1.0}, {"effects", Dictionary{}}});
    target->setFillOpacity(0.3);
    target->pasteEffects();
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 0.3);
}

TEST_F(LayerEffectsPasteboard, RefusalsChangeNothing) {
    // Something else on the pasteboard.
    general->setData(fnd::pasteboardType::string, {'x'});
    int code = 0;
    try {
        target->pasteEffects();
    } catch (const qik::ImageKitError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 702);

    // A target locked for all editing.
    putItem(Dictionary{{"fillOpacity", 0.2}, {"effects", Dictionary{}}});
    target->setLocks(qik::EditingLocks::editingLocked);
    EXPECT_FALSE(target->canPasteEffects());
    EXPECT_FALSE(target->canToggleEffects());
    code = 0;
    try {
        target->pasteEffects();
    } catch (const qik::ImageKitError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 702);
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 1);

    // An item without its effects is a decoding error.
    target->setLocks({});
    EXPECT_TRUE(target->canToggleEffects());
    putItem(Dictionary{{"fillOpacity", 0.2}});
    EXPECT_THROW(target->pasteEffects(), fnd::DecodingError);
    putItem(Dictionary{{"fillOpacity", "high"}, {"effects", Dictionary{}}});
    EXPECT_THROW(target->pasteEffects(), fnd::DecodingError);
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 1);
}

} // namespace
