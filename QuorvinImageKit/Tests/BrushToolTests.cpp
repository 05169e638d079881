/*
 * Drives the brush, pencil and eraser tools with made-up mouse, key and tablet events and checks
 * the pixels, undo steps, overlays, colours and presets that result. A press gives the tool an
 * overlay that holds the stroke, drags feed that stroke, and the release leaves a commit for the
 * main queue, so a test has to drain the queue before it looks at the layer or the undo count. The
 * fixture supplies the page, the canvas and the records of beeps and presented errors. Tests that
 * run a table of cases on one page undo and empty the undo manager between cases, because the next
 * case counts from zero.
 */
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/BrushOutline.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/Tests/BrushPageTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <any>

namespace {

using qik::Brush;
using qik::BrushTool;
using qik::ToolEvent;
using qiktest::drainMainQueue;
using qiktest::pixel;
using qiktest::TestController;

Brush hardToolBrush(double size) {
    Brush b;
    b.setSizeValue(size);
    b.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
    b.setTappingDistance({0.25});
    return b;
}

// A 64 × 64 blue layer shown at zoom 2, its canvas the tools' target.
class BrushToolTest : public qiktest::BrushPageTest {
public:
    // The fixed seed makes any random choice of the brush come out the same on each run. The page
    // colour is opaque blue, so black paint, erased pixels and untouched pixels can be told apart.
    void SetUp() override {
        qik::seedBrushRandom(3);
        makeBrushPage({0, 0, 1, 1});
        recordBeepsAndErrors();
    }
    // The presenter is set through a free function and would outlive the fixture, so it is emptied
    // here. The base class is torn down first, while the presenter is still in place.
    void TearDown() override {
        BrushPageTest::TearDown();
        qik::setErrorPresenter({});
    }

    // Public because the case tables call it through a BrushToolTest reference, which protected
    // access would not allow from a test's derived class. It uses setBrushValue, which takes the
    // brush as it is, where setBrush would merge size and colour with the current brush. The drain
    // runs whatever this setup queued, so that it does not mix with what the test does next.
    template <typename T>
    std::shared_ptr<T> make() {
        auto tool = qik::Tool::make<T>(controller);
        tool->setTargetCanvas(canvas);
        tool->setBrushValue(hardToolBrush(6));
        drainMainQueue();
        return tool;
    }
};

TEST_F(BrushToolTest, AStrokeIsOneNamedUndoStepPerTool) {
    const struct {
        const char* what;
        std::function<std::shared_ptr<BrushTool>(BrushToolTest&)> make;
        std::string undoName;
        qiktest::Px painted;
    } cases[] = {
        {"brush", [](BrushToolTest& t) { return t.make<qik::RegularBrushTool>(); }, "Brush Stroke", {0, 0, 0, 1}},
        {"pencil", [](BrushToolTest& t) { return t.make<qik::PencilTool>(); }, "Pencil Stroke", {0, 0, 0, 1}},
        {"eraser", [](BrushToolTest& t) { return t.make<qik::EraserTool>(); }, "Erase", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto tool = c.make(*this);
        // The size 6 stroke covers about y 17 to 23, so the pixel at y 20.5 is well inside it and
        // the one at y 40.5 must still be blue.
        stroke(*tool, {{10, 20}, {30, 20}});
        EXPECT_EQ(page->undoManager()->undoCount(), 1U) << c.what;
        EXPECT_EQ(page->undoManager()->undoActionName(), c.undoName) << c.what;
        EXPECT_EQ(content(20.5, 20.5), c.painted) << c.what;
        EXPECT_EQ(content(20.5, 40.5), (qiktest::Px{0, 0, 1, 1})) << c.what;
        EXPECT_EQ(tool->brushStrokeOverlay(), nullptr) << c.what;
        EXPECT_EQ(canvas->toolOverlay(), nullptr) << c.what;
        page->undoManager()->undo();
        // After an undo the stroke could still be redone. Emptying the manager drops that too, so
        // the next tool again starts from a count of zero on an untouched layer.
        page->undoManager()->removeAllActions();
        EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{0, 0, 1, 1})) << c.what;
    }
}

TEST_F(BrushToolTest, AStrokeOutsideThePageNamesNothingAndLeavesNoOverlay) {
    auto tool = make<qik::RegularBrushTool>();
    // The dabs reach 3 pixels from their centres, so even the nearer end of this stroke stops at
    // -27, well clear of the page.
    stroke(*tool, {{-40, -40}, {-30, -40}});
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    EXPECT_EQ(tool->brushStrokeOverlay(), nullptr);
}

TEST_F(BrushToolTest, ShiftClickDrawsAStraightLineFromTheLastStroke) {
    auto tool = make<qik::RegularBrushTool>();
    // No earlier stroke: an ordinary dab at the click.
    stroke(*tool, {{10, 10}}, ToolEvent::shift);
    EXPECT_EQ(content(10.5, 10.5), (qiktest::Px{0, 0, 0, 1}));
    // The middle of the coming line is still blue here, so its turning black further down can only
    // come from the shift-click.
    EXPECT_EQ(content(30.5, 10.5), (qiktest::Px{0, 0, 1, 1}));
    // Now from (10, 10) to (50, 10) at once.
    tool->mouseDown(controller->view, at({50, 10}, ToolEvent::shift), 0.2F);
    // The overlay and the endpoint are read before the release, which shows that the press alone
    // lays down the whole line.
    ASSERT_NE(tool->brushStrokeOverlay(), nullptr);
    // Where the last dab of the line fell, at most one spacing short of the click.
    EXPECT_NEAR(tool->lastBrushStrokeEndpoint()->x, 50, 1.5);
    tool->mouseUp(controller->view, at({50, 10}), 1);
    drainMainQueue();
    EXPECT_EQ(content(30.5, 10.5), (qiktest::Px{0, 0, 0, 1}));
    // Shift with another modifier: no line.
    stroke(*tool, {{50, 50}}, ToolEvent::shift | ToolEvent::command);
    // The last stroke ended near (50, 10), so a line to the new click at (50, 50) would have
    // crossed this pixel.
    EXPECT_EQ(content(50.5, 30.5), (qiktest::Px{0, 0, 1, 1}));
    // Another target forgets the endpoint; the same one again does not.
    tool->setTargetCanvas(canvas);
    EXPECT_TRUE(tool->lastBrushStrokeEndpoint().has_value());
    // Passing through null is enough to lose the endpoint; setting the same canvas again
    // afterwards does not bring it back.
    tool->setTargetCanvas(nullptr);
    tool->setTargetCanvas(canvas);
    EXPECT_FALSE(tool->lastBrushStrokeEndpoint().has_value());
}

TEST_F(BrushToolTest, DragPressureIsRaisedToATenth) {
    auto tool = make<qik::RegularBrushTool>();
    tool->mouseDown(controller->view, at({10, 10}), 1);
    std::vector<double> seen;
    // The stroke exists only once the button is down, so the callback can be replaced only after
    // mouseDown. It holds a reference to the vector, which therefore has to be declared before it
    // and live until the release.
    tool->brushStrokeOverlay()->brushStroke().continueStrokeCallback =
        [&](qik::BrushStroke&, cg::Point, double pressure) { seen.push_back(pressure); };
    // The pointer stays at one place, yet each drag must still reach the callback. Four drags give
    // four entries, and neither the press nor the release adds one.
    for (const float p : {0.0F, 0.05F, 0.1F, 0.5F}) {
        tool->mouseDragged(controller->view, at({20, 10}), p);
    }
    tool->mouseUp(controller->view, at({20, 10}), 1);
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_DOUBLE_EQ(seen[0], 0.1);
    EXPECT_DOUBLE_EQ(seen[1], 0.1);
    // The float 0.1F widens to about 0.1000000015, more than the few units in the last place that
    // EXPECT_DOUBLE_EQ forgives. The boundary value must therefore arrive as the double 0.1, not
    // merely as the widened float.
    EXPECT_DOUBLE_EQ(seen[2], 0.1);
    EXPECT_DOUBLE_EQ(seen[3], 0.5);
}

TEST_F(BrushToolTest, LocksThatStopPaintingBeepOthersPaint) {
    const struct {
        qik::EditingLocks locks;
        bool paints;
    } cases[] = {
        {qik::EditingLocks::contentLocked, false},
        {qik::EditingLocks::editingLocked, false},
        {qik::EditingLocks::transparencyLocked, true},
        {qik::EditingLocks::positionLocked, true},
    };
    // One tool serves all the cases, and the two locks that refuse come first. At those cases no
    // stroke has painted yet, so a null active brush means that the refused press did not set one.
    auto tool = make<qik::RegularBrushTool>();
    for (const auto& c : cases) {
        canvas->setLocks(c.locks);
        beeps = 0;
        stroke(*tool, {{20, 20}});
        EXPECT_EQ(beeps, c.paints ? 0 : 1) << c.locks.rawValue;
        // This also relies on setLocks leaving no undo step of its own; otherwise the refused
        // cases would find something to undo.
        EXPECT_EQ(page->undoManager()->canUndo(), c.paints) << c.locks.rawValue;
        EXPECT_EQ(tool->activeBrush() != nullptr, c.paints) << c.locks.rawValue;
        // The cursor depends on the locks as they are now, so it has to be asked for before they
        // are lifted below.
        EXPECT_EQ(tool->cursor(at({20, 20}), controller->view) ==
                      qik::Cursor::system(qik::Cursor::Shape::operationNotAllowed),
                  !c.paints)
            << c.locks.rawValue;
        // The lock comes off first so that the undo, and the next case, work on an unlocked
        // canvas.
        canvas->setLocks({});
        if (page->undoManager()->canUndo()) {
            page->undoManager()->undo();
        }
        page->undoManager()->removeAllActions();
    }
}

// The outline follows the pointer at the tip's size times the zoom: a black line on the tip's
// edge, a white halo either side of it (wider on a denser display), clear inside and beyond.
TEST_F(BrushToolTest, TheOutlineTracesTheTipAtTheViewsZoom) {
    auto tool = make<qik::RegularBrushTool>();
    tool->setBrushValue(hardToolBrush(20));
    drainMainQueue();
    // Renders one pixel whose lower corner is at (x, y) into four floats, hence the 16 bytes per
    // row. The index 0 read below is red, enough to tell black from white, and index 3 is alpha.
    const auto rgba = [](const ci::Image& image, double x, double y) {
        std::vector<float> p(4);
        ci::Context().render(image, {x, y, 1, 1}, ci::RenderDestination::memory(p.data(), 1, 1, 16, ci::Format::RGBAf));
        return p;
    };
    const cg::Point pointer{150, 120};
    struct Case {
        double backing;
        double haloOut; // the distance beyond the edge that is still halo
    };
    // The halo is sampled at 150 + 20 + 2.5 = 172.5 for backing 1 and at 175.5 for backing 2,
    // while 182 must be clear for both. The edge is at 170 in both cases, since the backing scale
    // changes the line's thickness and not the tip's size.
    for (const Case c : {Case{1, 2.5}, Case{2, 5.5}}) {
        controller->view.backing = c.backing;
        const auto outline = tool->brushOutlineImage(controller->view, pointer);
        ASSERT_TRUE(outline) << c.backing;
        // Zoom 2: the 20-pixel tip is 40 view pixels across, its edge 20 from the pointer.
        const auto edge = rgba(*outline, pointer.x + 19.5, pointer.y);
        EXPECT_NEAR(edge[3], 1, 1e-3) << c.backing;
        EXPECT_NEAR(edge[0], 0, 1e-3) << "black";
        const auto halo = rgba(*outline, pointer.x + 20 + c.haloOut, pointer.y);
        EXPECT_NEAR(halo[3], 1, 1e-3) << c.backing;
        EXPECT_NEAR(halo[0], 1, 1e-3) << "white";
        EXPECT_NEAR(rgba(*outline, pointer.x, pointer.y)[3], 0, 1e-3) << "clear inside";
        EXPECT_NEAR(rgba(*outline, pointer.x + 32, pointer.y)[3], 0, 1e-3) << "clear beyond";
        EXPECT_NEAR(rgba(*outline, pointer.x, pointer.y - 19.5)[3], 1, 1e-3) << "round: the bottom edge too";
    }
    // The loop leaves the backing at 2, so it is put back before the checks of missing outlines.
    controller->view.backing = 1;
    // A tip under 8 view pixels has no outline; nor has a locked target.
    tool->setBrushValue(hardToolBrush(3));
    // Size 3 at zoom 2 is 6 view pixels, under the limit of 8.
    EXPECT_FALSE(tool->brushOutlineImage(controller->view, pointer));
    // The same limit asked of the function directly, with a tip 7 pixels wide, just below it.
    EXPECT_FALSE(qik::brushOutline(ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, 7, 7}), 1));
    // Back to a size that did get an outline above, so that only the lock can be the reason for
    // the missing one.
    tool->setBrushValue(hardToolBrush(20));
    canvas->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_FALSE(tool->brushOutlineImage(controller->view, pointer));
    canvas->setLocks({});
}

// A commit that fails must not vanish: the stroke did not reach the layer.
TEST_F(BrushToolTest, AFailedCommitIsPresentedOnce) {
    auto tool = make<qik::RegularBrushTool>();
    tool->mouseDown(controller->view, at({20, 20}), 1);
    tool->mouseUp(controller->view, at({20, 20}), 1);
    // The lock is set between the release and the drain. The press has already been accepted, so
    // it is the queued commit that meets the lock and fails.
    canvas->setLocks(qik::EditingLocks::contentLocked);
    drainMainQueue();
    // The whole vector is compared, so a second presentation of the same error would fail here as
    // well.
    EXPECT_EQ(presented, std::vector{210});
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    EXPECT_EQ(tool->brushStrokeOverlay(), nullptr);
}

// A press that comes before the previous stroke's commit has run paints all the same.
TEST_F(BrushToolTest, APressDuringTheCommitGivesTwoUndoSteps) {
    auto tool = make<qik::RegularBrushTool>();
    tool->mouseDown(controller->view, at({10, 10}), 1);
    tool->mouseUp(controller->view, at({10, 10}), 1);
    page->undoManager()->runLoopCycle();
    // The main queue has not been drained since the first release, so that stroke's commit is
    // still waiting when this press arrives. A drain before this line would turn the test into two
    // ordinary strokes.
    tool->mouseDown(controller->view, at({40, 40}), 1);
    page->undoManager()->runLoopCycle();
    tool->mouseUp(controller->view, at({40, 40}), 1);
    drainMainQueue();
    page->undoManager()->runLoopCycle();
    // The two dabs are 30 pixels apart on both axes and only 6 wide, so each pixel checked below
    // can have been painted by its own stroke only.
    EXPECT_EQ(page->undoManager()->undoCount(), 2U);
    EXPECT_EQ(content(10.5, 10.5), (qiktest::Px{0, 0, 0, 1}));
    EXPECT_EQ(content(40.5, 40.5), (qiktest::Px{0, 0, 0, 1}));
    EXPECT_TRUE(presented.empty());
}

TEST_F(BrushToolTest, AStrokeOnTheSelectionMaskItselfIsNotConfinedByIt) {
    auto tool = make<qik::RegularBrushTool>();
    const auto& mask = page->selectionMask()->canvas();
    // An all-selected, never-painted mask confines nothing either.
    tool->mouseDown(controller->view, at({20, 20}), 1);
    // The stroke refers to its mask weakly, and the page keeps the mask alive, so an expired
    // pointer here means that none was assigned.
    EXPECT_TRUE(tool->brushStrokeOverlay()->brushStroke().selectionMask.expired());
    tool->mouseUp(controller->view, at({20, 20}), 1);
    drainMainQueue();
    // Half grey makes the mask more than a plain select-all, so the next stroke has to carry it.
    mask->setBackgroundColor(qic::PixelGray32{0.5F});
    tool->mouseDown(controller->view, at({20, 20}), 1);
    EXPECT_EQ(tool->brushStrokeOverlay()->brushStroke().selectionMask.lock(), mask);
    tool->mouseUp(controller->view, at({20, 20}), 1);
    drainMainQueue();
    // The mask is still half grey, so it would confine a stroke on the layer. Being the target
    // itself is now the only reason for the stroke to go without it.
    tool->setTargetCanvas(mask);
    tool->mouseDown(controller->view, at({20, 20}), 1);
    ASSERT_NE(tool->brushStrokeOverlay(), nullptr);
    EXPECT_TRUE(tool->brushStrokeOverlay()->brushStroke().selectionMask.expired());
    tool->mouseUp(controller->view, at({20, 20}), 1);
}

TEST_F(BrushToolTest, PickingABrushKeepsSizeAndColourUnlessItSetsThem) {
    // The picked brush is green and the current one red. With the same identifier the picked size
    // of 40 is taken even though the preset does not set it; with another one the current 12.7 is
    // cut to 12 unless the preset sets the size. The colour stays red unless the preset sets it,
    // whatever the identifier.
    const struct {
        const char* what;
        std::string identifier;
        double pickedSize;
        bool setsSize, setsColor;
        double currentSize;
        double size;
        qic::PixelRGBA32 color;
    } cases[] = {
        {"same id: stored size, current colour", "current", 40, false, false, 12.7, 40, {1, 0, 0, 1}},
        {"other: current size floored", "other", 40, false, false, 12.7, 12, {1, 0, 0, 1}},
        {"other: sets its size", "other", 40, true, false, 12.7, 40, {1, 0, 0, 1}},
        {"other: sets its colour", "other", 40, false, true, 12.7, 12, {0, 1, 0, 1}},
    };
    auto tool = make<qik::RegularBrushTool>();
    for (const auto& c : cases) {
        Brush current = hardToolBrush(c.currentSize);
        current.setIdentifier("current");
        current.setColor({1, 0, 0, 1});
        // setBrushValue installs the starting brush without any merging, so each case begins from
        // its own state; the rules under test apply in setBrush below.
        tool->setBrushValue(current);
        Brush picked = hardToolBrush(c.pickedSize);
        picked.setIdentifier(c.identifier);
        picked.setColor({0, 1, 0, 1});
        picked.setSettingSizeFromPreset(c.setsSize);
        picked.setSettingColorFromPreset(c.setsColor);
        tool->setBrush(picked);
        EXPECT_EQ(tool->brush().size().value, c.size) << c.what;
        EXPECT_EQ(tool->brush().color(), c.color) << c.what;
        // The tool's primary colour has to follow the brush's colour, whichever of the two was
        // kept.
        EXPECT_EQ(tool->primaryColor(), c.color) << c.what;
    }
}

TEST_F(BrushToolTest, ColourChangesAreOpaqueAndAnnounced) {
    auto tool = make<qik::RegularBrushTool>();
    std::vector<qic::PixelRGBA32> announced;
    // Observing with this tool as the sender keeps announcements of other tools out of the count.
    const auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        BrushTool::brushColorDidChangeNotification, tool.get(), [&](const fnd::Notification& n) {
            announced.push_back(std::any_cast<qic::PixelRGBA32>(n.userInfo.at(std::string(BrushTool::colorKey))));
        });
    tool->setPrimaryColor(qic::PixelRGBA32{0.2F, 0.4F, 0.6F, 0.5F});
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0.2F, 0.4F, 0.6F, 1}));
    // No colour is a valid argument and changes nothing: the two announcements counted below
    // belong to the call before it and the notification after it.
    tool->setPrimaryColor(std::nullopt);
    fnd::Notification fromWell{"well", nullptr, {{"Color", std::any(qic::PixelRGBA32{1, 1, 0, 0.3F})}}};
    tool->takeColorFromNotification(fromWell);
    // Announcements are queued, so the observer has to stay registered until the drain has run
    // them. Both run after the last change, and only the final colour is checked by value.
    drainMainQueue();
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{1, 1, 0, 1}));
    // One task per change; each compares with the colour it replaced.
    ASSERT_EQ(announced.size(), 2U);
    EXPECT_EQ(announced.back(), (qic::PixelRGBA32{1, 1, 0, 1}));
}

TEST_F(BrushToolTest, ColourKeysOfTheBrush) {
    auto tool = make<qik::RegularBrushTool>();
    // Quarters and halves are exact in binary, so inverting twice gives back exactly this colour
    // and plain equality can be used.
    tool->setPrimaryColor(qic::PixelRGBA32{0.25F, 0.5F, 1, 1});
    const auto key = [&](std::string characters, std::uint32_t modifiers, bool repeat = false, bool caps = false) {
        ToolEvent e;
        e.characters = std::move(characters);
        e.modifiers = modifiers;
        e.isRepeat = repeat;
        e.capsLock = caps;
        return tool->keyDown(e);
    };
    EXPECT_TRUE(key("x", 0));
    // Each colour channel becomes one minus itself, 0.25 to 0.75, 0.5 to 0.5 and 1 to 0, while
    // alpha stays 1.
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0.75F, 0.5F, 0, 1}));
    // A held key inverts once.
    EXPECT_TRUE(key("x", 0, true));
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0.75F, 0.5F, 0, 1}));
    EXPECT_TRUE(key("x", 0));
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0.25F, 0.5F, 1, 1}));
    // False means that the tool did not take the key. Shift, caps lock and an unknown letter are
    // all turned down, and the colour check that follows covers the three together.
    EXPECT_FALSE(key("X", ToolEvent::shift));
    EXPECT_FALSE(key("d", 0, false, true));
    EXPECT_FALSE(key("q", 0));
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0.25F, 0.5F, 1, 1}));
    EXPECT_TRUE(key("d", 0));
    EXPECT_EQ(tool->brush().color(), (qic::PixelRGBA32{0, 0, 0, 1}));
    auto eraser = make<qik::EraserTool>();
    ToolEvent x;
    x.characters = "x";
    // The eraser does not take the key that inverts the brush's colour.
    EXPECT_FALSE(eraser->keyDown(x));
}

TEST_F(BrushToolTest, OptionAloneStartsTheColourSampler) {
    auto tool = make<qik::RegularBrushTool>();
    // Counts the requests for sampling, which is how the test sees that the tool has passed the
    // option key on to its panels.
    struct SamplingPanel final : qik::ToolPanel {
        int samplings = 0;
        void updateControlsFromTool() override {}
        void startColorSampling() override { ++samplings; }
    } panel;
    tool->addToolViewController(panel);
    for (const std::uint32_t flags : {std::uint32_t{ToolEvent::option}, ToolEvent::option | ToolEvent::shift,
                                      ToolEvent::option | ToolEvent::command}) {
        ToolEvent e;
        e.modifiers = flags;
        // Of the three flag changes only the first is option by itself; the other two hold a
        // second modifier and must not start sampling, so the count ends at 1.
        tool->flagsChanged(e);
    }
    // The panel is a local declared after the tool and so is destroyed before it; it is taken off
    // the tool while it still exists.
    tool->removeToolViewController(panel);
    EXPECT_EQ(panel.samplings, 1);
}

TEST_F(BrushToolTest, PresetsOfBrushPencilAndEraser) {
    auto brushTool = make<qik::RegularBrushTool>();
    Brush red = hardToolBrush(17);
    red.setColor({1, 0, 0, 1});
    brushTool->setBrushValue(red);
    brushTool->setBlendMode(qic::BlendMode::multiply);
    const auto settings = brushTool->currentToolSettings();
    // The brush tool stores its blend mode next to the brush, unlike the eraser further down,
    // which has a single row.
    EXPECT_NE(settings.find("Mode"), nullptr);

    auto other = make<qik::RegularBrushTool>();
    other->applyPreset(settings);
    EXPECT_EQ(other->brush(), brushTool->brush());
    EXPECT_EQ(other->blendMode(), qic::BlendMode::multiply);
    // Values of the wrong kind change nothing.
    fnd::plist::Dictionary wrong;
    wrong.set("Brush", fnd::plist::Value(std::string("not a brush")));
    wrong.set("Mode", fnd::plist::Value(std::string("no such mode")));
    other->applyPreset(wrong);
    EXPECT_EQ(other->brush(), brushTool->brush());
    EXPECT_EQ(other->blendMode(), qic::BlendMode::multiply);

    // The eraser stores only the brush and erases with black Normal whatever the preset says.
    auto eraser = make<qik::EraserTool>();
    const auto eraserRows = eraser->presetSettings();
    ASSERT_EQ(eraserRows.size(), 1U);
    EXPECT_EQ(eraserRows[0]->name(), "Brush");
    // These settings carry a red brush and Multiply. The pixel must still come out fully clear, so
    // neither may affect the erasing.
    eraser->applyPreset(settings);
    stroke(*eraser, {{20, 20}});
    EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{0, 0, 0, 0}));
}

TEST_F(BrushToolTest, ThePencilPaintsHardDabsAndKeepsItsSoftBrush) {
    auto pencil = make<qik::PencilTool>();
    Brush soft = hardToolBrush(9.6);
    soft.setHardness({0.1, 0, qik::PencilEffectDirection::down, 0});
    pencil->setBrushValue(soft);
    stroke(*pencil, {{20, 20}});
    // The stroke was painted with a hard tip, but the tool's own brush must keep its 0.1, or the
    // setting would be lost after the first stroke.
    EXPECT_DOUBLE_EQ(pencil->brush().hardness().value, 0.1);
    // Size 9 aligned to pixels: the dab's edge pixel is wholly painted or not at all.
    for (const double x : {16.5, 17.5, 22.5, 23.5, 24.5, 25.5}) {
        // Index 2 is the blue channel: 1 where the blue layer is untouched and 0 where black
        // covers it. Alpha would be 1 in both cases on this opaque layer and tell nothing. A soft
        // or unaligned edge would give values in between.
        const float alpha = content(x, 20.5)[2];
        EXPECT_TRUE(alpha == 0 || alpha == 1) << x << " " << alpha;
    }
    EXPECT_EQ(content(20.5, 20.5), (qiktest::Px{0, 0, 0, 1}));
}

// What the window stands in for a tool not built yet.
class StandInBrushTool final : public qik::Tool {
public:
    // Copies the name into a string of its own, because a string_view does not keep its characters
    // alive. The view that name() returns is valid as long as the tool is.
    StandInBrushTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, std::string_view name)
        : qik::Tool(controller), m_name(name) {}
    [[nodiscard]] std::string_view name() const override { return m_name; }

private:
    std::string m_name;
};

TEST_F(BrushToolTest, TheStylusEraserEndSwitchesTheBrushGroup) {
    qik::setStandInToolMaker(
        [](const qik::ToolKind& kind, bool, const std::shared_ptr<qik::ImageKitDocumentController>& owner) {
            return std::shared_ptr<qik::Tool>(qik::Tool::make<StandInBrushTool>(owner, kind.name));
        });
    qik::BrushToolGroup group(controller);
    qik::EraseToolGroup erasers(controller);
    // The maker is set for the whole process, so it is removed as soon as both groups are built.
    qik::setStandInToolMaker(nullptr);
    ASSERT_EQ(group.tools().size(), 3U);
    EXPECT_EQ(group.tools()[0]->name(), "RegularBrushTool");
    EXPECT_EQ(group.tools()[1]->name(), "PencilTool");
    EXPECT_EQ(group.tools()[2]->name(), "ColorReplacementBrushTool");
    ASSERT_EQ(erasers.tools().size(), 3U);
    EXPECT_EQ(erasers.tools()[0]->name(), "EraserTool");

    const auto proximity = [](ToolEvent::PointerType type, bool entering) {
        ToolEvent e;
        e.pointerType = type;
        e.isEnteringProximity = entering;
        return e;
    };
    // The eraser end coming near selects index 2, the colour replacement tool, and remembers the
    // index it left; the pen end coming near goes back to it. From the pencil that is 1 to 2 to 1.
    // If index 2 is already selected there is nothing to remember, so the pen leaves it there.
    const struct {
        const char* what;
        std::size_t selected;
        std::vector<ToolEvent> events;
        std::size_t afterwards;
    } cases[] = {
        {"pencil, eraser end", 1, {proximity(ToolEvent::PointerType::eraser, true)}, 2},
        {"pencil, eraser end, pen end",
         1,
         {proximity(ToolEvent::PointerType::eraser, true), proximity(ToolEvent::PointerType::pen, true)},
         1},
        {"leaving changes nothing", 0, {proximity(ToolEvent::PointerType::eraser, false)}, 0},
        // Nothing stored: turning the stylus back stays.
        {"replacement already, eraser then pen",
         2,
         {proximity(ToolEvent::PointerType::eraser, true), proximity(ToolEvent::PointerType::pen, true)},
         2},
    };
    for (const auto& c : cases) {
        group.setSelectedToolIndex(c.selected);
        for (const auto& e : c.events) {
            group.tabletProximity(e);
        }
        EXPECT_EQ(group.selectedToolIndex(), c.afterwards) << c.what;
        // Uses up an index that the case left remembered. After the first case that is still 1,
        // and without this step it would carry over into the next one.
        group.tabletProximity(proximity(ToolEvent::PointerType::pen, true));
    }
    // Runs what the changes of selection may have queued while the groups and their tools still
    // exist.
    drainMainQueue();
}

} // namespace
