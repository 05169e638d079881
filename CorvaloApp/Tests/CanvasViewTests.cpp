// The canvas view: the page's published picture in display space, drawn at the zoom with
// its checkerboard, border and grid (probed in renders of the view), zooming about the
// visible centre and fitting, space-bar panning and the hand-off of pointer events and of
// modifier changes that no key event told to tools.
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/CanvasTestTools.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include "Platform/foundation/Log.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace corvalo::test {
namespace {

// A tool group that records what reaches it and throws where it is told to.
class RecordingToolGroup final : public qik::ToolGroup, public ActiveToolGroupSource {
public:
    struct Call {
        qik::ToolEvent::Kind kind;
        cg::Point inView;
        cg::Point inPage;
        float pressure;
    };
    std::vector<Call> calls;
    // Modifier changes, each with the number of pointer calls before it.
    std::vector<std::pair<qik::ToolEvent, std::size_t>> modifierChanges;
    bool throwsOnModifiers = false;
    bool throwsOnDrag = false;
    bool throwsOnUp = false;

    // Entering, leaving and cursor questions go to the selected tool.
    RecordingToolGroup() { appendTool(qik::Tool::make<ScriptedTool>()); }
    qik::ToolGroup* activeToolGroup() const override { return const_cast<RecordingToolGroup*>(this); }
    void mouseDown(qik::ImageKitView& view, const qik::ToolEvent& e, float pressure) override {
        record(view, e, pressure);
    }
    void mouseDragged(qik::ImageKitView& view, const qik::ToolEvent& e, float pressure) override {
        record(view, e, pressure);
        if (throwsOnDrag) {
            throw std::runtime_error("drag failed");
        }
    }
    void mouseUp(qik::ImageKitView& view, const qik::ToolEvent& e) override {
        record(view, e, 0);
        if (throwsOnUp) {
            throw std::runtime_error("release failed");
        }
    }
    void mouseMoved(qik::ImageKitView& view, const qik::ToolEvent& e) override { record(view, e, 0); }
    void pressureChange(qik::ImageKitView&, const qik::ToolEvent& e) override { pressureChanges.push_back(e.pressure); }
    std::vector<float> pressureChanges;
    void flagsChanged(const qik::ToolEvent& e) override {
        modifierChanges.emplace_back(e, calls.size());
        if (throwsOnModifiers) {
            throw std::runtime_error("modifiers failed");
        }
    }

private:
    void record(qik::ImageKitView& view, const qik::ToolEvent& e, float pressure) {
        calls.push_back({e.kind, e.locationInView, view.convertPointToPage(e.locationInView), pressure});
    }
};

class CanvasViewTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scrollArea.resize(viewportSize);
        view = new CanvasView(scrollArea, &tools);
        view->setBorderType(BorderType::none);
        scrollArea.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
    }
    void TearDown() override {
        qik::setErrorPresenter({});
        AppTest::TearDown();
    }

    // Fills a rectangle of the page's one layer (page pixels, y down from the top).
    static void fill(qik::Page& page, const cg::Rect& rect, ci::Color color) {
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layers().front());
        const auto canvas = std::dynamic_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        // The canvas takes the whole image given: the rectangle goes over what it holds.
        ci::Image content = ci::Image::constant(color).cropped(rect);
        if (const auto held = canvas->pixelBufferImage(qik::CoordinateSpace::page)) {
            content = content.compositedOver(*held);
        }
        canvas->setPixels(content, rect, qik::CoordinateSpace::page, 8);
    }
    // Shows the page at a zoom and waits until its picture is published and copied.
    void show(const std::shared_ptr<qik::Page>& page, double zoom, QColor probe, QPoint pagePixel) {
        view->setPage(page);
        ui::test::settle();
        view->setAutoFittingZoom(false);
        view->setZoomFactor(zoom);
        ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(pagePixel) == probe; }))
            << view->displayImage().image().pixelColor(pagePixel).name().toStdString();
    }
    [[nodiscard]] QImage render() const {
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        view->render(&image);
        return image;
    }
    // The page's top-left corner in the widget.
    [[nodiscard]] QPoint pageOrigin() const {
        const cg::Rect r = view->geometry().pageRect();
        return {static_cast<int>(r.origin.x), static_cast<int>(view->height() - r.maxY())};
    }

    QSize viewportSize{300, 240};
    // Outlives the view, which asks it for its overlay until it goes.
    RecordingToolGroup tools;
    QScrollArea scrollArea;
    CanvasView* view = nullptr;
};

const ci::Color red{1, 0, 0, 1};
const ci::Color blue{0, 0, 1, 1};

TEST_F(CanvasViewTest, CopiesThePublishedPictureAndEachChangedRectangle) {
    auto page = makePage(40, 30);
    fill(*page, {0, 0, 40, 30}, red);
    show(page, 1, Qt::red, {39, 29});
    EXPECT_EQ(view->displayImage().image().size(), QSize(40, 30));
    // A change at the bottom-left lands in the copy's bottom rows, and only there.
    fill(*page, {0, 25, 10, 5}, blue);
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(0, 29) == QColor(Qt::blue); }));
    EXPECT_EQ(view->displayImage().image().pixelColor(0, 24), QColor(Qt::red));
    EXPECT_EQ(view->displayImage().image().pixelColor(9, 25), QColor(Qt::blue));
    EXPECT_EQ(view->displayImage().image().pixelColor(10, 29), QColor(Qt::red));
    EXPECT_FALSE(view->displayImage().converts());

    view->setPage(nullptr);
    EXPECT_TRUE(view->displayImage().image().isNull());
    const QImage empty = render();
    EXPECT_EQ(empty.pixel(5, 5), view->palette().color(QPalette::Dark).rgb());
}

// Sees whether the view paints while its copy holds a picture.
class PicturePaintWatch final : public QObject {
public:
    explicit PicturePaintWatch(const CanvasView& view) : m_view(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_view.displayImage().isBlank()) {
            paintedPicture = true;
        }
        return false;
    }
    bool paintedPicture = false;

private:
    const CanvasView& m_view;
};

// A consumer of a page's cache that answers on a call it queues, as a canvas copies: whether
// the cache had published a picture when one of its answers ran.
class QueuedConsumer final : public qic::ImageConsumer {
public:
    explicit QueuedConsumer(const qic::AsyncImageCacheNode& cache) : m_cache(cache) {}
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect&) override {
        QMetaObject::invokeMethod(
            qApp, [this] { answeredPicture = answeredPicture || m_cache.publishedPicture().has_value(); },
            Qt::QueuedConnection);
    }
    bool answeredPicture = false;

private:
    const qic::AsyncImageCacheNode& m_cache;
};

// What a page keeps for after its first picture (its layers' thumbnails, tens of milliseconds
// of a large file's) runs after the calls its cache's consumers queued on that picture's
// announcement, which the canvas copies it on.
TEST_F(CanvasViewTest, WorkAfterThePagesFirstPictureComesAfterItsConsumersCalls) {
    auto page = makePage(40, 30);
    const auto consumer = std::make_shared<QueuedConsumer>(*page->outputImageCache());
    page->outputImageCache()->addImageConsumer(consumer);
    fill(*page, {0, 0, 40, 30}, red);
    std::optional<bool> afterTheCopy;
    page->afterFirstPicture([&] { afterTheCopy = consumer->answeredPicture; });
    ASSERT_TRUE(waitUntil([&] { return afterTheCopy.has_value(); }));
    EXPECT_TRUE(*afterTheCopy);
    page->outputImageCache()->removeImageConsumer(*consumer);
}

// The page's first picture is painted as it is copied, before any queued work behind it.
TEST_F(CanvasViewTest, ThePagesFirstPictureIsPaintedAsItIsCopied) {
    auto page = makePage(40, 30);
    fill(*page, {0, 0, 40, 30}, red);
    ASSERT_TRUE(waitUntil([&] { return page->outputImageCache()->publishedPicture().has_value(); }));
    PicturePaintWatch watch(*view);
    view->installEventFilter(&watch);
    view->setPage(page);
    view->removeEventFilter(&watch);
    EXPECT_EQ(view->displayImage().image().pixelColor(39, 29), QColor(Qt::red));
    EXPECT_TRUE(watch.paintedPicture);
}

// A window is built hidden; its page's first picture may be published meanwhile, and the
// announcement comes only after the window's first paint. The view copies the picture as it
// is shown, so that first paint shows it. (The announcement is held back here, so only the
// view's showing can copy it.)
TEST_F(CanvasViewTest, APicturePublishedWhileTheViewIsHiddenIsCopiedAsItIsShown) {
    scrollArea.hide();
    auto page = makePage(40, 30);
    auto& cache = *page->outputImageCache();
    cache.setBroadcastingImageChanges(false);
    view->setPage(page);
    fill(*page, {0, 0, 40, 30}, red);
    // The loop is first run after the fill: the first picture is of it.
    ASSERT_TRUE(waitUntil([&] { return cache.publishedPicture().has_value(); }));
    ui::test::settle();
    cache.setBroadcastingImageChanges(true);
    ASSERT_TRUE(view->displayImage().isBlank());

    PicturePaintWatch watch(*view);
    view->installEventFilter(&watch);
    scrollArea.show();
    EXPECT_FALSE(view->displayImage().isBlank());
    EXPECT_EQ(view->displayImage().image().pixelColor(39, 29), QColor(Qt::red));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
    ASSERT_TRUE(waitUntil([&] { return watch.paintedPicture; }));
    view->removeEventFilter(&watch);
    // Hidden and shown again, a copy that holds its picture is not made again.
    const qint64 copy = view->displayImage().image().cacheKey();
    scrollArea.hide();
    scrollArea.show();
    EXPECT_EQ(view->displayImage().image().cacheKey(), copy);
}

// The crop tool gives a page a preview extent of its own as a window opens: the copy keeps
// its pixels; a new size makes a new copy.
TEST_F(CanvasViewTest, KeepsTheCopyForAPreviewExtentOfThePageItself) {
    auto page = makePage(40, 30);
    fill(*page, {0, 0, 40, 30}, red);
    show(page, 1, Qt::red, {39, 29});
    const qint64 shown = view->displayImage().image().cacheKey();
    page->setPreviewExtent(page->extent());
    ui::test::settle();
    EXPECT_EQ(view->displayImage().image().cacheKey(), shown);
    EXPECT_EQ(view->displayImage().image().pixelColor(39, 29), QColor(Qt::red));
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setSize({50, 30});
    }
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().size() == QSize(50, 30); }));
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(39, 29) == QColor(Qt::red); }));
    EXPECT_EQ(view->displayImage().image().pixelColor(45, 29).alpha(), 0);
}

TEST_F(CanvasViewTest, ConvertsIntoTheDisplaySpaceOncePerChange) {
    auto page = makePage(16, 16);
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setColorSpace(cg::ColorSpace::adobeRGB1998());
    }
    fill(*page, {0, 0, 16, 16}, {0, 1, 0, 1});
    view->setPage(page);
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(8, 8).alpha() == 255; }));
    EXPECT_TRUE(view->displayImage().converts());
    // Adobe RGB's full green lies outside sRGB: it arrives clipped, with red and blue at 0.
    const QColor shown = view->displayImage().image().pixelColor(8, 8);
    EXPECT_EQ(shown.green(), 255);
    EXPECT_LE(shown.blue(), 80);
    const auto converted = view->displayImage().convertedPixels();
    EXPECT_GE(converted, 256);
    // Painting converts nothing.
    (void)render();
    (void)render();
    EXPECT_EQ(view->displayImage().convertedPixels(), converted);
}

// A change taller than the band the copy renders at a time (a few megabytes of rows) lands
// row for row, the rows around it untouched; converted, each pixel is converted once.
TEST(CanvasDisplayImageTest, AChangeOfManyBandsLandsRowForRowAndIsConvertedOnce) {
    constexpr int width = 1024, height = 2600;
    // Row r of the bitmap holds r in red and green, x in blue.
    std::vector<std::byte> bitmap(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::byte* p = bitmap.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::byte>(y & 0xff);
            p[1] = static_cast<std::byte>(y >> 8);
            p[2] = static_cast<std::byte>(x & 0xff);
            p[3] = std::byte{255};
        }
    }
    const ci::Image image = ci::Image::fromBitmap(bitmap, width * 4, width, height, ci::Format::RGBA8);
    const cg::Rect changed{8, 3, 1000, 2590};
    struct Case {
        const char* name;
        cg::ColorSpace page;
    };
    for (const Case& c :
         {Case{"unconverted", cg::ColorSpace::deviceRGB()}, Case{"converted", cg::ColorSpace::adobeRGB1998()},
          Case{"grey", cg::ColorSpace::genericGrayGamma2_2()}}) {
        SCOPED_TRACE(c.name);
        CanvasDisplayImage copy;
        copy.reset(width, height, c.page, cg::ColorSpace::sRGB());
        ASSERT_TRUE(copy.update(image, changed));
        const QImage& shown = copy.image();
        if (copy.converts()) {
            EXPECT_EQ(copy.convertedPixels(), 1000 * 2590);
            EXPECT_EQ(shown.pixelColor(8, 3).alpha(), 255);
            EXPECT_EQ(shown.pixelColor(1007, 2592).alpha(), 255);
            EXPECT_EQ(shown.pixelColor(1008, 2592).alpha(), 0);
            EXPECT_EQ(shown.pixelColor(8, 2593).alpha(), 0);
            if (c.page.model() == cg::ColorSpaceModel::monochrome) {
                // A grey page's level is its red: rows of one level show one grey, and a
                // darker row a darker one.
                for (const int y : {3, 1024, 1025, 2592}) {
                    SCOPED_TRACE(y);
                    const QColor at = shown.pixelColor(100, y);
                    EXPECT_EQ(at.red(), at.green());
                    EXPECT_EQ(at.green(), at.blue());
                    EXPECT_EQ(at, shown.pixelColor(900, y));
                }
                const int lighter = (height - 1 - 1070) & 0xff, darker = (height - 1 - 1100) & 0xff;
                ASSERT_GT(lighter, darker);
                EXPECT_GT(shown.pixelColor(100, 1070).red(), shown.pixelColor(100, 1100).red());
            }
            continue;
        }
        // Each row of the copy is the image's row at the same y; the bitmap's first row is the
        // image's top one (its largest y), so copy row y shows bitmap row height - 1 - y.
        for (const int y : {3, 4, 500, 1023, 1024, 1025, 1026, 2047, 2048, 2049, 2591, 2592}) {
            SCOPED_TRACE(y);
            const QColor at = shown.pixelColor(100, y);
            EXPECT_EQ(at.red(), (height - 1 - y) & 0xff);
            EXPECT_EQ(at.green(), (height - 1 - y) >> 8);
            EXPECT_EQ(at.blue(), 100);
        }
        EXPECT_EQ(shown.pixelColor(1007, 2592).blue(), 1007 & 0xff);
        for (const QPoint outside : {QPoint(100, 2), QPoint(100, 2593), QPoint(7, 100), QPoint(1008, 100)}) {
            EXPECT_EQ(shown.pixelColor(outside).alpha(), 0) << outside.x() << ", " << outside.y();
        }
    }
}

TEST_F(CanvasViewTest, SamplesNearestFromZoomTwo) {
    auto page = makePage(8, 8);
    fill(*page, {0, 0, 4, 8}, red);
    fill(*page, {4, 0, 4, 8}, blue);
    show(page, 2, Qt::blue, {7, 4});
    const int row = pageOrigin().y() + 3;
    QImage sharp = render();
    const int boundary = pageOrigin().x() + 8;
    EXPECT_EQ(sharp.pixelColor(boundary - 1, row), QColor(Qt::red));
    EXPECT_EQ(sharp.pixelColor(boundary, row), QColor(Qt::blue));

    view->setZoomFactor(1.99);
    const QImage smooth = render();
    const int softRow = pageOrigin().y() + 3;
    const int soft = pageOrigin().x() + static_cast<int>(view->geometry().pageRect().size.width / 2);
    bool blended = false;
    for (int x = soft - 2; x <= soft + 1; ++x) {
        const QColor c = smooth.pixelColor(x, softRow);
        blended = blended || (c.red() > 20 && c.blue() > 20);
    }
    EXPECT_TRUE(blended);
}

TEST_F(CanvasViewTest, CheckerboardFollowsTheZoomAndShowsOnlyOnTransparentPages) {
    auto page = makePage(64, 64);
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setBackgroundType(qik::PageBackground::transparent);
    }
    const struct {
        double zoom;
        int side;
    } cases[] = {{1, 8}, {1.5, 12}};
    view->setPage(page);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    for (const auto& c : cases) {
        view->setZoomFactor(c.zoom);
        const QImage image = render();
        const QPoint o = pageOrigin() + QPoint(0, 1);
        const QColor light = image.pixelColor(o);
        EXPECT_EQ(light, QColor(217, 217, 217)) << c.zoom;
        EXPECT_EQ(image.pixelColor(o + QPoint(c.side - 1, 0)), light) << c.zoom;
        EXPECT_EQ(image.pixelColor(o + QPoint(c.side, 0)), QColor(Qt::white)) << c.zoom;
        EXPECT_EQ(image.pixelColor(o + QPoint(c.side, c.side)), light) << c.zoom;
    }
    // A white page shows white, no checker.
    auto white = makePage(64, 64);
    view->setPage(white);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    view->setZoomFactor(1);
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(0, 0) == QColor(Qt::white); }));
    const QImage image = render();
    EXPECT_EQ(image.pixelColor(pageOrigin() + QPoint(1, 1)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(pageOrigin() + QPoint(9, 1)), QColor(Qt::white));

    // Its layer's canvas focused: the layer's pixels over the checker, whatever the background.
    fill(*white, {0, 32, 64, 32}, red);
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(white->rootLayer()->layers().front());
    view->setFocusedItem(layer->contentCanvas());
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(1, 63) == QColor(Qt::red); }));
    const QImage focused = render();
    EXPECT_EQ(focused.pixelColor(pageOrigin() + QPoint(1, 1)), QColor(217, 217, 217));
    EXPECT_EQ(focused.pixelColor(pageOrigin() + QPoint(9, 1)), QColor(Qt::white));
    EXPECT_EQ(focused.pixelColor(pageOrigin() + QPoint(1, 40)), QColor(Qt::red));
    // Back to the page.
    view->setFocusedItem(white);
    EXPECT_EQ(view->focusedItem(), nullptr);
}

TEST_F(CanvasViewTest, PixelGridFadesInFromZoomThree) {
    auto page = makePage(8, 8);
    show(page, 1, Qt::white, {4, 4});
    view->setShowsPixelGrid(true);
    const struct {
        double zoom;
        bool grid;
        int level;
    } cases[] = {{2.99, true, 255}, {3, true, 255}, {12, true, 178}, {20, true, 178}, {12, false, 255}};
    for (const auto& c : cases) {
        view->setShowsPixelGrid(c.grid);
        view->setZoomFactor(c.zoom);
        const QImage image = render();
        const QPoint line = pageOrigin() + QPoint(static_cast<int>(std::round(2 * c.zoom)), 3);
        EXPECT_NEAR(image.pixelColor(line).red(), c.level, 1) << c.zoom;
        // Between lines the page stays as it is.
        EXPECT_EQ(image.pixelColor(line + QPoint(1, 0)).red(), 255) << c.zoom;
    }
}

TEST_F(CanvasViewTest, FrameLiesTwoPointsOutsideThePageAndTheShadowFallsDownwards) {
    auto page = makePage(40, 40);
    show(page, 1, Qt::white, {20, 20});
    const QRgb background = view->palette().color(QPalette::Dark).rgb();
    view->setBorderType(BorderType::frame);
    QImage image = render();
    const QPoint o = pageOrigin();
    EXPECT_EQ(image.pixelColor(o + QPoint(0, 10)), QColor(Qt::white));
    EXPECT_NE(image.pixel(o + QPoint(-1, 10)), background);
    EXPECT_NE(image.pixel(o + QPoint(-2, 10)), background);
    EXPECT_EQ(image.pixel(o + QPoint(-3, 10)), background);
    EXPECT_EQ(image.pixelColor(o + QPoint(10, 41)), image.pixelColor(o + QPoint(10, -2)));
    EXPECT_EQ(image.pixel(o + QPoint(10, 42)), background);

    view->setBorderType(BorderType::shadow);
    image = render();
    const int above = image.pixelColor(o + QPoint(20, -4)).lightness();
    const int below = image.pixelColor(o + QPoint(20, 43)).lightness();
    EXPECT_LT(below, above);
    EXPECT_LT(below, QColor(background).lightness());
    EXPECT_EQ(image.pixelColor(o + QPoint(20, 20)), QColor(Qt::white));
}

TEST_F(CanvasViewTest, ZoomIsClampedAndKeepsTheVisibleCentre) {
    auto page = makePage(800, 600);
    view->setPage(page);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    view->setZoomFactor(1);
    for (const double z : {0.0, 100.0, 64.0001}) {
        view->setZoomFactor(z);
        EXPECT_EQ(view->zoomFactor(), z == 0 ? 0.03125 : 64);
    }
    view->setZoomFactor(1);
    QScrollBar& h = *scrollArea.horizontalScrollBar();
    QScrollBar& v = *scrollArea.verticalScrollBar();
    h.setValue(400);
    v.setValue(300);
    const auto centreInPage = [&] {
        const QSize viewport = scrollArea.viewport()->size();
        return view->convertPointToPage(
            view->viewPoint(QPointF(h.value() + viewport.width() / 2.0, v.value() + viewport.height() / 2.0)));
    };
    // The current value scrolls nothing.
    view->setZoomFactor(1);
    EXPECT_EQ(h.value(), 400);
    const cg::Point before = centreInPage();
    view->zoomIn();
    EXPECT_EQ(view->zoomFactor(), 1.25);
    view->zoomIn();
    EXPECT_EQ(view->zoomFactor(), 1.5625);
    const cg::Point after = centreInPage();
    EXPECT_NEAR(after.x, before.x, 2);
    EXPECT_NEAR(after.y, before.y, 2);
    EXPECT_FALSE(view->isAutoFittingZoom());
    view->zoom1To1();
    view->zoomOut();
    EXPECT_EQ(view->zoomFactor(), 0.8);

    // A pinch of 0.5 at zoom 2 gives 3; a large one stops at 64.
    view->setZoomFactor(2);
    view->magnify(0.5, QPointF(h.value() + 10, v.value() + 10));
    EXPECT_EQ(view->zoomFactor(), 3);
    view->magnify(100, QPointF(h.value() + 10, v.value() + 10));
    EXPECT_EQ(view->zoomFactor(), 64);
}

TEST_F(CanvasViewTest, FitsThePageIntoTheVisibleArea) {
    scrollArea.setFrameShape(QFrame::NoFrame);
    scrollArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 32 points in from the edges: 500 × 500 for a page of 1000 × 500 pixels at 1×.
    scrollArea.resize(564, 564);
    ui::test::settle();
    const auto page = makePage(1000, 500);
    view->setPage(page);
    ASSERT_TRUE(waitUntil([&] { return view->zoomFactor() == 0.5; })) << view->zoomFactor();
    EXPECT_TRUE(view->isAutoFittingZoom());
    // The fitted page sits in the middle of the visible area.
    const QRect visible(QPoint(scrollArea.horizontalScrollBar()->value(), scrollArea.verticalScrollBar()->value()),
                        scrollArea.viewport()->size());
    const cg::Rect r = view->geometry().pageRect();
    EXPECT_NEAR(r.origin.x + r.size.width / 2, visible.center().x(), 1);
}

TEST_F(CanvasViewTest, SpaceOverTheCanvasPansWithoutReachingTheTool) {
    auto page = makePage(1000, 800);
    view->setPage(page);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    view->setZoomFactor(1);
    QScrollBar& h = *scrollArea.horizontalScrollBar();
    QScrollBar& v = *scrollArea.verticalScrollBar();
    h.setValue(300);
    v.setValue(300);
    const QPoint at(h.value() + 100, v.value() + 100);
    // The pointer's events go to the view itself: routed through the window, a move can meet
    // the enter and leave events that earlier tests' windows left queued, and the canvas
    // would take the pointer for gone.
    const auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    // Whatever the application filter swallows never reaches the scroll area's own filters.
    struct SpaceCounter : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
                seen += static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ? 1 : 0;
            }
            return false;
        }
    } counter;
    scrollArea.installEventFilter(&counter);
    tools.calls.clear();
    const auto key = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, " ", repeat);
        QApplication::sendEvent(&scrollArea, &event);
    };
    key(QEvent::KeyPress, false);
    EXPECT_TRUE(view->isInPanningMode());
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
    // The page moves with the pointer: 10 right and 5 down in the window.
    EXPECT_EQ(h.value(), 290);
    EXPECT_EQ(v.value(), 295);
    // The X11 auto-repeat pair keeps panning and goes no further.
    key(QEvent::KeyRelease, true);
    key(QEvent::KeyPress, true);
    EXPECT_TRUE(view->isInPanningMode());
    mouse(QEvent::MouseButtonRelease, at + QPoint(10, 5), Qt::LeftButton, Qt::NoButton);
    key(QEvent::KeyRelease, false);
    EXPECT_FALSE(view->isInPanningMode());
    EXPECT_EQ(counter.seen, 0);
    EXPECT_TRUE(tools.calls.empty() || std::ranges::all_of(tools.calls, [](const auto& c) {
                    return c.kind == qik::ToolEvent::Kind::mouseMoved;
                }));

    // With the pointer elsewhere, space is an ordinary key.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    key(QEvent::KeyPress, false);
    EXPECT_FALSE(view->isInPanningMode());
    key(QEvent::KeyRelease, false);
    EXPECT_EQ(counter.seen, 2);
    scrollArea.removeEventFilter(&counter);
}

TEST_F(CanvasViewTest, PointerEventsReachTheToolInViewAndPageCoordinates) {
    std::vector<std::string> presented;
    qik::setErrorPresenter([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            presented.emplace_back(e.what());
        }
    });
    auto page = makePage(100, 80);
    view->setPage(page);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    view->setZoomFactor(2);
    const QPoint o = pageOrigin();
    tools.calls.clear();
    // Page pixel (10, 20) from the top-left at zoom 2.
    const QPoint at = o + QPoint(20, 40);
    scrollArea.ensureVisible(at.x(), at.y(), 60, 60);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    ASSERT_FALSE(tools.calls.empty());
    const auto& down = tools.calls.back();
    EXPECT_EQ(down.kind, qik::ToolEvent::Kind::mouseDown);
    EXPECT_EQ(down.pressure, 1.0F);
    EXPECT_DOUBLE_EQ(down.inView.y, view->height() - at.y());
    EXPECT_NEAR(down.inPage.x, 10, 1e-9);
    EXPECT_NEAR(down.inPage.y, 20, 1e-9);

    tools.throwsOnDrag = true;
    tools.throwsOnUp = true;
    {
        fnd::LogCapture log("com.quorvin-it.Corvalo:Canvas");
        QTest::mouseMove(view, at + QPoint(4, 0));
        QTest::mouseMove(view, at + QPoint(8, 0));
        EXPECT_EQ(log.lines().size(), 2U) << log.text();
    }
    EXPECT_TRUE(presented.empty());
    QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(8, 0));
    EXPECT_EQ(presented, std::vector<std::string>{"release failed"});
    EXPECT_EQ(tools.calls.back().kind, qik::ToolEvent::Kind::mouseUp);
    EXPECT_EQ(tools.calls.back().pressure, 0.0F);
}

TEST_F(CanvasViewTest, ModifierChangesNoKeyToldReachTheGroupBeforeThePointerEvent) {
    auto page = makePage(100, 80);
    view->setPage(page);
    ui::test::settle();
    view->setAutoFittingZoom(false);
    view->setZoomFactor(1);
    const QPoint at = pageOrigin() + QPoint(20, 20);
    const auto move = [&](int dx, Qt::KeyboardModifiers modifiers) {
        const QPointF p = at + QPoint(dx, 0);
        QMouseEvent event(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(view, &event);
    };
    const auto key = [](QWidget& receiver, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, code, modifiers);
        QApplication::sendEvent(&receiver, &event);
    };
    move(0, Qt::NoModifier);
    EXPECT_TRUE(tools.modifierChanges.empty());

    // Shift went down while another window had the keys: the group hears of it first, where
    // the pointer is, then gets the move; once only.
    move(1, Qt::ShiftModifier);
    ASSERT_EQ(tools.modifierChanges.size(), 1U);
    const auto& [change, before] = tools.modifierChanges.front();
    EXPECT_EQ(change.modifiers, qik::ToolEvent::shift);
    EXPECT_DOUBLE_EQ(change.locationInView.x, tools.calls.back().inView.x);
    EXPECT_EQ(before, tools.calls.size() - 1);
    EXPECT_EQ(tools.calls.back().kind, qik::ToolEvent::Kind::mouseMoved);
    move(2, Qt::ShiftModifier);
    EXPECT_EQ(tools.modifierChanges.size(), 1U);

    // A release this window's keys told (the window hands it over itself) is not told again.
    key(scrollArea, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    move(3, Qt::NoModifier);
    EXPECT_EQ(tools.modifierChanges.size(), 1U);

    // A failing modifier change leaves one line; the move still arrives.
    tools.throwsOnModifiers = true;
    const std::size_t moves = tools.calls.size();
    {
        fnd::LogCapture log("com.quorvin-it.Corvalo:Canvas");
        move(4, Qt::ControlModifier);
        EXPECT_EQ(log.lines().size(), 1U) << log.text();
    }
    EXPECT_EQ(tools.modifierChanges.size(), 2U);
    EXPECT_EQ(tools.modifierChanges.back().first.modifiers, qik::ToolEvent::command);
    EXPECT_EQ(tools.calls.size(), moves + 1);
    tools.throwsOnModifiers = false;

    // Keys of another window tell this one nothing.
    QWidget other;
    key(other, QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    move(5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(tools.modifierChanges.size(), 3U);
    EXPECT_EQ(tools.modifierChanges.back().first.modifiers, qik::ToolEvent::command | qik::ToolEvent::shift);

    // While panning nothing reaches the tools; the change arrives with the next tool event.
    key(scrollArea, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    ASSERT_TRUE(view->isInPanningMode());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(tools.modifierChanges.size(), 3U);
    key(scrollArea, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    move(6, Qt::NoModifier);
    ASSERT_EQ(tools.modifierChanges.size(), 4U);
    EXPECT_EQ(tools.modifierChanges.back().first.modifiers, 0U);
}

// A pen pressing harder where it stands is a pressure change, not a drag of no length.
TEST_F(CanvasViewTest, APenHeldStillReportsItsPressureAsAPressureChange) {
    auto page = makePage(100, 80);
    view->setPage(page);
    ui::test::settle();
    const QPointF at = QPointF(pageOrigin() + QPoint(20, 20));
    const QPointingDevice pen("test pen", 4711, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                              QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const auto send = [&](QEvent::Type type, QPointF where, qreal pressure) {
        QTabletEvent event(type, &pen, where, view->mapToGlobal(where), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                           Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(view, &event);
    };
    tools.calls.clear();
    send(QEvent::TabletPress, at, 0.3);
    send(QEvent::TabletMove, at, 0.6);
    send(QEvent::TabletMove, at, 0.6);
    send(QEvent::TabletMove, at + QPointF(4, 0), 0.7);
    send(QEvent::TabletRelease, at + QPointF(4, 0), 0);
    EXPECT_EQ(tools.pressureChanges, std::vector<float>{0.6F});
    std::vector<qik::ToolEvent::Kind> kinds;
    for (const auto& call : tools.calls) {
        kinds.push_back(call.kind);
    }
    EXPECT_EQ(kinds, (std::vector{qik::ToolEvent::Kind::mouseDown, qik::ToolEvent::Kind::mouseDragged,
                                  qik::ToolEvent::Kind::mouseUp}));
}

} // namespace
} // namespace corvalo::test
