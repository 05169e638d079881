// The move and transform option panels against the tool tests' small host: refused amounts
// and sizes beep and change nothing, accepted ones reach the tools; the controls follow
// the selection, the locks and the target's placement.
#include "QuorvinImageKit/UI/Tools/MoveToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/TransformToolViewController.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// The cast is unchecked: the layer must have a content canvas, and that canvas must be a
// PaintableCanvas.
qik::PaintableCanvas& panelCanvasOf(const qik::ContentLayer& layer) {
    return static_cast<qik::PaintableCanvas&>(*layer.contentCanvas());
}

// A pixel layer of one colour over `rect` (page coordinates), written without undo.
std::shared_ptr<qik::ContentLayer> panelPixelLayer(const std::shared_ptr<qik::Page>& page, ci::Color color,
                                                   const cg::Rect& rect) {
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    // The guard lasts until the function returns, so it covers the pixel write but not the
    // addLayer call before it.
    const fnd::UndoRegistrationOff off(page->undoManager());
    panelCanvasOf(*layer).setPixels(ci::Image::constant(color).cropped(rect), rect, qik::CoordinateSpace::page,
                                    page->bitDepth());
    return layer;
}
using Quality = qik::PixelBufferTransformAffine::Quality;

// Shared setup for both panels: a 400 by 400 page with one red layer, 100 by 50 at (100, 100),
// which the test controller reports as its item. Tests build their tool on this controller and
// count refusals through the beep handler.
class OptionPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qik::setSystemBeepHandler([this] { ++beeps; });
        page = qik::Page::make();
        page->setSize({400, 400});
        controller->page = page;
        controller->view.shownPage = page;
        layer = panelPixelLayer(page, {1, 0, 0, 1}, {100, 100, 100, 50});
        controller->item = layer;
        // The map is keyed by the raw layer pointer; the fixture's own shared_ptr keeps that layer
        // alive for the whole test.
        controller->canvases[layer.get()] = layer->contentCanvas();
        page->undoManager()->runLoopCycle();
    }
    // The queue is drained while the fixture still exists. The handler captures this, so it has to
    // be cleared before the fixture goes away, or a later beep would write to a destroyed counter.
    void TearDown() override {
        qiktest::drainMainQueue();
        qik::setSystemBeepHandler({});
    }
    [[nodiscard]] cg::Point origin() const { return layer->contentExtent().origin; }

    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    int beeps = 0;
};

// ---- Move panel

TEST_F(OptionPanelTest, NudgeAmountsOutOfRangeResetTheFieldAndBeep) {
    const auto tool = qik::Tool::make<qik::MoveTool>(controller, *defaults);
    qik::ui::MoveToolViewController panel(tool);
    (void)panel.view();
    auto* field = panel.ui().moveAmountTextField;
    EXPECT_EQ(field->text(), "1");
    int expectedBeeps = 0;
    // Each refused amount must beep exactly once and put the last accepted step, 1, back in the
    // field. The cases are zero, a negative number, one that is too large and an empty field.
    for (const char* amount : {"0", "-5", "40000", ""}) {
        field->setText(amount);
        panel.moveItemsLeft();
        EXPECT_EQ(field->text(), "1") << amount;
        EXPECT_EQ(beeps, ++expectedBeeps) << amount;
    }
    // None of the four refusals moved the layer or reached the stored step.
    EXPECT_EQ(origin(), (cg::Point{100, 100}));
    EXPECT_EQ(defaults->integer(qik::MoveTool::steppingAmountKey), 1);
    // Left takes 10 from x, and down adds 10 to y because page coordinates grow downwards. The
    // second move reuses the 10 still in the field, and the accepted amount is saved in the
    // defaults.
    field->setText("10");
    panel.moveItemsLeft();
    EXPECT_EQ(origin(), (cg::Point{90, 100}));
    panel.moveItemsDown();
    EXPECT_EQ(origin(), (cg::Point{90, 110}));
    EXPECT_EQ(defaults->integer(qik::MoveTool::steppingAmountKey), 10);
    EXPECT_EQ(beeps, expectedBeeps);
}

TEST_F(OptionPanelTest, TheMovePanelFollowsTheSelectionLocksAndMode) {
    const auto tool = qik::Tool::make<qik::MoveTool>(controller, *defaults);
    qik::ui::MoveToolViewController panel(tool);
    (void)panel.view();
    // The test refreshes the panel by hand after each change to the layer or the tool, before it
    // looks at the controls.
    panel.updateControlsFromTool();
    EXPECT_TRUE(panel.ui().moveLeftButton->isEnabled());
    EXPECT_FALSE(panel.panelUi().toolTargetIndicator->isDrawingLockedBadge());
    layer->setLocks(qik::EditingLocks::positionLocked);
    panel.updateControlsFromTool();
    EXPECT_TRUE(panel.panelUi().toolTargetIndicator->isDrawingLockedBadge());
    for (auto* b :
         {panel.ui().moveLeftButton, panel.ui().moveRightButton, panel.ui().moveUpButton, panel.ui().moveDownButton}) {
        EXPECT_FALSE(b->isEnabled());
    }
    // One layer off the page's left edge: only the align queries that would move it say yes.
    layer->setLocks({});
    panel.updateControlsFromTool();
    EXPECT_TRUE(panel.ui().alignButtons[0]->isEnabled());
    EXPECT_FALSE(panel.ui().distributeButtons[0]->isEnabled()); // fewer than three layers

    // The popup's item data and the argument of updateAutoSelectMode are numbered differently:
    // data 1 selects group here, while updateAutoSelectMode(1) below selects layer.
    panel.ui().autoSelectPopupButton->setCurrentIndex(panel.ui().autoSelectPopupButton->findData(1));
    panel.updateAutoSelectModeFromPopup();
    EXPECT_EQ(tool->autoSelectMode(), qik::MoveTool::AutoSelectMode::group);
    panel.ui().autoSelectCheckbox->setChecked(false);
    panel.toggleAutoSelect();
    EXPECT_EQ(tool->autoSelectMode(), qik::MoveTool::AutoSelectMode::none);
    panel.updateControlsFromTool();
    // With auto-select off there is no mode to choose, so the popup is disabled.
    EXPECT_FALSE(panel.ui().autoSelectPopupButton->isEnabled());
    panel.updateAutoSelectMode(1);
    EXPECT_EQ(tool->autoSelectMode(), qik::MoveTool::AutoSelectMode::layer);
    // 7 matches no mode, so the call is ignored and the layer mode set just before stays.
    panel.updateAutoSelectMode(7);
    EXPECT_EQ(tool->autoSelectMode(), qik::MoveTool::AutoSelectMode::layer);
}

// ---- Transform panel

class TransformPanelTest : public OptionPanelTest {
protected:
    // The base setup has to run first, because the tool is made on a controller that must already
    // have its page, item and canvas.
    void SetUp() override {
        OptionPanelTest::SetUp();
        tool = qik::Tool::make<qik::TransformTool>(controller);
        panel = std::make_unique<qik::ui::TransformToolViewController>(tool);
        (void)panel->view();
    }
    // The panel is destroyed before the base class drains the queue, so work left over from it
    // runs while the controller, the layer and the beep handler still exist.
    void TearDown() override {
        panel.reset();
        OptionPanelTest::TearDown();
    }
    // QLineEdit::setText does not emit editingFinished, so the entry is handed to the panel
    // directly, as if the user had committed it.
    void enter(QLineEdit* field, const char* text) {
        field->setText(text);
        panel->takeTextFieldInput(field);
    }
    [[nodiscard]] const qik::PixelBufferTransformAffine& placement() const {
        return panelCanvasOf(*layer).pixelBufferTransform();
    }

    std::shared_ptr<qik::TransformTool> tool;
    std::unique_ptr<qik::ui::TransformToolViewController> panel;
};

TEST_F(TransformPanelTest, WithoutATargetEverythingIsReadOnly) {
    // Having no target is shown much like a locked one: the text fields become read-only, the
    // slider and buttons are disabled, and the indicator draws its locked badge. The sizes are
    // blank instead of zero.
    tool->setTargetCanvas(nullptr);
    panel->updateControlsFromTool();
    const auto& ui = panel->ui();
    EXPECT_EQ(ui.originalSizeLabel->text(), "–");
    EXPECT_TRUE(ui.horizontalSizeTextField->text().isEmpty());
    EXPECT_TRUE(ui.verticalSizeTextField->text().isEmpty());
    for (auto* field :
         {ui.horizontalSizeTextField, ui.verticalSizeTextField, ui.horizontalScaleTextField, ui.verticalScaleTextField,
          ui.rotationTextField, ui.horizontalSkewTextField, ui.verticalSkewTextField}) {
        EXPECT_TRUE(field->isReadOnly());
    }
    EXPECT_FALSE(ui.rotationSlider->isEnabled());
    EXPECT_FALSE(ui.rotateClockwiseButton->isEnabled());
    EXPECT_FALSE(ui.flipVerticallyButton->isEnabled());
    EXPECT_FALSE(ui.rasterizeButton->isEnabled());
    EXPECT_TRUE(panel->panelUi().toolTargetIndicator->isDrawingLockedBadge());
}

TEST_F(TransformPanelTest, ShowsThePlacementAndTakesSizesWithTheScalesSign) {
    tool->setHorizontalScale(1.5);
    tool->setVerticalScale(-2);
    panel->updateControlsFromTool();
    const auto& ui = panel->ui();
    EXPECT_EQ(ui.originalSizeLabel->text(), "100 × 50 px");
    // Sizes are shown without a sign: 100 * 1.5 is 150, and 50 * 2 is 100 although the vertical
    // scale is -2. Only the scale field shows the flip.
    EXPECT_EQ(ui.horizontalSizeTextField->text(), "150");
    EXPECT_EQ(ui.verticalSizeTextField->text(), "100");
    EXPECT_EQ(ui.horizontalScaleTextField->text(), "150%");
    EXPECT_EQ(ui.verticalScaleTextField->text(), "-200%");
    // A typed size keeps the sign of the current scale: 25 / 50 is 0.5, and the layer stays
    // flipped, so the scale becomes -0.5.
    enter(ui.verticalSizeTextField, "25");
    EXPECT_DOUBLE_EQ(placement().scale().height, -0.5);

    // This is a copy. A reference to the live placement would make the comparison at the end
    // compare it with itself.
    const auto before = placement();
    int expectedBeeps = 0;
    for (const char* width : {"0", "-10", "40000", "x"}) {
        enter(ui.horizontalSizeTextField, width);
        EXPECT_EQ(beeps, ++expectedBeeps) << width;
    }
    // Scales (percentages) beyond what the tool takes beep the same way.
    for (const char* scale : {"4000000", "-3276800%", "x%"}) {
        enter(ui.horizontalScaleTextField, scale);
        EXPECT_EQ(beeps, ++expectedBeeps) << scale;
    }
    EXPECT_EQ(placement(), before);
}

TEST_F(TransformPanelTest, RotationAndSkewEntriesAreClamped) {
    const auto& ui = panel->ui();
    struct Case {
        QLineEdit* field;
        const char* text;
        double expected;
        // A plain function pointer is enough because the lambdas below capture nothing.
        double (*read)(const qik::PixelBufferTransformAffine&);
    };
    const auto rotation = [](const qik::PixelBufferTransformAffine& p) { return p.rotationAngle(); };
    const auto skewX = [](const qik::PixelBufferTransformAffine& p) { return p.skew().x; };
    const auto skewY = [](const qik::PixelBufferTransformAffine& p) { return p.skew().y; };
    // Typed angles are clamped, not wrapped: 400 becomes 359 instead of 40, and -30 becomes 0
    // instead of 330. Skews stop at 89 degrees either way. Unlike a bad size, these entries are
    // accepted without a beep.
    for (const Case& c :
         {Case{ui.rotationTextField, "400", 359, rotation}, Case{ui.rotationTextField, "-30", 0, rotation},
          Case{ui.horizontalSkewTextField, "120", 89, skewX}, Case{ui.verticalSkewTextField, "-95", -89, skewY}}) {
        enter(c.field, c.text);
        EXPECT_NEAR(c.read(placement()), c.expected, 1e-9) << c.text;
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(TransformPanelTest, QuarterTurnsAddToTheCurrentAngle) {
    // The tool takes radians, while the placement reports degrees.
    tool->setRotation(300 * std::numbers::pi / 180, false);
    // Turns wrap within 360 degrees, unlike typed angles: 300 + 90 gives 30, 30 - 90 gives 300,
    // and 300 + 180 gives 120.
    panel->rotateRight();
    EXPECT_NEAR(placement().rotationAngle(), 30, 1e-9);
    panel->rotateLeft();
    EXPECT_NEAR(placement().rotationAngle(), 300, 1e-9);
    panel->rotate180();
    EXPECT_NEAR(placement().rotationAngle(), 120, 1e-9);
}

TEST_F(TransformPanelTest, QualityTagsSetTheQuality) {
    // The number is the same one the popup keeps as item data, which is why 3 reads back from it
    // after a refresh. -1 leaves the placement with no quality of its own.
    panel->takeQuality(3);
    EXPECT_EQ(placement().quality(), Quality::bicubicSmooth);
    panel->updateControlsFromTool();
    EXPECT_EQ(panel->ui().qualityPopupButton->currentData().toInt(), 3);
    panel->takeQuality(6);
    EXPECT_EQ(placement().quality(), Quality::lanczos);
    panel->takeQuality(-1);
    EXPECT_EQ(placement().quality(), std::nullopt);
}

TEST_F(TransformPanelTest, APositionLockMakesTheEntriesReadOnlyButKeepsRasterize) {
    layer->setLocks(qik::EditingLocks::positionLocked);
    panel->updateControlsFromTool();
    // The target is still there, so its size is shown, unlike in the case without a target.
    EXPECT_EQ(panel->ui().originalSizeLabel->text(), "100 × 50 px");
    EXPECT_TRUE(panel->ui().horizontalScaleTextField->isReadOnly());
    EXPECT_FALSE(panel->ui().flipHorizontallyButton->isEnabled());
    EXPECT_TRUE(panel->panelUi().toolTargetIndicator->isDrawingLockedBadge());
    // Rasterizing depends on the canvas and not on the lock, so the button is compared with the
    // canvas's own answer instead of a fixed value.
    EXPECT_EQ(panel->ui().rasterizeButton->isEnabled(), panelCanvasOf(*layer).canRasterizeTransform());
    QMenu* menu = panel->panelUi().toolContextMenu.get();
    ASSERT_NE(menu, nullptr);
    // The menu is not opened; emitting the signal by hand runs what is connected to it, so the
    // actions can be checked as they would appear.
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(menu->actions().front()->isEnabled());
}

} // namespace
