// The canvas view's overlays and state: the selection shown as marching ants or a red tint
// (and not at all, with its badge), the ants' clock, the brush sample and outline, the tool
// overlay, the cursor readout and the other reports to the bar, restoration, the preview
// extent's dimming, and what a tick or a pointer move paints again (no page pixel).
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Canvas/Overlays/BrushOverlay.hpp"
#include "CorvaloApp/Canvas/Overlays/SelectionOverlay.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Tests/CanvasTestTools.hpp"
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <vector>

namespace corvalo::test {
namespace {

// A tool group that counts what reaches it.
class CountingToolGroup final : public qik::ToolGroup {
public:
    // Entering, leaving and cursor questions go to the selected tool.
    CountingToolGroup() { appendTool(qik::Tool::make<ScriptedTool>()); }
    int events = 0;
    void mouseDown(qik::ImageKitView&, const qik::ToolEvent&, float) override { ++events; }
    void mouseDragged(qik::ImageKitView&, const qik::ToolEvent&, float) override { ++events; }
    void mouseUp(qik::ImageKitView&, const qik::ToolEvent&) override { ++events; }
    void mouseMoved(qik::ImageKitView&, const qik::ToolEvent&) override { ++events; }
};

// The window's side: a stack of groups whose last is active, a brush, an outline and a tool
// overlay as a test wants them.
class FakeWindow final : public ActiveToolGroupSource {
public:
    std::vector<qik::ToolGroup*> stack;
    std::shared_ptr<qik::Brush> brush;
    // The outline: a green square of this side centred on the pointer.
    int outlineSide = 0;
    bool drawsOverlay = false;
    // Where the tool overlay's blue square goes, in view coordinates (y up).
    cg::Rect overlaySquare;
    mutable int outlineRequests = 0;

    qik::ToolGroup* activeToolGroup() const override { return stack.empty() ? nullptr : stack.back(); }
    std::shared_ptr<const qik::Brush> activeBrush() const override { return brush; }
    std::optional<ci::Image> brushOutlineImage(qik::ImageKitView&, const cg::Point& at) const override {
        ++outlineRequests;
        if (outlineSide == 0) {
            return std::nullopt;
        }
        const double half = outlineSide / 2.0;
        return ci::Image::constant({0, 1, 0, 1}).cropped({at.x - half, at.y - half, 2 * half, 2 * half});
    }
    bool drawsToolOverlay() const override { return drawsOverlay; }
    void drawToolOverlay(qik::ImageKitView&, cg::BitmapContext& context, const cg::Rect&) override {
        context.setFillColor(cg::Color::rgb(cg::ColorSpace::sRGB(), 0, 0, 1, 1));
        context.fill(overlaySquare);
    }
};

class OverlayRecordingHost final : public ImageViewAuxiliaryInfoHost {
public:
    CanvasView* view = nullptr;
    std::vector<double> zooms;
    std::vector<std::optional<PagePosition>> positions;
    std::vector<std::optional<qic::PixelRGBA32>> colors;
    std::vector<bool> gridStates;
    std::vector<SelectionDisplayType> displayTypes;

    CanvasView* imageView() const override { return view; }
    void setImageView(CanvasView* v) override { view = v; }
    void showZoomFactor(double z) override { zooms.push_back(z); }
    void showMousePosition(std::optional<PagePosition> p) override { positions.push_back(p); }
    void showColor(std::optional<qic::PixelRGBA32> c) override { colors.push_back(c); }
    void showPixelGridState(bool on) override { gridStates.push_back(on); }
    void showSelectionDisplayType(SelectionDisplayType t) override { displayTypes.push_back(t); }
    [[nodiscard]] std::size_t calls() const {
        return zooms.size() + positions.size() + colors.size() + gridStates.size() + displayTypes.size();
    }
};

class CanvasOverlayTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scrollArea.resize(300, 240);
        view = new CanvasView(scrollArea, &window);
        view->setBorderType(BorderType::none);
        host = std::make_shared<OverlayRecordingHost>();
        scrollArea.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollArea));
    }

    // A white page at zoom 1 with its picture copied. The view holds its page weakly, as a
    // document owns it: the fixture keeps it alive for the test's whole length.
    std::shared_ptr<qik::Page> showPage(int width, int height, double zoom = 1) {
        auto page = makePage(width, height);
        shownPage = page;
        view->setPage(page);
        ui::test::settle();
        view->setAutoFittingZoom(false);
        view->setZoomFactor(zoom);
        // The picture arrives in bands: wait for its far corners and its middle.
        EXPECT_TRUE(waitUntil([&] {
            const QImage& image = view->displayImage().image();
            const int w = image.width(), h = image.height();
            return w > 2 && h > 2 && image.pixelColor(1, 1) == QColor(Qt::white) &&
                   image.pixelColor(w - 2, h - 2) == QColor(Qt::white) &&
                   image.pixelColor(w / 2, h / 2) == QColor(Qt::white);
        }));
        return page;
    }
    // Selects a rectangle of the page (page pixels, y down): white inside, black outside.
    static void select(qik::Page& page, const cg::Rect& rect) {
        const auto canvas = page.selectionMask()->canvas();
        const cg::Rect whole = page.extent();
        const ci::Image mask = ci::Image::white().cropped(rect).compositedOver(ci::Image::black().cropped(whole));
        canvas->setPixels(mask, whole, qik::CoordinateSpace::page, 8);
    }
    [[nodiscard]] QImage render() const {
        QImage image(view->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        view->render(&image);
        return image;
    }
    [[nodiscard]] QPoint pageOrigin() const {
        const cg::Rect r = view->geometry().pageRect();
        return {static_cast<int>(r.origin.x), static_cast<int>(view->height() - r.maxY())};
    }
    // A pointer move over the view, delivered at once (no pass of the event loop).
    void move(QPoint at, Qt::MouseButtons buttons = {}) const {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // Lets the selection-mask update and its repaint run.
    void settleMask() {
        ASSERT_TRUE(waitUntil([&] { return !view->selectionOverlay().isEmpty(); }));
        ui::test::settle();
    }

    std::shared_ptr<qik::Page> shownPage; // outlives the view
    // The view asks the window for its tools until it is gone, closing included.
    FakeWindow window;
    QScrollArea scrollArea;
    std::shared_ptr<OverlayRecordingHost> host;
    CanvasView* view = nullptr;
};

TEST_F(CanvasOverlayTest, SelectionDisplayTogglesAndHiddenShowsTheBadgeAndStopsTheClock) {
    auto page = showPage(60, 60);
    view->setAuxiliaryInfoHost(host);
    // Set up the host: every report once, the readouts cleared.
    EXPECT_EQ(host->zooms, std::vector<double>{1});
    ASSERT_EQ(host->positions.size(), 1U);
    EXPECT_FALSE(host->positions[0]);
    EXPECT_EQ(host->displayTypes, std::vector<SelectionDisplayType>{SelectionDisplayType::marchingAnts});
    // An empty mask runs no clock.
    EXPECT_FALSE(view->isAnimatingSelection());
    select(*page, {10, 10, 20, 20});
    settleMask();
    EXPECT_TRUE(view->isAnimatingSelection());
    EXPECT_EQ(view->marchingAntsInterval(), 100);

    int changes = 0;
    view->setRestorableStateChangeHandler([&] { ++changes; });
    view->setSelectionDisplayType(SelectionDisplayType::hidden);
    EXPECT_FALSE(view->isAnimatingSelection());
    const QWidget* badge = view->hiddenSelectionBadge();
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->size(), QSize(24, 24));
    EXPECT_EQ(badge->geometry().center() + QPoint(1, 1), QPoint(24, 24));
    const struct {
        SelectionDisplayType after;
        bool animates;
    } toggles[] = {{SelectionDisplayType::colorOverlay, false},
                   {SelectionDisplayType::marchingAnts, true},
                   {SelectionDisplayType::colorOverlay, false}};
    for (const auto& t : toggles) {
        view->toggleSelectionDisplayType();
        EXPECT_EQ(view->selectionDisplayType(), t.after);
        EXPECT_EQ(view->isAnimatingSelection(), t.animates);
        EXPECT_FALSE(badge->isVisible());
        EXPECT_EQ(host->displayTypes.back(), t.after);
    }
    EXPECT_EQ(changes, 4);
    // Back to hidden reuses the badge.
    view->setSelectionDisplayType(SelectionDisplayType::hidden);
    EXPECT_EQ(view->hiddenSelectionBadge(), badge);
    EXPECT_TRUE(badge->isVisible());
}

TEST_F(CanvasOverlayTest, MarchingAntsRunAlongTheEdgeAndMoveOnePixelPerTick) {
    auto page = showPage(60, 60);
    select(*page, {10, 10, 20, 20});
    settleMask();
    const QPoint o = pageOrigin();
    // The top edge of the selection at y = 10: one pixel each side of it, nothing further.
    const auto antsRow = [&](const QImage& image, int y) {
        int black = 0;
        int white = 0;
        int other = 0;
        for (int x = o.x() + 12; x < o.x() + 28; ++x) {
            const QColor c = image.pixelColor(x, y);
            black += c == QColor(Qt::black) ? 1 : 0;
            white += c == QColor(Qt::white) ? 1 : 0;
            other += c != QColor(Qt::black) && c != QColor(Qt::white) ? 1 : 0;
        }
        return std::tuple{black, white, other};
    };
    QImage image = render();
    for (const int y : {o.y() + 9, o.y() + 10}) {
        const auto [black, white, other] = antsRow(image, y);
        EXPECT_GE(black, 4) << y;
        EXPECT_GE(white, 4) << y;
    }
    // Two rows away the page is as it is: white.
    EXPECT_EQ(std::get<1>(antsRow(image, o.y() + 12)), 16);
    EXPECT_EQ(std::get<1>(antsRow(image, o.y() + 7)), 16);

    // Four ticks move the dashes by one stripe: black and white change places.
    std::vector<QColor> before;
    for (int x = o.x() + 12; x < o.x() + 28; ++x) {
        before.push_back(image.pixelColor(x, o.y() + 10));
    }
    EXPECT_EQ(view->marchingAntsOffset(), 0);
    for (int i = 1; i <= 8; ++i) {
        view->advanceMarchingAnts();
        EXPECT_EQ(view->marchingAntsOffset(), i % 8);
        if (i == 4) {
            image = render();
            int flipped = 0;
            for (int x = o.x() + 12; x < o.x() + 28; ++x) {
                const QColor now = image.pixelColor(x, o.y() + 10);
                const QColor was = before[static_cast<std::size_t>(x - o.x() - 12)];
                flipped += (was == QColor(Qt::black) && now == QColor(Qt::white)) ||
                                   (was == QColor(Qt::white) && now == QColor(Qt::black))
                               ? 1
                               : 0;
            }
            EXPECT_GE(flipped, 12);
        }
    }

    // The mask's own canvas focused: no ants.
    view->setFocusedItem(page->selectionMask()->canvas());
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(1, 1) == QColor(Qt::black); }));
    // It shows as it is: black outside, white inside, no dashes on either side of the edge.
    image = render();
    EXPECT_EQ(antsRow(image, o.y() + 9), std::make_tuple(16, 0, 0));
    EXPECT_EQ(antsRow(image, o.y() + 10), std::make_tuple(0, 16, 0));
}

TEST_F(CanvasOverlayTest, AntsAreWidenedWithWiderStripesOnADenserDisplay) {
    // The edge of a 10-pixel square drawn at one and at two device pixels per point.
    SelectionOverlay overlay;
    overlay.update(
        ci::Image::white().cropped({5, 5, 10, 10}).compositedOver(ci::Image::black().cropped({0, 0, 20, 20})), 20, 20,
        false);
    ASSERT_FALSE(overlay.isEmpty());
    ASSERT_EQ(overlay.edges().size(), 4U);
    const struct {
        double scale;
        int lineWidth;
        int stripe;
    } cases[] = {{1, 2, 4}, {2, 6, 8}};
    for (const auto& c : cases) {
        const int side = static_cast<int>(40 * c.scale);
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.setDevicePixelRatio(c.scale);
        {
            QPainter painter(&image);
            overlay.paintMarchingAnts(painter, QRectF(0, 0, 40, 40), QRectF(0, 0, 40, 40), 0, c.scale, QPointF(0, 40));
        }
        // Across the left edge (x = 10 points) in the middle of the square.
        const int row = static_cast<int>(20 * c.scale);
        int covered = 0;
        for (int x = 0; x < side / 2; ++x) {
            covered += image.pixelColor(x, row) != QColor(Qt::red) ? 1 : 0;
        }
        EXPECT_EQ(covered, c.lineWidth) << c.scale;
        // Down the edge the dashes change colour every stripe·√2 device pixels.
        const int x = static_cast<int>(10 * c.scale);
        std::vector<int> runs;
        QColor last;
        for (int y = static_cast<int>(11 * c.scale); y < static_cast<int>(29 * c.scale); ++y) {
            const QColor now = image.pixelColor(x, y);
            if (runs.empty() || now != last) {
                runs.push_back(0);
            }
            ++runs.back();
            last = now;
        }
        ASSERT_GE(runs.size(), 3U) << c.scale;
        for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
            EXPECT_NEAR(runs[i], c.stripe * std::sqrt(2.0), 1.5) << c.scale;
        }
    }
}

TEST_F(CanvasOverlayTest, ColorOverlayTintsWhatIsNotSelected) {
    auto page = showPage(40, 40);
    view->setSelectionDisplayType(SelectionDisplayType::colorOverlay);
    // No selection: no red anywhere.
    const QPoint o = pageOrigin();
    EXPECT_EQ(render().pixelColor(o + QPoint(30, 20)), QColor(Qt::white));
    select(*page, {0, 0, 20, 40});
    settleMask();
    const QImage image = render();
    EXPECT_EQ(image.pixelColor(o + QPoint(10, 20)), QColor(Qt::white));
    // Red at three quarters over white.
    const QColor tinted = image.pixelColor(o + QPoint(30, 20));
    EXPECT_EQ(tinted.red(), 255);
    EXPECT_NEAR(tinted.green(), 64, 1);
    EXPECT_NEAR(tinted.blue(), 64, 1);
}

TEST_F(CanvasOverlayTest, TicksAndPointerMovesPaintNoPagePixels) {
    auto page = showPage(200, 160);
    select(*page, {20, 20, 60, 60});
    settleMask();
    window.outlineSide = 12;
    move(pageOrigin() + QPoint(100, 80));
    ui::test::settle();
    const int paints = view->pageFramePaints();
    ASSERT_GT(paints, 0);
    for (int i = 0; i < 3; ++i) {
        view->advanceMarchingAnts();
        move(pageOrigin() + QPoint(100 + 5 * i, 80 + 3 * i));
        ui::test::settle();
    }
    EXPECT_EQ(view->pageFramePaints(), paints);
    EXPECT_GT(window.outlineRequests, 0);
    // A scroll moves the kept frame and paints only what came into sight; what it shows is
    // what a fresh paint shows.
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
    const auto canvas = std::dynamic_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    ci::Image squares = ci::Image::white().cropped(page->extent());
    for (int i = 0; i < 12; ++i) {
        const double side = 7 + i;
        squares = ci::Image::constant({0.1 * (i % 3), 0.05 * i, 1 - 0.08 * i, 1})
                      .cropped({13.0 * i, 11.0 * i, side, side})
                      .compositedOver(squares);
    }
    canvas->setPixels(squares, page->extent(), qik::CoordinateSpace::page, 8);
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(1, 1) != QColor(Qt::white); }));
    ui::test::settle();
    const int beforeScroll = view->pageFramePaints();
    for (const QPoint by : {QPoint(16, 0), QPoint(-5, 9), QPoint(0, -13)}) {
        scrollArea.horizontalScrollBar()->setValue(scrollArea.horizontalScrollBar()->value() + by.x());
        scrollArea.verticalScrollBar()->setValue(scrollArea.verticalScrollBar()->value() + by.y());
        ui::test::settle();
        const QRect visible = view->visibleArea();
        const QImage kept = render().copy(visible);
        view->setNeedsDisplay();
        const QImage fresh = render().copy(visible);
        EXPECT_EQ(kept, fresh) << by.x() << "," << by.y();
    }
    EXPECT_GT(view->pageFramePaints(), beforeScroll);
    // A change of the page paints its pixels again.
    view->setBorderType(BorderType::frame);
    ui::test::settle();
    EXPECT_GT(view->pageFramePaints(), paints);
}

TEST_F(CanvasOverlayTest, CursorReadoutIsCoalescedAndShowsPagePositionAndColour) {
    auto page = showPage(40, 30, 2);
    view->setAuxiliaryInfoHost(host);
    host->positions.clear();
    host->colors.clear();
    const QPoint o = pageOrigin();
    for (int i = 0; i < 10; ++i) {
        move(o + QPoint(2 * i + 1, 7));
    }
    ASSERT_TRUE(waitUntil([&] { return !host->positions.empty(); }));
    ui::test::settle();
    ASSERT_EQ(host->positions.size(), 1U);
    // The last move: widget (19, 7) from the page's corner at zoom 2 is page pixel (9, 3).
    EXPECT_EQ(host->positions[0], (ImageViewAuxiliaryInfoHost::PagePosition{9, 3}));
    ASSERT_EQ(host->colors.size(), 1U);
    ASSERT_TRUE(host->colors[0]);
    EXPECT_FLOAT_EQ(host->colors[0]->red(), 1);
    EXPECT_FLOAT_EQ(host->colors[0]->alpha(), 1);
    // Outside the page: its page position, negative, and no colour.
    move(o + QPoint(-5, 3));
    ASSERT_TRUE(waitUntil([&] { return host->positions.size() == 2; }));
    EXPECT_EQ(host->positions[1], (ImageViewAuxiliaryInfoHost::PagePosition{-3, 1}));
    EXPECT_FALSE(host->colors[1]);
    // The window resigning key hides the outline and clears the readout.
    view->setShowingBrushOutline(true);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(view, &deactivate);
    EXPECT_FALSE(view->isShowingBrushOutline());
    ASSERT_TRUE(waitUntil([&] { return host->positions.size() == 3; }));
    EXPECT_FALSE(host->positions[2]);
    EXPECT_FALSE(host->colors[2]);
}

TEST_F(CanvasOverlayTest, ABurstOfMaskReportsUpdatesTheSelectionOnce) {
    auto page = showPage(40, 40);
    int updates = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(
        needsUpdateSelectionMaskNotification, static_cast<qik::ImageKitView*>(view),
        [&](const fnd::Notification&) { ++updates; }, this);
    for (int i = 0; i < 5; ++i) {
        select(*page, {static_cast<double>(i), 0, 10, 10});
    }
    ASSERT_TRUE(waitUntil([&] { return updates > 0; }));
    ui::test::settle();
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(updates, 1);
    // The last selection is the one shown.
    EXPECT_EQ(view->selectionOverlay().mask().pixelColor(13, 5), QColor(Qt::white));
    EXPECT_EQ(view->selectionOverlay().mask().pixelColor(3, 5), QColor(Qt::black));

    // Another mask taken by the page is the one shown and listened to.
    const auto old = page->selectionMask();
    page->setSelectionMask(qik::AlphaChannel::make());
    view->pageSelectionMaskDidChange();
    EXPECT_TRUE(view->selectionOverlay().isEmpty());
    select(*page, {20, 20, 10, 10});
    ASSERT_TRUE(waitUntil([&] { return !view->selectionOverlay().isEmpty(); }));
    EXPECT_EQ(view->selectionOverlay().mask().pixelColor(25, 25), QColor(Qt::white));
}

TEST_F(CanvasOverlayTest, RestorationTakesKnownValuesAndIgnoresTheRest) {
    auto page = showPage(1000, 800);
    view->setAuxiliaryInfoHost(host);
    scrollArea.horizontalScrollBar()->setValue(100);
    const QVariantMap saved = view->encodeRestorableState();
    EXPECT_EQ(saved.value("zoomFactor").typeId(), QMetaType::Float);
    EXPECT_EQ(saved.value("selectionDisplayType").toLongLong(), 0);

    for (const QVariant& bad : {QVariant(qlonglong{-1}), QVariant(qlonglong{3}), QVariant(QString("1"))}) {
        view->restoreState({{"selectionDisplayType", bad}});
        EXPECT_EQ(view->selectionDisplayType(), SelectionDisplayType::marchingAnts);
    }
    // A zoom of another type is left alone; a float one is taken without moving the scroll.
    view->restoreState({{"zoomFactor", QString("3")}, {"autoFittingZoom", qlonglong{1}}});
    EXPECT_EQ(view->zoomFactor(), 1);
    EXPECT_FALSE(view->isAutoFittingZoom());
    view->restoreState({{"zoomFactor", 2.5F},
                        {"scrollPosition", QPointF(40, 30)},
                        {"showingPixelGrid", true},
                        {"selectionDisplayType", qlonglong{2}}});
    EXPECT_EQ(view->zoomFactor(), 2.5);
    EXPECT_EQ(scrollArea.horizontalScrollBar()->value(), 40);
    EXPECT_EQ(scrollArea.verticalScrollBar()->value(), 30);
    EXPECT_TRUE(view->isShowingPixelGrid());
    EXPECT_EQ(view->selectionDisplayType(), SelectionDisplayType::hidden);

    // The grid already on: nothing is written or reported.
    int changes = 0;
    view->setRestorableStateChangeHandler([&] { ++changes; });
    const std::size_t calls = host->calls();
    view->setShowsPixelGrid(true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(host->calls(), calls);
    view->setShowsPixelGrid(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host->gridStates.back(), false);
    EXPECT_FALSE(fnd::UserDefaults::standard().boolean("Show Pixel Grid"));
}

TEST_F(CanvasOverlayTest, BrushSampleOddSizesLieOnWholePagePixels) {
    qik::Brush brush;
    // A hard tip: the sample is exactly the brush's size.
    brush.setHardness({1, 0, qik::PencilEffectDirection::down, 0});
    const struct {
        double size;
        double zoom;
        cg::Rect extent;
    } cases[] = {
        {5, 2, {-5, -5, 10, 10}},           // shifted by half a page pixel before and after
        {6, 2, {-6, -6, 12, 12}},           // even: centred as it is
        {5, 1.5, {-3.75, -3.75, 7.5, 7.5}}, // below 2: scaled only
    };
    for (const auto& c : cases) {
        brush.setSizeValue(c.size);
        EXPECT_EQ(brushSampleImage(brush.brushSample(), brush.size().value, c.zoom).extent(), c.extent) << c.size;
    }
}

TEST_F(CanvasOverlayTest, BrushSampleFollowsItsOpacityAndTheOutlineShowsWhole) {
    showPage(200, 160);
    window.brush = std::make_shared<qik::Brush>();
    window.brush->setSizeValue(20);
    const QRect visible = view->visibleArea();
    const QPoint centre = visible.topLeft() + QPoint(visible.width() / 2, visible.height() / 2);
    const struct {
        double opacity;
        QColor seen;
    } cases[] = {{1, QColor(255, 0, 0)}, {0.5, QColor(255, 128, 128)}, {0, QColor(Qt::white)}};
    view->setShowingBrushSample(true);
    for (const auto& c : cases) {
        view->setBrushSampleOpacity(c.opacity);
        const QColor seen = render().pixelColor(centre);
        EXPECT_EQ(seen.red(), c.seen.red()) << c.opacity;
        EXPECT_NEAR(seen.green(), c.seen.green(), 1) << c.opacity;
    }
    // Shown on request, then faded out and hidden again.
    view->setShowingBrushSample(false);
    view->showBrushSample();
    view->showBrushSample();
    EXPECT_EQ(view->brushSampleOpacity(), 1);
    EXPECT_TRUE(view->isShowingBrushSample());
    ASSERT_TRUE(waitUntil([&] { return !view->isShowingBrushSample(); }));
    EXPECT_EQ(view->brushSampleOpacity(), 0);

    // The outline at any opacity above 0 is drawn whole.
    window.outlineSide = 10;
    const QPoint at = centre + QPoint(20, 10);
    move(at);
    view->setBrushOutlineOpacity(0.3);
    view->setShowingBrushOutline(true);
    EXPECT_EQ(render().pixelColor(at), QColor(Qt::green));
    view->setBrushOutlineOpacity(0);
    EXPECT_EQ(render().pixelColor(at), QColor(Qt::white));
    // The pen leaving takes the outline away after the event; a move brings it back.
    view->setBrushOutlineOpacity(1);
    QTabletEvent leave(QEvent::TabletLeaveProximity, QPointingDevice::primaryPointingDevice(), QPointF(), QPointF(), 0,
                       0, 0, 0, 0, 0, {}, {}, {});
    QApplication::sendEvent(qApp, &leave);
    EXPECT_EQ(view->brushOutlineOpacity(), 1);
    ASSERT_TRUE(waitUntil([&] { return view->brushOutlineOpacity() == 0; }));
    move(at + QPoint(1, 0));
    EXPECT_EQ(view->brushOutlineOpacity(), 1);
}

TEST_F(CanvasOverlayTest, ToolOverlayIsDrawnInViewCoordinatesWhileTheGroupDrawsOne) {
    showPage(200, 160);
    // 10 to 30 points right of and up from the visible area's bottom-left corner.
    const QRect visible = view->visibleArea();
    const double bottom = view->height() - (visible.top() + visible.height());
    window.overlaySquare = {visible.left() + 10.0, bottom + 10, 20, 20};
    window.drawsOverlay = true;
    view->postToolOverlayUpdate();
    ASSERT_TRUE(waitUntil([&] { return view->hasToolOverlay(); }));
    const QImage image = render();
    const QPoint corner(visible.left(), visible.top() + visible.height());
    EXPECT_EQ(image.pixelColor(corner + QPoint(15, -15)), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(corner + QPoint(15, -35)), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(corner + QPoint(15, -5)), QColor(Qt::blue));
    window.drawsOverlay = false;
    view->postToolOverlayUpdate();
    ASSERT_TRUE(waitUntil([&] { return !view->hasToolOverlay(); }));
}

TEST_F(CanvasOverlayTest, EventsGoToTheGroupActiveAtTheirTime) {
    showPage(200, 160);
    CountingToolGroup base;
    CountingToolGroup modal;
    window.stack = {&base};
    const QPoint at = pageOrigin() + QPoint(50, 50);
    move(at);
    EXPECT_EQ(base.events, 1);
    // A modal group pushed over the base one takes every event.
    window.stack.push_back(&modal);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    move(at + QPoint(3, 3), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(3, 3));
    EXPECT_EQ(modal.events, 3);
    EXPECT_EQ(base.events, 1);
    window.stack.pop_back();
    move(at);
    EXPECT_EQ(base.events, 2);
    window.stack.clear();
}

TEST_F(CanvasOverlayTest, OutsideAPreviewExtentEverythingKeepsAQuarter) {
    auto page = showPage(40, 40);
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setPreviewExtent(cg::Rect{10, 10, 20, 20});
    }
    ui::test::settle();
    const QImage image = render();
    const QPoint o = pageOrigin();
    const QColor background = view->palette().color(QPalette::Dark);
    EXPECT_EQ(image.pixelColor(o + QPoint(20, 20)), QColor(Qt::white));
    // White kept at a quarter over the background.
    const QColor dimmed = image.pixelColor(o + QPoint(5, 20));
    EXPECT_NEAR(dimmed.red(), std::lround(0.25 * 255 + 0.75 * background.red()), 2);
    // The background itself stays as it is.
    EXPECT_EQ(image.pixel(o + QPoint(-20, 20)), background.rgb());

    // A preview larger than the page: the page's background fills it, the frame goes round
    // it, and outside it the frame is dimmed too.
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setPreviewExtent(cg::Rect{-10, -10, 60, 60});
    }
    view->setBorderType(BorderType::frame);
    ui::test::settle();
    const QImage larger = render();
    EXPECT_EQ(larger.pixelColor(o + QPoint(-5, 20)), QColor(Qt::white));
    const QColor frame = larger.pixelColor(o + QPoint(-11, 20));
    EXPECT_LT(frame.lightness(), QColor(background.rgb()).lightness());
    EXPECT_GT(frame.lightness(), QColor(0, 0, 0).lightness() + 0.75 * QColor(background.rgb()).lightness() - 4);
    EXPECT_EQ(larger.pixel(o + QPoint(-13, 20)), background.rgb());
}

TEST_F(CanvasOverlayTest, ANewPageColourSpaceMakesTheDisplayCopyAgain) {
    auto page = showPage(16, 16);
    EXPECT_FALSE(view->displayImage().converts());
    {
        fnd::UndoRegistrationOff off(page->undoManager());
        page->setColorSpace(cg::ColorSpace::adobeRGB1998());
    }
    EXPECT_TRUE(view->displayImage().converts());
    ASSERT_TRUE(waitUntil([&] { return view->displayImage().image().pixelColor(4, 4).alpha() == 255; }));
}

// The edge runs as a plain scan of every pixel finds them: rows' edges row by row, then
// columns' edges column by column.
std::vector<QLineF> edgesPixelByPixel(const QImage& mask) {
    std::vector<QLineF> edges;
    const int w = mask.width(), h = mask.height();
    const auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && mask.pixelColor(x, y).red() >= 128;
    };
    for (int y = 0; y <= h; ++y) {
        for (int x = 0, start = -1; x <= w; ++x) {
            const bool differs = x < w && inside(x, y - 1) != inside(x, y);
            if (differs && start < 0) {
                start = x;
            } else if (!differs && start >= 0) {
                edges.emplace_back(start, y, x, y);
                start = -1;
            }
        }
    }
    for (int x = 0; x <= w; ++x) {
        for (int y = 0, start = -1; y <= h; ++y) {
            const bool differs = y < h && inside(x - 1, y) != inside(x, y);
            if (differs && start < 0) {
                start = y;
            } else if (!differs && start >= 0) {
                edges.emplace_back(x, start, x, y);
                start = -1;
            }
        }
    }
    return edges;
}

// The overlay reads the mask a row at a time and skips rows equal to the one above: its edges
// must be the plain scan's, in its order, whatever the mask.
TEST(SelectionOverlayEdges, TheRowByRowScanFindsThePixelScansRunsInItsOrder) {
    std::uint32_t state = 99;
    const auto noise = [&](int, int) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    };
    const struct {
        const char* name;
        int width, height;
        std::function<std::uint8_t(int, int)> level; // rows from the top
    } cases[] = {
        {"a square", 20, 20, [](int x, int y) { return std::uint8_t(x >= 5 && x < 15 && y >= 5 && y < 15 ? 255 : 0); }},
        {"everything", 17, 9, [](int, int) { return std::uint8_t{255}; }},
        {"nothing", 9, 17, [](int, int) { return std::uint8_t{0}; }},
        {"one pixel at a corner", 6, 5, [](int x, int y) { return std::uint8_t(x == 5 && y == 4 ? 200 : 0); }},
        {"a ring round a hole", 40, 30,
         [](int x, int y) {
             const double r = std::hypot(x - 20.0, y - 15.0);
             return std::uint8_t(r < 12 && r >= 5 ? 255 : 0);
         }},
        {"squares touching at a corner", 12, 12,
         [](int x, int y) { return std::uint8_t((x < 6) == (y < 6) ? 255 : 0); }},
        {"levels either side of one half", 16, 8, [](int x, int y) { return std::uint8_t(x + y % 2 < 8 ? 127 : 128); }},
        {"noise", 33, 21, noise},
        {"one column", 1, 12, [](int, int y) { return std::uint8_t(y % 3 == 0 ? 255 : 0); }},
        {"one row", 12, 1, [](int x, int) { return std::uint8_t(x % 4 == 1 ? 255 : 0); }},
        {"stripes with repeated rows", 24, 24,
         [](int x, int y) { return std::uint8_t((x / 3 + y / 7) % 2 == 0 ? 255 : 0); }},
        {"runs across and off the eight-pixel steps", 70, 9,
         [](int x, int y) { return std::uint8_t(x >= 3 * y + 1 && x < 69 - 5 * y ? 255 : 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> levels;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                levels.push_back(c.level(x, y));
            }
        }
        SelectionOverlay overlay;
        overlay.update(ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(c.width),
                                             c.width, c.height, ci::Format::L8),
                       c.width, c.height, false);
        ASSERT_FALSE(overlay.isEmpty());
        EXPECT_EQ(overlay.edges(), edgesPixelByPixel(overlay.mask()));
    }
}

// After a change reported over boxes, the kept mask takes those boxes again and finds again
// only the edges along their pixels: mask, edges (in order) and their bounds must be a fresh
// whole take's, including runs that cross the boxes' sides, runs that join or split across
// several boxes of one line, and edges the change removed.
TEST(SelectionOverlayEdges, APartTakenAgainGivesTheWholeTakesMaskEdgesAndBounds) {
    constexpr int w = 61, h = 37;
    using Levels = std::function<std::uint8_t(int, int)>; // page pixels, as the mask's reports count them
    const Levels disc = [](int x, int y) { return std::uint8_t(std::hypot(x - 30.0, y - 18.0) < 12 ? 255 : 0); };
    const Levels bars = [](int x, int y) { return std::uint8_t((y / 5) % 2 == 0 && x > 2 && x < 58 ? 255 : 0); };
    const auto with = [](Levels under, std::vector<QRect> boxes, Levels inside) {
        return Levels([=](int x, int y) {
            return std::ranges::any_of(boxes, [&](const QRect& b) { return b.contains(x, y); }) ? inside(x, y)
                                                                                                : under(x, y);
        });
    };
    const Levels all = [](int, int) { return std::uint8_t{255}; };
    const Levels none = [](int, int) { return std::uint8_t{0}; };
    // Levels about one half, flipping from pixel to pixel: a soft edge's cut.
    const Levels rim = [](int x, int y) { return std::uint8_t((x * 7 + y * 13) % 5 < 2 ? 120 : 140); };
    // The page's border four pixels wide, as the thin boxes of a soft edge round it.
    const std::vector<QRect> border{{0, 0, 61, 4}, {0, 33, 61, 4}, {0, 4, 4, 29}, {57, 4, 4, 29}};
    const struct {
        const char* name;
        Levels before;
        std::vector<QRect> boxes; // where the mask changed (page pixels)
        Levels after;             // the levels over the boxes
        std::vector<cg::Rect> reported;
    } cases[] = {
        {"the disc grows on one side", disc, {{28, 10, 18, 12}}, all, {{28, 10, 18, 12}}},
        {"the top-left corner at the page's edge", disc, {{0, 0, 9, 7}}, all, {{0, 0, 9, 7}}},
        {"the bottom-right corner at the page's edge", bars, {{50, 30, 11, 7}}, none, {{50, 30, 11, 7}}},
        {"a hole cut into the disc", disc, {{26, 14, 8, 8}}, none, {{26, 14, 8, 8}}},
        {"one pixel splits the bars' long runs", bars, {{20, 0, 1, 1}}, none, {{20, 0, 1, 1}}},
        {"a whole-width band", bars, {{0, 8, 61, 9}}, disc, {{0, 8, 61, 9}}},
        {"everything selected from nothing", none, {{0, 0, 61, 37}}, all, {{0, 0, 61, 37}}},
        {"a report reaching past the page", disc, {{40, 20, 21, 17}}, bars, {{40, 20, 40, 40}}},
        {"a soft rim crossing one half",
         disc,
         {{10, 5, 40, 25}},
         [](int x, int y) {
             return std::uint8_t(std::clamp(255 - 9 * std::abs(x - 30) - 6 * std::abs(y - 18), 0, 255));
         },
         {{10, 5, 40, 25}}},
        {"a soft edge round the border of a page selected whole",
         all,
         border,
         rim,
         {{0, 0, 61, 4}, {0, 33, 61, 4}, {0, 4, 4, 29}, {57, 4, 4, 29}}},
        {"the border's edge falls away",
         with(all, border, rim),
         border,
         all,
         {{0, 0, 61, 4}, {0, 33, 61, 4}, {0, 4, 4, 29}, {57, 4, 4, 29}}},
        {"two boxes apart on the bars' rows join their runs",
         bars,
         {{10, 0, 3, 37}, {40, 0, 2, 37}},
         all,
         {{10, 0, 3, 37}, {40, 0, 2, 37}}},
        {"boxes that overlap, one off the page",
         disc,
         {{20, 10, 15, 10}, {28, 15, 10, 12}, {50, 30, 11, 7}},
         rim,
         {{20, 10, 15, 10}, {28, 15, 10, 12}, {50, 30, 20, 20}, {-9, 50, 4, 4}}},
    };
    const auto image = [](const std::vector<std::uint8_t>& levels) {
        return ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w), w, h,
                                     ci::Format::L8);
    };
    // The bitmap's first row is the image's top, the largest y; the page counts y as the
    // image does, so it is the page's last row.
    const auto levelsOf = [](const Levels& level) {
        std::vector<std::uint8_t> levels;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                levels.push_back(level(x, h - 1 - row));
            }
        }
        return levels;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = levelsOf(c.before);
        const auto after = levelsOf(with(c.before, c.boxes, c.after));
        SelectionOverlay kept;
        kept.update(image(before), w, h, false);
        // The tint, once laid, is laid again over the parts taken alone.
        const QColor red(230, 20, 10);
        ASSERT_FALSE(kept.colorOverlay(red).isNull());
        const auto parts = kept.update(image(after), w, h, false, c.reported);
        ASSERT_TRUE(parts);
        // The parts taken lie on the page and cover every reported pixel of it.
        QRegion taken;
        for (const QRect& part : *parts) {
            EXPECT_TRUE(QRect(0, 0, w, h).contains(part));
            taken += part;
        }
        for (const cg::Rect& r : c.reported) {
            const QRect box = QRect(r.minX(), r.minY(), r.width(), r.height()).intersected(QRect(0, 0, w, h));
            EXPECT_TRUE(box.isEmpty() || (QRegion(box) - taken).isEmpty());
        }
        if (c.reported.size() == 1) {
            ASSERT_EQ(parts->size(), 1U);
            EXPECT_EQ(parts->front(),
                      QRect(c.reported[0].minX(), c.reported[0].minY(), c.reported[0].width(), c.reported[0].height())
                          .intersected(QRect(0, 0, w, h)));
        }
        SelectionOverlay fresh;
        fresh.update(image(after), w, h, false);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_EQ(kept.mask(), fresh.mask());
        EXPECT_EQ(kept.edges(), fresh.edges());
        EXPECT_EQ(kept.edges(), edgesPixelByPixel(kept.mask()));
        EXPECT_EQ(kept.edgeBounds(), fresh.edgeBounds());
        EXPECT_EQ(kept.colorOverlay(red), fresh.colorOverlay(red));
    }
    // A report wholly off the page changes nothing; without a kept mask the whole is taken.
    SelectionOverlay kept;
    const auto levels = levelsOf(disc);
    EXPECT_FALSE(kept.update(image(levels), w, h, false, std::vector<cg::Rect>{{0, 0, 4, 4}}));
    const auto edges = kept.edges();
    const auto parts = kept.update(image(levelsOf(all)), w, h, false, std::vector<cg::Rect>{{70, 0, 5, 5}});
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->empty());
    EXPECT_EQ(kept.edges(), edges);
    // A tint laid once and not asked for over many changes is still the mask's when it is.
    const QColor red(200, 30, 30);
    ASSERT_FALSE(kept.colorOverlay(red).isNull());
    Levels shown = disc;
    for (int i = 0; i < 80; ++i) {
        const QRect box(i % w, (i * 7) % h, 3, 2);
        shown = with(shown, {box}, i % 2 == 0 ? all : none);
        ASSERT_TRUE(kept.update(image(levelsOf(shown)), w, h, false,
                                std::vector<cg::Rect>{{double(box.x()), double(box.y()), 3, 2}}));
    }
    SelectionOverlay fresh;
    fresh.update(image(levelsOf(shown)), w, h, false);
    EXPECT_EQ(kept.mask(), fresh.mask());
    EXPECT_EQ(kept.colorOverlay(red), fresh.colorOverlay(red));
}

} // namespace
} // namespace corvalo::test
