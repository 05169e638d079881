// The blur filters in a document window, zoomed: each filter with a pane is set up in the
// filter dialog while it previews in the window's filter tool group, then applied as one undo
// step; the average runs at once. The dialog of one is kept as a screenshot.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/AverageFilter.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QSlider>

#include <gtest/gtest.h>

namespace corvalo::test {
namespace {

class BlurFiltersThroughTheWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        // Left red in columns of two levels, right blue: every blur mixes the columns (the
        // surface blur too: they lie within its threshold) and most mix the two halves.
        ci::Image picture = ci::Image::constant({0, 0, 1, 1}).cropped({0, 0, 40, 30});
        for (int x = 0; x < 20; ++x) {
            const double red = x % 2 == 0 ? 1.0 : 0.9;
            picture = ci::Image::constant({red, 0, 0, 1}).cropped({double(x), 0, 1, 30}).compositedOver(picture);
        }
        showOnLayer(picture);
    }
};

TEST_F(BlurFiltersThroughTheWindowTest, EachBlurPreviewsInItsDialogAndAppliesAsOneUndoStep) {
    ASSERT_DOUBLE_EQ(view().zoomFactor(), 3);
    const std::vector<float> before = layerRow();
    bool shot = false;
    for (const qik::EffectFilterKind& kind : qik::blurFilterKinds()) {
        if (kind.pane == qik::EffectFilterPane::none) {
            continue;
        }
        SCOPED_TRACE(std::string(kind.name));
        const auto filter = kind.make();
        const auto group = pushFilterGroup(filter);
        ASSERT_TRUE(group->filterTool().isPreviewingOnCanvas());
        EXPECT_TRUE(filter->isPreviewing());

        qik::ui::FilterDialogController dialog(window->window());
        showDialog(dialog, filter);
        // The pane's first slider to its end: the filter changes, the document does not.
        const std::size_t steps = undo().undoCount();
        const auto& controls = dialog.filterViewController()->settingControls();
        ASSERT_FALSE(controls.empty());
        QSlider* slider = nullptr;
        for (const auto& control : controls) {
            if (control.slider && control.key != "shape" && control.key != "type") {
                slider = control.slider;
                break;
            }
        }
        ASSERT_NE(slider, nullptr);
        const std::string key = [&] {
            for (const auto& control : controls) {
                if (control.slider == slider) {
                    return control.key;
                }
            }
            return std::string();
        }();
        const double value = *filter->settingValue(key);
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        ui::test::settle();
        undo().runLoopCycle();
        EXPECT_NE(*filter->settingValue(key), value) << key;
        EXPECT_EQ(undo().undoCount(), steps) << "a preview's changes are no steps of the document";
        if (!shot) {
            EXPECT_TRUE(ui::test::screenshotLooksRight(dialog, "BlurFilterDialog"));
            shot = true;
        }
        dialog.closeModalFilterDialog(qik::ui::FilterDialogController::okTag);

        group->filterTool().apply();
        undo().runLoopCycle();
        ui::test::settle();
        EXPECT_EQ(undo().undoCount(), steps + 1);
        EXPECT_EQ(undo().undoActionName(), filter->localizedName());
        EXPECT_GT(change(before, layerRow()), 0.1) << "the row's pixels changed";
        undo().undo();
        ui::test::settle();
        EXPECT_EQ(layerRow(), before) << "undo restores";
        popFilterGroup();
    }
}

TEST_F(BlurFiltersThroughTheWindowTest, AverageIsAppliedAtOnce) {
    const auto average = qik::effectFilterKindNamed("Average")->make();
    EXPECT_FALSE(average->hasOptionsDialog());
    // A filter without settings is not previewed: its group's tool applies it as it is.
    const auto group = std::make_shared<qik::FilterToolGroup>(window->shared_from_this());
    average->setPage(page);
    group->filterTool().setFilter(average);
    const std::size_t steps = undo().undoCount();
    group->filterTool().apply();
    undo().runLoopCycle();
    ui::test::settle();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    const citest::Px left = layerPixel(3, 3), right = layerPixel(35, 25);
    EXPECT_NEAR(left[0], 0.475f, 1.0f / 255);
    EXPECT_NEAR(left[2], 0.5f, 1.0f / 255);
    EXPECT_EQ(left, right);
}

// The window's command rows the Filter menu will run: one for each blur, titled as its row.
TEST(BlurFilterCommands, EachKindHasTheWindowsCommandOfItsTitle) {
    for (const qik::EffectFilterKind& kind : qik::blurFilterKinds()) {
        const Command* row = findCommand(kind.commandID);
        ASSERT_NE(row, nullptr) << kind.commandID;
        EXPECT_EQ(row->titleKey, kind.menuTitleKey) << kind.commandID;
    }
}

} // namespace
} // namespace corvalo::test
