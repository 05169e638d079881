// The desktop's clipboard as other programs meet it: a layer copied from the real window's
// canvas menu, at a zoom other than 1, is offered as PNG beside TIFF and the private type,
// and an image another program copied is pasted from its PNG; the layers the window makes
// (a page dropped on the canvas too) are saved to PSD with their names.
#include "CorvaloApp/Application/ClipboardPasteboard.hpp"
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Import/WindowCanvasDrops.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QWindow>

namespace corvalo::test {
namespace {

constexpr cg::Rect kCopiedBlock{{100, 80}, {60, 40}};

imageio::Image decodedImage(const QByteArray& bytes) {
    const auto source = imageio::ImageSource::tryCreate(imageio::Bytes(imageio::ByteVector(bytes.begin(), bytes.end())),
                                                        imageio::SourceOptions{});
    EXPECT_TRUE(source && source->count() == 1);
    return source ? source->createImage(0) : imageio::Image{};
}

// A file of one colour, as another program puts it on the clipboard.
QByteArray solidFile(std::string_view type, std::uint32_t width, std::array<std::uint8_t, 3> colour) {
    imageio::Image image;
    image.width = width;
    image.height = 1;
    image.componentsPerPixel = 3;
    image.bytesPerRow = width * 3;
    imageio::ByteVector pixels;
    for (std::uint32_t x = 0; x < width; ++x) {
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    auto destination = imageio::ImageDestination::create(type, 1);
    destination->addImage(image);
    EXPECT_TRUE(destination->finalize());
    const auto data = destination->data();
    return {reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())};
}

class ClipboardThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        fnd::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>());
        ASSERT_NO_FATAL_FAILURE(
            openTwoPages(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(kCopiedBlock), kCopiedBlock, {130, 100}));
        page = pages[0];
        layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
        ASSERT_TRUE(layer);
        {
            // An effect the pictures must show: a shadow beside the block.
            fnd::UndoRegistrationOff off(page->undoManager());
            layer->effects()->addDropShadowEffect();
        }
        window->selectItems({layer}, false);
        // The info tool has no menu of its own: the canvas's is the main menu's editing items.
        window->tools().performToolAction(ToolGroupKind::info, "InfoTool");
        ui::test::settle();
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        fnd::Pasteboard::setGeneral(nullptr);
        CanvasWindowTest::TearDown();
    }

    // Chooses the item of the canvas's menu, opened by a right-click over the block.
    void chooseFromCanvasMenu(const char* name) {
        const QPoint at = widgetPoint({130, 100});
        QWindow* handle = canvas().window()->windowHandle();
        const QPoint inWindow = canvas().mapTo(canvas().window(), at);
        QTest::mouseMove(handle, inWindow);
        QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, inWindow);
        ui::test::settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) {
                chosen = action;
            }
        }
        ASSERT_NE(chosen, nullptr) << name;
        ASSERT_TRUE(chosen->isEnabled()) << name;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
        ui::test::settle();
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
};

TEST_F(ClipboardThroughTheWindowTest, ACopiedLayerIsOfferedAsPNGWithItsEffectsAsTheTIFFShowsIt) {
    ASSERT_NO_FATAL_FAILURE(chooseFromCanvasMenu("copy"));
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    const QStringList formats = copied->formats();
    for (const std::string_view type :
         {qik::pasteboardType::contentLayer, fnd::pasteboardType::tiff, fnd::pasteboardType::png}) {
        EXPECT_TRUE(formats.contains(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()))))
            << type << " in " << formats.join(", ").toStdString();
    }

    // Another program asks for the PNG later, after the layer was painted over: it gets the
    // picture of the copy, as the TIFF holds it.
    const QByteArray tiff = copied->data("image/tiff");
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(ci::Image::constant(ci::Color{0, 0, 1, 1}).cropped(kCopiedBlock), kCopiedBlock,
                       qik::CoordinateSpace::page, page->bitDepth());
    }
    const QByteArray png = copied->data("image/png");
    ASSERT_FALSE(png.isEmpty());
    EXPECT_EQ(imageio::ImageSource::detectType(
                  {reinterpret_cast<const std::uint8_t*>(png.data()), static_cast<std::size_t>(png.size())}),
              imageio::kTypePNG);
    const imageio::Image fromPng = decodedImage(png);
    const imageio::Image fromTiff = decodedImage(tiff);
    // The shadow lies beside the block, so the picture is larger than it.
    EXPECT_GT(fromPng.width, std::uint32_t(kCopiedBlock.size.width));
    EXPECT_EQ(fromPng.width, fromTiff.width);
    EXPECT_EQ(fromPng.height, fromTiff.height);
    ASSERT_EQ(fromPng.componentsPerPixel, 4u);
    ASSERT_EQ(fromPng.bitsPerComponent, 8u);
    // The block's red pixels over the shadow, none of the blue painted since.
    int red = 0;
    int blue = 0;
    for (std::uint32_t y = 0; y < fromPng.height; ++y) {
        const auto row = fromPng.rowAs<std::uint8_t>(y);
        for (std::size_t x = 0; x < std::size_t(fromPng.width) * 4; x += 4) {
            red += row[x] == 255 && row[x + 1] == 0 && row[x + 2] == 0 && row[x + 3] == 255 ? 1 : 0;
            blue += row[x + 2] > 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(red, int(kCopiedBlock.size.width * kCopiedBlock.size.height));
    EXPECT_EQ(blue, 0);
}

TEST_F(ClipboardThroughTheWindowTest, AnotherProgramsImageIsPastedFromItsPNG) {
    auto* foreign = new QMimeData;
    foreign->setData("image/tiff", solidFile(imageio::kTypeTIFF, 2, {0, 0, 255}));
    foreign->setData("image/png", solidFile(imageio::kTypePNG, 1, {0, 255, 0}));
    QGuiApplication::clipboard()->setMimeData(foreign);
    const auto before = page->rootLayer()->layerCount();
    ASSERT_NO_FATAL_FAILURE(chooseFromCanvasMenu("paste"));
    ASSERT_EQ(page->rootLayer()->layerCount(), before + 1);
    const auto pasted = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().back());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->contentExtent().size, (cg::Size{1, 1})) << "the PNG's one pixel, not the TIFF's two";
}

// A new document's window, its layers made by the menu's commands and a paste from another
// program, saved as PSD: every layer keeps the name the panel shows.
class NamedLayersThroughTheWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        CanvasWindowTest::SetUp();
        fnd::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>());
    }
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        fnd::Pasteboard::setGeneral(nullptr);
        CanvasWindowTest::TearDown();
    }
    // A new document's window, active, at zoom 2.
    void showNewDocument() {
        document = controller().newDocument();
        ASSERT_TRUE(document);
        window = document->windowControllers()[0].get();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        zoomTo(2);
    }
    // The names of the first page's layers, bottom first, as the program reads the PSD file back.
    static std::vector<std::string> layerNamesRead(const std::vector<std::uint8_t>& psd) {
        const auto read = qik::readPSDPages(psd);
        EXPECT_EQ(read.size(), 1U);
        std::vector<std::string> names;
        for (const auto& layer :
             read.empty() ? std::vector<std::shared_ptr<qik::ImageLayer>>{} : read.front()->rootLayer()->layers()) {
            names.push_back(layer->title().value_or(""));
        }
        return names;
    }
    void choose(const char* name) {
        QAction* item = nullptr;
        for (QAction* each : window->window()->menuBar()->findChildren<QAction*>(name)) {
            item = each;
        }
        ASSERT_NE(item, nullptr) << name;
        if (auto* menu = qobject_cast<QMenu*>(item->parent())) {
            Q_EMIT menu->aboutToShow();
        }
        ASSERT_TRUE(item->isEnabled()) << name;
        item->trigger();
        ui::test::settle();
    }
};

TEST_F(NamedLayersThroughTheWindowTest, EveryLayerTheWindowMakesIsSavedToPSDWithItsName) {
    ASSERT_NO_FATAL_FAILURE(showNewDocument());
    const auto page = document->pageContainer()->pages().front();
    ASSERT_EQ(page->rootLayer()->layerCount(), 1);
    window->selectItems({page->rootLayer()->layers().front()}, false);
    ui::test::settle();
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_A, Qt::ControlModifier);
    ui::test::settle();
    ASSERT_FALSE(page->selectionMask()->isEmpty());
    ASSERT_NO_FATAL_FAILURE(choose("addNewLayerByCopyingSelection"));
    ASSERT_NO_FATAL_FAILURE(choose("addNewLayerByCuttingSelection"));
    auto* foreign = new QMimeData;
    foreign->setData("image/png", solidFile(imageio::kTypePNG, 3, {0, 255, 0}));
    QGuiApplication::clipboard()->setMimeData(foreign);
    ASSERT_NO_FATAL_FAILURE(choose("paste"));
    ASSERT_NO_FATAL_FAILURE(choose("mergeVisibleIntoNewLayer"));
    ASSERT_EQ(page->rootLayer()->layerCount(), 5);

    const auto bytes = fileBytes(*document->pageContainer(), imageio::kTypePSD);
    EXPECT_EQ(layerNamesRead(bytes), std::vector<std::string>(5, "Layer"));

    // Another program's reader, where the system has it. What it says of a failure is in the log.
    const ProgramRun probe =
        runProgram("/usr/bin/python3", {"-c", "import psd_tools"}, currentEnvironment(), std::chrono::seconds(20));
    if (!probe.succeeded()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    const auto file = folder() / "Named.psd";
    writeFile(file, bytes);
    const ProgramRun reader = runProgram("/usr/bin/python3",
                                         {"-c",
                                          "import sys\nfrom psd_tools import PSDImage\n"
                                          "for layer in PSDImage.open(sys.argv[1]).descendants():\n"
                                          "    if not layer.is_group():\n        print(repr(layer.name))",
                                          file.string()},
                                         currentEnvironment(), std::chrono::seconds(60));
    ASSERT_FALSE(reader.timedOut);
    ASSERT_TRUE(reader.succeeded()) << "wait status " << reader.status;
    EXPECT_EQ(QString::fromStdString(reader.output).trimmed().split('\n'), QStringList(5, QStringLiteral("'Layer'")));
}

// A user drags the page's thumbnail from the pages strip onto the canvas of its own window: the
// untitled page becomes a layer named as the panel shows it, and the saved file keeps that name.
// The window system's part of a drag is not there under the test's display (a drag ends as it
// begins), so the drag is what the strip starts: its page as the dragged item, and the real
// canvas's drop target told of the entry and the drop from the strip.
TEST_F(NamedLayersThroughTheWindowTest, APageDroppedOnTheCanvasIsSavedToPSDWithItsName) {
    // The program's own drops, as it installs them at launch.
    ImageDocumentWindowController::canvasDropDelegateMaker = &makeCanvasDropDelegate;
    showNewDocument();
    ImageDocumentWindowController::canvasDropDelegateMaker = {};
    ASSERT_FALSE(HasFatalFailure());
    const auto page = document->pageContainer()->pages().front();
    ASSERT_TRUE(page->title().empty());
    auto* strip = window->window()->findChild<PagesCollectionView*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->isVisible());
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualRect(strip->model()->index(0, 0)).center());
    ui::test::settle();
    ASSERT_TRUE(strip->selectionModel()->isSelected(strip->model()->index(0, 0)));

    strip->setDraggedItems({page});
    const QMimeData dragged;
    auto& target = canvas().dropTarget();
    EXPECT_TRUE(target.dragEntered(dragged, strip));
    EXPECT_TRUE(target.performDrop(dragged, strip));
    strip->setDraggedItems({});
    ui::test::settle();
    page->undoManager()->runLoopCycle();
    ASSERT_EQ(page->rootLayer()->layerCount(), 2);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Place File");

    EXPECT_EQ(layerNamesRead(fileBytes(*document->pageContainer(), imageio::kTypePSD)),
              std::vector<std::string>(2, "Layer"));
}

} // namespace
} // namespace corvalo::test
