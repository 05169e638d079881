// The fill and stroke filters in a document window, zoomed: each opens in the filter dialog
// with its own pane while it previews in the window's filter tool group; its gradient's end
// is dragged on the canvas (a preview step, no step of the document); OK applies it as one
// undo step, and undo restores the layer.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace corvalo::test {
namespace {

class FillStrokeFiltersThroughTheWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        showOnLayer(ci::Image::constant({0, 0, 1, 1}).cropped({0, 0, 40, 30}));
    }
};

TEST_F(FillStrokeFiltersThroughTheWindowTest, EachPreviewsWithItsPaneTakesADraggedEndAndAppliesAsOneStep) {
    ASSERT_DOUBLE_EQ(view().zoomFactor(), 3);
    const std::vector<float> before = layerRow();
    for (const std::string_view name : {"Fill", "Stroke"}) {
        SCOPED_TRACE(std::string(name));
        const auto made = qik::effectFilterKindNamed(name)->make();
        const auto fill = std::dynamic_pointer_cast<qik::FillFilter>(made);
        ASSERT_TRUE(fill);
        if (const auto stroke = std::dynamic_pointer_cast<qik::StrokeFilter>(fill)) {
            stroke->setPosition(qik::StrokeFilter::Position::inside);
        }
        fill->setContentType(qik::FillFilter::ContentType::gradient);
        fill->setGradientFromPoint({5, 15});
        fill->setGradientToPoint({35, 15});
        const auto group = pushFilterGroup(fill);
        ASSERT_TRUE(group->filterTool().isPreviewingOnCanvas());
        EXPECT_TRUE(fill->isPreviewing());

        qik::ui::FilterDialogController dialog(window->window());
        dialog.setFilter(fill);
        dialog.loadWindow();
        dialog.show();
        ui::test::settle();
        EXPECT_TRUE(dynamic_cast<qik::ui::FillFilterViewController*>(dialog.filterViewController()))
            << "the kind's own pane";

        const std::size_t steps = undo().undoCount();
        // 30 view points left at zoom 3: ten page pixels.
        const QPoint end = widgetPoint(fill->gradientToPoint());
        drag(end, end - QPoint(30, 0));
        undo().runLoopCycle();
        EXPECT_EQ(fill->gradientToPoint(), (cg::Point{25, 15}));
        EXPECT_EQ(fill->gradientFromPoint(), (cg::Point{5, 15})) << "the other end stays";
        EXPECT_EQ(undo().undoCount(), steps) << "a preview's changes are no steps of the document";

        dialog.closeModalFilterDialog(qik::ui::FilterDialogController::okTag);
        group->filterTool().apply();
        undo().runLoopCycle();
        ui::test::settle();
        EXPECT_EQ(undo().undoCount(), steps + 1);
        EXPECT_NE(layerRow(), before) << "the layer took the fill";
        undo().undo();
        ui::test::settle();
        EXPECT_EQ(layerRow(), before) << "undo restores";
        popFilterGroup();
    }
}

// Edit's fill and stroke commands reach them: the filter family offers no command of its own.
TEST(FillStrokeFilterCommands, TheFilterFamilyHasNoCommandForThem) {
    for (const std::string_view name : {"Fill", "Stroke"}) {
        const qik::EffectFilterKind* kind = qik::effectFilterKindNamed(name);
        ASSERT_NE(kind, nullptr) << name;
        EXPECT_FALSE(kind->inFilterMenu) << name;
    }
}

} // namespace
} // namespace corvalo::test
