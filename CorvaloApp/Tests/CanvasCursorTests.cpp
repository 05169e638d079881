// The canvas view's pointer shape and contextual menu: the active tool group's cursor on
// entering, on every move for tools that ask for it and on the window's refresh, the hands
// of space-bar panning over any tool cursor, and the current tool panel's menu with the
// group told when it opens and closes.
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Canvas/ClippingIndicatorCursor.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/CanvasTestTools.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <cmath>

namespace corvalo::test {
namespace {

class ScriptedGroup final : public qik::ToolGroup {
public:
    ScriptedGroup() : tool(qik::Tool::make<ScriptedTool>()) { appendTool(tool); }
    std::shared_ptr<ScriptedTool> tool;
};

class GroupStack final : public ActiveToolGroupSource {
public:
    std::vector<qik::ToolGroup*> stack;
    qik::ToolGroup* activeToolGroup() const override { return stack.empty() ? nullptr : stack.back(); }
};

class CanvasCursorTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scrollArea.resize(300, 240);
        view = new CanvasView(scrollArea, &window);
        window.stack = {&base};
        scrollArea.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
        // The view holds its page weakly, as a document owns it.
        page = makePage(100, 80);
        view->setPage(page);
        ui::test::settle();
    }
    void enter(QPoint at) const {
        QEnterEvent event{QPointF(at), QPointF(at), view->mapToGlobal(QPointF(at))};
        QApplication::sendEvent(view, &event);
    }
    void move(QPoint at, Qt::KeyboardModifiers modifiers = {}) const {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, {}, modifiers);
        QApplication::sendEvent(view, &event);
    }
    void space(QEvent::Type type) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(&scrollArea, &event);
    }
    [[nodiscard]] Qt::CursorShape shape() const { return view->cursor().shape(); }

    std::shared_ptr<qik::Page> page; // outlives the view
    // The groups outlive the view too: it asks them for their overlay until it goes.
    GroupStack window;
    ScriptedGroup base;
    QScrollArea scrollArea;
    CanvasView* view = nullptr;
};

TEST_F(CanvasCursorTest, TheActiveGroupShapesThePointerOnEnteringAndOnMovesWhenItAsks) {
    ScriptedTool& tool = *base.tool;
    // Showing the window may have let the pointer in already.
    tool.entered = 0;
    tool.cursorQuestions.clear();
    const QPoint at(40, 30);
    enter(at);
    EXPECT_EQ(tool.entered, 1);
    ASSERT_EQ(tool.cursorQuestions.size(), 1U);
    // Asked in the view's y-up coordinates.
    EXPECT_DOUBLE_EQ(tool.cursorQuestions[0].locationInView.x, 40);
    EXPECT_DOUBLE_EQ(tool.cursorQuestions[0].locationInView.y, view->height() - 30);
    EXPECT_EQ(shape(), Qt::CrossCursor);

    // A tool that does not ask is not asked on moves.
    move(at + QPoint(5, 0), Qt::AltModifier);
    EXPECT_EQ(tool.cursorQuestions.size(), 1U);
    EXPECT_EQ(shape(), Qt::CrossCursor);
    // One that asks gets the move with its keys: Control is the tools' Command, Alt their Option.
    tool.continuousCursor = true;
    move(at + QPoint(6, 0), Qt::AltModifier | Qt::ControlModifier);
    ASSERT_EQ(tool.cursorQuestions.size(), 2U);
    EXPECT_TRUE(tool.cursorQuestions[1].has(qik::ToolEvent::option));
    EXPECT_TRUE(tool.cursorQuestions[1].has(qik::ToolEvent::command));
    EXPECT_FALSE(tool.cursorQuestions[1].has(qik::ToolEvent::control));
    EXPECT_EQ(shape(), Qt::IBeamCursor);
    // Meta is Option too, as the window tells the tools when it changes.
    move(at + QPoint(7, 0), Qt::MetaModifier);
    ASSERT_EQ(tool.cursorQuestions.size(), 3U);
    EXPECT_TRUE(tool.cursorQuestions[2].has(qik::ToolEvent::option));
    EXPECT_FALSE(tool.cursorQuestions[2].has(qik::ToolEvent::control));

    // The window's refresh for a tool that changed its mind.
    tool.answer = qik::Cursor::system(qik::Cursor::Shape::pointingHand);
    const qik::ToolEvent withOption = tool.cursorQuestions.back();
    view->updateCursor(withOption);
    EXPECT_EQ(shape(), Qt::IBeamCursor);
    qik::ToolEvent plain;
    view->updateCursor(plain);
    EXPECT_EQ(shape(), Qt::PointingHandCursor);

    // A modal group on top is asked instead of the base.
    ScriptedGroup modal;
    modal.tool->answer = qik::Cursor::system(qik::Cursor::Shape::resizeUpDown);
    window.stack.push_back(&modal);
    const std::size_t asked = tool.cursorQuestions.size();
    move(at + QPoint(7, 0));
    view->updateCursor(plain);
    EXPECT_EQ(tool.cursorQuestions.size(), asked);
    EXPECT_EQ(modal.tool->cursorQuestions.size(), 1U);
    EXPECT_EQ(shape(), Qt::SizeVerCursor);

    // Without a group the canvas has the plain pointer.
    window.stack.clear();
    view->updateCursor(plain);
    EXPECT_FALSE(view->testAttribute(Qt::WA_SetCursor));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(tool.exited, 0);
    window.stack = {&base};
    enter(at);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(tool.entered, 2);
    EXPECT_EQ(tool.exited, 1);
}

TEST_F(CanvasCursorTest, PanningShowsTheHandsOverAnyToolCursorAndGivesItBackAfter) {
    ScriptedTool& tool = *base.tool;
    tool.continuousCursor = true;
    const QPoint at(40, 30);
    enter(at);
    ASSERT_EQ(shape(), Qt::CrossCursor);
    space(QEvent::KeyPress);
    ASSERT_TRUE(view->isInPanningMode());
    EXPECT_EQ(shape(), Qt::OpenHandCursor);
    const std::size_t asked = tool.cursorQuestions.size();
    // Moves while armed still reach the tool, but the hand stays.
    move(at + QPoint(1, 0));
    EXPECT_EQ(shape(), Qt::OpenHandCursor);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    EXPECT_EQ(shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    EXPECT_EQ(shape(), Qt::OpenHandCursor);
    EXPECT_EQ(tool.cursorQuestions.size(), asked);
    space(QEvent::KeyRelease);
    EXPECT_FALSE(view->isInPanningMode());
    EXPECT_EQ(tool.cursorQuestions.size(), asked + 1);
    EXPECT_EQ(shape(), Qt::CrossCursor);
}

TEST_F(CanvasCursorTest, ContextMenuIsTheCurrentToolPanelsAndTellsTheGroup) {
    ScriptedTool& tool = *base.tool;
    const QPoint at(40, 30);
    const auto request = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &event);
        return event.isAccepted();
    };
    enter(at);
    // No panel yet: no menu, and the scroll area shows none either.
    EXPECT_EQ(view->menuForEvent(), nullptr);
    EXPECT_TRUE(request());
    EXPECT_TRUE(tool.openedMenus.empty());

    base.setViewController(std::make_unique<qik::ui::ToolGroupViewController>(base));
    auto* panel = dynamic_cast<qik::ui::ToolGroupViewController*>(base.viewController());
    ASSERT_NE(panel, nullptr);
    panel->setSelectedTool(base.tool);
    ASSERT_NE(panel->currentToolViewController(), nullptr);
    // A tool panel without a menu gives none.
    EXPECT_EQ(view->menuForEvent(), nullptr);

    auto owned = std::make_unique<QMenu>();
    owned->addAction("Reset");
    QMenu* menu = owned.get();
    panel->currentToolViewController()->setToolContextMenu(std::move(owned));
    EXPECT_EQ(view->menuForEvent(), menu);
    ASSERT_TRUE(view->isShowingBrushOutline());
    request();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(tool.openedMenus, std::vector<QMenu*>{menu});
    EXPECT_FALSE(view->isShowingBrushOutline());
    EXPECT_TRUE(tool.closedMenus.empty());
    menu->hide();
    EXPECT_EQ(tool.closedMenus, std::vector<QMenu*>{menu});
    EXPECT_TRUE(view->isShowingBrushOutline());
    // Each opening is told once: the close of the first is not told again.
    request();
    menu->hide();
    EXPECT_EQ(tool.openedMenus.size(), 2U);
    EXPECT_EQ(tool.closedMenus.size(), 2U);

    // Without an active group there is no menu.
    window.stack.clear();
    EXPECT_EQ(view->menuForEvent(), nullptr);
}

TEST_F(CanvasCursorTest, ImagesFromThePageCoverWholeDevicePixelsWhereTheyAreWhenAligned) {
    view->setAutoFittingZoom(false);
    view->setZoomFactor(1.5);
    // Far from the origin, so a scale alone would show as a shift.
    const cg::Rect inPage{{40.3, 30.2}, {7.1, 5.3}};
    const ci::Image image = ci::Image::constant({1, 0, 0, 1}).cropped(inPage);
    const cg::Rect plain = view->convertRectFromPage(inPage);
    EXPECT_NEAR(view->convertImageFromPage(image, false).extent().minX(), plain.minX(), 1e-9);
    EXPECT_NEAR(view->convertImageFromPage(image, false).extent().width(), plain.width(), 1e-9);
    const cg::Rect aligned = view->convertImageFromPage(image, true).extent();
    const double s = view->backingScale();
    const struct {
        double got, want;
    } edges[] = {{aligned.minX(), std::floor(plain.minX() * s) / s},
                 {aligned.minY(), std::floor(plain.minY() * s) / s},
                 {aligned.maxX(), std::ceil(plain.maxX() * s) / s},
                 {aligned.maxY(), std::ceil(plain.maxY() * s) / s}};
    for (const auto& edge : edges) {
        EXPECT_NEAR(edge.got, edge.want, 1e-9);
    }
    // An endless image has no edges to align.
    EXPECT_TRUE(view->convertImageFromPage(ci::Image::constant({1, 0, 0, 1}), true).extent().isInfinite());
}

TEST(ClippingIndicatorCursor, IsOneCursorWithItsHotSpotAtThePicturesCentre) {
    const QCursor& cursor = clippingIndicatorCursor();
    EXPECT_EQ(&clippingIndicatorCursor(), &cursor);
    const QPixmap picture = cursor.pixmap();
    const QSizeF points = QSizeF(picture.size()) / picture.devicePixelRatio();
    EXPECT_EQ(points, QSizeF(16, 16));
    EXPECT_EQ(cursor.hotSpot(), QPoint(8, 8));
    // Drawn: the bar at the bottom is black, the corners clear, at any scale.
    for (const double scale : {1.0, 2.0}) {
        const QImage image = clippingIndicatorImage(scale);
        EXPECT_EQ(image.size(), QSize(16, 16) * scale);
        EXPECT_EQ(image.pixelColor(QPoint(8, 14) * scale), QColor(Qt::black)) << scale;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << scale;
        EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0) << scale;
    }
}

} // namespace
} // namespace corvalo::test
