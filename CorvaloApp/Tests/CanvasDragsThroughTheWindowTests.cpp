// Pointer drags as a user makes them: QTest presses, moves and releases on the real window's
// canvas, zoomed and scrolled, reach the move, transform and crop tools at the page points
// under the pointer; the active tool's overlay shows on the canvas.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/CropTool.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TransformTool.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

namespace corvalo::test {
namespace {

// The layer's pixels: an opaque block well inside a page wider than the zoomed canvas.
constexpr cg::Rect kDragBlock{{200, 150}, {80, 60}};

class CanvasDragsThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        qik::sharedSnappingController().setSnapping(false);
        auto container = qik::PageContainer::make();
        page = qik::Page::make();
        {
            fnd::UndoRegistrationOff off(container->undoManager());
            fnd::UndoRegistrationOff pageOff(page->undoManager());
            page->setSize({600, 400});
            layer = qik::ContentLayer::make();
            page->rootLayer()->addLayer(layer);
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
                .setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(kDragBlock), kDragBlock,
                           qik::CoordinateSpace::page, page->bitDepth());
            container->addPage(page);
        }
        ASSERT_NO_FATAL_FAILURE(openWindow(container));
        window->selectItems({layer}, false);
        zoomTo(1.5);
    }

    // How far the pointer went, in page units.
    cg::Point pageDelta(QPoint from, QPoint to) const {
        const cg::Point a = pagePoint(from);
        const cg::Point b = pagePoint(to);
        return {b.x - a.x, b.y - a.y};
    }
    bool isVisible(QPoint widget) const { return canvas().visibleRegion().contains(widget); }
    // Changes made without undo: the set-up of a case.
    template <typename F>
    void quietly(F&& change) {
        fnd::UndoRegistrationOff off(page->undoManager());
        change();
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
};

TEST_F(CanvasDragsThroughTheWindowTest, AMoveToolDragMovesTheLayerByThePagePointsUnderThePointer) {
    window->tools().performToolAction(ToolGroupKind::transform, "MoveTool");
    scrollTo({240, 180});
    ASSERT_GT(scrollArea().horizontalScrollBar()->value(), 0);
    const QPoint from = widgetPoint({240, 180});
    const QPoint to = from + QPoint(45, 30);
    ASSERT_TRUE(isVisible(from) && isVisible(to));

    drag(from, to);
    const cg::Point moved = pageDelta(from, to);
    EXPECT_NEAR(layer->contentExtent().origin.x, kDragBlock.origin.x + moved.x, 1);
    EXPECT_NEAR(layer->contentExtent().origin.y, kDragBlock.origin.y + moved.y, 1);
    EXPECT_NE(layer->contentExtent().origin, kDragBlock.origin);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Move");
}

TEST_F(CanvasDragsThroughTheWindowTest, AMoveToolDragSnapsToThePagesGuidesOnlyWhileSnappingIsOn) {
    auto& defaults = fnd::UserDefaults::standard();
    const auto saved = defaults.object(defaults::snap);
    window->tools().performToolAction(ToolGroupKind::transform, "MoveTool");
    scrollTo({240, 180});
    // 18 page units right (27 points at 1.5) bring the block's right edge 2 short of the
    // page's middle: snapped it lies on the middle, else where the pointer put it.
    const struct {
        bool snapping;
        double left;
    } cases[] = {{true, 220}, {false, 218}};
    for (const auto& c : cases) {
        quietly([&] {
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()).clearCanvas();
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
                .setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(kDragBlock), kDragBlock,
                           qik::CoordinateSpace::page, page->bitDepth());
        });
        // Switched the way the View menu switches it.
        defaults.set(defaults::snap, fnd::plist::Value(!c.snapping));
        ASSERT_TRUE(window->mainMenu().dispatcher().perform("toggleSnapping"));
        ASSERT_EQ(defaults.boolean(defaults::snap), c.snapping);
        const QPoint from = widgetPoint({240, 180});
        drag(from, from + QPoint(27, 0));
        EXPECT_NEAR(layer->contentExtent().origin.x, c.left, 0.5) << c.snapping;
    }
    if (saved) {
        defaults.set(defaults::snap, *saved);
    } else {
        defaults.removeObject(defaults::snap);
    }
}

TEST_F(CanvasDragsThroughTheWindowTest, ATransformToolDragInsideTheLayerMovesItWithoutRotating) {
    window->tools().performToolAction(ToolGroupKind::transform, "TransformTool");
    auto& tool = dynamic_cast<qik::TransformTool&>(window->tools().toolGroup(ToolGroupKind::transform).selectedTool());
    scrollTo({240, 180});
    const auto before = tool.targetQuadrilateral();
    ASSERT_TRUE(before);
    const QPoint from = widgetPoint({240, 180});
    const QPoint to = from + QPoint(-30, 24);

    drag(from, to);
    const auto after = tool.targetQuadrilateral();
    ASSERT_TRUE(after);
    const cg::Point moved = pageDelta(from, to);
    for (const auto& [was, is] :
         {std::pair{before->bottomLeft, after->bottomLeft}, std::pair{before->topRight, after->topRight}}) {
        EXPECT_NEAR(is.x, was.x + moved.x, 1);
        EXPECT_NEAR(is.y, was.y + moved.y, 1);
    }
    // Still square to the page: a move, not a turn.
    EXPECT_NEAR(after->bottomLeft.y, after->bottomRight.y, 1e-6);
}

TEST_F(CanvasDragsThroughTheWindowTest, ACropToolDragOfTheRightEdgeNarrowsTheCrop) {
    window->tools().performToolAction(ToolGroupKind::info, "CropTool");
    auto& tool = dynamic_cast<qik::CropTool&>(window->tools().toolGroup(ToolGroupKind::info).selectedTool());
    scrollTo({600, 200});
    const QPoint from = widgetPoint({600, 200});
    const QPoint to = from - QPoint(90, 0);
    ASSERT_TRUE(isVisible(from) && isVisible(to));

    drag(from, to);
    const auto crop = tool.cropRectangle();
    ASSERT_TRUE(crop);
    EXPECT_NEAR(crop->maxX(), pagePoint(to).x, 1.5);
    EXPECT_NEAR(crop->minX(), 0, 1e-6);
}

TEST_F(CanvasDragsThroughTheWindowTest, ArrowKeysOnTheCanvasNudgeTheLayerInsteadOfScrolling) {
    window->tools().performToolAction(ToolGroupKind::transform, "MoveTool");
    scrollTo({240, 180});
    canvas().setFocus();
    ui::test::settle();
    const int scrolled = scrollArea().verticalScrollBar()->value();
    QTest::keyClick(&canvas(), Qt::Key_Down, Qt::ShiftModifier);
    ui::test::settle();
    QTest::keyClick(&canvas(), Qt::Key_Right);
    ui::test::settle();
    EXPECT_EQ(scrollArea().verticalScrollBar()->value(), scrolled);
    // Page pixels count down from the top: Shift+Down is ten further down, Right one across.
    EXPECT_EQ(layer->contentExtent().origin.x, kDragBlock.origin.x + 1);
    EXPECT_EQ(layer->contentExtent().origin.y, kDragBlock.origin.y + 10);
    // With a tool that leaves the arrows, they scroll the canvas.
    window->tools().performToolAction(ToolGroupKind::info, "InfoTool");
    QTest::keyClick(&canvas(), Qt::Key_Down);
    ui::test::settle();
    EXPECT_GT(scrollArea().verticalScrollBar()->value(), scrolled);
}

TEST_F(CanvasDragsThroughTheWindowTest, ControlAndTheWheelZoomAboutThePointer) {
    scrollTo({240, 180});
    const QPoint at = widgetPoint({300, 200});
    const QPoint inViewport = canvas().mapTo(scrollArea().viewport(), at);
    QWheelEvent wheel(QPointF(at), canvas().mapToGlobal(QPointF(at)), {}, {0, 240}, Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas(), &wheel);
    ui::test::settle();
    EXPECT_NEAR(canvas().zoomFactor(), 1.5 * std::sqrt(2.0), 1e-6);
    // The page point under the pointer stayed there.
    const QPoint after = canvas().mapTo(scrollArea().viewport(), widgetPoint({300, 200}));
    EXPECT_LE((after - inViewport).manhattanLength(), 2);
    // The wheel alone is the scroll area's: the canvas leaves it and keeps its zoom.
    QWheelEvent plain(QPointF(at), canvas().mapToGlobal(QPointF(at)), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&canvas(), &plain);
    ui::test::settle();
    EXPECT_NEAR(canvas().zoomFactor(), 1.5 * std::sqrt(2.0), 1e-6);
}

TEST_F(CanvasDragsThroughTheWindowTest, TheTransformToolDrawsItsFrameAndHandles) {
    scrollTo({240, 180});
    window->tools().performToolAction(ToolGroupKind::info, "InfoTool");
    ui::test::settle();
    const QImage without = canvas().grab().toImage();
    window->tools().performToolAction(ToolGroupKind::transform, "TransformTool");
    ui::test::settle();
    const QImage with = canvas().grab().toImage();
    ASSERT_EQ(with.size(), without.size());
    int changed = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 100);
}

// A tool without a menu of its own leaves the canvas's: the main menu's editing and zoom items,
// enabled as there, whose clicks run them on this window.
TEST_F(CanvasDragsThroughTheWindowTest, ARightClickOnTheCanvasShowsItsMenuWhoseItemsRun) {
    // A nudge to undo from the menu; the move tool has a menu of its own, the info tool none.
    window->tools().performToolAction(ToolGroupKind::transform, "MoveTool");
    scrollTo({240, 180});
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_Right);
    ui::test::settle();
    ASSERT_EQ(layer->contentExtent().origin.x, kDragBlock.origin.x + 1);
    window->tools().performToolAction(ToolGroupKind::info, "InfoTool");
    ui::test::settle();
    ASSERT_EQ(canvas().menuForEvent(), nullptr);
    const QPoint at = widgetPoint({240, 180});
    const auto openMenu = [&]() -> QMenu* {
        // Through the window, as the system hands the click over: it makes the menu request.
        QWindow* handle = canvas().window()->windowHandle();
        const QPoint inWindow = canvas().mapTo(canvas().window(), at);
        QTest::mouseMove(handle, inWindow);
        QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, inWindow);
        ui::test::settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->objectName() == "canvasContextMenu" ? menu : nullptr;
    };
    const auto item = [](QMenu& menu, const char* name) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    };
    const auto click = [](QMenu& menu, QAction& action) {
        QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(&action).center());
        ui::test::settle();
    };

    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (const char* name : {"undo", "redo", "cut", "copy", "paste", "zoomIn", "zoomOut", "zoomToFit", "zoom1To1"}) {
        EXPECT_NE(item(*menu, name), nullptr) << name;
    }
    QAction* undo = item(*menu, "undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(item(*menu, "redo")->isEnabled());
    click(*menu, *undo);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(layer->contentExtent().origin, kDragBlock.origin);

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(item(*menu, "redo")->isEnabled());
    click(*menu, *item(*menu, "zoomIn"));
    EXPECT_GT(canvas().zoomFactor(), 1.5);
}

} // namespace
} // namespace corvalo::test
