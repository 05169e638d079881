// The Filter menu of a real document window, the canvas zoomed: its items open their filter
// in a new filter tool group pushed over the window's tools, previewing on the canvas while
// its pane is edited and applied as one undo step from the group's panel; the filters without
// settings apply at once. Without a pixel canvas to work on the items are disabled.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace corvalo::test {
namespace {

// Equal but for the rounding to 8 bits that writing the pixels does.
bool withinOneLevel(const std::vector<float>& a, const std::vector<float>& b) {
    // Sizes are compared first, so the loop can index b with a's indices, and readings of
    // different sizes count as different instead of being compared in part.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The step 1/255 is about 0.0039, so 0.500 against 0.503 passes and 0.500 against 0.505
        // does not; one component further off is enough to fail the whole picture.
        if (std::abs(a[i] - b[i]) > 1.0f / 255) {
            return false;
        }
    }
    return true;
}

// Each test starts with L1 selected and holding the striped picture with specks, at zoom 2, and
// with an empty undo stack, so an undo count read later is made up of the test's own steps alone.
class FilterMenuWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        // The speckled picture gives blurring, sharpening and despeckling something to change. On
        // a flat picture the later checks that the composite differs would fail even for a working
        // filter.
        quietly([this] {
            canvas().setPixels(stripesWithSpecks(), {0, 0, 40, 30}, qik::CoordinateSpace::page, page->bitDepth());
        });
        select({layers.at("L1")});
        // Automatic fitting is switched off before the factor is set, so that a fit to the window
        // does not replace the 2 that the first test asserts.
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        ui::test::settle();
        // The cycle runs before the stack is emptied, so that anything the setup registered is
        // finished and then removed, not counted as a test's first step.
        undo().runLoopCycle();
        undo().removeAllActions();
    }
};

TEST_F(FilterMenuWindowTest, ItemsOpenTheirFilterOrApplyItAtOnceAsOneUndoStep) {
    ASSERT_DOUBLE_EQ(window->canvasView().zoomFactor(), 2);
    // The item titles end in three dots because readableMenuTitle turns the ellipsis character
    // into dots. The filter column is the filter's own name, without them, and opensGroup picks
    // which half of the loop body the row takes.
    const struct {
        const char* submenu;
        const char* item;
        const char* filter;
        bool opensGroup;
    } cases[] = {
        {"Blur", "Gaussian Blur...", "Gaussian Blur", true},
        {"Blur", "Average", "Average", false},
        {"Sharpen", "Unsharp Mask...", "Unsharp Mask", true},
        {"Noise", "Despeckle", "Despeckle", false},
    };
    // This reading serves all the rows: each one must end with the composite back at exactly these
    // values, or the next row would start from a changed picture.
    const auto before = composite();
    const auto pixelsBefore = canvas().pixelBufferImage(qik::CoordinateSpace::page);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.submenu) + " > " + c.item);
        // The lookup emits aboutToShow on the menus along the way, which validates the items, so
        // isEnabled() below answers for the present selection.
        QAction* item = filterItemTitled(c.submenu, c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ui::test::settle();
        std::string stepName;
        if (c.opensGroup) {
            // A null here means that the stack does not hold exactly two groups, or that the upper
            // one is no filter tool group.
            qik::FilterToolGroup* group = pushedFilterGroup();
            ASSERT_NE(group, nullptr) << "a filter tool group pushed over the base group";
            const auto filter = group->filterTool().filter();
            ASSERT_TRUE(filter);
            EXPECT_EQ(filter->name(), c.filter);
            EXPECT_TRUE(group->filterTool().isPreviewingOnCanvas());
            EXPECT_EQ(undo().undoCount(), 0U) << "opening changes nothing";
            // The pane in the group's panel, edited as the user would: its first slider moved.
            qik::ui::FilterToolGroupViewController* panel = nullptr;
            QList<QSlider*> sliders;
            // An ASSERT inside the helper returns from the helper only. The wrapper stops the test
            // here as well, before sliders.front() is reached on an empty list.
            ASSERT_NO_FATAL_FAILURE(findPaneSliders(*group, panel, sliders));
            // Opening with the default settings may already change the picture, so two readings
            // are needed: `before` shows that the filter has an effect, this one that moving the
            // slider changes that effect.
            const auto previewBefore = composite();
            const double settingBefore = *filter->settingValue(filter->settings().front().key);
            // Page steps go through the slider's own action handling, so its value changes and
            // signals follow as they do for a user, which setting the filter's value directly
            // would bypass.
            for (int step = 0; step < 3; ++step) {
                sliders.front()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            }
            ui::test::settle();
            EXPECT_NE(*filter->settingValue(filter->settings().front().key), settingBefore);
            const auto previewed = composite();
            EXPECT_NE(previewed, before) << "the canvas previews the filter";
            EXPECT_NE(previewed, previewBefore) << "and follows the pane";
            // The extent of the layer's own pixels must stay as it was while the preview runs,
            // even for a blur, which spreads colour past the edges.
            EXPECT_EQ(canvas().pixelBufferImage(qik::CoordinateSpace::page)->extent(), pixelsBefore->extent());
            EXPECT_EQ(undo().undoCount(), 0U) << "a preview is no step";
            ASSERT_NE(panel->buttonsUi().applyButton, nullptr);
            QTest::mouseClick(panel->buttonsUi().applyButton, Qt::LeftButton);
            ui::test::settle();
            // One group left on the stack is the base group, so applying has also closed the
            // filter's group.
            EXPECT_EQ(window->tools().activeToolStack().size(), 1U) << "the group is popped";
            stepName = filter->localizedName();
            EXPECT_TRUE(withinOneLevel(composite(), previewed)) << "applied as previewed (in the page's 8 bits)";
        } else {
            EXPECT_EQ(window->tools().activeToolStack().size(), 1U) << "no group for a filter without settings";
            // No group was pushed, so there is no filter object to ask for its name; a fresh one
            // of the same kind gives the localized name the undo step must carry.
            stepName = qik::effectFilterKindNamed(c.filter)->make()->localizedName();
        }
        // The undo manager's cycle is completed before the steps are counted, so that all that one
        // apply registered is seen as a single step.
        undo().runLoopCycle();
        EXPECT_NE(composite(), before);
        ASSERT_EQ(undo().undoCount(), 1U) << "one step";
        EXPECT_EQ(undo().undoActionName(), stepName);
        undo().undo();
        ui::test::settle();
        // Equality is exact here, without the one level of tolerance used for applying: undo has
        // to bring back the earlier pixels themselves.
        EXPECT_EQ(composite(), before) << "undo gives the pixels back";
        // This also drops the redo step that undo() left behind, so the next row begins with a
        // count of 0.
        undo().removeAllActions();
    }
}

TEST_F(FilterMenuWindowTest, ItemsNeedOnePixelCanvasAndDialogsTheBaseGroup) {
    // dialogItems is the state expected of kinds that have a settings pane, atOnceItems that of
    // kinds without one. The first row changes nothing, since SetUp has already selected L1.
    const struct {
        const char* state;
        std::function<void()> arrange;
        bool dialogItems, atOnceItems;
    } cases[] = {
        {"a layer with pixels", [] {}, true, true},
        {"an empty layer", [this] { select({layers.at("L2")}); }, false, false},
        {"a group", [this] { select({group}); }, false, false},
        {"two layers",
         [this] {
             select({layers.at("L1"), layers.at("L3")});
         },
         false, false},
        // Its preview holds the canvas: nothing else may write there until it ends.
        {"a filter group up",
         [this] {
             QAction* item = filterItemTitled("Blur", "Gaussian Blur...");
             ASSERT_NE(item, nullptr);
             item->trigger();
             ui::test::settle();
             ASSERT_NE(pushedFilterGroup(), nullptr);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        // The loop walks the table of kinds and not the menu, so a kind that has lost its item
        // fails the test instead of being passed over.
        for (const qik::EffectFilterKind& kind : qik::effectFilterKinds()) {
            // Kinds reached from elsewhere (Edit's fill and stroke) have no item here.
            if (!kind.inFilterMenu) {
                continue;
            }
            // Looking up the item validates its submenu again, so each answer belongs to the state
            // just arranged and not to the row before.
            QAction* item = filterItemForCommand(kind.commandID);
            ASSERT_NE(item, nullptr) << kind.menuTitleKey;
            const bool expected = kind.pane == qik::EffectFilterPane::none ? c.atOnceItems : c.dialogItems;
            EXPECT_EQ(item->isEnabled(), expected) << kind.menuTitleKey;
        }
        // Only the last row leaves a group up. Its preview is ended before L1 is selected again,
        // so the canvas is released before the fixture is torn down.
        if (qik::FilterToolGroup* group = pushedFilterGroup()) {
            group->filterTool().endPreview();
            ui::test::settle();
        }
        select({layers.at("L1")});
    }
}

// The run checks again what validation checked: run without a pixel canvas (a group is the
// most selected item) a filter without settings reports the inconsistency and writes nothing.
TEST_F(FilterMenuWindowTest, AFilterAppliedAtOnceWithoutAPixelCanvasIsReportedNotWritten) {
    select({group});
    const auto before = composite();
    for (const std::string_view id : {"average", "despeckle"}) {
        SCOPED_TRACE(std::string(id));
        const Command* row = findCommand(id);
        ASSERT_NE(row, nullptr);
        const std::size_t reported = presentedErrors.size();
        // Calling the command's row directly goes round the menu, where the item would be disabled
        // for a group. The result is true although nothing is written: the command was handled, by
        // reporting.
        EXPECT_TRUE(row->perform(window->commands(), WindowState{}, CommandItem{}));
        ui::test::settle();
        // Work queued for the main thread is run before the errors are counted, so an error
        // presented from there is not missed.
        dispatch::drainMain();
        ASSERT_EQ(presentedErrors.size(), reported + 1);
        EXPECT_EQ(presentedErrors.back(), describeError(window->commands().internalInconsistencyError()));
        EXPECT_EQ(undo().undoCount(), 0U);
        EXPECT_EQ(composite(), before);
    }
}

TEST_F(FilterMenuWindowTest, FollowsAdjustmentsAndHoldsAGroupPerCategoryInTableOrder) {
    const QList<QAction*> bar = window->window()->menuBar()->actions();
    // A title that is not found stays at -1 and fails one of the comparisons below. With View at 3
    // the bar must go on with Select 4, Pages 5, Image 6, Adjustments 7 and Filter 8.
    qsizetype view = -1, pages = -1, adjustments = -1, filter = -1;
    for (qsizetype i = 0; i < bar.size(); ++i) {
        const QString title = readableMenuTitle(bar[i]->text());
        view = title == "View" ? i : view;
        pages = title == "Pages" ? i : pages;
        adjustments = title == "Adjustments" ? i : adjustments;
        filter = title == "Filter" ? i : filter;
    }
    ASSERT_GE(view, 0);
    EXPECT_EQ(readableMenuTitle(bar[view + 1]->text()), "Select");
    EXPECT_EQ(pages, view + 2);
    EXPECT_EQ(readableMenuTitle(bar[view + 3]->text()), "Image");
    EXPECT_EQ(adjustments, pages + 2);
    EXPECT_EQ(filter, adjustments + 1);
    QMenu* menu = filterMenu();
    ASSERT_NE(menu, nullptr);
    // Every kind once, under its category's submenu, the submenus in the categories' order.
    std::vector<std::string> seen, expected;
    // Categories form the outer loop and the table of kinds the inner one, so kinds keep their
    // table order within a category even where the table mixes categories.
    for (const qik::EffectFilterCategory category : qik::effectFilterCategories) {
        for (const qik::EffectFilterKind& kind : qik::effectFilterKinds()) {
            if (kind.inFilterMenu && kind.category == category) {
                expected.push_back(std::string(qik::effectFilterCategoryTitleKey(category)) + "/" +
                                   std::string(kind.commandID));
            }
        }
        // Fragment, an image operation, reads as a stylizing filter.
        if (category == qik::EffectFilterCategory::stylize) {
            // Added after the category's own kinds, so the item has to be the last one in its
            // submenu.
            expected.push_back(std::string(qik::effectFilterCategoryTitleKey(category)) + "/fragment");
        }
    }
    for (QAction* sub : menu->actions()) {
        ASSERT_NE(sub->menu(), nullptr) << "only submenus";
        EXPECT_FALSE(sub->menu()->actions().isEmpty()) << "no empty submenu";
        for (QAction* each : sub->menu()->actions()) {
            // The entry pairs the submenu's shown title with the item's command id. Comparing the
            // two whole lists then finds a missing, doubled, misplaced or wrongly ordered item in
            // one check.
            seen.push_back(readableMenuTitle(sub->text()).toStdString() + "/" + each->objectName().toStdString());
        }
    }
    EXPECT_EQ(seen, expected);
}

// The open Filter menu and its Blur submenu, for people to look at (never compared); run under
// a virtual X server by the WindowMenus.screenshot test, and offscreen with the others.
class FilterMenuScreenshot : public FilterMenuWindowTest {};

TEST_F(FilterMenuScreenshot, FilterMenuOpen) {
    QMenu* menu = filterMenu();
    ASSERT_NE(menu, nullptr);
    // popup() returns at once, where exec() would hold the test until the menu closed; the wait
    // that follows makes sure the menu is shown before its item geometry is read.
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QMenu* blur = menu->actions().front()->menu();
    ASSERT_NE(blur, nullptr);
    menu->setActiveAction(menu->actions().front());
    // The submenu is placed at the top right corner of its parent item, in screen coordinates, so
    // the picture shows it beside the highlighted item.
    blur->popup(menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).topRight()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blur->isVisible(); }));
    ui::test::settle();
    // SetUp left L1 selected, a layer with pixels, so no item may be greyed out in the picture.
    for (QAction* item : blur->actions()) {
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    }
    EXPECT_TRUE(ui::test::screenshotLooksRight(*menu, "FilterMenu"));
    EXPECT_TRUE(ui::test::screenshotLooksRight(*blur, "FilterBlurMenu"));
    blur->hide();
    menu->hide();
}

} // namespace
} // namespace corvalo::test
