// The options panels of the sampling, toning and retouch brushes against the tool tests'
// host: the sampling pop-up and its custom colour, the context menu's tolerance and modes,
// the locked badge, and each retouch panel's own controls writing into its tool.
#include "QuorvinImageKit/UI/PaintingTools/RetouchToolViewControllers.hpp"
#include "QuorvinImageKit/UI/PaintingTools/SamplingToolViewControllers.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using qik::BackgroundColorSampling;
using qiktest::drainMainQueue;

// A panel shown in a window of the host, for any of the tools.
template <typename ToolType, typename Panel>
struct RetouchPanelHarness {
    // The controller keeps the address of this window, set before the tool is made from that
    // controller. A later harness on the same controller replaces it with its own window. The
    // final drain runs work queued while the panel appeared, so a test starts with settled
    // controls.
    explicit RetouchPanelHarness(const std::shared_ptr<qiktest::TestController>& controller) {
        controller->windowWidget = &window;
        tool = qik::Tool::make<ToolType>(controller);
        panel = std::make_unique<Panel>(tool);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel->view());
        panel->viewWillAppear();
        drainMainQueue();
    }
    // The panel is told that it disappears and is then destroyed while the tool and window still
    // exist. The drain comes last, so work the panel left in the queue runs before those two go as
    // well.
    ~RetouchPanelHarness() {
        panel->viewWillDisappear();
        panel.reset();
        drainMainQueue();
    }
    // The controller points at the window inside this object, so the harness must stay where it
    // was built.
    RetouchPanelHarness(const RetouchPanelHarness&) = delete;
    RetouchPanelHarness& operator=(const RetouchPanelHarness&) = delete;

    // Members are destroyed in reverse order, so the window, declared first, goes last. The layout
    // makes the panel's view a child of it.
    QWidget window;
    std::shared_ptr<ToolType> tool;
    std::unique_ptr<Panel> panel;
};

using EraserPanelHarness = RetouchPanelHarness<qik::BackgroundEraserTool, qik::ui::BackgroundEraserToolViewController>;
using ReplacementPanelHarness =
    RetouchPanelHarness<qik::ColorReplacementBrushTool, qik::ui::ColorReplacementBrushToolViewController>;

// QLineEdit::setText does not emit editingFinished, which Qt sends on Return or loss of focus, so
// the helper emits it by hand. Draining lets queued updates land before the caller checks
// anything.
void typeIntoRetouchField(QLineEdit* field, const char* text) {
    field->setText(QString::fromUtf8(text));
    Q_EMIT field->editingFinished();
    drainMainQueue();
}

// The entry is found by its stored data, not by its position. Changing the index from code does
// not emit activated, which Qt keeps for a user's choice, so it is emitted here. Data that no
// entry carries gives index -1 and clears the selection.
void chooseRetouchItem(QComboBox* popup, int data) {
    popup->setCurrentIndex(popup->findData(data));
    Q_EMIT popup->activated(popup->currentIndex());
    drainMainQueue();
}

class RetouchBrushPanelTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so state set on the controller never reaches
    // another test. Harnesses within one test do share it.
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
};

TEST_F(RetouchBrushPanelTest, TheCustomColourShowsInItsModeOnlyAndWellAndChooserFollowEachOther) {
    EraserPanelHarness eraser(controller);
    const auto& ui = eraser.panel->samplingUi();
    // The sampling mode is the declared choice's row of the brush panel.
    ASSERT_NE(eraser.panel->ui().optionsPane, nullptr);
    const auto* samplingRow = eraser.panel->ui().optionsPane->row(qik::kBackgroundColorSamplingKey);
    ASSERT_NE(samplingRow, nullptr);
    ASSERT_NE(samplingRow->popUp, nullptr);
    EXPECT_EQ(samplingRow->label->text(), "Sampling");
    EXPECT_EQ(samplingRow->popUp->currentText(), "Continuous") << "the tool's mode when shown";
    // Tag 2 is the custom colour mode. It comes up twice so that 0 and 1 are each chosen while the
    // colour panel is showing, which makes hiding it a real change in both cases.
    const struct {
        int tag;
        bool shown;
    } cases[] = {{2, true}, {0, false}, {2, true}, {1, false}};
    for (const auto& c : cases) {
        chooseRetouchItem(samplingRow->popUp, c.tag);
        EXPECT_EQ(static_cast<int>(eraser.tool->backgroundColorSampling()), c.tag);
        // The harness never shows its window, and isVisible is false under a hidden ancestor.
        // isHidden reads the widget's own state, so it can tell the modes apart.
        EXPECT_EQ(!ui.customBackgroundColorPanel->isHidden(), c.shown) << c.tag;
    }
    ui.customBackgroundColorButton->setColor({0, 1, 0, 1});
    drainMainQueue();
    EXPECT_EQ(eraser.tool->customBackgroundColor(), (qic::PixelRGBA32{0, 1, 0, 1}));
    EXPECT_EQ(ui.customBackgroundColorControl->color(), (qic::PixelRGBA32{0, 1, 0, 1}));
    // Now the other direction, from chooser to button. Magenta differs from the earlier green in
    // red, green and blue, so a side that failed to follow cannot pass with its old value.
    ui.customBackgroundColorControl->setColor({1, 0, 1, 1});
    drainMainQueue();
    EXPECT_EQ(eraser.tool->customBackgroundColor(), (qic::PixelRGBA32{1, 0, 1, 1}));
    EXPECT_EQ(ui.customBackgroundColorButton->color(), (qic::PixelRGBA32{1, 0, 1, 1}));
    // The brush colour stays as it was: the eraser's custom colour is its own.
    EXPECT_EQ(eraser.tool->brush().color(), (qic::PixelRGBA32{0, 0, 0, 1}));
}

TEST_F(RetouchBrushPanelTest, TheContextMenuSetsTheToleranceAndChecksTheEraserMode) {
    EraserPanelHarness eraser(controller);
    const auto& ui = eraser.panel->samplingUi();
    ASSERT_NE(ui.contextMenuToleranceTextField, nullptr);
    // The slider counts in thousandths: 0.7 in the field becomes 700, and 250 on the slider
    // further down becomes 0.25.
    typeIntoRetouchField(ui.contextMenuToleranceTextField, "0.7");
    EXPECT_DOUBLE_EQ(eraser.tool->tolerance(), 0.7);
    EXPECT_EQ(ui.contextMenuToleranceSlider->value(), 700);
    // A value above the range is clamped to 1, and the field's text is rewritten to match instead
    // of keeping 1.4.
    typeIntoRetouchField(ui.contextMenuToleranceTextField, "1.4");
    EXPECT_DOUBLE_EQ(eraser.tool->tolerance(), 1);
    EXPECT_EQ(ui.contextMenuToleranceTextField->text(), "1");
    // There is no drain here: the slider has to write into the tool before setValue returns.
    ui.contextMenuToleranceSlider->setValue(250);
    EXPECT_DOUBLE_EQ(eraser.tool->tolerance(), 0.25);

    eraser.tool->setBackgroundColorSampling(BackgroundColorSampling::once);
    drainMainQueue();
    EXPECT_EQ(eraser.panel->ui().optionsPane->row(qik::kBackgroundColorSamplingKey)->popUp->currentText(), "Once")
        << "the pane follows the tool";
    // Emitting the signal runs the handlers for an opening menu without putting a pop-up on
    // screen. The check marks are read only after it.
    Q_EMIT eraser.panel->panelUi().toolContextMenu.get()->aboutToShow();
    ASSERT_EQ(ui.contextMenuSamplingItems.size(), 3U);
    EXPECT_TRUE(ui.contextMenuSamplingItems[0]->isChecked());
    EXPECT_FALSE(ui.contextMenuSamplingItems[1]->isChecked());
    ui.contextMenuSamplingItems[2]->trigger();
    drainMainQueue();
    EXPECT_EQ(eraser.tool->backgroundColorSampling(), BackgroundColorSampling::customColor);
    Q_EMIT eraser.panel->panelUi().toolContextMenu.get()->aboutToShow();
    EXPECT_TRUE(ui.contextMenuSamplingItems[2]->isChecked());
    EXPECT_FALSE(ui.contextMenuSamplingItems[0]->isChecked());

    // The colour replacement panel's menu has the tolerance but no modes.
    ReplacementPanelHarness replacement(controller);
    // Both panels expose the same set of sampling controls, but here the list of mode items stays
    // empty, so code that walks it cannot count on three entries.
    EXPECT_NE(replacement.panel->samplingUi().contextMenuToleranceSlider, nullptr);
    EXPECT_TRUE(replacement.panel->samplingUi().contextMenuSamplingItems.empty());
}

TEST_F(RetouchBrushPanelTest, ALockedTargetShowsTheBadgeAfterTheNextRefresh) {
    auto page = qik::Page::make();
    page->setSize({16, 16});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto canvas = layer->contentCanvas();
    // The page, item and canvas are in place before the harness builds the tool and panel from
    // this controller. The canvas is looked up by the layer's raw address, which the local pointer
    // keeps alive.
    controller->page = page;
    controller->item = layer;
    controller->canvases[layer.get()] = canvas;
    ReplacementPanelHarness replacement(controller);
    replacement.tool->setTargetCanvas(canvas);
    replacement.panel->updateControlsFromTool();
    EXPECT_FALSE(replacement.panel->panelUi().toolTargetIndicator->isDrawingLockedBadge());
    // The cast is unchecked and relies on the content canvas being a PaintableCanvas. The badge is
    // read only after the following update call, since the lock itself is not expected to redraw
    // it.
    std::static_pointer_cast<qik::PaintableCanvas>(canvas)->setLocks(qik::EditingLocks::contentLocked);
    replacement.panel->updateControlsFromTool();
    EXPECT_TRUE(replacement.panel->panelUi().toolTargetIndicator->isDrawingLockedBadge());
}

TEST_F(RetouchBrushPanelTest, TheReplacementPanelOffersItsFourModesAndTheBrushColour) {
    ReplacementPanelHarness replacement(controller);
    const auto& ui = replacement.panel->samplingUi();
    ASSERT_NE(ui.blendModePopupButton, nullptr);
    EXPECT_EQ(ui.blendModePopupButton->count(), 4);
    // Entries carry the blend mode's number as their data, so the checks do not depend on the
    // order of the list.
    EXPECT_EQ(ui.blendModePopupButton->currentData().toInt(), static_cast<int>(qic::BlendMode::color));
    chooseRetouchItem(ui.blendModePopupButton, static_cast<int>(qic::BlendMode::luminosity));
    EXPECT_EQ(replacement.tool->blendMode(), qic::BlendMode::luminosity);
    EXPECT_FALSE(replacement.panel->ui().colorButton->isHidden());
}

TEST_F(RetouchBrushPanelTest, AnUnknownSamplingTagEndsTheProgram) {
    // A forked child of a process with Qt's threads can hang; a fresh one cannot.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The value 3 is one past the last sampling tag, 2. The harness is built inside the statement,
    // so it exists only in the child process, whose error output must contain the message.
    EXPECT_DEATH(
        {
            EraserPanelHarness eraser(controller);
            eraser.panel->updateBackgroundColorSampling(3);
        },
        "Unknown case.");
}

// The declared options' rows of a brush panel; fails the test where the row is missing.
const qik::ui::SettingsPane::Row& retouchRow(const qik::ui::BrushToolViewController& panel, std::string_view key) {
    // An EXPECT does not leave the function, and an ASSERT cannot be used in one that returns a
    // value. This empty row gives the reference something valid to refer to after a failure.
    static const qik::ui::SettingsPane::Row none;
    const qik::ui::SettingsPane* pane = panel.ui().optionsPane;
    // A missing pane and an unknown key both end as a null row, so one check reports either.
    const qik::ui::SettingsPane::Row* row = pane ? pane->row(key) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    return row ? *row : none;
}

TEST_F(RetouchBrushPanelTest, TheRetouchPanelsWriteTheirDeclaredSettings) {
    using Panel = qik::ui::FilterBrushToolViewController;
    RetouchPanelHarness<qik::BurnTool, Panel> burn(controller);
    const auto& range = retouchRow(*burn.panel, qik::kTonalRangeKey);
    ASSERT_NE(range.popUp, nullptr);
    EXPECT_EQ(range.label->text(), "Range");
    EXPECT_EQ(range.popUp->currentText(), "Midtones");
    chooseRetouchItem(range.popUp, 2);
    EXPECT_EQ(burn.tool->tonalRange(), qik::TonalRange::highlights);
    // The tool is changed directly this time, and the pop-up has to follow once the queue has run.
    burn.tool->setTonalRange(qik::TonalRange::shadows);
    drainMainQueue();
    EXPECT_EQ(range.popUp->currentText(), "Shadows");
    EXPECT_TRUE(burn.panel->ui().colorButton->isHidden());

    // The burn harness stays alive beside this one, and all three share the controller until the
    // test ends.
    RetouchPanelHarness<qik::SpongeTool, Panel> sponge(controller);
    const auto& type = retouchRow(*sponge.panel, qik::kSpongeTypeKey);
    const auto& method = retouchRow(*sponge.panel, qik::kSpongeMethodKey);
    ASSERT_NE(type.popUp, nullptr);
    ASSERT_NE(method.popUp, nullptr);
    EXPECT_EQ(type.popUp->currentText(), "Desaturate");
    EXPECT_EQ(method.popUp->currentText(), "Vibrance");
    // Both pop-ups move away from their starting entries, so the checks on the tool cannot pass on
    // its defaults.
    chooseRetouchItem(type.popUp, 0);
    chooseRetouchItem(method.popUp, 0);
    EXPECT_EQ(sponge.tool->type(), qik::SpongeTool::SaturationType::saturate);
    EXPECT_EQ(sponge.tool->method(), qik::SpongeTool::SaturationMethod::colorControls);
    sponge.tool->setType(qik::SpongeTool::SaturationType::desaturate);
    drainMainQueue();
    EXPECT_EQ(type.popUp->currentText(), "Desaturate");

    RetouchPanelHarness<qik::SmudgeTool, Panel> smudge(controller);
    const auto& strength = retouchRow(*smudge.panel, qik::SmudgeTool::strengthKey);
    ASSERT_NE(strength.field, nullptr);
    EXPECT_EQ(strength.field->text(), "0.25");
    // Typing 7 exceeds the range, so the strength stops at 1 and the slider goes to its end.
    typeIntoRetouchField(strength.field, "7");
    EXPECT_DOUBLE_EQ(smudge.tool->strength(), 1);
    EXPECT_EQ(strength.slider->value(), strength.slider->maximum());
    // The lowest slider position gives 0.01, not zero, so the slider cannot switch the smudge off
    // entirely.
    strength.slider->setValue(strength.slider->minimum());
    EXPECT_DOUBLE_EQ(smudge.tool->strength(), 0.01);
}

} // namespace
