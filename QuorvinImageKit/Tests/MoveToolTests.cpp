// The move tool against a small host: item drags, arrow keys and their undo groups; moving
// and copying the selected pixels; auto-select of the layer under the pointer; the settings.
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/OverlayTestSupport.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"
#include "QuorvinImageKit/Tools/MoveTool.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

namespace qiktest {
namespace {

using qik::MoveTool;
using qik::ToolEvent;
using Mode = MoveTool::AutoSelectMode;

constexpr ci::Color moveRed{1, 0, 0, 1};
constexpr ci::Color moveBlue{0, 0, 1, 1};

class MoveToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        qik::setSystemBeepHandler([this] { ++beeps; });
        qik::sharedSnappingController().setSnapping(false);
        page = qik::Page::make();
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        bottom = pixelLayer(page, moveRed, {10, 10, 20, 20});
        top = pixelLayer(page, moveBlue, {50, 50, 20, 20});
        select({bottom});
        page->undoManager()->removeAllActions();
    }
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }

    void select(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
        controller->items = items;
        controller->item = items.empty() ? nullptr : items.front();
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(controller->item);
        controller->canvases.clear();
        if (layer) {
            controller->canvases[layer.get()] = layer->contentCanvas();
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(controller->item)) {
            controller->canvases[channel.get()] = channel->canvas();
        }
    }
    std::shared_ptr<MoveTool> makeTool() {
        auto tool = qik::Tool::make<MoveTool>(controller, *defaults);
        tool->didActivate();
        return tool;
    }
    [[nodiscard]] ToolEvent event(double x, double y, std::uint32_t modifiers = 0) const {
        return pageEvent(controller->view, {x, y}, modifiers);
    }
    void drag(MoveTool& tool, cg::Point from, std::vector<cg::Point> through, std::uint32_t modifiers = 0) {
        tool.mouseDown(controller->view, event(from.x, from.y, modifiers), 1);
        for (const auto& p : through) {
            tool.mouseDragged(controller->view, event(p.x, p.y, modifiers), 1);
        }
        tool.mouseUp(controller->view, event(through.back().x, through.back().y, modifiers), 0);
    }
    // A partial selection: `rect` selected, nothing else.
    void selectPixels(const cg::Rect& rect) {
        paintMask(*page->selectionMask(), rect, 1, 0);
        if (auto* um = page->selectionMask()->undoManager()) {
            um->removeAllActions();
        }
    }
    static cg::Point origin(const qik::ContentLayer& layer) { return layer.contentExtent().origin; }

    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> bottom;
    std::shared_ptr<qik::ContentLayer> top;
    int beeps = 0;
};

TEST_F(MoveToolTest, ShiftKeepsOneAxisAndTiesMoveVertically) {
    struct Case {
        cg::Vector by;
        cg::Point expected;
    };
    for (const Case c :
         {Case{{5, 5}, {10, 15}}, Case{{6, -3}, {16, 10}}, Case{{-3, 6}, {10, 16}}, Case{{-4, -4}, {10, 6}}}) {
        const auto tool = makeTool();
        drag(*tool, {15.5, 15.5}, {{15.5 + c.by.dx, 15.5 + c.by.dy}}, ToolEvent::shift);
        EXPECT_EQ(origin(*bottom), c.expected) << c.by.dx << ", " << c.by.dy;
        page->undoManager()->runLoopCycle();
        page->undoManager()->undo();
        EXPECT_EQ(origin(*bottom), (cg::Point{10, 10}));
    }
}

TEST_F(MoveToolTest, ArrowKeysMoveByOneOrTenInPageCoordinates) {
    struct Case {
        int key;
        std::uint32_t modifiers;
        cg::Point expected;
    };
    constexpr int left = 0x01000012, up = 0x01000013, right = 0x01000014, down = 0x01000015;
    const auto tool = makeTool();
    for (const Case c : {Case{up, 0, {10, 9}}, Case{up, ToolEvent::shift, {10, 0}}, Case{down, 0, {10, 11}},
                         Case{left, ToolEvent::shift, {0, 10}}, Case{right, 0, {11, 10}}}) {
        ToolEvent key;
        key.key = c.key;
        key.modifiers = c.modifiers;
        EXPECT_TRUE(tool->keyDown(key));
        EXPECT_EQ(origin(*bottom), c.expected) << c.key;
        EXPECT_EQ(page->undoManager()->undoActionName(), "Move");
        page->undoManager()->runLoopCycle();
        page->undoManager()->undo();
    }
    ToolEvent other;
    other.key = 'a';
    EXPECT_FALSE(tool->keyDown(other));
    EXPECT_EQ(beeps, 0);
}

TEST_F(MoveToolTest, OneLockedLayerOfThreeStopsEveryMove) {
    const auto third = pixelLayer(page, moveRed, {80, 0, 10, 10});
    third->setLocks(qik::EditingLocks::positionLocked);
    select({bottom, top, third});
    const auto tool = makeTool();
    ToolEvent key;
    key.key = 0x01000014;
    EXPECT_TRUE(tool->keyDown(key));
    tool->moveSelectedItems(3, 3);
    EXPECT_EQ(beeps, 2);
    // A mouse-down beeps too and begins no drag.
    drag(*tool, {15.5, 15.5}, {{25.5, 25.5}});
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(origin(*bottom), (cg::Point{10, 10}));
    EXPECT_EQ(origin(*top), (cg::Point{50, 50}));
    EXPECT_EQ(origin(*third), (cg::Point{80, 0}));
    EXPECT_EQ(page->undoManager()->undoCount(), 0U);
    // Nothing selected: the keys beep as well.
    select({});
    tool->moveSelectedItems(1, 0);
    EXPECT_EQ(beeps, 4);
}

TEST_F(MoveToolTest, ADragBackToItsStartIsOneMoveGroupAndUndoesInOneStep) {
    select({bottom, top});
    const auto tool = makeTool();
    drag(*tool, {15.5, 15.5}, {{20.5, 18.5}, {40.5, 15.5}});
    EXPECT_EQ(origin(*bottom), (cg::Point{35, 10}));
    EXPECT_EQ(origin(*top), (cg::Point{75, 50}));
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Move");
    page->undoManager()->undo();
    EXPECT_EQ(origin(*bottom), (cg::Point{10, 10}));
    EXPECT_EQ(origin(*top), (cg::Point{50, 50}));

    drag(*tool, {15.5, 15.5}, {{25.5, 25.5}, {15.5, 15.5}});
    EXPECT_EQ(origin(*bottom), (cg::Point{10, 10}));
    EXPECT_EQ(page->undoManager()->groupingLevel(), 1); // only the event's own group is open
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Move");
    EXPECT_EQ(beeps, 0);
}

TEST_F(MoveToolTest, AMouseDownOutsideTheSelectedItemsMovesNothing) {
    const auto tool = makeTool();
    drag(*tool, {40.5, 40.5}, {{45.5, 45.5}});
    EXPECT_EQ(origin(*bottom), (cg::Point{10, 10}));
    EXPECT_EQ(origin(*top), (cg::Point{50, 50}));
}

TEST_F(MoveToolTest, ItemDragsSnapToThePageEvenWithCommandHeld) {
    qik::sharedSnappingController().setSnapping(true);
    const auto tool = makeTool();
    // The left edge lands 2 pixels from the page's left edge and is pulled onto it; Command
    // would turn snapping off elsewhere, not here.
    drag(*tool, {15.5, 15.5}, {{7.5, 15.5}}, ToolEvent::command);
    qik::sharedSnappingController().setSnapping(false);
    EXPECT_EQ(origin(*bottom), (cg::Point{0, 10}));
    EXPECT_FALSE(tool->horizontalAlignmentGuide());
}

TEST_F(MoveToolTest, SettingsAreReadFromAndWrittenToTheDefaultsOnlyOnChange) {
    defaults->set(MoveTool::autoSelectModeKey, fnd::plist::Value(std::string("Nonsense")));
    auto tool = makeTool();
    EXPECT_EQ(tool->autoSelectMode(), Mode::layer);
    EXPECT_FALSE(tool->isShowingFrame());
    int changes = 0;
    Counter written(fnd::UserDefaults::didChangeNotification, defaults.get());
    tool->setAutoSelectMode(Mode::layer);
    tool->setShowingFrame(false);
    drainMainQueue();
    EXPECT_EQ(written.count, 0);
    // Each setting writes its own key only.
    tool->setShowingFrame(true);
    drainMainQueue();
    EXPECT_EQ(defaults->string(MoveTool::autoSelectModeKey), "Nonsense");
    tool->setAutoSelectMode(Mode::group);
    EXPECT_EQ(written.count, 1); // queued, never inside the setter
    drainMainQueue();
    EXPECT_GT(written.count, changes);
    EXPECT_EQ(defaults->string(MoveTool::autoSelectModeKey), "Group");
    EXPECT_TRUE(defaults->boolean(MoveTool::isShowingFrameKey));
    tool = makeTool();
    EXPECT_EQ(tool->autoSelectMode(), Mode::group);
    EXPECT_TRUE(tool->isShowingFrame());
}

// ---- Selected pixels

TEST_F(MoveToolTest, ADragOfSelectedPixelsMovesThemAtMouseUpWithTwoUndoSteps) {
    selectPixels({10, 10, 10, 10});
    const auto tool = makeTool();
    ASSERT_TRUE(tool->shouldMoveSelectedPixels());
    auto& canvas = canvasOf(*bottom);
    const cg::Vector maskOffset = page->selectionMask()->canvas()->pixelBufferTransform().offset();
    tool->mouseDown(controller->view, event(12.5, 12.5), 1);
    EXPECT_TRUE(tool->isDraggingSelectedPixels());
    EXPECT_EQ(canvas.toolOverlay().get(), static_cast<qik::ToolOverlayProtocol*>(tool.get()));
    tool->mouseDragged(controller->view, event(42.5, 12.5), 1);
    // During the drag only the selection's placement moves; the canvas shows the overlay.
    EXPECT_EQ(page->selectionMask()->canvas()->pixelBufferTransform().offset(),
              (cg::Vector{maskOffset.dx + 30, maskOffset.dy}));
    expectPixelNear(pixel(canvas.pixelBufferImage(qik::CoordinateSpace::page).value(), 15, 15), {1, 0, 0, 1});
    tool->mouseUp(controller->view, event(42.5, 12.5), 0);
    EXPECT_FALSE(tool->isDraggingSelectedPixels());
    EXPECT_EQ(canvas.toolOverlay(), nullptr);
    const auto image = canvas.pixelBufferImage(qik::CoordinateSpace::page).value();
    expectPixelNear(pixel(image, 15, 15), {0, 0, 0, 0});
    expectPixelNear(pixel(image, 45, 15), {1, 0, 0, 1});
    expectPixelNear(pixel(image, 25, 25), {1, 0, 0, 1}); // unselected pixels stay
    EXPECT_EQ(page->undoManager()->undoActionName(), "Move Image Content");
    EXPECT_EQ(page->selectionMask()->undoManager()->undoActionName(), "Move Selection");
}

TEST_F(MoveToolTest, OptionAtMouseDownCopiesThePixels) {
    struct Case {
        std::uint32_t modifiers;
        const char* name;
        Px left;
    };
    for (const Case c : {Case{0, "Move Image Content", {0, 0, 0, 0}},
                         Case{ToolEvent::option, "Duplicate Image Content", {1, 0, 0, 1}}}) {
        SetUp();
        selectPixels({10, 10, 10, 10});
        const auto tool = makeTool();
        drag(*tool, {12.5, 12.5}, {{42.5, 12.5}}, c.modifiers);
        const auto image = canvasOf(*bottom).pixelBufferImage(qik::CoordinateSpace::page).value();
        expectPixelNear(pixel(image, 15, 15), c.left);
        expectPixelNear(pixel(image, 45, 15), {1, 0, 0, 1});
        EXPECT_EQ(page->undoManager()->undoActionName(), c.name);
    }
}

TEST_F(MoveToolTest, APixelDragBackToItsStartWritesNothing) {
    selectPixels({10, 10, 10, 10});
    const auto tool = makeTool();
    Counter content(qik::PaintableCanvas::pixelBufferDidChangeNotification, canvasOf(*bottom).notificationObject());
    drag(*tool, {12.5, 12.5}, {{30.5, 30.5}, {12.5, 12.5}});
    EXPECT_EQ(content.count, 0);
    EXPECT_EQ(canvasOf(*bottom).toolOverlay(), nullptr);
    EXPECT_EQ(page->undoManager()->undoCount(), 0U);
    auto* selectionUndo = page->selectionMask()->undoManager();
    EXPECT_EQ(selectionUndo->groupingLevel(), 1);
    EXPECT_EQ(selectionUndo->undoActionName().empty() ? selectionUndo->currentActionName()
                                                      : selectionUndo->undoActionName(),
              "Move Selection");
}

TEST_F(MoveToolTest, WhatStartsAPixelDrag) {
    const auto channel = page->selectionMask();
    // Uniform selections and two selected layers move the layers.
    EXPECT_FALSE(makeTool()->shouldMoveSelectedPixels());
    paintMask(*channel, {}, 1, 0);
    EXPECT_FALSE(makeTool()->shouldMoveSelectedPixels());
    selectPixels({10, 10, 10, 10});
    select({bottom, top});
    auto tool = makeTool();
    EXPECT_FALSE(tool->shouldMoveSelectedPixels());
    drag(*tool, {12.5, 12.5}, {{22.5, 12.5}});
    EXPECT_EQ(origin(*bottom), (cg::Point{20, 10}));
    EXPECT_EQ(origin(*top), (cg::Point{60, 50}));
    // An alpha channel beside one layer does not count: pixels move.
    const auto saved = qik::AlphaChannel::make();
    select({bottom, saved});
    EXPECT_TRUE(makeTool()->shouldMoveSelectedPixels());
    // A mouse-down on unselected pixels does nothing at all.
    tool = makeTool();
    drag(*tool, {35.5, 35.5}, {{45.5, 45.5}});
    EXPECT_EQ(origin(*bottom), (cg::Point{20, 10}));
    EXPECT_FALSE(tool->isDraggingSelectedPixels());
}

TEST_F(MoveToolTest, AContentLockedTargetBeepsAtMouseDown) {
    selectPixels({10, 10, 10, 10});
    bottom->setLocks(qik::EditingLocks::contentLocked);
    const cg::Vector maskOffset = page->selectionMask()->canvas()->pixelBufferTransform().offset();
    const auto tool = makeTool();
    drag(*tool, {12.5, 12.5}, {{42.5, 12.5}});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(canvasOf(*bottom).toolOverlay(), nullptr);
    EXPECT_EQ(page->selectionMask()->canvas()->pixelBufferTransform().offset(), maskOffset);
}

TEST_F(MoveToolTest, AnInconsistentMouseUpClosesTheSelectionGroupOnceAndFails) {
    selectPixels({10, 10, 10, 10});
    const auto tool = makeTool();
    tool->mouseDown(controller->view, event(12.5, 12.5), 1);
    tool->mouseDragged(controller->view, event(20.5, 12.5), 1);
    auto* selectionUndo = page->selectionMask()->undoManager();
    const int level = selectionUndo->groupingLevel();
    // The target goes away during the drag.
    tool->setTargetCanvas(nullptr);
    EXPECT_EQ(errorCode([&] { tool->mouseUp(controller->view, event(20.5, 12.5), 0); }), 702);
    EXPECT_EQ(selectionUndo->groupingLevel(), level - 1);
    EXPECT_FALSE(tool->isDraggingSelectedPixels());
    // A second mouse-up moves items (nothing to close twice).
    tool->mouseUp(controller->view, event(20.5, 12.5), 0);
    EXPECT_EQ(selectionUndo->groupingLevel(), level - 1);
}

// ---- Auto-select

TEST_F(MoveToolTest, AutoSelectProposesTheLayerUnderThePointer) {
    const auto group = qik::GroupLayer::make();
    const auto inner = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    group->addLayer(inner);
    const auto nested = pixelLayer(page, moveRed, {0, 80, 10, 10}, inner);
    const auto hidden = pixelLayer(page, moveBlue, {10, 10, 5, 5});
    hidden->setTurnedOn(false);
    select({top});
    auto tool = makeTool();
    struct Case {
        cg::Point at;
        std::shared_ptr<qik::ImageLayer> expected;
    };
    for (const Case& c : {Case{{12.5, 12.5}, bottom}, // the turned-off layer over it is passed over
                          Case{{25.5, 25.5}, bottom}, Case{{55.5, 55.5}, nullptr}, // selected
                          Case{{40.5, 40.5}, nullptr},                             // transparent everywhere
                          Case{{5.5, 85.5}, nested}}) {
        tool->updateProposedLayer(qic::IntegralPoint(c.at));
        EXPECT_EQ(tool->autoSelectProposedLayer(), c.expected) << c.at.x << ", " << c.at.y;
    }
    tool->setAutoSelectMode(Mode::group);
    tool->updateProposedLayer({5, 85});
    EXPECT_EQ(tool->autoSelectProposedLayer(), group);
    // Inside a selected group: nothing.
    select({group});
    tool->updateProposedLayer({5, 85});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
    tool->setAutoSelectMode(Mode::none);
    select({top});
    tool->updateProposedLayer({12, 12});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
}

TEST_F(MoveToolTest, APositionLockedTopmostLayerIsNeverPassedOver) {
    const auto cover = pixelLayer(page, moveBlue, {10, 10, 20, 20});
    cover->setLocks(qik::EditingLocks::positionLocked);
    select({top});
    const auto tool = makeTool();
    tool->updateProposedLayer({15, 15});
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);
}

TEST_F(MoveToolTest, AClickSelectsTheProposedLayerAndCommandAddsIt) {
    select({top});
    const auto tool = makeTool();
    drag(*tool, {15.5, 15.5}, {{17.5, 15.5}});
    EXPECT_EQ(controller->item, bottom);
    EXPECT_EQ(controller->selectedItems(false).size(), 1U);
    EXPECT_EQ(origin(*bottom), (cg::Point{12, 10}));
    EXPECT_EQ(tool->autoSelectProposedLayer(), nullptr);

    // Command-click on the other layer adds it, and the drag moves both.
    drag(*tool, {55.5, 55.5}, {{56.5, 55.5}}, ToolEvent::command);
    EXPECT_EQ(controller->selectedItems(false).size(), 2U);
    EXPECT_EQ(origin(*top), (cg::Point{51, 50}));
    EXPECT_EQ(origin(*bottom), (cg::Point{13, 10}));
}

TEST_F(MoveToolTest, LayerHighlightRequestsAnOverlayUpdateOnlyWhenTheProposalChanges) {
    select({top});
    const auto tool = makeTool();
    drainMainQueue();
    const int before = controller->overlayUpdates;
    tool->updateProposedLayer({15, 15});
    tool->updateProposedLayer({16, 16});
    EXPECT_EQ(controller->overlayUpdates, before + 1);
    tool->mouseExited({});
    EXPECT_EQ(controller->overlayUpdates, before + 2);
    tool->mouseExited({});
    EXPECT_EQ(controller->overlayUpdates, before + 2);
}

} // namespace
} // namespace qiktest

namespace qiktest {
namespace {

TEST_F(MoveToolTest, TheFrameOutlinesEverySelectedItemWithAnExtent) {
    const auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    select({empty});
    const auto tool = makeTool();
    tool->setShowingFrame(true);
    {
        OverlayBitmap bitmap(100);
        tool->drawOverlay(controller->view, bitmap.context(), {0, 0, 100, 100});
        EXPECT_TRUE(bitmap.isBlank());
    }
    select({empty, bottom});
    OverlayBitmap bitmap(100);
    tool->drawOverlay(controller->view, bitmap.context(), {0, 0, 100, 100});
    // The layer covers page (10, 10)–(30, 30), view y 70–90: white on its left edge.
    EXPECT_EQ(bitmap.at(10, 80), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(bitmap.at(20, 80)[3], 0);
    EXPECT_EQ(bitmap.at(50, 50)[3], 0);
}

TEST_F(MoveToolTest, TheProposedLayerIsOutlinedOutsideItsPixels) {
    // A second, smaller patch below the square: page (10, 40)–(15, 45), view y 55–60.
    auto& canvas = canvasOf(*bottom);
    page->undoManager()->disableUndoRegistration();
    canvas.setPixels(
        solid(moveRed, {10, 40, 5, 5}).compositedOver(*canvas.pixelBufferImage(qik::CoordinateSpace::page)),
        {10, 10, 20, 35}, qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    select({top});
    const auto tool = makeTool();
    tool->updateProposedLayer({12, 42});
    ASSERT_EQ(tool->autoSelectProposedLayer(), bottom);
    OverlayBitmap bitmap(100);
    tool->drawOverlay(controller->view, bitmap.context(), {0, 0, 100, 100});
    // Yellow just right of the small patch, nothing over it or where its mirror image would be.
    EXPECT_EQ(bitmap.at(15, 57), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(bitmap.at(12, 57)[3], 0);
    EXPECT_EQ(bitmap.at(15, 74)[3], 0);
}

// Content without bounds (what a generated fill would have): it moves with every drag.
class UnboundedItem final : public qik::ImageLayerOrAlphaChannel {
public:
    qic::IntegralVector moved{0, 0};
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] std::vector<qik::Identifiable*> allIdentifiables() override { return {this}; }
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect&) override {}
    [[nodiscard]] cg::Rect outputImageExtent() const override { return cg::Rect::infinite(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext&) const override { return qic::Image::empty(); }
    [[nodiscard]] bool canBeMoved() const override { return true; }
    void move(std::int64_t dx, std::int64_t dy) override {
        moved.dx += dx;
        moved.dy += dy;
    }
    [[nodiscard]] cg::Rect contentExtent() const override { return cg::Rect::infinite(); }

private:
    std::string m_identifier = "unbounded";
};

TEST_F(MoveToolTest, AnInfiniteExtentIsHitEverywhereButLeftOutOfTheSnappedRectangle) {
    const auto unbounded = std::make_shared<UnboundedItem>();
    select({unbounded, bottom});
    qik::sharedSnappingController().setSnapping(true);
    const auto tool = makeTool();
    tool->setAutoSelectMode(Mode::none);
    // Far from the square, whose left edge ends 2 pixels from the page's: pulled onto it.
    drag(*tool, {80.5, 80.5}, {{72.5, 80.5}});
    qik::sharedSnappingController().setSnapping(false);
    EXPECT_EQ(origin(*bottom), (cg::Point{0, 10}));
    EXPECT_EQ(unbounded->moved, (qic::IntegralVector{-10, 0}));
    // Alone, it is hit but gives nothing to snap: the drag moves it as the pointer went.
    select({unbounded});
    qik::sharedSnappingController().setSnapping(true);
    drag(*tool, {80.5, 80.5}, {{77.5, 80.5}});
    qik::sharedSnappingController().setSnapping(false);
    EXPECT_EQ(unbounded->moved, (qic::IntegralVector{-13, 0}));
}

} // namespace
} // namespace qiktest
