// The adjustment-layer tool's options pane and its group's panel on the real widgets, against
// the tool tests' small host: previews that change the layer without a step, the one step a
// choice leaves, the all-editing lock, the clip switch, Reset and Apply, and a screenshot of
// the panel over a Curves layer.
#include "FilterTestKinds.hpp"

#include "QuorvinImageKit/UI/Adjustments/CurvesFilterViewController.hpp"
#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolViewController.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using filtertest::hover;
using filtertest::itemTitled;
using filtertest::TintFilter;
using qik::ui::AdjustmentLayerToolGroupViewController;
using qik::ui::AdjustmentLayerToolViewController;
using ::ui::test::settle;

// Fixture for one adjustment layer over a pixel layer. A test calls edit() first, since tool(),
// paneWithTestPresets() and groupPanel() all use the group it makes. The preset amounts 10, 20 and
// 30 differ from each other and from the tint's starting 50, so an amount tells which preset set
// it.
class AdjustmentLayerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qik::ui::installFilterToolPanels();
        page->setSize({64, 64});
        controller->page = page;
        // The test controller writes its calls here; pops() counts them.
        controller->log = &log;
        below = qik::ContentLayer::make();
        page->rootLayer()->addLayer(below);
        store.builtins = {filtertest::preset("Warm", 10), filtertest::preset("Cold", 20)};
        store.customs = {filtertest::preset("Mine", 30)};
    }
    void TearDown() override {
        // The pane goes before the group that supplied its tool.
        pane.reset();
        group.reset();
        // The presenter is static and would outlast the test, along with any references to the
        // test's locals it captured.
        qik::ui::FilterToolGroupViewController::setErrorPresenter({});
        // Lets work already queued run out before the next test.
        settle();
    }

    // An adjustment layer over the pixel layer, selected, and the group made for it.
    void edit(std::shared_ptr<qik::Filter> adjustment) {
        filter = std::move(adjustment);
        layer = qik::AdjustmentLayer::make(filter);
        page->rootLayer()->addLayer(layer);
        // Makes the new layer the selected item before the group is built for it.
        controller->item = layer;
        // Ends the step that adding the layer opened and then drops it, so undoRecorded() sees
        // only what the test does.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        group = std::make_unique<qik::AdjustmentLayerToolGroup>(controller, layer);
    }
    std::shared_ptr<qik::AdjustmentLayerTool> tool() {
        // The group hands out a reference, while the pane wants shared ownership, hence
        // shared_from_this.
        return std::static_pointer_cast<qik::AdjustmentLayerTool>(group->adjustmentLayerTool().shared_from_this());
    }
    AdjustmentLayerToolViewController& paneWithTestPresets() {
        pane = std::make_unique<AdjustmentLayerToolViewController>(tool(), store, nullptr);
        pane->view()->show();
        settle();
        return *pane;
    }
    AdjustmentLayerToolGroupViewController& groupPanel() {
        auto* panel = dynamic_cast<AdjustmentLayerToolGroupViewController*>(group->viewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // Valid only after edit() was given a TintFilter; the Curves test must not call it.
    TintFilter& tint() { return static_cast<TintFilter&>(*filter); }
    // Runs a loop cycle first, so that changes still being grouped are closed into a step before
    // canUndo() is asked.
    bool undoRecorded() {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->canUndo();
    }
    int pops() const { return static_cast<int>(std::count(log.begin(), log.end(), "popModalToolGroup")); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    std::vector<std::string> log;
    std::shared_ptr<qik::ContentLayer> below;
    std::shared_ptr<qik::Filter> filter;
    std::shared_ptr<qik::AdjustmentLayer> layer;
    std::unique_ptr<qik::AdjustmentLayerToolGroup> group;
    filtertest::TestPresetStore store;
    std::unique_ptr<AdjustmentLayerToolViewController> pane;
};

// Follows one amount: 50, previews of 10 and 30, back to 50 on closing; then previews of 10 and
// 20, a choice of 20, and 50 again after one undo.
TEST_F(AdjustmentLayerPanelTest, AHoveredPresetChangesTheLayerWithoutAStepAndAChoiceLeavesOne) {
    edit(TintFilter::make());
    auto& p = paneWithTestPresets();
    // Compares pointers: the pane edits the layer's own filter, not a copy, which is why previews
    // show in tint().
    EXPECT_EQ(p.filter(), filter);
    QMenu& menu = *p.ui().filterPresetsMenu;
    ASSERT_TRUE(filtertest::open(menu));
    hover(menu, itemTitled(menu, "Warm"));
    EXPECT_DOUBLE_EQ(tint().amount(), 10) << "the layer's own adjustment changes at once";
    hover(menu, itemTitled(menu, "Mine"));
    EXPECT_DOUBLE_EQ(tint().amount(), 30);
    menu.hide();
    EXPECT_DOUBLE_EQ(tint().amount(), 50) << "closing restores";
    EXPECT_FALSE(undoRecorded()) << "previews record nothing";

    ASSERT_TRUE(filtertest::open(menu));
    hover(menu, itemTitled(menu, "Warm"));
    QAction* cold = itemTitled(menu, "Cold");
    hover(menu, cold);
    // Hidden before the action triggers, as when a real menu closes on a choice. The preview is
    // put back first, so the recorded step goes from 50 to 20 and not from the previewed amount.
    menu.hide();
    cold->trigger();
    EXPECT_DOUBLE_EQ(tint().amount(), 20);
    ASSERT_TRUE(undoRecorded());
    page->undoManager()->undo();
    EXPECT_DOUBLE_EQ(tint().amount(), 50) << "one step back to before the menu";
    // Nothing is left after one undo, so neither the previews nor the closing added a step.
    EXPECT_FALSE(page->undoManager()->canUndo());
}

// Checks the lock both ways: setting it disables the blend mode, opacity and built-in presets, and
// clearing it brings back the opacity slider and built-in presets.
TEST_F(AdjustmentLayerPanelTest, TheAllEditingLockLeavesOnlyCustomPresetsTheClipAndThePane) {
    edit(TintFilter::make());
    auto& p = paneWithTestPresets();
    EXPECT_TRUE(p.ui().blendModePopupButton->isEnabled());
    layer->setLocks(qik::EditingLocks::editingLocked);
    // Waits, because the notice reaches the pane later than setLocks returns. Once the slider has
    // followed, the other controls are checked directly.
    ASSERT_TRUE(::ui::test::waitUntil([&] { return !p.ui().opacitySlider->isEnabled(); }))
        << "the layer's notice refreshes the pane";
    EXPECT_FALSE(p.ui().blendModePopupButton->isEnabled());
    EXPECT_FALSE(p.ui().opacityTextField->isEnabled());
    ASSERT_TRUE(p.clipUi().isClippedButton);
    EXPECT_TRUE(p.clipUi().isClippedButton->isEnabled());
    EXPECT_TRUE(p.view()->findChild<QWidget*>("filterView")->isEnabled());

    QMenu& menu = *p.ui().filterPresetsMenu;
    ASSERT_TRUE(filtertest::open(menu));
    EXPECT_FALSE(itemTitled(menu, "Warm")->isEnabled());
    EXPECT_FALSE(itemTitled(menu, "Cold")->isEnabled());
    EXPECT_TRUE(itemTitled(menu, "Mine")->isEnabled());
    // Hovering a disabled item must leave the amount alone; hovering the custom one next shows
    // that previews still work under the lock.
    hover(menu, itemTitled(menu, "Warm"));
    EXPECT_DOUBLE_EQ(tint().amount(), 50) << "a disabled preset is not previewed";
    hover(menu, itemTitled(menu, "Mine"));
    EXPECT_DOUBLE_EQ(tint().amount(), 30);
    menu.hide();

    layer->setLocks({});
    ASSERT_TRUE(::ui::test::waitUntil([&] { return p.ui().opacitySlider->isEnabled(); }));
    // Opened anew, since the item states checked earlier belong to the locked layer.
    ASSERT_TRUE(filtertest::open(menu));
    EXPECT_TRUE(itemTitled(menu, "Warm")->isEnabled());
    menu.hide();
}

// Covers both directions: a click sets the layer at once, while an undo on the layer comes back to
// the switch only after its notice, hence the wait.
TEST_F(AdjustmentLayerPanelTest, TheClipSwitchClipsTheLayerAsOneStepAndFollowsIt) {
    edit(TintFilter::make());
    auto& p = paneWithTestPresets();
    ASSERT_TRUE(p.clipUi().isClippedButton);
    EXPECT_FALSE(p.clipUi().isClippedButton->isSelected(0));
    // Clicks the real button instead of calling toggleIsClipped(), so the wiring is tested too.
    p.clipUi().isClippedButton->button(0)->click();
    EXPECT_TRUE(layer->isClipped());
    EXPECT_TRUE(p.clipUi().isClippedButton->isSelected(0));
    ASSERT_TRUE(undoRecorded());
    EXPECT_EQ(page->undoManager()->undoActionName(), "Clip To Content Below");
    page->undoManager()->undo();
    EXPECT_FALSE(layer->isClipped());
    ASSERT_TRUE(::ui::test::waitUntil([&] { return !p.clipUi().isClippedButton->isSelected(0); }))
        << "undo reaches the switch through the layer's notice";

    // Opacity typed into the field reaches the filter, and so the layer.
    p.ui().opacityTextField->setText("40");
    // setText doesn't emit editingFinished, so the end of typing is signalled by hand.
    Q_EMIT p.ui().opacityTextField->editingFinished();
    // The field holds percent: 40 becomes 0.4, in the filter and in the layer alike.
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.4);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.4);
}

TEST_F(AdjustmentLayerPanelTest, ClippingWithoutABoundLayerReportsAnInternalInconsistency) {
    edit(TintFilter::make());
    auto& p = paneWithTestPresets();
    std::vector<int> codes;
    // Collects codes instead of showing an error. Only ImageKitError is caught; another type would
    // leave the presenter and fail the test.
    qik::ui::FilterToolGroupViewController::setErrorPresenter([&](QWidget*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const qik::ImageKitError& e) {
            codes.push_back(e.code());
        }
    });
    // Selecting the pixel layer and posting the change unbinds the tool, which the next ASSERT
    // confirms. Without that, the toggle would simply clip the layer.
    controller->item = below;
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    ASSERT_FALSE(tool()->filter());
    p.toggleIsClipped();
    // Comparing the whole vector also proves that the error is reported just once.
    EXPECT_EQ(codes, std::vector<int>{702});
    EXPECT_FALSE(layer->isClipped());
}

// Turns off presets, replace and reset in the filter and expects each matching control to be
// absent or hidden.
TEST_F(AdjustmentLayerPanelTest, WhatTheAdjustmentDoesNotOfferIsNotShown) {
    edit(TintFilter::make({.presets = false, .replace = false, .reset = false}));
    pane = std::make_unique<AdjustmentLayerToolViewController>(tool(), store, nullptr);
    QWidget* view = pane->view();
    EXPECT_FALSE(view->findChild<QToolButton*>("presetsPopupButton"));
    // The item exists but is invisible. QAction::isVisible doesn't depend on the menu being open,
    // so no showing is needed here.
    QAction* replace = qik::ui::blendModeItem(*pane->ui().blendModeMenu, qic::BlendMode::replace);
    ASSERT_TRUE(replace);
    EXPECT_FALSE(replace->isVisible());

    QWidget* panel = groupPanel().view();
    // QWidget::isVisible is false for every child of an unshown window, so without this the checks
    // for hidden buttons would pass for nothing.
    panel->show();
    settle();
    EXPECT_FALSE(groupPanel().buttonsUi().resetButton->isVisible());
    EXPECT_FALSE(groupPanel().buttonsUi().cancelButton->isVisible()) << "there is no cancel";
    EXPECT_TRUE(groupPanel().buttonsUi().applyButton->isVisible());
}

// Goes through the group's own panel rather than a separately built pane, so title, embedded pane
// and buttons are tested together.
TEST_F(AdjustmentLayerPanelTest, TheGroupPanelIsTitledByTheAdjustmentAndResetsAndApplies) {
    edit(TintFilter::make());
    QWidget* panel = groupPanel().view();
    panel->show();
    settle();
    EXPECT_EQ(groupPanel().ui().titleLabel->text(), QString::fromStdString(filter->localizedName()));
    EXPECT_TRUE(dynamic_cast<AdjustmentLayerToolViewController*>(groupPanel().currentToolViewController()));
    EXPECT_TRUE(groupPanel().buttonsUi().resetButton->isVisible());

    tint().setAmount(80);
    // Clears the step left by setting 80, so the one found after the click can only come from the
    // reset, which returns the amount to 50.
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();
    groupPanel().buttonsUi().resetButton->click();
    EXPECT_DOUBLE_EQ(tint().amount(), 50);
    EXPECT_TRUE(undoRecorded()) << "reset is the adjustment's own step";

    groupPanel().buttonsUi().applyButton->click();
    // Apply only closes the tool: one popModalToolGroup in the log and the amount still 50.
    EXPECT_EQ(pops(), 1);
    EXPECT_DOUBLE_EQ(tint().amount(), 50) << "apply changes nothing";
}

TEST_F(AdjustmentLayerPanelTest, Screenshot) {
    // Registered before the panel is made, so that the Curves pane and its CurvesControl can be
    // embedded.
    qik::ui::registerCurvesFilterPane();
    auto curves = qik::CurvesFilter::make();
    qik::CurvesData data;
    // A bent curve, unlike the straight line from 0,0 to 1,1, gives the screenshot something to
    // show.
    data.setPoints(qik::CurvesData::Curve::gray, {{0, 0}, {0.3, 0.2}, {0.75, 0.85}, {1, 1}});
    curves->setCurvesData(data);
    edit(curves);
    QWidget* panel = groupPanel().view();
    // A fixed size keeps the picture comparable between runs.
    panel->resize(300, 640);
    panel->show();
    settle();
    EXPECT_TRUE(panel->findChild<qik::ui::CurvesControl*>()) << "the Curves pane is embedded";
    auto* toolPane = dynamic_cast<AdjustmentLayerToolViewController*>(groupPanel().currentToolViewController());
    ASSERT_TRUE(toolPane);
    // Read without any edit or notice from the test, so the pane must have filled its fields
    // itself; full opacity reads 100 in field and slider.
    EXPECT_EQ(toolPane->ui().opacityTextField->text(), "100") << "the layer's values from the first showing";
    EXPECT_EQ(toolPane->ui().opacitySlider->value(), 100);
    EXPECT_FALSE(toolPane->ui().blendModePopupButton->text().isEmpty());
    EXPECT_TRUE(::ui::test::screenshotLooksRight(*panel, "AdjustmentLayerToolGroup"));
    panel->hide();
}

} // namespace
