// The layer effects tool against a small host: which effect it selects as the layer and its
// effects change, the cursor it shows, and the drags of shadow and satin offsets, gradient
// points and pattern origins with their undo groups and guides.
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

namespace qiktest {
namespace {

using qik::LayerEffectsTool;
using qik::ToolEvent;
using CursorShape = qik::Cursor::Shape;

constexpr ci::Color layerRed{1, 0, 0, 1};

// Counts the refreshes the tool asks of an attached panel. They arrive through the main queue, so
// a test drains the queue before it reads the count.
class LayerCountingPanel final : public qik::ToolPanel {
public:
    void updateControlsFromTool() override { ++updates; }
    int updates = 0;
};

// Sets the tool on a 100 by 100 page with one red layer that covers 10 to 30 on both axes. Mouse
// positions are page points, so a drag vector can be compared directly with an effect's offset.
class LayerEffectsToolTest : public ::testing::Test {
protected:
    // The page and its selection exist before the tool is made and activated, so it starts with a
    // valid target. Work queued by this set-up is run and the undo stack emptied last, so that a
    // test sees only its own refreshes and steps.
    void SetUp() override {
        qik::setSystemBeepHandler([this] { ++beeps; });
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        // The snapping controller is shared by the whole process. It is off by default here so
        // that drags end exactly where a test puts them; the earlier setting is restored in
        // TearDown.
        qik::sharedSnappingController().setSnapping(false);
        page = qik::Page::make();
        page->setSize({100, 100});
        controller->page = page;
        controller->view.shownPage = page;
        layer = pixelLayer(page, layerRed, {10, 10, 20, 20});
        select(layer);
        tool = qik::Tool::make<LayerEffectsTool>(controller);
        tool->didActivate();
        drainMainQueue();
        undo().removeAllActions();
    }
    // Runs what is still queued while the page and the tool exist, then removes the beep handler,
    // which captured this fixture and must not outlive it.
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
        qik::sharedSnappingController().setSnapping(m_wasSnapping);
    }

    fnd::UndoManager& undo() { return *page->undoManager(); }
    qik::LayerEffects& effects() { return *layer->effects(); }

    // Imitates a change of selection in the document: the item and its canvas entry are replaced
    // first, then both notifications go out, so observers find the new state. A null item matches
    // neither cast and leaves the canvas map empty.
    void select(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
        controller->item = item;
        controller->canvases.clear();
        if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(item)) {
            controller->canvases[content.get()] = content->contentCanvas();
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
            controller->canvases[channel.get()] = channel->canvas();
        }
        controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
        controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    }
    [[nodiscard]] ToolEvent event(cg::Point at, std::uint32_t modifiers = 0) const {
        return pageEvent(controller->view, at, modifiers);
    }
    void press(cg::Point at) { tool->mouseDown(controller->view, event(at), 1); }
    void dragTo(cg::Point at) { tool->mouseDragged(controller->view, event(at), 1); }
    void release(cg::Point at) { tool->mouseUp(controller->view, event(at), 0); }
    // A full gesture, followed by the end of the run loop cycle, which closes the undo group; a
    // following undo therefore takes back the gesture.
    void drag(cg::Point from, cg::Point to) {
        press(from);
        dragTo(to);
        release(to);
        undo().runLoopCycle();
    }
    qik::Cursor cursorAt(cg::Point at) { return tool->cursor(event(at), controller->view); }

    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<LayerEffectsTool> tool;
    int beeps = 0;

private:
    bool m_wasSnapping = false;
};

TEST_F(LayerEffectsToolTest, SelectsTheTopMostEffectWhenItsOwnGoes) {
    EXPECT_EQ(tool->selectedEffect(), nullptr);
    const auto shadow = effects().addDropShadowEffect();
    EXPECT_EQ(tool->selectedEffect(), shadow);
    // A later effect does not take the selection from one that is still there.
    const auto stroke = effects().addStrokeEffect();
    const auto bevel = effects().addBevelEffect();
    EXPECT_EQ(tool->selectedEffect(), shadow);
    tool->setSelectedEffect(stroke);
    // From the bottom the stack is shadow, stroke, bevel. Deleting the selected stroke passes the
    // selection to the bevel at the top, not to the shadow below it.
    effects().deleteEffect(*stroke);
    EXPECT_EQ(tool->selectedEffect(), bevel);
    effects().deleteEffect(*bevel);
    EXPECT_EQ(tool->selectedEffect(), shadow);
    effects().deleteEffect(*shadow);
    EXPECT_EQ(tool->selectedEffect(), nullptr);
    // A foreign effect is replaced at the next change of the layer's effects.
    tool->setSelectedEffect(qik::GlowEffect::make(qik::GlowEffect::GlowType::innerGlow));
    const auto satin = effects().addSatinEffect();
    EXPECT_EQ(tool->selectedEffect(), satin);
}

// An alpha channel has no layer effects, so it is no valid target, yet the tool keeps its last
// effect. The gesture must then neither change that effect nor register a step nor beep, unlike a
// press on a locked layer, which beeps.
TEST_F(LayerEffectsToolTest, AnAlphaChannelKeepsTheEffectAndAClickChangesNothing) {
    const auto satin = effects().addSatinEffect();
    ASSERT_EQ(tool->selectedEffect(), satin);
    undo().runLoopCycle();
    undo().removeAllActions();
    const auto channel = qik::AlphaChannel::make();
    select(channel);
    EXPECT_FALSE(tool->isTargetValid());
    EXPECT_EQ(tool->selectedEffect(), satin);
    EXPECT_EQ(cursorAt({50, 50}).shape, CursorShape::operationNotAllowed);
    EXPECT_NO_THROW(drag({50, 50}, {80, 80}));
    EXPECT_FALSE(undo().canUndo());
    // 50 is the distance a new satin effect starts with; a drag by (30, 30) that got through would
    // have changed it.
    EXPECT_EQ(satin->distance(), 50);
    EXPECT_EQ(beeps, 0);
    select(nullptr);
    EXPECT_NO_THROW(drag({50, 50}, {80, 80}));
    EXPECT_EQ(tool->selectedEffect(), satin);
}

TEST_F(LayerEffectsToolTest, ObservesTheSameLayerOnceAndRefreshesPanelsOnBlending) {
    LayerCountingPanel panel;
    tool->addToolViewController(panel);
    // Selecting the same layer twice more posts the selection notifications again. One opacity
    // change must still lead to a single panel refresh.
    select(layer);
    select(layer);
    drainMainQueue();
    panel.updates = 0;
    // Opacity moves no handle, so the panel is refreshed but the overlay count stays; the stroke's
    // radius below must raise both.
    const int overlays = controller->overlayUpdates;
    layer->setOpacity(0.5);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 1);
    EXPECT_EQ(controller->overlayUpdates, overlays);
    const auto stroke = effects().addStrokeEffect();
    drainMainQueue();
    panel.updates = 0;
    const int before = controller->overlayUpdates;
    stroke->setRadius(7);
    drainMainQueue();
    // Once from the effect itself and once from the layer passing the stack's report on.
    EXPECT_GE(panel.updates, 1);
    EXPECT_GT(controller->overlayUpdates, before);
    tool->removeToolViewController(panel);
}

TEST_F(LayerEffectsToolTest, CursorFollowsLocksAndTheSelectedEffect) {
    EXPECT_EQ(cursorAt({50, 50}), qik::arrowCursor());
    const auto bevel = effects().addBevelEffect();
    tool->setSelectedEffect(bevel);
    EXPECT_EQ(cursorAt({50, 50}), qik::arrowCursor());
    // A bevel offers nothing to drag until its texture has a depth; then the texture can be moved
    // from any point and the cursor says so.
    bevel->setBumpPatternDepth(0.5);
    EXPECT_EQ(cursorAt({50, 50}), qik::moveCursor());

    layer->setLocks(qik::EditingLocks::editingLocked);
    EXPECT_EQ(cursorAt({50, 50}).shape, CursorShape::operationNotAllowed);
    // Dragging changes an effect's offset and not the layer's position, so a position lock does
    // not stop it, while the editing lock above does.
    layer->setLocks(qik::EditingLocks::positionLocked);
    EXPECT_EQ(cursorAt({50, 50}), qik::moveCursor());
    layer->setLocks({});

    const auto overlay = effects().addFillOverlay();
    tool->setSelectedEffect(overlay);
    auto& generator = *overlay->generator();
    generator.setContentType(qik::FillGenerator::ContentType::color);
    EXPECT_EQ(cursorAt({50, 50}), qik::arrowCursor());
    generator.setContentType(qik::FillGenerator::ContentType::pattern);
    // The point lies outside the layer, whose area ends at 30: a pattern can be gripped anywhere,
    // a gradient only near its two points.
    EXPECT_EQ(cursorAt({95, 5}), qik::moveCursor());
    generator.setContentType(qik::FillGenerator::ContentType::gradient);
    // The shaped type keeps the move cursor at its points, although the overlay draws no start
    // handle for it.
    generator.setGradientType(qic::GradientType::shaped);
    const cg::Point from = generator.absoluteGradientFromPoint();
    const cg::Point to = generator.absoluteGradientToPoint();
    EXPECT_EQ(cursorAt(from), qik::moveCursor());
    // Three pixels beside the end point still count as on it, while 30 pixels off on both axes do
    // not.
    EXPECT_EQ(cursorAt({to.x + 3, to.y}), qik::moveCursor());
    EXPECT_EQ(cursorAt({to.x + 30, to.y + 30}), qik::arrowCursor());

    struct Case {
        qik::GlowEffect::GlowType type;
        bool moves;
    };
    using T = qik::GlowEffect::GlowType;
    // Shadows have an offset that a drag can change and glows have none, though one class serves
    // all four kinds.
    for (const Case c : {Case{T::innerGlow, false}, Case{T::outerGlow, false}, Case{T::innerShadow, true},
                         Case{T::dropShadow, true}}) {
        // The tool holds its effect weakly: the test keeps it.
        const auto glow = qik::GlowEffect::make(c.type);
        tool->setSelectedEffect(glow);
        EXPECT_EQ(cursorAt({70, 70}), c.moves ? qik::moveCursor() : qik::arrowCursor()) << static_cast<int>(c.type);
    }
    tool->setSelectedEffect(effects().addSatinEffect());
    EXPECT_EQ(cursorAt({70, 70}), qik::moveCursor());
}

TEST_F(LayerEffectsToolTest, ShadowDragSetsDistanceAndAngle) {
    struct Case {
        cg::Vector by;
        double distance;
        double angle;
    };
    // Angle 0 lies along +y, 90 along -x and 270 along +x, so a drag by (10, 0) gives distance 10
    // and angle 270. A length of 40000 is cut to 30000. A drag without length leaves distance 0
    // and gives 270, not the earlier 120.
    for (const Case c : {Case{{10, 0}, 10, 270}, Case{{0, 10}, 10, 0}, Case{{-10, 0}, 10, 90},
                         Case{{40000, 0}, 30000, 270}, Case{{0, 0}, 0, 270}}) {
        const auto shadow = effects().addDropShadowEffect();
        // With a light of its own the shadow takes the dragged angle itself; otherwise the page's
        // global light would turn.
        shadow->setUsingGlobalLight(false);
        // From distance 0 the offset after the drag equals the drag vector. The angle 120 is none
        // of the expected results, so an angle that was not written would show.
        shadow->setShadowDistance(0);
        shadow->setLightAngle(120);
        drag({50, 50}, {50 + c.by.dx, 50 + c.by.dy});
        EXPECT_DOUBLE_EQ(shadow->shadowDistance(), c.distance) << c.by.dx << ", " << c.by.dy;
        EXPECT_DOUBLE_EQ(shadow->lightAngle(), c.angle) << c.by.dx << ", " << c.by.dy;
        // The tool keeps a selected effect while it exists. Without this deletion the shadow of
        // the next case would not become the selected one.
        effects().deleteEffect(*shadow);
    }
}

// The drag adds its movement to the offset the shadow already has; it does not put the shadow at
// the pointer. A drag that ends where it began must therefore give back 20 and 37, within
// rounding.
TEST_F(LayerEffectsToolTest, ShadowDragFromItsOffsetKeepsIt) {
    const auto shadow = effects().addInnerShadowEffect();
    shadow->setUsingGlobalLight(false);
    shadow->setShadowDistance(20);
    shadow->setLightAngle(37);
    undo().runLoopCycle();
    undo().removeAllActions();
    drag({60, 60}, {60, 60});
    EXPECT_NEAR(shadow->shadowDistance(), 20, 1e-9);
    EXPECT_NEAR(shadow->lightAngle(), 37, 1e-9);
    drag({60, 60}, {65, 60});
    // At 37 degrees and distance 20 the offset is about (-12.04, 15.97). Moving it by (5, 0) gives
    // (-7.04, 15.97), a distance of about 17.45.
    const cg::Vector offset = qik::offsetAlongAngle(37, 20);
    EXPECT_NEAR(shadow->shadowDistance(), std::hypot(offset.dx + 5, offset.dy), 1e-9);
    ASSERT_TRUE(undo().canUndo());
    EXPECT_EQ(undo().undoActionName(), shadow->name());
    undo().undo();
    EXPECT_NEAR(shadow->shadowDistance(), 20, 1e-9);
    EXPECT_NEAR(shadow->lightAngle(), 37, 1e-9);
}

TEST_F(LayerEffectsToolTest, GlobalLightShadowTurnsThePageLight) {
    const auto shadow = effects().addDropShadowEffect();
    ASSERT_TRUE(shadow->isUsingGlobalLight());
    shadow->setShadowDistance(0);
    // The shadow's own angle is unused while it follows the global light. A value different from
    // the page's shows that the drag leaves it alone.
    shadow->setLightAngle(33);
    page->setGlobalLightAngle(120);
    const auto satin = effects().addSatinEffect();
    const auto other = effects().addInnerShadowEffect();
    tool->setSelectedEffect(shadow);
    undo().runLoopCycle();
    undo().removeAllActions();
    drag({50, 50}, {60, 50});
    EXPECT_DOUBLE_EQ(page->globalLightAngle(), 270);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 33);
    // The other shadow follows the page as well, so turning the light through one effect turns it
    // for both.
    EXPECT_DOUBLE_EQ(other->effectiveLightAngle(), 270);
    EXPECT_DOUBLE_EQ(shadow->shadowDistance(), 10);
    // The page's light and the shadow's distance change in the same gesture, and one undo has to
    // restore both.
    undo().undo();
    EXPECT_DOUBLE_EQ(page->globalLightAngle(), 120);
    EXPECT_DOUBLE_EQ(shadow->shadowDistance(), 0);
    (void)satin;
}

TEST_F(LayerEffectsToolTest, SatinDragKeepsItsDistanceRange) {
    const auto satin = effects().addSatinEffect();
    satin->setAngle(0);
    satin->setDistance(50);
    // The satin's origin lies 50 pixels up from the press (angle 0 points along +y).
    drag({50, 50}, {50, 50 + 250});
    // The offset (0, 50) plus the drag (0, 250) makes 300, which is cut to 250, the upper end of
    // the satin's range.
    EXPECT_DOUBLE_EQ(satin->distance(), 250);
    EXPECT_DOUBLE_EQ(satin->angle(), 0);
    satin->setDistance(50);
    satin->setAngle(0);
    // Closes the step with the two setters above, so that undoing the drag returns to distance 50
    // and angle 0.
    undo().runLoopCycle();
    drag({50, 60}, {50, 10});
    // The drag by (0, -50) cancels the offset (0, 50) exactly. The distance 0 is raised to 1, the
    // lower end of the range, and a vector without length again gives the angle 270.
    EXPECT_DOUBLE_EQ(satin->distance(), 1);
    EXPECT_DOUBLE_EQ(satin->angle(), 270);
    undo().undo();
    EXPECT_DOUBLE_EQ(satin->distance(), 50);
    EXPECT_DOUBLE_EQ(satin->angle(), 0);
}

TEST_F(LayerEffectsToolTest, PatternOriginMovesByWholePixels) {
    const auto overlay = effects().addFillOverlay();
    auto& generator = *overlay->generator();
    generator.setContentType(qik::FillGenerator::ContentType::pattern);
    tool->setSelectedEffect(overlay);
    const cg::Point origin = generator.patternOrigin();
    // The movement is (10.4, -3.5), and the origin moves by the whole steps 10 and -4.
    drag({70, 70}, {80.4, 66.5});
    EXPECT_NEAR(generator.patternOrigin().x, origin.x + 10, 1e-9);
    EXPECT_NEAR(generator.patternOrigin().y, origin.y - 4, 1e-9);
    undo().undo();
    EXPECT_NEAR(generator.patternOrigin().x, origin.x, 1e-9);
    EXPECT_NEAR(generator.patternOrigin().y, origin.y, 1e-9);
    // A bevel's texture moves the same way, whatever its generator holds.
    const auto bevel = effects().addBevelEffect();
    bevel->setBumpPatternDepth(0.5);
    tool->setSelectedEffect(bevel);
    const cg::Point texture = bevel->bumpPatternGenerator()->patternOrigin();
    drag({5, 5}, {8, 9});
    EXPECT_NEAR(bevel->bumpPatternGenerator()->patternOrigin().x, texture.x + 3, 1e-9);
    EXPECT_NEAR(bevel->bumpPatternGenerator()->patternOrigin().y, texture.y + 4, 1e-9);
}

TEST_F(LayerEffectsToolTest, PatternOriginSnapsToTheCentreLineAndShowsTheGuide) {
    qik::sharedSnappingController().setSnapping(true);
    const auto stroke = effects().addStrokeEffect();
    auto& generator = *stroke->fillGenerator();
    generator.setContentType(qik::FillGenerator::ContentType::pattern);
    tool->setSelectedEffect(stroke);
    const cg::Point origin = generator.patternOrigin();
    // Moved to x = 48, two pixels from the vertical centre line; y well away from 0, 50, 100.
    const double dx = 48 - origin.x;
    const double dy = 23 - origin.y;
    press({60, 60});
    dragTo({60 + dx, 60 + dy});
    EXPECT_NEAR(generator.patternOrigin().x, 50, 1e-9);
    EXPECT_NEAR(generator.patternOrigin().y, 23, 1e-9);
    // The horizontal guide holds the x of a vertical line, because it is the horizontal position
    // that snapped. Nothing pulled y, so the other guide stays empty.
    EXPECT_EQ(tool->horizontalAlignmentGuide(), std::optional<double>(50));
    EXPECT_EQ(tool->verticalAlignmentGuide(), std::nullopt);
    // The movement is measured from the press and not from the snapped place: 48 - 20 gives 28,
    // where counting from 50 would give 30. The layer's right edge at 30 does not attract the
    // origin either.
    dragTo({60 + dx - 20, 60 + dy});
    EXPECT_NEAR(generator.patternOrigin().x, 28, 1e-9);
    EXPECT_EQ(tool->horizontalAlignmentGuide(), std::nullopt);
    // At x = 49 the origin is near the centre line again, so the guide returns within the same
    // gesture.
    dragTo({60 + dx + 1, 60 + dy});
    EXPECT_EQ(tool->horizontalAlignmentGuide(), std::optional<double>(50));
    // The release takes the guide away, so the overlay has to be updated once more or the line
    // would stay on screen.
    const int overlays = controller->overlayUpdates;
    release({60 + dx + 1, 60 + dy});
    EXPECT_EQ(tool->horizontalAlignmentGuide(), std::nullopt);
    EXPECT_GT(controller->overlayUpdates, overlays);
    EXPECT_FALSE(tool->draggingInfo().has_value());
    // The whole gesture is one step.
    undo().runLoopCycle();
    undo().undo();
    EXPECT_NEAR(generator.patternOrigin().x, origin.x, 1e-9);
    // No run loop cycle has ended since SetUp emptied the stack, so everything up to the release
    // lies in one group and a single undo leaves nothing.
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerEffectsToolTest, GradientPointIsPickedNearItsHandleStartFirst) {
    const auto overlay = effects().addFillOverlay();
    auto& generator = *overlay->generator();
    generator.setContentType(qik::FillGenerator::ContentType::gradient);
    tool->setSelectedEffect(overlay);
    // With both points in one place the press is equally near to each, and the start point wins.
    generator.setAbsoluteGradientFromPoint({40, 40});
    generator.setAbsoluteGradientToPoint({40, 40});
    press({42, 41});
    ASSERT_TRUE(tool->draggingInfo().has_value());
    // The pointer leads into the tool's own drag state, so it is read before the next mouse event
    // can change that state.
    const auto* drag = std::get_if<LayerEffectsTool::GradientDrag>(&*tool->draggingInfo());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->draggedPoint, LayerEffectsTool::GradientDrag::Point::from);
    dragTo({47, 36});
    release({47, 36});
    // The point moves by the pointer's movement, 47 - 42 = 5 and 36 - 41 = -5, from (40, 40) to
    // (45, 35). It does not jump to the pointer.
    EXPECT_NEAR(generator.absoluteGradientFromPoint().x, 45, 1e-9);
    EXPECT_NEAR(generator.absoluteGradientFromPoint().y, 35, 1e-9);
    EXPECT_NEAR(generator.absoluteGradientToPoint().x, 40, 1e-9);
    // Now apart: the end point is picked near it; away from both nothing starts.
    press({39, 41});
    ASSERT_TRUE(tool->draggingInfo().has_value());
    EXPECT_EQ(std::get<LayerEffectsTool::GradientDrag>(*tool->draggingInfo()).draggedPoint,
              LayerEffectsTool::GradientDrag::Point::to);
    release({39, 41});
    press({90, 90});
    EXPECT_FALSE(tool->draggingInfo().has_value());
    release({90, 90});
}

TEST_F(LayerEffectsToolTest, PressAndReleaseLeaveNoStepAndTheLockBeeps) {
    const auto satin = effects().addSatinEffect();
    undo().runLoopCycle();
    undo().removeAllActions();
    press({50, 50});
    // The gesture's group inside the event's.
    EXPECT_EQ(undo().groupingLevel(), 2);
    release({50, 50});
    // The release closes the gesture's group; the event's group stays open until the run loop
    // cycle ends. As both are empty, no undo step remains.
    EXPECT_EQ(undo().groupingLevel(), 1);
    undo().runLoopCycle();
    EXPECT_FALSE(undo().canUndo());

    layer->setLocks(qik::EditingLocks::editingLocked);
    undo().runLoopCycle();
    undo().removeAllActions();
    drag({50, 50}, {90, 90});
    // The whole refused gesture gives one beep, not one for each of its mouse events.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(undo().canUndo());
    EXPECT_DOUBLE_EQ(satin->distance(), 50);
    // Nothing selected to drag, or a colour fill: no group, no beep.
    layer->setLocks({});
    const auto overlay = effects().addFillOverlay();
    overlay->generator()->setContentType(qik::FillGenerator::ContentType::color);
    tool->setSelectedEffect(overlay);
    undo().runLoopCycle();
    press({50, 50});
    // Not even the event's group is opened, because a press with nothing to drag must not touch
    // the undo manager.
    EXPECT_EQ(undo().groupingLevel(), 0);
    release({50, 50});
    EXPECT_EQ(beeps, 1);
}

TEST_F(LayerEffectsToolTest, OverlayDrawsHandlesOfFillEffectsOnly) {
    tool->setSelectedEffect(effects().addSatinEffect());
    EXPECT_FALSE(tool->drawsToolOverlay());
    const auto stroke = effects().addStrokeEffect();
    tool->setSelectedEffect(stroke);
    EXPECT_TRUE(tool->drawsToolOverlay());
    auto& generator = *stroke->fillGenerator();
    generator.setContentType(qik::FillGenerator::ContentType::gradient);
    generator.setAbsoluteGradientFromPoint({20, 30});
    generator.setAbsoluteGradientToPoint({70, 30});
    constexpr std::size_t side = 100;
    // The alpha of the view pixel (x, y), y up, of the overlay drawn now.
    const auto alphaAt = [&](std::size_t x, std::size_t y) {
        // A new buffer of zero bytes for each probe, so any alpha found comes from this one
        // drawing.
        std::vector<std::byte> memory(side * side * 4);
        auto context = cg::BitmapContext::make(memory, side, side, 8, side * 4, cg::ColorSpace::deviceRGB(), 1);
        EXPECT_TRUE(context);
        tool->drawOverlay(controller->view, *context, {0, 0, 100, 100});
        // Rows are stored from the top while y counts upward. For (20, 70) the row is 100 - 1 - 70
        // = 29 and the byte 29 * 400 + 20 * 4 + 3 = 11683, the pixel's alpha.
        return std::to_integer<int>(memory[(side - 1 - y) * side * 4 + x * 4 + 3]);
    };
    // Page y runs down, view y up: page (20, 30) is view (20, 70).
    EXPECT_GT(alphaAt(20, 70), 0) << "start handle";
    EXPECT_GT(alphaAt(70, 70), 0) << "end handle";
    // Halfway between the handles at x = 20 and x = 70 nothing is drawn, so the overlay shows the
    // two points without a line joining them.
    EXPECT_EQ(alphaAt(45, 70), 0);
    generator.setGradientType(qic::GradientType::shaped);
    EXPECT_EQ(alphaAt(20, 70), 0);
    generator.setContentType(qik::FillGenerator::ContentType::pattern);
    const cg::Point origin = generator.patternOrigin();
    EXPECT_GT(alphaAt(static_cast<std::size_t>(origin.x), static_cast<std::size_t>(100 - origin.y)), 0);
}

} // namespace
} // namespace qiktest
