// The brush and eraser as a user reaches them in the real window, zoomed: the toolbar, the
// Tools menu and the "b" and "e" keys choose their groups and the sidebar shows the brush
// options panel; a drag on the canvas paints one "Brush Stroke" and the eraser takes it off.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace corvalo::test {
namespace {

class BrushToolsThroughTheWindowTest : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        auto container = qik::PageContainer::make();
        pagePointer = qik::Page::make();
        {
            fnd::UndoRegistrationOff off(container->undoManager());
            fnd::UndoRegistrationOff pageOff(pagePointer->undoManager());
            pagePointer->setSize({400, 300});
            layer = qik::ContentLayer::make();
            pagePointer->rootLayer()->addLayer(layer);
            canvasOfLayer().setPixels(ci::Image::constant(ci::Color{1, 1, 1, 1}).cropped({0, 0, 400, 300}),
                                      {0, 0, 400, 300}, qik::CoordinateSpace::page, pagePointer->bitDepth());
            container->addPage(pagePointer);
        }
        document = controller().newDocument();
        document->setPageContainer(container);
        window = document->windowControllers()[0].get();
        window->showWindow();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        ui::test::settle();
        window->selection().setSelectedPage(pagePointer);
        ui::test::settle();
        canvas().setAutoFittingZoom(false);
        canvas().setZoomFactor(1.5);
        ui::test::settle();
        canvas().setFocus();
        ui::test::settle();
        pagePointer->undoManager()->removeAllActions();
    }

    qik::PaintableCanvas& canvasOfLayer() const { return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()); }
    CanvasView& canvas() const { return window->canvasView(); }
    QPoint widgetPoint(cg::Point pagePoint) const {
        const cg::Point view = canvas().convertPointFromPage(pagePoint);
        return {static_cast<int>(std::lround(view.x)), static_cast<int>(std::lround(canvas().height() - view.y))};
    }
    void drag(cg::Point from, cg::Point to) {
        const QPoint a = widgetPoint(from);
        const QPoint b = widgetPoint(to);
        QTest::mouseMove(&canvas(), a);
        QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, a);
        for (int step = 1; step <= 8; ++step) {
            QTest::mouseMove(&canvas(), a + (b - a) * step / 8);
        }
        QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, b);
        ui::test::settle();
    }
    void type(Qt::Key key) {
        canvas().setFocus();
        QTest::keyClick(&canvas(), key, Qt::NoModifier);
        ui::test::settle();
    }
    std::string activeTool() const {
        auto* group = window->activeToolGroup();
        return group ? std::string(group->selectedTool().name()) : std::string();
    }
    std::string activeGroup() const {
        auto* group = window->activeToolGroup();
        return group ? std::string(group->name()) : std::string();
    }
    // The shown options panel is a brush panel when its size field is on screen.
    bool sidebarShowsBrushPanel() const {
        for (auto* field : window->window()->findChildren<QLineEdit*>("sizeTextField")) {
            if (field->isVisible()) {
                return true;
            }
        }
        return false;
    }
    QAction* menuItem(const char* name) const {
        for (QAction* item : window->window()->menuBar()->findChildren<QAction*>(name)) {
            return item;
        }
        return nullptr;
    }
    void chooseSomethingElse() {
        type(Qt::Key_M);
        ASSERT_EQ(activeGroup(), "MaskingToolGroup");
        ASSERT_FALSE(sidebarShowsBrushPanel());
    }
    qic::PixelRGBA32 at(double x, double y) const {
        const auto image = canvasOfLayer().pixelBufferImage(qik::CoordinateSpace::page);
        return qic::color(*image, qic::IntegralPoint(cg::Point{x, y})).value_or(qic::PixelRGBA32{-1, -1, -1, -1});
    }

    std::shared_ptr<qik::Page> pagePointer;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<ImageDocument> document;
    ImageDocumentWindowController* window = nullptr;
};

TEST_F(BrushToolsThroughTheWindowTest, ToolbarMenuAndKeysChooseTheBrushAndEraserGroups) {
    const struct {
        const char* what;
        std::function<void(BrushToolsThroughTheWindowTest&)> choose;
        const char* group;
        const char* tool;
    } cases[] = {
        {"key b", [](BrushToolsThroughTheWindowTest& t) { t.type(Qt::Key_B); }, "BrushToolGroup", "RegularBrushTool"},
        {"key e", [](BrushToolsThroughTheWindowTest& t) { t.type(Qt::Key_E); }, "EraseToolGroup", "EraserTool"},
        {"Tools menu, brush group",
         [](BrushToolsThroughTheWindowTest& t) {
             QAction* item = t.menuItem("selectBrushToolGroup");
             ASSERT_NE(item, nullptr);
             item->trigger();
             ui::test::settle();
         },
         "BrushToolGroup", "RegularBrushTool"},
        {"Tools menu, erase group",
         [](BrushToolsThroughTheWindowTest& t) {
             QAction* item = t.menuItem("selectEraseToolGroup");
             ASSERT_NE(item, nullptr);
             item->trigger();
             ui::test::settle();
         },
         "EraseToolGroup", "EraserTool"},
        {"toolbar, brush group button",
         [](BrushToolsThroughTheWindowTest& t) {
             auto* button = t.window->toolbar().bar()->findChild<QToolButton*>("BrushToolGroup");
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
             ui::test::settle();
         },
         "BrushToolGroup", "RegularBrushTool"},
        {"toolbar, erase segment",
         [](BrushToolsThroughTheWindowTest& t) {
             auto* selector = t.window->toolbar().bar()->findChild<QWidget*>("toolSelectorButton");
             ASSERT_NE(selector, nullptr);
             const auto segments = selector->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
             ASSERT_GT(segments.size(), static_cast<int>(ToolGroupKind::erase));
             QTest::mouseClick(segments[static_cast<int>(ToolGroupKind::erase)], Qt::LeftButton);
             ui::test::settle();
         },
         "EraseToolGroup", "EraserTool"},
    };
    for (const auto& c : cases) {
        chooseSomethingElse();
        c.choose(*this);
        EXPECT_EQ(activeGroup(), c.group) << c.what;
        EXPECT_EQ(activeTool(), c.tool) << c.what;
        EXPECT_TRUE(sidebarShowsBrushPanel()) << c.what;
    }
    // "b" again goes on to the pencil, which shows the same panel.
    type(Qt::Key_B);
    type(Qt::Key_B);
    EXPECT_EQ(activeTool(), "PencilTool");
    EXPECT_TRUE(sidebarShowsBrushPanel());
}

TEST_F(BrushToolsThroughTheWindowTest, ADragPaintsOneBrushStrokeAndTheEraserTakesItOff) {
    type(Qt::Key_B);
    ASSERT_EQ(activeTool(), "RegularBrushTool");
    auto& undo = *pagePointer->undoManager();
    drag({100, 150}, {300, 150});
    undo.runLoopCycle();
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoActionName(), "Brush Stroke");
    EXPECT_EQ(at(200.5, 150.5), (qic::PixelRGBA32{0, 0, 0, 1}));
    EXPECT_EQ(at(200.5, 250.5), (qic::PixelRGBA32{1, 1, 1, 1}));

    type(Qt::Key_E);
    ASSERT_EQ(activeTool(), "EraserTool");
    drag({100, 150}, {300, 150});
    undo.runLoopCycle();
    EXPECT_EQ(undo.undoCount(), 2U);
    EXPECT_EQ(undo.undoActionName(), "Erase");
    EXPECT_EQ(at(200.5, 150.5).alphaComponent, 0);
    EXPECT_EQ(at(200.5, 250.5), (qic::PixelRGBA32{1, 1, 1, 1}));
}

TEST_F(BrushToolsThroughTheWindowTest, ABrushChosenInTheContextMenuPaintsTheNextDrag) {
    type(Qt::Key_B);
    ASSERT_EQ(activeTool(), "RegularBrushTool");
    auto& tool = dynamic_cast<qik::BrushTool&>(window->activeToolGroup()->selectedTool());
    EXPECT_EQ(tool.brush().identifier(), "Builtin.Brush.HardRoundPen");
    qik::ui::BrushToolViewController* panel = nullptr;
    for (auto* shown : tool.toolViewControllers()) {
        if (auto* brushPanel = dynamic_cast<qik::ui::BrushToolViewController*>(shown)) {
            panel = brushPanel;
        }
    }
    ASSERT_NE(panel, nullptr);
    if (!panel->ui().contextMenuBrushMenu) {
        panel->loadToolContextMenu();
    }
    QMenu* brushes = panel->ui().contextMenuBrushMenu;
    ASSERT_NE(brushes, nullptr);
    QAction* pencil = nullptr;
    for (QAction* group : brushes->actions()) {
        for (QAction* item : group->menu() ? group->menu()->actions() : QList<QAction*>{}) {
            if (item->text() == "Square Pencil") {
                pencil = item;
            }
        }
    }
    ASSERT_NE(pencil, nullptr);
    pencil->trigger();
    ui::test::settle();
    EXPECT_EQ(tool.brush().identifier(), "Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(panel->ui().sizeTextField->text(), "4");

    drag({100, 150}, {300, 150});
    pagePointer->undoManager()->runLoopCycle();
    EXPECT_EQ(pagePointer->undoManager()->undoActionName(), "Brush Stroke");
    EXPECT_EQ(at(200.5, 150.5), (qic::PixelRGBA32{0, 0, 0, 1}));
    // The default brush (30 wide) would have covered this row too.
    EXPECT_EQ(at(200.5, 158.5), (qic::PixelRGBA32{1, 1, 1, 1}));
}

TEST_F(BrushToolsThroughTheWindowTest, TheBrushSettingsPopoverEditsTheToolsBrush) {
    type(Qt::Key_B);
    auto& tool = dynamic_cast<qik::BrushTool&>(window->activeToolGroup()->selectedTool());
    QPushButton* button = nullptr;
    for (auto* shown : window->window()->findChildren<QPushButton*>("brushSettingsButton")) {
        if (shown->isVisible()) {
            button = shown;
        }
    }
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ui::test::settle();
    auto* popover = button->findChild<QWidget*>("brushSettingsPopover");
    ASSERT_TRUE(popover && popover->isVisible());
    auto* settings = popover->findChild<qik::ui::BrushSettingsViewController*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->brushNameTextField()->text(), "Hard Round");
    auto* roundness = qobject_cast<QLineEdit*>(settings->control("roundnessTextField"));
    ASSERT_NE(roundness, nullptr);
    roundness->setText("0.25");
    Q_EMIT roundness->editingFinished();
    ui::test::settle();
    EXPECT_DOUBLE_EQ(tool.brush().roundness().value, 0.25);
    EXPECT_EQ(settings->brushNameTextField()->text(), "⊙ Hard Round");
    popover->close();
}

// For people to look at (never compared): the window after a stroke, with the brush panel
// and its settings popover open.
TEST_F(BrushToolsThroughTheWindowTest, ScreenshotAfterAStroke) {
    window->window()->resize(1400, 800);
    ui::test::settle();
    type(Qt::Key_B);
    drag({80, 100}, {320, 200});
    ui::test::settle();
    QWidget* popover = nullptr;
    for (auto* button : window->window()->findChildren<QPushButton*>("brushSettingsButton")) {
        if (button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            popover = button->findChild<QWidget*>("brushSettingsPopover");
        }
    }
    ui::test::settle();
    ui::test::saveScreenshot(*window->window(), "brush-stroke");
    // The popover is a window of its own: its own picture.
    ASSERT_NE(popover, nullptr);
    ui::test::saveScreenshot(*popover, "brush-settings");
}

} // namespace
} // namespace corvalo::test
