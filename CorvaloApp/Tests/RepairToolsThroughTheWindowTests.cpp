// The repair tools as a user reaches them in the real window, zoomed: "j" and "s" choose them,
// an Alt-click sets the clone stamp's origin and a drag clones from it; a spot removal drag
// fills the painted area under the progress dialog, which can also be cancelled. Each repair
// is one undo step.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PaintingTools/CloneStampTool.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace corvalo::test {
namespace {

// L1 grows to 600 × 400 of fine blue and white stripes with a red blemish at (280, 180, 40, 40);
// the window shows it at zoom 1.5.
class RepairToolsThroughTheWindowTest : public LayeredWindowTest {
public:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        quietly([&] {
            page->setSize({600, 400});
            ci::Image picture = ci::Image::constant(ci::Color{0.1, 0.2, 0.8, 1}).cropped({0, 0, 600, 400});
            for (int x = 0; x < 600; x += 4) {
                picture = ci::Image::constant(ci::Color{0.9, 0.9, 0.9, 1})
                              .cropped({static_cast<double>(x), 0, 2, 400})
                              .compositedOver(picture);
            }
            picture = ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped({280, 180, 40, 40}).compositedOver(picture);
            canvasOfL1().setPixels(picture, {0, 0, 600, 400}, qik::CoordinateSpace::page, page->bitDepth());
        });
        select({layers["L1"]});
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        ui::test::settle();
        canvas().setAutoFittingZoom(false);
        canvas().setZoomFactor(1.5);
        ui::test::settle();
        canvas().setFocus();
        ui::test::settle();
        page->undoManager()->removeAllActions();
    }

    qik::PaintableCanvas& canvasOfL1() const {
        return static_cast<qik::PaintableCanvas&>(*layers.at("L1")->contentCanvas());
    }
    CanvasView& canvas() const { return window->canvasView(); }
    QPoint widgetPoint(cg::Point pagePoint) const { return canvasWidgetPoint(canvas(), pagePoint); }
    void click(cg::Point at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint p = widgetPoint(at);
        QTest::mouseMove(&canvas(), p);
        QTest::mousePress(&canvas(), Qt::LeftButton, modifiers, p);
        QTest::mouseRelease(&canvas(), Qt::LeftButton, modifiers, p);
        ui::test::settle();
    }
    void drag(cg::Point from, cg::Point to) { dragOnCanvas(canvas(), widgetPoint(from), widgetPoint(to), 8); }
    void type(Qt::Key key) {
        canvas().setFocus();
        QTest::keyClick(&canvas(), key, Qt::NoModifier);
        ui::test::settle();
    }
    template <typename T>
    std::shared_ptr<T> activeTool() const {
        auto* group = window->activeToolGroup();
        return group ? std::dynamic_pointer_cast<T>(group->selectedTool().shared_from_this()) : nullptr;
    }
    qic::PixelRGBA32 at(double x, double y) const {
        const auto image = canvasOfL1().pixelBufferImage(qik::CoordinateSpace::page);
        return qic::color(*image, qic::IntegralPoint(cg::Point{x, y})).value_or(qic::PixelRGBA32{-1, -1, -1, -1});
    }
    [[nodiscard]] int undoSteps() const {
        int steps = 0;
        auto* undo = page->undoManager();
        while (undo->canUndo()) {
            undo->undo();
            ++steps;
        }
        while (undo->canRedo()) {
            undo->redo();
        }
        return steps;
    }
    // A spot removal over the blemish with a brush of 360 pixels, long enough to show the
    // dialog. `whileShown` runs once the dialog is up; the drag's end is awaited.
    bool spotRemovalDrag(const std::function<void(QDialog&)>& whileShown, int brushSampleWaitMs = 0) {
        type(Qt::Key_J);
        const auto tool = activeTool<qik::SpotRemovalTool>();
        if (!tool) {
            return false;
        }
        tool->modifyBrush([](qik::Brush& brush) { brush.setSizeValue(360); });
        ui::test::settle();
        // The new size's sample fades out meanwhile.
        QTest::qWait(brushSampleWaitMs);
        bool shown = false;
        // The dialog shows only when the repair still runs 0.1 s after its start; a fast
        // repair would end unseen, so the work waits (at most 10 s) until the dialog is up.
        auto seen = std::make_shared<std::atomic<bool>>(false);
        const qik::SpotRemovalRunner realRunner = qik::SpotRemovalBrushStroke::repairRunner();
        qik::SpotRemovalBrushStroke::setRepairRunner([realRunner, seen](qik::SpotRemovalTask task) {
            task.operation = [operation = std::move(task.operation), seen](qtk::ProgressIndicator* progress,
                                                                           const qtk::CancellationToken& token) {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!seen->load() && std::chrono::steady_clock::now() < giveUp) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return operation(progress, token);
            };
            realRunner(std::move(task));
        });
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QDialog* dialog = shown ? nullptr : shownProgressDialog()) {
                shown = true;
                whileShown(*dialog);
                seen->store(true);
            }
        });
        probe.start();
        drag({290, 190}, {310, 210});
        // The repair ends on the main queue once the dialog has gone.
        const bool ended = ui::test::waitUntil(
            [&] { return shown && !shownProgressDialog() && !canvasOfL1().toolOverlay(); }, std::chrono::seconds(60));
        probe.stop();
        qik::SpotRemovalBrushStroke::setRepairRunner(realRunner);
        ui::test::settle();
        return ended;
    }
};

TEST_F(RepairToolsThroughTheWindowTest, KeysChooseTheRepairTools) {
    type(Qt::Key_J);
    EXPECT_NE(activeTool<qik::SpotRemovalTool>(), nullptr);
    ASSERT_NE(window->activeToolGroup(), nullptr);
    EXPECT_EQ(window->activeToolGroup()->name(), "RepairToolGroup");
    EXPECT_EQ(window->activeToolGroup()->tools().front()->name(), "SpotRemovalTool");
    type(Qt::Key_S);
    EXPECT_NE(activeTool<qik::CloneStampTool>(), nullptr);
    type(Qt::Key_J);
    EXPECT_NE(activeTool<qik::SpotRemovalTool>(), nullptr);
}

TEST_F(RepairToolsThroughTheWindowTest, AltClickSetsTheOriginAndADragClonesFromIt) {
    type(Qt::Key_S);
    const auto tool = activeTool<qik::CloneStampTool>();
    ASSERT_NE(tool, nullptr);
    tool->modifyBrush([](qik::Brush& brush) {
        brush.setSizeValue(20);
        brush.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
    });
    ui::test::settle();
    click({300, 200}, Qt::AltModifier);
    ASSERT_TRUE(tool->originInDocument().has_value());
    EXPECT_NEAR(tool->originInDocument()->x, 300, 1);
    EXPECT_NEAR(tool->originInDocument()->y, 200, 1);
    EXPECT_FALSE(page->undoManager()->canUndo()) << "the origin paints nothing";

    drag({100, 100}, {104, 100});
    ui::test::settle();
    ASSERT_TRUE(tool->offset().has_value());
    EXPECT_NEAR(tool->offset()->x, -200, 1);
    EXPECT_NEAR(tool->offset()->y, -100, 1);
    const auto cloned = at(102, 100);
    EXPECT_NEAR(cloned.redComponent, 1, 1.0 / 255) << "the red of the origin";
    EXPECT_NEAR(cloned.blueComponent, 0, 1.0 / 255);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Clone Stamp");
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(RepairToolsThroughTheWindowTest, SpotRemovalRunsUnderTheProgressDialog) {
    ASSERT_TRUE(spotRemovalDrag([](QDialog&) {}));
    const auto repaired = at(300, 200);
    EXPECT_LT(repaired.redComponent, 0.95) << "the red is gone";
    EXPECT_GT(repaired.blueComponent, 0.7);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Spot Removal");
    EXPECT_EQ(undoSteps(), 1);
    page->undoManager()->undo();
    EXPECT_NEAR(at(300, 200).redComponent, 1, 1.0 / 255);
}

TEST_F(RepairToolsThroughTheWindowTest, ACancelledSpotRemovalChangesNothing) {
    ASSERT_TRUE(spotRemovalDrag([](QDialog& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no cancel button";
    }));
    EXPECT_NEAR(at(300, 200).redComponent, 1, 1.0 / 255);
    EXPECT_FALSE(page->undoManager()->canUndo());
}

// For people to look at (never compared): the screen while the dialog runs, under a real X
// server (the dialog is a window of its own, so the screen rather than the window).
TEST_F(RepairToolsThroughTheWindowTest, ScreenshotDuringASpotRemoval) {
    window->window()->resize(1400, 800);
    ui::test::settle();
    ASSERT_TRUE(spotRemovalDrag(
        [&](QDialog& dialog) {
            QTest::qWait(50);
            const auto file = ui::test::saveScreenshot(dialog, "spot-removal-dialog");
            if (QScreen* screen = window->window()->screen()) {
                screen->grabWindow(0).save(QString::fromStdString((file.parent_path() / "spot-removal.png").string()));
            }
        },
        3000));
}

} // namespace
} // namespace corvalo::test
