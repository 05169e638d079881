// The image palettes, the gradient editor and the colour read-out as a user reaches them on the
// real, zoomed window: a picture dropped on the image page of the toolbar well's chooser becomes
// a palette to pick the primary colour from, a gradient fill layer's Layer ▸ Settings… shows the
// full gradient editor, whose strip adds stops and whose stops open their popups, and the
// options bar reads the colour under the pointer.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "QuorvinImageKit/UI/Colors/ImageColorPanel.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fstream>

namespace corvalo::test {
namespace {

namespace fs = std::filesystem;

// A sunset: orange at the top fading to a dark red at the bottom, rows top first.
void writeSunset(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    imageio::ByteVector pixels(image.bytesPerRow * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + y * image.bytesPerRow + x * 3;
            p[0] = std::uint8_t(250 - y * 120 / height);
            p[1] = std::uint8_t(170 - y * 150 / height + x * 40 / width);
            p[2] = std::uint8_t(40 + x * 60 / width);
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    auto destination = imageio::ImageDestination::create("public.png", 1);
    destination->addImage(image);
    ASSERT_TRUE(destination->finalize());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(destination->data().data()),
               static_cast<std::streamsize>(destination->data().size()));
}

class PalettesAndGradientsThroughTheWindowTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        qik::ui::ColorButton::setUseSystemColorPanel(false);
        // Wide enough that the toolbar shows the well rather than folding it away.
        window->window()->resize(1800, 800);
        ui::test::settle();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        window->tools().performGroupAction(ToolGroupKind::brush);
        ui::test::settle();
    }
    qik::ui::ColorButton& well() { return *window->toolbar().primaryColorButton(); }
    std::optional<qic::PixelRGBA32> primaryColor() {
        const auto& stack = window->tools().activeToolStack();
        return stack.empty() ? std::nullopt : stack.back()->selectedTool().primaryColor();
    }
    void click(QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        ui::test::settle();
    }
    // The window with a popup painted where it stands over it.
    void screenshot(QWidget* popup, const char* name) {
        QWidget* main = window->window();
        QImage shot = main->grab().toImage();
        if (popup) {
            QPainter painter(&shot);
            painter.drawPixmap(main->mapFromGlobal(popup->pos()), popup->grab());
        }
        const auto folder = ui::test::saveScreenshot(*main, QStringLiteral("window-under-") + name).parent_path();
        ASSERT_TRUE(shot.save(QString::fromStdString((folder / (std::string(name) + ".png")).string())));
    }
    qik::ui::ImageColorPanel* imagePageWithPicture(const fs::path& file);
};

// The toolbar well's chooser on its image page, the page's picture given the file.
qik::ui::ImageColorPanel* PalettesAndGradientsThroughTheWindowTest::imagePageWithPicture(const fs::path& file) {
    click(&well(), well().segmentRect(qik::ui::ColorButton::chooserSegment).center().toPoint());
    qik::ui::ColorControl* chooser = well().popoverColorControl();
    EXPECT_TRUE(chooser);
    if (!chooser) {
        return nullptr;
    }
    // The image page is the switcher's last segment.
    click(chooser->toolbarButton(), chooser->toolbarButton()->segmentRect(4).center().toPoint());
    EXPECT_EQ(chooser->selectedPanelTag(), qik::ui::ColorControl::imagePanel);
    auto* page = dynamic_cast<qik::ui::ImageColorPanel*>(chooser->panel(qik::ui::ColorControl::imagePanel));
    EXPECT_TRUE(page);
    if (!page) {
        return nullptr;
    }
    qik::ui::ImagePaletteView& view = *page->ui().imagePaletteView;
    EXPECT_TRUE(ui::test::waitUntil([&] { return view.isVisible(); }));
    writeSunset(file, 640, 400);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPoint at = view.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    return page;
}

TEST_F(PalettesAndGradientsThroughTheWindowTest, APictureDroppedOnTheImagePageBecomesAPaletteToPickFrom) {
    ASSERT_EQ(window->canvasView().zoomFactor(), 2);
    ASSERT_TRUE(well().isVisible());
    qik::ui::ImageColorPanel* page = imagePageWithPicture(folder() / "Evening Sky.png");
    ASSERT_TRUE(page);
    qik::ui::ImagePaletteView& view = *page->ui().imagePaletteView;

    const auto& store = qik::ImagePalettesManager::shared();
    ASSERT_FALSE(store.imagePalettes().empty());
    const auto& made = store.imagePalettes().back();
    EXPECT_EQ(made.name, "Evening Sky");
    EXPECT_EQ(made.buffer->size().width, 512);
    EXPECT_EQ(made.buffer->size().height, 320);
    EXPECT_EQ(view.imagePaletteIdentifier(), made.identifier);
    QComboBox* popup = page->ui().palettePopupButton;
    ASSERT_TRUE(ui::test::waitUntil([&] { return popup->currentText() == "Evening Sky"; }));
    EXPECT_TRUE(well().popover()->isVisible()) << "the drop keeps the chooser open";

    // A click near the top picks the sunset's orange as the primary colour.
    click(&view, QPoint(view.width() / 2, static_cast<int>(view.paletteRect().top()) + 2));
    ASSERT_TRUE(primaryColor());
    EXPECT_GT(primaryColor()->red(), 0.9f);
    EXPECT_GT(primaryColor()->green(), 0.6f);
    EXPECT_LT(primaryColor()->blue(), 0.4f);
    screenshot(well().popover(), "image-palettes-page");
}

TEST_F(PalettesAndGradientsThroughTheWindowTest, TheOptionsBarReadsTheColourUnderThePointer) {
    quietly([&] {
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layers["L1"]->contentCanvas());
        canvas.setPixels(ci::Image::constant({0.2, 0.6, 0.4, 1}).cropped({0, 0, 40, 30}), {0, 0, 40, 30},
                         qik::CoordinateSpace::page, 8);
    });
    ui::test::settle();
    CanvasView& canvas = window->canvasView();
    const cg::Point view = canvas.convertPointFromPage({20.5, 15.5});
    const QPoint at(static_cast<int>(view.x), static_cast<int>(canvas.height() - view.y));
    qik::ui::ColorInspector* readOut = window->viewOptionsBarViewController().ui().colorInspector;
    ASSERT_TRUE(readOut);
    // The page's picture takes the edit a moment later on a busy machine; until then the pointer
    // reads the page as it was, so the read-out is followed until it shows the new pixels.
    ui::test::waitUntil([&] {
        QTest::mouseMove(&canvas, at);
        if (!readOut->color()) {
            return false;
        }
        readOut->changeDisplayMode(3);
        return readOut->fieldText(0) == "51";
    });
    ASSERT_TRUE(readOut->color());
    EXPECT_EQ(readOut->fieldText(0), "51");
    EXPECT_EQ(readOut->fieldText(1), "153");
    EXPECT_EQ(readOut->fieldText(2), "102");
}

TEST_F(PalettesAndGradientsThroughTheWindowTest, TheRenameDialogOutlivesTheClickThatClosesTheChooser) {
    qik::ui::ImageColorPanel* page = imagePageWithPicture(folder() / "Dusk.png");
    ASSERT_TRUE(page);
    const std::string identifier = qik::ImagePalettesManager::shared().imagePalettes().back().identifier;
    QPointer<QWidget> popover = well().popover();
    ASSERT_TRUE(popover && popover->isVisible());
    bool dialogSurvived = false;
    QPointer<QWidget> host;
    QTimer::singleShot(50, [&] {
        auto* dialog = dynamic_cast<qik::ui::ImageColorPanelRenamePaletteDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        host = dialog->parentWidget();
        // The first click on the dialog is outside the popup, which closes.
        QTest::mouseClick(dialog->ui().textField, Qt::LeftButton, {}, QPoint(5, 5));
        ui::test::runFor(std::chrono::milliseconds(100));
        dialogSurvived = dialog->isVisible();
        dialog->ui().textField->setText("Dusk Sky");
        for (auto* button : dialog->findChildren<QPushButton*>()) {
            if (button->isDefault()) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    Q_EMIT page->ui().paletteMenu->aboutToShow();
    ASSERT_TRUE(page->ui().renameAction->isEnabled());
    page->ui().renameAction->trigger();
    EXPECT_TRUE(dialogSurvived);
    EXPECT_EQ(host, window->window()) << "the dialog belongs to the window, not the popup";
    EXPECT_FALSE(popover && popover->isVisible());
    const auto& store = qik::ImagePalettesManager::shared();
    const auto index = store.indexOfPalette(identifier);
    ASSERT_TRUE(index);
    EXPECT_EQ(store.imagePalettes()[*index].name, "Dusk Sky");
}

TEST_F(PalettesAndGradientsThroughTheWindowTest, AGradientFillsSettingsShowTheFullEditor) {
    select({layers["L2"]});
    ASSERT_TRUE(window->mainMenu().dispatcher().perform("addFillLayer"));
    const auto fill = std::dynamic_pointer_cast<qik::ContentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(fill);
    const auto canvas = std::dynamic_pointer_cast<qik::FillCanvas>(fill->contentCanvas());
    ASSERT_TRUE(canvas);
    const auto generator = canvas->fillGenerator();
    window->popModalToolGroup(*window->tools().activeToolStack().back());
    quietly([&] { generator->setContentType(qik::FillGenerator::ContentType::gradient); });
    ui::test::settle();

    // Layer ▸ Settings… of the gradient fill.
    QMenu* layerMenu = window->window()->menuBar()->findChild<QMenu*>("layerMenu");
    ASSERT_TRUE(layerMenu);
    Q_EMIT layerMenu->aboutToShow();
    auto* settings = layerMenu->findChild<QAction*>("showLayerSettings");
    ASSERT_TRUE(settings && settings->isEnabled());
    settings->trigger();
    ui::test::settle();
    // The panel of the first settings goes later: the shown editor is the one of a visible
    // panel once the loop has run.
    ui::test::runFor(std::chrono::milliseconds(200));
    QPointer<qik::ui::ColorGradientEditor> editor;
    ASSERT_TRUE(ui::test::waitUntil([&] {
        // The editor declares no meta-object of its own: found by its type, not by Qt's cast.
        for (auto* w : window->window()->findChildren<QWidget*>()) {
            if (auto* e = dynamic_cast<qik::ui::ColorGradientEditor*>(w); e && e->isVisible()) {
                editor = e;
            }
        }
        return !editor.isNull();
    }));
    ASSERT_EQ(editor->gradient(), generator->gradient());
    const auto bar = editor->barRect();

    // A click in the strip below the bar adds a colour stop to the layer's gradient.
    const qik::ui::GradientEditorPoint strip{bar.x + bar.width * 0.3, bar.y - 5};
    click(editor, editor->widgetPoint(strip).toPoint());
    ASSERT_EQ(generator->gradient().colorStops().size(), 3u);
    EXPECT_NEAR(generator->gradient().colorStops()[1].location(), 0.3, 0.01);
    EXPECT_EQ(editor->gradient(), generator->gradient());
    screenshot(nullptr, "gradient-editor-fill-settings");

    // A click on the last opacity stop opens its popup; its slider edits the layer.
    const qik::ui::GradientEditorPoint stop{bar.x + bar.width, bar.y + bar.height};
    click(editor, editor->widgetPoint(stop).toPoint());
    ASSERT_TRUE(editor->opacityStopPopover());
    EXPECT_TRUE(editor->opacityStopPopover()->isVisible());
    editor->opacitySlider()->setValue(40);
    EXPECT_NEAR(generator->gradient().opacityStops()[1].opacity(), 0.4, 1e-9);
    screenshot(editor->opacityStopPopover(), "gradient-editor-opacity-stop");
    editor->opacityStopPopover()->close();
    ui::test::settle();
    EXPECT_FALSE(editor->opacityStopPopover());
}

} // namespace
} // namespace corvalo::test
