// The fill settings' panels on the real widgets, against the tool tests' small host: a
// previewed blend mode changes the layer without a step and a choice leaves one, the
// all-editing lock, the clip switch and opacity, the group panel's title and Close, and a
// screenshot of the panel over a gradient fill.
#include "FilterTestKinds.hpp"

#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Fills/FillCanvasPropertiesToolViewController.hpp"
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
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
#include <filesystem>

namespace {

using filtertest::hover;
using qik::ui::FillCanvasPropertiesToolGroupViewController;
using qik::ui::FillCanvasPropertiesToolViewController;
using ::ui::test::settle;

// Sets up a 64 × 64 page with a plain layer and a second layer holding a gradient fill canvas, and
// makes that second layer the controller's item. The tests work the real panel and then look at
// the layer, the undo manager and the controller's log.
class FillCanvasPropertiesPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs the factory from which the group gets its panel, so it has to come before the
        // group is asked for its view controller.
        qik::ui::installFillCanvasPropertiesToolPanels();
        page->setSize({64, 64});
        controller->page = page;
        controller->log = &log;
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(qik::ContentLayer::make());
        page->rootLayer()->addLayer(layer);
        canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
        controller->item = layer;
        controller->canvases[layer.get()] = canvas;
        // The cycle closes the changes made by this setup into a step, and the next call throws it
        // away. After that, canUndo() speaks of the test's own changes.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        // Made last, from a controller and a canvas that are already filled in.
        group = std::make_unique<qik::FillCanvasPropertiesToolGroup>(controller, canvas);
    }
    void TearDown() override {
        if (auto* panel = groupPanel().view()) {
            panel->hide();
        }
        // The group goes first, while the factory is still in place. The factory is static and
        // would outlive the test, so it is then replaced by an empty one; SetUp() installs it
        // again for the next test.
        group.reset();
        qik::FillCanvasPropertiesToolGroup::setPanelFactory({});
        settle();
    }

    // The group hands out its view controller by a general type, hence the cast. EXPECT is used
    // because ASSERT does not work in a function that returns a value.
    FillCanvasPropertiesToolGroupViewController& groupPanel() {
        auto* panel = dynamic_cast<FillCanvasPropertiesToolGroupViewController*>(group->viewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    // The group's panel as the sidebar shows it, and the tool's pane inside.
    FillCanvasPropertiesToolViewController& pane() {
        QWidget* panel = groupPanel().view();
        // A fixed size, so that the picture compared in the Screenshot test does not depend on the
        // platform's layout of a new window.
        panel->resize(300, 640);
        panel->show();
        settle();
        auto* shown = dynamic_cast<FillCanvasPropertiesToolViewController*>(groupPanel().currentToolViewController());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    // Ends the current cycle before asking, so that changes still being gathered are closed into a
    // step and counted. It therefore changes the undo manager's state: calling it between two
    // edits puts them in separate steps.
    bool undoRecorded() {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->canUndo();
    }
    static QAction* modeItem(QMenu& menu, qic::BlendMode mode) { return qik::ui::blendModeItem(menu, mode); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    // The controller writes to this through the pointer given in SetUp(), so the vector has to
    // exist for as long as the controller is used.
    std::vector<std::string> log;
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::shared_ptr<qik::FillCanvas> canvas = qik::FillCanvas::make();
    std::unique_ptr<qik::FillCanvasPropertiesToolGroup> group;
};

TEST_F(FillCanvasPropertiesPanelTest, PreviewedBlendModesLeaveNoStepAndAChoiceLeavesOne) {
    auto& p = pane();
    QMenu& menu = *p.ui().blendModePopupButton->menu();
    ASSERT_TRUE(filtertest::open(menu));
    // Hovering alone already changes the layer, with nothing chosen.
    hover(menu, modeItem(menu, qic::BlendMode::multiply));
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::multiply) << "shown at once";
    hover(menu, modeItem(menu, qic::BlendMode::screen));
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::screen);
    menu.hide();
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::normal) << "closing restores";
    // Two previews and a restore have touched the layer by now, and none of it may be left on the
    // undo stack.
    EXPECT_FALSE(undoRecorded());
    EXPECT_FALSE(modeItem(menu, qic::BlendMode::replace)->isVisible());

    ASSERT_TRUE(filtertest::open(menu));
    hover(menu, modeItem(menu, qic::BlendMode::screen));
    QAction* multiply = modeItem(menu, qic::BlendMode::multiply);
    hover(menu, multiply);
    // The menu hides before its action is triggered, the order Qt uses for a real choice. Hiding
    // puts normal back, and the trigger then sets multiply as a change of its own.
    menu.hide();
    multiply->trigger();
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::multiply);
    ASSERT_TRUE(undoRecorded());
    // The step has to lead back to normal. If it had recorded a previewed mode as the old value,
    // undo would stop at screen or multiply instead.
    page->undoManager()->undo();
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::normal) << "one step back to before the menu";
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(FillCanvasPropertiesPanelTest, TheLockDisablesAllButTheClipSwitchWhichClipsAsOneStep) {
    auto& p = pane();
    EXPECT_EQ(p.view()->findChild<QToolButton*>("presetsButton"), nullptr) << "the settings have no presets";
    ASSERT_NE(p.fillGeneratorViewController(), nullptr);
    EXPECT_EQ(p.fillGeneratorViewController()->fillGenerator(), canvas->fillGenerator());
    EXPECT_TRUE(p.ui().opacitySlider->isEnabled());
    // The lock is set on the layer and not through the pane, so the pane learns of it by notice;
    // that is why the test waits instead of checking at once.
    layer->setLocks(qik::EditingLocks::editingLocked);
    ASSERT_TRUE(::ui::test::waitUntil([&] { return !p.ui().opacitySlider->isEnabled(); }))
        << "the layer's notice refreshes the pane";
    EXPECT_FALSE(p.ui().blendModePopupButton->isEnabled());
    EXPECT_FALSE(p.ui().opacityTextField->isEnabled());
    EXPECT_FALSE(p.fillGeneratorViewController()->isEnabled());
    EXPECT_TRUE(p.ui().isClippedButton->isEnabled());
    layer->setLocks({});
    ASSERT_TRUE(::ui::test::waitUntil([&] { return p.ui().opacitySlider->isEnabled(); }));
    // Locking and unlocking are edits of the layer too. The stack is emptied so that the undo
    // below can take back nothing but the clip.
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();

    p.ui().isClippedButton->button(0)->click();
    EXPECT_TRUE(layer->isClipped());
    EXPECT_TRUE(p.ui().isClippedButton->isSelected(0));
    ASSERT_TRUE(undoRecorded());
    page->undoManager()->undo();
    EXPECT_FALSE(layer->isClipped());
    // Undo changes the layer directly, and the button follows once the notice has reached the
    // pane.
    ASSERT_TRUE(::ui::test::waitUntil([&] { return !p.ui().isClippedButton->isSelected(0); }));

    p.ui().opacityTextField->setText("40");
    Q_EMIT p.ui().opacityTextField->editingFinished();
    // The field is in percent: 40 becomes 0.4 in the layer, and the slider then shows 40 as well.
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.4);
    ASSERT_TRUE(::ui::test::waitUntil([&] { return p.ui().opacitySlider->value() == 40; }));
    // Not a number: the value in force again, nothing changed.
    p.ui().opacityTextField->setText("much");
    Q_EMIT p.ui().opacityTextField->editingFinished();
    EXPECT_EQ(p.ui().opacityTextField->text(), "40");
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.4);
}

TEST_F(FillCanvasPropertiesPanelTest, TheGroupPanelIsTitledByItsToolAndClosePopsIt) {
    // Called to show the panel; the returned pane is not needed here.
    static_cast<void>(pane());
    ASSERT_NE(groupPanel().ui().titleLabel, nullptr);
    EXPECT_EQ(groupPanel().ui().titleLabel->text(), "Fill");
    ASSERT_NE(groupPanel().applyUi().applyButton, nullptr);
    groupPanel().applyUi().applyButton->click();
    // The button's click reaches the controller as a request to pop the group. Counting the entry
    // allows other calls in the log but not a second pop.
    EXPECT_EQ(std::count(log.begin(), log.end(), "popModalToolGroup"), 1);
}

TEST_F(FillCanvasPropertiesPanelTest, Screenshot) {
    auto& generator = *canvas->fillGenerator();
    // Both gradient points are inside the 64 × 64 page and are set before the panel is shown, so
    // the picture does not rest on default positions.
    generator.setAbsoluteGradientFromPoint({4, 4});
    generator.setAbsoluteGradientToPoint({60, 40});
    auto& p = pane();
    // An opacity of 1 reads as 100, filled in by the first showing without any change to the
    // layer.
    EXPECT_EQ(p.ui().opacityTextField->text(), "100") << "the layer's values from the first showing";
    EXPECT_FALSE(p.ui().blendModePopupButton->text().isEmpty());
    EXPECT_TRUE(::ui::test::screenshotLooksRight(*groupPanel().view(), "FillCanvasPropertiesToolGroup"));
}

} // namespace
