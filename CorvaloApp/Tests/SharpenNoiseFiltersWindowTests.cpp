// The sharpen, noise, texture and convolution filters in a real document window, the canvas
// zoomed: each filter with a pane opens in the filter dialog over a pushed filter tool group,
// previews on the canvas and applies as one undo step named after it; Despeckle applies at
// once, also one step. Undo gives the layer's pixels back.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/UI/Filters/ConvolutionViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/ci/Context.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

namespace corvalo::test {
namespace {

// Runs the sharpen, noise, texture and convolution filters through a document window and checks
// what each does to the composite and to the undo history. SetUp gives layer L1 known pixels,
// selects it, zooms the canvas and empties the history, so a step found later comes from the test.
// The dialog test takes every kind that has a pane through push, edit, OK, apply and undo; the
// Despeckle test drives a filter tool directly with no dialog. The last test asks the window about
// each kind's command.
class SharpenNoiseFiltersWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        // So every filter has edges and flats to work on.
        quietly([this] {
            canvas().setPixels(stripesWithSpecks(), {0, 0, 40, 30}, qik::CoordinateSpace::page, page->bitDepth());
        });
        select({layers.at("L1")});
        window->canvasView().setZoomFactor(2);
        ui::test::settle();
        // The run loop cycle comes before the clearing, so that changes still gathered for the
        // current event are not added to the history afterwards.
        undo().runLoopCycle();
        undo().removeAllActions();
    }
    // Builds a group on the document's first window controller and returns it; the caller sets
    // filter and target canvas before it applies.
    std::shared_ptr<qik::FilterToolGroup> pushedGroup() {
        auto group = std::make_shared<qik::FilterToolGroup>(document->windowControllers()[0]);
        return group;
    }
    // Moves the filter away from its defaults through its pane, as the user would.
    static void editThroughPane(qik::ui::FilterViewController& pane, const qik::Filter& filter) {
        if (auto* convolution = dynamic_cast<qik::ui::ConvolutionViewController*>(&pane)) {
            // Counted row by row in a five by five grid, 12 is 2 * 5 + 2, the centre weight, and
            // 11 is the cell to its left.
            QLineEdit* centre = convolution->ui().weightFields.at(12);
            centre->setFocus();
            centre->selectAll();
            QTest::keyClicks(centre, "3");
            QLineEdit* left = convolution->ui().weightFields.at(11);
            left->setFocus();
            left->selectAll();
            QTest::keyClicks(left, "-1");
            return;
        }
        const auto& controls = pane.settingControls();
        // A failed ASSERT leaves this helper alone; the calling test carries on after it.
        ASSERT_FALSE(controls.empty()) << filter.name();
        QLineEdit* field = controls.front().field;
        ASSERT_TRUE(field) << filter.name();
        const auto [low, high] = filter.settingSliderEnds(controls.front().key);
        field->setFocus();
        field->selectAll();
        // Types the value 60% of the way between the slider's ends: for ends 1 and 11 that is 1 +
        // 10 * 0.6 = 7.
        QTest::keyClicks(field, QString::number(low + (high - low) * 0.6));
        QTest::keyClick(field, Qt::Key_Return);
    }
};

TEST_F(SharpenNoiseFiltersWindowTest, EachPaneFilterPreviewsInTheDialogAndAppliesAsOneStep) {
    // Taken once for all the kinds, so each turn of the loop has to give these pixels back before
    // the next one starts.
    const auto before = composite();
    int panes = 0;
    for (const auto& kind : qik::sharpenNoiseFilterKinds()) {
        if (kind.pane == qik::EffectFilterPane::none) {
            continue;
        }
        ++panes;
        SCOPED_TRACE(std::string(kind.name));
        const auto filter = kind.make();
        const auto group = pushFilterGroup(filter);
        ASSERT_TRUE(group->filterTool().isPreviewingOnCanvas());

        qik::ui::FilterDialogController dialog(window->window());
        showDialog(dialog, filter);
        ASSERT_TRUE(dialog.filterViewController());
        editThroughPane(*dialog.filterViewController(), *filter);
        ui::test::settle();
        EXPECT_NE(composite(), before) << "the canvas previews the edited filter";
        EXPECT_EQ(canvas().pixelBufferImage(qik::CoordinateSpace::page).has_value(), true);

        QTest::mouseClick(dialog.ui().okButton, Qt::LeftButton);
        ui::test::settle();
        EXPECT_EQ(dialog.result(), qik::ui::FilterDialogController::okTag);
        undo().runLoopCycle();
        // Emptied between OK and apply(), so whatever the dialog registered is gone and the step
        // examined below comes from applying.
        undo().removeAllActions();
        group->filterTool().apply();
        group->filterTool().endPreview();
        ui::test::settle();
        undo().runLoopCycle();
        EXPECT_EQ(window->tools().activeToolStack().size(), 1U) << "the group is popped";
        const auto applied = composite();
        EXPECT_NE(applied, before);
        ASSERT_TRUE(undo().canUndo());
        EXPECT_EQ(undo().undoActionName(), filter->localizedName());
        undo().undo();
        ui::test::settle();
        // A single undo has to empty the history: a filter that registered two steps would still
        // have one left here.
        EXPECT_FALSE(undo().canUndo()) << "one step";
        EXPECT_EQ(composite(), before);
        undo().removeAllActions();
    }
    // Guards the loop itself, which would pass without checking anything if every kind were
    // skipped.
    EXPECT_EQ(panes, 7);
}

TEST_F(SharpenNoiseFiltersWindowTest, DespeckleAppliesAtOnceAsOneStep) {
    const auto* kind = qik::effectFilterKindForCommand("despeckle");
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->pane, qik::EffectFilterPane::none);
    const auto filter = kind->make();
    EXPECT_FALSE(filter->hasOptionsDialog());
    const auto before = composite();
    // No pane, so no modal group: a filter tool applies it to the edited canvas's page.
    filter->setPage(page);
    auto group = pushedGroup();
    group->filterTool().setFilter(filter);
    // L1 is the layer SetUp painted, so the filter has specks to remove.
    group->filterTool().setTargetCanvas(window->paintableCanvas(*layers.at("L1")));
    group->filterTool().apply();
    ui::test::settle();
    undo().runLoopCycle();
    EXPECT_NE(composite(), before);
    EXPECT_EQ(undo().undoActionName(), filter->localizedName());
    undo().undo();
    EXPECT_FALSE(undo().canUndo());
    EXPECT_EQ(composite(), before);
}

TEST_F(SharpenNoiseFiltersWindowTest, TheWindowHasACommandRowForEveryFilter) {
    for (const auto& kind : qik::sharpenNoiseFilterKinds()) {
        // Only the presence of an answer is checked, not what it says. Kinds without a pane are
        // asked about too.
        EXPECT_TRUE(window->validateAction(kind.commandID, nullptr).has_value()) << kind.commandID;
    }
}

} // namespace
} // namespace corvalo::test
