// The distortions in a document window, zoomed: each is set up in the filter dialog while it
// previews in the window's filter tool group, its point dragged on the canvas where it has
// one, then applied as one undo step that undo takes back; and reached through Filter ▸
// Distort, applied from the group's panel and taken back through Edit ▸ Undo.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/FilterWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace corvalo::test {
namespace {

class DistortionFiltersThroughTheWindowTest : public FilterWindowTest {
protected:
    void SetUp() override {
        FilterWindowTest::SetUp();
        showOnLayer(columnsAndRows());
    }
};

TEST_F(DistortionFiltersThroughTheWindowTest, EachPreviewsInItsDialogTakesItsDragAndAppliesAsOneUndoStep) {
    ASSERT_DOUBLE_EQ(view().zoomFactor(), 3);
    const std::vector<float> before = layerPixels();
    bool shot = false;
    for (const qik::EffectFilterKind& kind : qik::distortionFilterKinds()) {
        SCOPED_TRACE(std::string(kind.name));
        const auto filter = kind.make();
        const auto group = pushFilterGroup(filter);
        ASSERT_TRUE(group->filterTool().isPreviewingOnCanvas());

        qik::ui::FilterDialogController dialog(window->window());
        dialog.setFilter(filter);
        dialog.loadWindow();
        // Over the canvas, beside the page, as a person would move it to watch the preview.
        dialog.move(view().mapToGlobal(QPoint(view().width() - dialog.width() - 10, 10)));
        dialog.show();
        ui::test::settle();
        const std::size_t steps = undo().undoCount();

        // The point under the pointer follows it.
        dragEachPoint(*filter, {0, 0}, {30, 20});
        // Its first slider, switch or pop-up to the other end (Perspective has its corners only).
        for (const auto& control : dialog.filterViewController()->settingControls()) {
            if (!control.slider && !control.checkBox && !control.popUp) {
                continue;
            }
            const double value = *filter->settingValue(control.key);
            if (control.slider) {
                control.slider->triggerAction(value > control.slider->minimum() ? QAbstractSlider::SliderToMinimum
                                                                                : QAbstractSlider::SliderToMaximum);
            } else if (control.checkBox) {
                control.checkBox->click();
            } else {
                const int other = control.popUp->currentIndex() == 0 ? 1 : 0;
                control.popUp->setCurrentIndex(other);
                Q_EMIT control.popUp->activated(other);
            }
            ui::test::settle();
            EXPECT_NE(*filter->settingValue(control.key), value) << control.key;
            break;
        }
        undo().runLoopCycle();
        EXPECT_EQ(undo().undoCount(), steps) << "a preview's changes are no steps of the document";
        if (!shot) {
            EXPECT_TRUE(ui::test::screenshotLooksRight(dialog, "DistortionFilterDialog"));
            // On a real screen (the screenshot run), the dialog over the previewing canvas too.
            if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
                const auto file = fnd::Bundle::executableFolder() / "Screenshots" / "DistortionDialogOverCanvas.png";
                EXPECT_TRUE(
                    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file.string())));
            }
            shot = true;
        }
        dialog.closeModalFilterDialog(qik::ui::FilterDialogController::okTag);

        group->filterTool().apply();
        undo().runLoopCycle();
        ui::test::settle();
        EXPECT_EQ(undo().undoCount(), steps + 1);
        // Plain, "Bump & Pinch": the Edit menu doubles the ampersand.
        EXPECT_EQ(undo().undoActionName(), filter->localizedName());
        EXPECT_GT(changeFrom(before), 1.0) << "the pixels moved";
        undo().undo();
        ui::test::settle();
        EXPECT_EQ(layerPixels(), before) << "undo restores";
        popFilterGroup();
    }
}

// The menu bar's menu of that title, shown as the user opens it, so it is validated.
QMenu* openedMenu(const QList<QAction*>& items, const QString& title) {
    for (QAction* item : items) {
        if (item->menu() && readableMenuTitle(item->text()) == title) {
            Q_EMIT item->menu()->aboutToShow();
            return item->menu();
        }
    }
    return nullptr;
}

TEST_F(DistortionFiltersThroughTheWindowTest, FilterDistortHoldsEachAndItsItemAppliesOneStepThatEditUndoTakesBack) {
    ASSERT_DOUBLE_EQ(view().zoomFactor(), 3);
    undo().runLoopCycle();
    undo().removeAllActions();
    const QList<QAction*> bar = window->window()->menuBar()->actions();
    QMenu* filterMenu = openedMenu(bar, "Filter");
    ASSERT_NE(filterMenu, nullptr);
    QMenu* distort = openedMenu(filterMenu->actions(), "Distort");
    ASSERT_NE(distort, nullptr);
    std::vector<std::string> listed, expected;
    QAction* bumpItem = nullptr;
    for (QAction* item : distort->actions()) {
        listed.push_back(item->objectName().toStdString());
        if (readableMenuTitle(item->text()) == "Bump & Pinch...") {
            bumpItem = item;
        }
    }
    for (const qik::EffectFilterKind& kind : qik::distortionFilterKinds()) {
        expected.emplace_back(kind.commandID);
    }
    EXPECT_EQ(listed, expected) << "each distortion, in table order";
    ASSERT_NE(bumpItem, nullptr) << "its title shows one '&'";
    ASSERT_TRUE(bumpItem->isEnabled());

    const std::vector<float> before = layerPixels();
    bumpItem->trigger();
    ui::test::settle();
    qik::FilterToolGroup* group = pushedFilterGroup();
    ASSERT_NE(group, nullptr);
    const auto filter = group->filterTool().filter();
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->localizedName(), "Bump & Pinch");
    EXPECT_TRUE(group->filterTool().isPreviewingOnCanvas());
    // Its pane in the group's panel, its first slider (the radius) moved up.
    qik::ui::FilterToolGroupViewController* panel = nullptr;
    QList<QSlider*> sliders;
    ASSERT_NO_FATAL_FAILURE(findPaneSliders(*group, panel, sliders));
    for (int step = 0; step < 3; ++step) {
        sliders.front()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    ui::test::settle();
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoCount(), 0U) << "a preview is no step";
    ASSERT_NE(panel->buttonsUi().applyButton, nullptr);
    QTest::mouseClick(panel->buttonsUi().applyButton, Qt::LeftButton);
    ui::test::settle();
    undo().runLoopCycle();
    EXPECT_EQ(window->tools().activeToolStack().size(), 1U) << "the group is popped";
    EXPECT_NE(layerPixels(), before) << "the bump is written";
    ASSERT_EQ(undo().undoCount(), 1U) << "one step";
    EXPECT_EQ(undo().undoActionName(), "Bump & Pinch") << "the step's name is plain text";

    QMenu* edit = openedMenu(bar, "Edit");
    ASSERT_NE(edit, nullptr);
    QAction* undoItem = window->mainMenu().action("undo");
    ASSERT_NE(undoItem, nullptr);
    EXPECT_EQ(undoItem->text(), "Undo Bump && Pinch") << "drawn with one '&'";
    ASSERT_TRUE(undoItem->isEnabled());
    undoItem->trigger();
    ui::test::settle();
    EXPECT_EQ(layerPixels(), before) << "undo restores";
}

} // namespace
} // namespace corvalo::test
