// The brush and eraser as a user reaches them in the real window, zoomed: the toolbar, the
// Tools menu and the "b" and "e" keys choose their groups and the sidebar shows the brush
// options panel; a drag on the canvas paints one "Brush Stroke" and the eraser takes it off.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <cmath>
#include <optional>

namespace corvalo::test {
namespace {

class BrushToolsThroughTheWindowTest : public CanvasWindowTest {
public:
    void SetUp() override {
        CanvasWindowTest::SetUp();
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
        ASSERT_NO_FATAL_FAILURE(openWindow(container));
        window->selection().setSelectedPage(pagePointer);
        ui::test::settle();
        zoomTo(1.5);
        canvas().setFocus();
        ui::test::settle();
        pagePointer->undoManager()->removeAllActions();
    }

    qik::PaintableCanvas& canvasOfLayer() const { return static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()); }
    void drag(cg::Point from, cg::Point to) { dragOnCanvas(canvas(), widgetPoint(from), widgetPoint(to), 8); }
    void type(Qt::Key key) {
        canvas().setFocus();
        QTest::keyClick(&canvas(), key, Qt::NoModifier);
        ui::test::settle();
    }
    std::string activeGroup() const { return activeToolGroupName(*window); }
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
    // The brush panel's preset button on screen.
    qik::ui::BrushPresetButton* presetButton() const {
        // By name: the button declares no meta-object of its own.
        for (auto* frame : window->window()->findChildren<QFrame*>("brushPresetButton")) {
            auto* button = dynamic_cast<qik::ui::BrushPresetButton*>(frame);
            if (button && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    // As a user opens it: a click on the preset button's small settings button, shown
    // whether the pointer is over it or not.
    QWidget* openBrushSettings(qik::ui::BrushPresetButton& button) {
        EXPECT_TRUE(button.ui().brushSettingsButton->isVisible()) << "shown without hovering";
        QTest::mouseClick(button.ui().brushSettingsButton, Qt::LeftButton);
        ui::test::settle();
        return button.findChild<QWidget*>("brushSettingsPopover");
    }
    // A click on the preset button opens the picker; a click on the brush's row picks it.
    void pickWithPresetButton(qik::ui::BrushPresetButton& button, const std::string& identifier) {
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        ui::test::settle();
        auto& popover = button.brushPickerPopover();
        ASSERT_TRUE(popover.isVisible());
        auto& table = popover.picker().ressourcePickerController();
        QListView& view = *table.ui().tableView;
        for (int row = 0; row < table.model().rowCount(); ++row) {
            const auto* r = table.model().row(row);
            if (r && r->item && r->item->identifier() == identifier) {
                view.scrollTo(table.model().index(row));
                ui::test::settle();
                QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                                  view.visualRect(table.model().index(row)).center());
                ui::test::settle();
                popover.hide();
                ui::test::settle();
                return;
            }
        }
        FAIL() << identifier << " is not in the picker";
    }
    qic::PixelRGBA32 at(double x, double y) const {
        const auto image = canvasOfLayer().pixelBufferImage(qik::CoordinateSpace::page);
        return qic::color(*image, qic::IntegralPoint(cg::Point{x, y})).value_or(qic::PixelRGBA32{-1, -1, -1, -1});
    }

    std::shared_ptr<qik::Page> pagePointer;
    std::shared_ptr<qik::ContentLayer> layer;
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

// A save holds the page's picture while it writes (an autosave comes every few seconds); what is
// painted meanwhile goes to another raster: the second stroke of each hold finds the raster it
// would write held. From the second hold on, that other raster is the one the last holder let go
// of, brought up to date with what it missed. The page's picture shows every stroke with the
// white between them, and each held picture stays as it was taken.
TEST_F(BrushToolsThroughTheWindowTest, StrokesPaintedWhileASaveHoldsThePictureAllShow) {
    type(Qt::Key_B);
    ASSERT_EQ(activeTool(), "RegularBrushTool");
    const auto& cache = *pagePointer->outputImageCache();
    const auto colorOf = [](const qic::Image& image, double x, double y) {
        return qic::color(image.ciImage(), qic::IntegralPoint(cg::Point{x, y}))
            .value_or(qic::PixelRGBA32{-1, -1, -1, -1});
    };
    const auto shown = [&](double x, double y) {
        return colorOf(pagePointer->outputImage(qic::RenderContext::defaultContext()), x, y);
    };
    const qic::PixelRGBA32 black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const std::array<double, 6> rows{30, 75, 120, 165, 210, 255};
    for (std::size_t hold = 0; hold < 3; ++hold) {
        SCOPED_TRACE(hold);
        std::optional<qic::AsyncImageCacheNode::HeldPicture> held;
        ASSERT_TRUE(waitUntil([&] { return (held = cache.holdCurrentPicture()).has_value(); }));
        for (std::size_t i = 2 * hold; i < 2 * hold + 2; ++i) {
            drag({100, rows[i]}, {300, rows[i]});
            ASSERT_TRUE(waitUntil([&] { return shown(200.5, rows[i] + 0.5) == black; }));
        }
        for (std::size_t j = 0; j < 2 * hold + 2; ++j) {
            EXPECT_EQ(shown(200.5, rows[j] + 0.5), black) << "stroke " << j;
            EXPECT_EQ(shown(200.5, rows[j] + 22.5), white) << "below stroke " << j;
        }
        EXPECT_EQ(colorOf(held->picture, 200.5, rows[2 * hold] + 0.5), white) << "the held picture changed";
    }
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
    auto* button = presetButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->ui().label->text(), "Hard Round");
    QWidget* popover = openBrushSettings(*button);
    ASSERT_TRUE(popover && popover->isVisible());
    auto* settings = popover->findChild<qik::ui::BrushSettingsViewController*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->ui().brushNameTextField->text(), "Hard Round");
    auto* roundness = qobject_cast<QLineEdit*>(settings->control("roundnessTextField"));
    ASSERT_NE(roundness, nullptr);
    roundness->setText("0.25");
    Q_EMIT roundness->editingFinished();
    ui::test::settle();
    EXPECT_DOUBLE_EQ(tool.brush().roundness().value, 0.25);
    EXPECT_EQ(settings->ui().brushNameTextField->text(), "⊙ Hard Round");
    EXPECT_EQ(button->ui().label->text(), "⊙ Hard Round");
    popover->close();
}

// The preset button picks a brush from the library; it keeps the tool's size and colour
// (the square pencil does not set its own), and the next drag paints with its square tip:
// the corner of the stroke's start is covered, which a round tip of that size leaves white.
TEST_F(BrushToolsThroughTheWindowTest, ABrushPickedWithThePresetButtonPaintsTheNextDrag) {
    type(Qt::Key_B);
    auto& tool = dynamic_cast<qik::BrushTool&>(window->activeToolGroup()->selectedTool());
    tool.setPrimaryColor(qic::PixelRGBA32{1, 0, 0, 1});
    ui::test::settle();
    auto* button = presetButton();
    ASSERT_NE(button, nullptr);
    pickWithPresetButton(*button, "Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(tool.brush().identifier(), "Builtin.Brush.Pens.SquarePencil");
    EXPECT_EQ(tool.brush().size().value, 30) << "the tool's size stays";
    EXPECT_EQ(tool.brush().color(), (qic::PixelRGBA32{1, 0, 0, 1})) << "and its colour";
    EXPECT_EQ(button->ui().label->text(), "Square Pencil");
    for (auto* field : window->window()->findChildren<QLineEdit*>("sizeTextField")) {
        if (field->isVisible()) {
            EXPECT_EQ(field->text(), "30");
        }
    }

    drag({100, 150}, {300, 150});
    pagePointer->undoManager()->runLoopCycle();
    EXPECT_EQ(pagePointer->undoManager()->undoActionName(), "Brush Stroke");
    EXPECT_EQ(at(200.5, 150.5), (qic::PixelRGBA32{1, 0, 0, 1}));
    EXPECT_EQ(at(87.5, 137.5), (qic::PixelRGBA32{1, 0, 0, 1})) << "a square tip's corner";
    EXPECT_EQ(at(200.5, 170.5), (qic::PixelRGBA32{1, 1, 1, 1}));
}

// The panel made when the brush is first chosen follows its colour well at once: the well's
// change reaches the tool, and the tool's the well.
TEST_F(BrushToolsThroughTheWindowTest, TheFirstShownBrushPanelFollowsItsColourWell) {
    type(Qt::Key_B);
    auto& tool = dynamic_cast<qik::BrushTool&>(window->activeToolGroup()->selectedTool());
    qik::ui::ColorButton* well = nullptr;
    for (auto* shown : window->window()->findChildren<QWidget*>("colorButton")) {
        if (auto* button = dynamic_cast<qik::ui::ColorButton*>(shown); button && button->isVisible()) {
            well = button;
        }
    }
    ASSERT_NE(well, nullptr);
    well->setColor(qic::PixelRGBA32{0, 0.5, 1, 1});
    ui::test::settle();
    EXPECT_EQ(tool.brush().color(), (qic::PixelRGBA32{0, 0.5, 1, 1}));
    tool.setPrimaryColor(qic::PixelRGBA32{1, 0, 0, 1});
    ui::test::settle();
    EXPECT_EQ(well->color(), (qic::PixelRGBA32{1, 0, 0, 1}));
}

// Over the canvas the brush shows the outline of its tip at the pointer, as wide as the brush
// at the view's zoom (30 at 1.5: 22.5 view pixels from the pointer), over the white page.
TEST_F(BrushToolsThroughTheWindowTest, TheBrushOutlineFollowsThePointerAtTheZoom) {
    type(Qt::Key_B);
    const QPoint pointer = widgetPoint({200, 150});
    QTest::mouseMove(&canvas(), pointer + QPoint(1, 0));
    QTest::mouseMove(&canvas(), pointer);
    ui::test::settle();
    canvas().setShowingBrushOutline(true);
    ui::test::settle();
    QImage image(canvas().size(), QImage::Format_ARGB32);
    canvas().render(&image);
    const auto darkAt = [&](int dx, int dy) { return qGray(image.pixel(pointer + QPoint(dx, dy))) < 80; };
    const auto darkBetween = [&](int from, int to, bool horizontal) {
        for (int d = from; d <= to; ++d) {
            if (horizontal ? darkAt(d, 0) : darkAt(0, d)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(darkAt(0, 0)) << "clear inside";
    EXPECT_FALSE(darkBetween(-17, 17, true)) << "clear inside";
    EXPECT_TRUE(darkBetween(19, 26, true)) << "the edge, right";
    EXPECT_TRUE(darkBetween(-26, -19, true)) << "left";
    EXPECT_TRUE(darkBetween(19, 26, false)) << "below";
    EXPECT_FALSE(darkBetween(30, 40, true)) << "nothing beyond";
}

// New Preset… in the settings popup asks for the name and whether the preset keeps its size,
// and the saved preset becomes the tool's brush.
TEST_F(BrushToolsThroughTheWindowTest, NewPresetFromTheSettingsPopoverSavesTheToolsBrush) {
    type(Qt::Key_B);
    auto& tool = dynamic_cast<qik::BrushTool&>(window->activeToolGroup()->selectedTool());
    auto* button = presetButton();
    ASSERT_NE(button, nullptr);
    QWidget* popover = openBrushSettings(*button);
    ASSERT_TRUE(popover && popover->isVisible());
    auto* settings = popover->findChild<qik::ui::BrushSettingsViewController*>();
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings->ui().newPresetButton, Qt::LeftButton);
    ui::test::settle();
    auto* sheet = settings->newBrushPresetDialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), window->window()) << "on the window, not on the popup";
    EXPECT_TRUE(sheet->ui().includeBrushSizeCheckbox->isVisible());
    EXPECT_TRUE(sheet->ui().includeBrushColorCheckbox->isVisible());
    sheet->ui().nameTextField->setText("Wide Round");
    sheet->ui().includeBrushSizeCheckbox->setChecked(true);
    QTest::mouseClick(sheet->ui().okButton, Qt::LeftButton);
    ui::test::settle();
    const auto saved = qik::BrushManager::shared().typedRessource(tool.brush().identifier());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(qik::BrushManager::shared().ressourceIsCustom(tool.brush().identifier()));
    EXPECT_EQ(saved->name(), "Wide Round");
    EXPECT_TRUE(saved->isSettingSizeFromPreset());
    EXPECT_FALSE(saved->isSettingColorFromPreset());
    EXPECT_EQ(button->ui().label->text(), "Wide Round");
}

// For people to look at (never compared): the window after a stroke, with the brush panel
// and its settings popover open, and the brush picker.
TEST_F(BrushToolsThroughTheWindowTest, ScreenshotAfterAStroke) {
    window->window()->resize(1400, 800);
    ui::test::settle();
    type(Qt::Key_B);
    drag({80, 100}, {320, 200});
    ui::test::settle();
    auto* button = presetButton();
    ASSERT_NE(button, nullptr);
    QWidget* popover = openBrushSettings(*button);
    ui::test::saveScreenshot(*window->window(), "brush-stroke");
    // The popovers are windows of their own: their own pictures.
    ASSERT_NE(popover, nullptr);
    ui::test::saveScreenshot(*popover, "brush-settings");
    popover->close();
    ui::test::settle();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    ui::test::settle();
    ui::test::saveScreenshot(button->brushPickerPopover(), "brush-picker");
    button->brushPickerPopover().hide();
}

} // namespace
} // namespace corvalo::test
