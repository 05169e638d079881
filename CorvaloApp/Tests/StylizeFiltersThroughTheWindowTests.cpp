// The stylize filters and Minimum/Maximum in a document window, zoomed: each opens from its
// item of the Filter menu in a filter tool group that previews it and applies it as one undo
// step; and each is set up in the filter dialog over a pushed group, its origin dragged on
// the canvas where it has one, then applied as one undo step that undo takes back.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvalo::test {
namespace {

// Runs each kind in stylizeFilterKinds() against one painted layer in a document window, by two
// routes: the menu item with the panel's Apply button, and a pushed group with the filter dialog.
// The baseline pixels are read once, before the loop, and the window is shared by all passes. Each
// pass therefore has to undo its change and leave no group pushed, or the next kind would be
// measured against the wrong picture.
class StylizeFiltersThroughTheWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        showOnLayer(columnsAndRows());
        // The cycle comes before the clearing so that anything showing the layer registered is
        // dropped too, and undoCount() starts from zero.
        undo().runLoopCycle();
        undo().removeAllActions();
    }
};

TEST_F(StylizeFiltersThroughTheWindowTest, EachItemOfTheMenuOpensItsGroupAndAppliesAsOneStep) {
    const std::vector<float> before = layerPixels();
    for (const qik::EffectFilterKind& kind : qik::stylizeFilterKinds()) {
        SCOPED_TRACE(std::string(kind.name));
        QAction* item =
            filterItem(kind.category == qik::EffectFilterCategory::other ? "Other" : "Stylize", kind.commandID);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(readableMenuTitle(item->text()).toStdString(), kind.menuTitleKey);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ui::test::settle();
        qik::FilterToolGroup* group = pushedFilterGroup();
        ASSERT_NE(group, nullptr);
        // Ties the menu command to its filter: a commandID wired to another kind would still push
        // a group, but fails here.
        ASSERT_EQ(group->filterTool().filter()->name(), kind.name);
        EXPECT_TRUE(group->filterTool().isPreviewingOnCanvas());
        undo().runLoopCycle();
        EXPECT_EQ(undo().undoCount(), 0U) << "opening changes nothing";
        auto* panel = dynamic_cast<qik::ui::FilterToolGroupViewController*>(group->viewController());
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->buttonsUi().applyButton, nullptr);
        QTest::mouseClick(panel->buttonsUi().applyButton, Qt::LeftButton);
        ui::test::settle();
        undo().runLoopCycle();
        // A stack of one is the base tool alone, so Apply has to pop the group itself.
        EXPECT_EQ(window->tools().activeToolStack().size(), 1U) << "the group is popped";
        ASSERT_EQ(undo().undoCount(), 1U) << "one step";
        EXPECT_GT(changeFrom(before), 1.0) << "the pixels changed";
        undo().undo();
        ui::test::settle();
        // The floats are compared exactly, so undo must bring back the stored pixels, not a close
        // recomputation.
        EXPECT_EQ(layerPixels(), before) << "undo restores";
        // Clears what undo left behind, so the next kind can again expect counts of 0 and then 1.
        undo().removeAllActions();
    }
}

TEST_F(StylizeFiltersThroughTheWindowTest, EachPreviewsInItsDialogTakesItsDragAndAppliesAsOneUndoStep) {
    // At zoom 3 a canvas distance of 10 covers 30 in the view, so a drag that mixed the two up
    // would miss.
    ASSERT_DOUBLE_EQ(view().zoomFactor(), 3);
    const std::vector<float> before = layerPixels();
    for (const qik::EffectFilterKind& kind : qik::stylizeFilterKinds()) {
        SCOPED_TRACE(std::string(kind.name));
        // The group, the dialog and the checks below share this one filter object, which is how
        // settings made in the dialog reach the apply.
        const auto filter = kind.make();
        const auto group = pushFilterGroup(filter);
        ASSERT_TRUE(group->filterTool().isPreviewingOnCanvas());

        qik::ui::FilterDialogController dialog(window->window());
        showDialog(dialog, filter);
        // Counts are relative to this value because this loop never clears the undo manager.
        const std::size_t steps = undo().undoCount();

        // The origin under the pointer follows it.
        dragEachPoint(*filter, {6, 6}, {30, 20});
        // Its first visible slider, or its switch, to the other end.
        for (const auto& control : dialog.filterViewController()->settingControls()) {
            // A control with neither widget gives null and is skipped, as is one hidden within its
            // dialog.
            QWidget* shown = control.slider ? static_cast<QWidget*>(control.slider) : control.checkBox;
            if (!shown || !shown->isVisibleTo(shown->window())) {
                continue;
            }
            const double value = *filter->settingValue(control.key);
            if (control.slider) {
                // Moving to the far end ensures a change: with ends 1 and 10, a value of 4 goes to
                // 10, but 10 goes to 1.
                control.slider->triggerAction(value < filter->settingSliderEnds(control.key).second
                                                  ? QAbstractSlider::SliderToMaximum
                                                  : QAbstractSlider::SliderToMinimum);
            } else {
                ASSERT_NE(control.checkBox, nullptr);
                control.checkBox->click();
            }
            ui::test::settle();
            EXPECT_NE(*filter->settingValue(control.key), value) << control.key;
            // One changed control is enough; a filter with none visible goes on with its drag
            // alone.
            break;
        }
        undo().runLoopCycle();
        EXPECT_EQ(undo().undoCount(), steps) << "a preview's changes are no steps of the document";
        if (kind.name == qik::HalftoneFilter::filterName) {
            // Taken after the drag and the slider move, so the reference picture depends on both.
            EXPECT_TRUE(ui::test::screenshotLooksRight(dialog, "HalftoneFilterDialog"));
        }
        dialog.closeModalFilterDialog(qik::ui::FilterDialogController::okTag);

        // Closing with OK and applying the group must together add exactly one step.
        group->filterTool().apply();
        undo().runLoopCycle();
        ui::test::settle();
        EXPECT_EQ(undo().undoCount(), steps + 1);
        EXPECT_EQ(undo().undoActionName(), filter->localizedName());
        EXPECT_GT(changeFrom(before), 1.0) << "the pixels changed";
        undo().undo();
        ui::test::settle();
        EXPECT_EQ(layerPixels(), before) << "undo restores";
        // Applied through its tool rather than the Apply button, the group is popped here before
        // the next kind pushes its own.
        popFilterGroup();
    }
}

} // namespace
} // namespace corvalo::test
