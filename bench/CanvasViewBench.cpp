// The canvas view's frames on a 3840 × 2160 viewport of a 4096 × 4096 page of twenty noise
// layers: the whole viewport painted at several zooms (what a zoom step costs), a scroll
// by 64 points with the loop painting what it exposes, and the frame of a brush-sized
// 64 × 64 change: the write (which composites over the layer's whole 2048² canvas, most of
// the frame), the page cache's render and publication (at most 60 a second), the copy into
// display space and the paint of the changed rectangle; and that last part alone. Then what
// must not touch the page: a marching-ants tick and a pointer move with a brush outline,
// each painted over the kept page frame. And a brush stroke's frames: every 120 Hz pointer
// sample of a 100-px soft round brush from continueStroke to the painted frame. And the
// brush tool in a document window: a stroke of mouse or pen events into its CanvasView, each
// sample from its event to the painted frame, and a burst of 240 pen moves at 120 Hz, every
// one of which must reach the tool's mouseDragged.
// And the quick selection in a document window of a 24-megapixel page, zoomed to fit: the main
// thread's time per dab of a stroke (the fill, and the overlay the window shows it through).
// Offscreen Qt; no other program draws this, so there is no peer.
#include "CorvaloApp/Application/ApplicationRegistrations.hpp"
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "bench/BenchSupport.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kPageSide = 4096;
constexpr std::int64_t kLayerSide = 2048;
const QSize kViewport(3840, 2160);

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_canvas_view";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The document window's settings and autosaves stay in a folder of the run.
        const auto folder = std::filesystem::temp_directory_path() / ("canvas-bench-" + std::to_string(::getpid()));
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        auto* a = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName("quorvin-it-bench");
        QCoreApplication::setApplicationName("bench_canvas_view");
        qik::QuorvinImageKitModuleInitialization::initializeModule();
        corvalo::installApplicationRegistrations();
        // As the application does: every sample of a stroke reaches the brush.
        qik::BrushTool::setEventCompressionSwitch([](bool compress) {
            QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, compress);
            QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, compress);
        });
        return a;
    }();
    static const auto bridge = ui::installMainQueueBridge();
    return *app;
}

// Qt's loop (which services the dispatch main queue through the bridge) until pred holds.
void runUntil(const std::function<bool()>& pred, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

std::shared_ptr<qik::Page> layeredPage() {
    auto page = qik::Page::make();
    page->setSize({kPageSide, kPageSide});
    page->undoManager()->disableUndoRegistration();
    for (int i = 0; i < 20; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const double x = (i % 5) * 512.0, y = (i / 5) * 512.0;
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(
            bench::noiseImage(static_cast<std::uint32_t>(i + 1), kLayerSide, kLayerSide, bench::Alpha::opaque)
                .offset(x, y),
            {x, y, kLayerSide, kLayerSide}, qik::CoordinateSpace::page, 8);
        layer->setOpacity(i % 3 == 0 ? 0.7 : 1.0);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

// A brush tool's outline: a ring-sized square at the pointer.
class OutlineSource final : public corvalo::ActiveToolGroupSource {
public:
    qik::ToolGroup* activeToolGroup() const override { return nullptr; }
    std::optional<ci::Image> brushOutlineImage(qik::ImageKitView&, const cg::Point& at) const override {
        return ci::Image::constant({0, 0, 0, 1}).cropped({at.x - 32, at.y - 32, 64, 64});
    }
};

// A window with the canvas showing the page, its first picture published and copied.
class Canvas {
public:
    Canvas() {
        scrollArea.setFrameShape(QFrame::NoFrame);
        scrollArea.resize(kViewport);
        view = new corvalo::CanvasView(scrollArea, &tools);
        scrollArea.show();
        page = layeredPage();
        view->setPage(page);
        view->setZoomFactor(1);
        // The last layer's corner is the last to arrive.
        runUntil([&] { return view->displayImage().image().pixelColor(4000, 100).alpha() == 255; }, 300s);
        QApplication::processEvents();
    }
    // The viewport painted whole, as after a zoom step.
    void paintViewport(bool pageChanged = true) {
        if (pageChanged) {
            view->setNeedsDisplay();
        }
        frame.fill(Qt::black);
        QPainter painter(&frame);
        const QPoint origin(scrollArea.horizontalScrollBar()->value(), scrollArea.verticalScrollBar()->value());
        view->render(&painter, {}, QRegion(QRect(origin, kViewport)));
    }

    // The application comes before the first widget.
    QApplication& app = application();
    OutlineSource tools;
    QScrollArea scrollArea;
    corvalo::CanvasView* view = nullptr;
    std::shared_ptr<qik::Page> page;
    QImage frame{kViewport, QImage::Format_ARGB32_Premultiplied};
};

Canvas& canvas() {
    static Canvas* c = new Canvas;
    return *c;
}

void BM_CanvasPaint4KViewport(benchmark::State& state) {
    Canvas& c = canvas();
    c.view->setZoomFactor(static_cast<double>(state.range(0)) / 100);
    for (auto _ : state) {
        c.paintViewport();
        benchmark::DoNotOptimize(c.frame.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kViewport.width() * kViewport.height());
    c.view->setZoomFactor(1);
}
// Zoom in percent: fitted-down, 1:1, smooth above 1, nearest with and without the grid's reach.
BENCHMARK(BM_CanvasPaint4KViewport)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_CanvasZoomStep(benchmark::State& state) {
    Canvas& c = canvas();
    int i = 0;
    for (auto _ : state) {
        // In and out about the visible centre, then the frame that follows.
        c.view->setZoomFactor(i++ % 2 == 0 ? 1.25 : 1.0);
        c.paintViewport();
    }
    c.view->setZoomFactor(1);
}
BENCHMARK(BM_CanvasZoomStep)->Unit(benchmark::kMillisecond);

void BM_CanvasScroll64(benchmark::State& state) {
    Canvas& c = canvas();
    QScrollBar& v = *c.scrollArea.verticalScrollBar();
    int i = 0;
    for (auto _ : state) {
        v.setValue(v.value() + (i++ % 2 == 0 ? 64 : -64));
        // The loop blits what stays and paints the exposed strip.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CanvasScroll64)->Unit(benchmark::kMillisecond);

void BM_CanvasBrushFrame(benchmark::State& state) {
    Canvas& c = canvas();
    auto layer = std::static_pointer_cast<qik::ContentLayer>(c.page->rootLayer()->layer(19));
    auto& target = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    const std::array<ci::Image, 2> dabs{ci::Image::constant({1, 0, 0, 1}), ci::Image::constant({0, 0, 1, 1})};
    // Layer 19 covers (2048, 1536) to (4096, 3584); the dab lies inside it.
    const cg::Rect dab{3000, 3000, 64, 64};
    const QPoint probe(3032, 3032);
    // The counter outlives a run: each write differs from the one before, repetitions too.
    static int i = 0;
    const auto frame = [&] {
        const QColor before = c.view->displayImage().image().pixelColor(probe);
        const ci::Image content = dabs[static_cast<std::size_t>(i++ % 2)].cropped(dab).compositedOver(
            *target.pixelBufferImage(qik::CoordinateSpace::page));
        target.setPixels(content, dab, qik::CoordinateSpace::page, 8);
        runUntil([&] { return c.view->displayImage().image().pixelColor(probe) != before; }, 60s);
        QApplication::processEvents();
        c.page->undoManager()->runLoopCycle();
    };
    // The first write after the page was built also waits for what its making left queued.
    frame();
    for (auto _ : state) {
        frame();
    }
}
BENCHMARK(BM_CanvasBrushFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stroke of the 100-px soft round brush (hardness 0.5, spacing 0.10) across layer 19 along
// the page's middle row, one pointer sample an iteration at 120 Hz of a 2000 px/s drag (16.7
// px apart): continueStroke, the page cache's render and publication, the copy into display
// space and the paint, until the frame shows the sample's last dab.
void BM_CanvasBrushStrokeFrame(benchmark::State& state) {
    Canvas& c = canvas();
    auto layer = std::static_pointer_cast<qik::ContentLayer>(c.page->rootLayer()->layer(19));
    const auto target = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    qik::Brush brush;
    brush.setSizeValue(100);
    brush.setHardness({0.5, 0, qik::PencilEffectDirection::down, 0});
    brush.setTappingDistance({0.10});
    brush.setColor({0, 0, 1, 1});
    qik::seedBrushRandom(1);
    const cg::Rect pageRect{0, 0, kPageSide, kPageSide};
    std::vector<double> frames, mainThread;
    std::shared_ptr<qik::BrushStrokeToolOverlay> overlay;
    double x = 0;
    for (auto _ : state) {
        if (!overlay || x > 3950) {
            state.PauseTiming();
            overlay.reset();
            overlay = qik::BrushStrokeToolOverlay::makeRegular(brush, 8, target, pageRect, qic::BlendMode::normal);
            x = 2100;
            overlay->brushStroke().beginStroke({x, 2048}, 1);
            state.ResumeTiming();
        }
        x += 2000.0 / 120;
        // Ahead of the last dab, where only this sample's dabs reach.
        const QPoint probe(static_cast<int>(x) + 30, 2048);
        const QColor before = c.view->displayImage().image().pixelColor(probe);
        const auto start = std::chrono::steady_clock::now();
        overlay->brushStroke().continueStroke({x, 2048}, 1);
        mainThread.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        runUntil([&] { return c.view->displayImage().image().pixelColor(probe) != before; }, 60s);
        QApplication::processEvents();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    overlay.reset();
    const auto at = [](std::vector<double> v, double q) {
        std::ranges::sort(v);
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    state.counters["median_ms"] = at(frames, 0.5);
    state.counters["p99_ms"] = at(frames, 0.99);
    state.counters["main_median_ms"] = at(mainThread, 0.5);
}
BENCHMARK(BM_CanvasBrushStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// The view's own share of a brush frame, without the canvas write and the cache's render:
// one published 64 × 64 tile copied into display space (converted to Adobe RGB, so the
// colour transform runs) and the changed rectangle painted at zoom 1.
void BM_CanvasTileCopyAndPaint(benchmark::State& state) {
    Canvas& c = canvas();
    corvalo::CanvasDisplayImage copy;
    copy.reset(static_cast<int>(kPageSide), static_cast<int>(kPageSide), c.page->colorSpace(),
               cg::ColorSpace::adobeRGB1998());
    const ci::Image picture = c.page->outputImage(qic::RenderContext::defaultContext()).ciImage();
    const cg::Rect tile{3000, 3000, 64, 64};
    const QRect changed = QRectF(c.view->geometry().pageRect().origin.x + 3000,
                                 c.view->height() - c.view->geometry().pageRect().maxY() + 3000, 64, 64)
                              .toAlignedRect();
    QImage frame(changed.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        benchmark::DoNotOptimize(copy.update(picture, tile));
        c.view->setNeedsDisplayInRect(changed);
        QPainter painter(&frame);
        c.view->render(&painter, {}, QRegion(changed));
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_CanvasTileCopyAndPaint)->Unit(benchmark::kMicrosecond);

// A marching-ants tick over a selection of 1000 × 1000 page pixels, through the
// loop's paint: the ants are drawn again over the kept page, which is not painted.
void BM_CanvasAntsTick(benchmark::State& state) {
    Canvas& c = canvas();
    const auto mask = c.page->selectionMask();
    const cg::Rect whole = c.page->extent();
    // The page is fitted into the viewport: all of the selection is in sight.
    mask->canvas()->setPixels(
        ci::Image::white().cropped({1000, 1000, 1000, 1000}).compositedOver(ci::Image::black().cropped(whole)), whole,
        qik::CoordinateSpace::page, 8);
    runUntil([&] { return !c.view->selectionOverlay().isEmpty(); }, 60s);
    QApplication::processEvents();
    const int pagePaints = c.view->pageFramePaints();
    for (auto _ : state) {
        c.view->advanceMarchingAnts();
        QApplication::processEvents();
    }
    if (c.view->pageFramePaints() != pagePaints) {
        state.SkipWithError("a tick painted the page");
    }
    state.counters["edges"] = static_cast<double>(c.view->selectionOverlay().edges().size());
    mask->canvas()->setPixels(ci::Image::white().cropped(whole), whole, qik::CoordinateSpace::page, 8);
    runUntil([&] { return c.view->selectionOverlay().isEmpty(); }, 60s);
}
BENCHMARK(BM_CanvasAntsTick)->Unit(benchmark::kMillisecond);

// A pointer move with a 64-pixel brush outline: the outline's old and new places are drawn
// over the kept page.
void BM_CanvasPointerMove(benchmark::State& state) {
    Canvas& c = canvas();
    const QPoint origin(c.scrollArea.horizontalScrollBar()->value(), c.scrollArea.verticalScrollBar()->value());
    c.view->setShowingBrushOutline(true);
    QApplication::processEvents();
    const int pagePaints = c.view->pageFramePaints();
    int i = 0;
    for (auto _ : state) {
        const QPointF at = QPointF(origin) + QPointF(1000 + (i % 200) * 3, 800 + (i % 100) * 2);
        ++i;
        QMouseEvent move(QEvent::MouseMove, at, c.view->mapToGlobal(at), Qt::NoButton, {}, Qt::NoModifier);
        QApplication::sendEvent(c.view, &move);
        QApplication::processEvents();
    }
    if (c.view->pageFramePaints() != pagePaints) {
        state.SkipWithError("a pointer move painted the page");
    }
}
BENCHMARK(BM_CanvasPointerMove)->Unit(benchmark::kMillisecond);

// A document window of a page, shown with the page selected (the application made first).
class PageWindow {
public:
    explicit PageWindow(std::shared_ptr<qik::Page> shown) : page(std::move(shown)) {
        auto container = qik::PageContainer::make();
        container->addPage(page);
        auto& controller = corvalo::ImageAppDocumentController::shared();
        controller.askToSaveChanges = [](corvalo::ImageDocument&) { return corvalo::SaveChangesAnswer::dontSave; };
        document = controller.newDocument();
        document->setPageContainer(container);
        window = document->windowControllers().front().get();
        window->window()->resize(2900, 1600);
        window->showWindow();
        window->selection().setSelectedPage(page);
    }
    [[nodiscard]] corvalo::CanvasView& view() const { return window->canvasView(); }
    [[nodiscard]] const QImage& display() const { return view().displayImage().image(); }
    // The widget's position of a page point.
    [[nodiscard]] QPointF at(double x, double y) const {
        const cg::Point p = view().convertPointFromPage({x, y});
        return {p.x, view().height() - p.y};
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<corvalo::ImageDocument> document;
    corvalo::ImageDocumentWindowController* window = nullptr;
};

// A page of the given size with one layer for each image, set without undo.
std::shared_ptr<qik::Page> pageOfLayers(std::int64_t width, std::int64_t height, const std::vector<ci::Image>& layers) {
    application();
    auto page = qik::Page::make();
    page->setSize({width, height});
    page->undoManager()->disableUndoRegistration();
    for (const ci::Image& image : layers) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(image, {0, 0, static_cast<double>(width), static_cast<double>(height)},
                       qik::CoordinateSpace::page, 8);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

// A document window of a 2400 × 1200 page of four noise layers at zoom 1, its brush tool
// (the default 30-px hard round) chosen; each stroke runs along a row of its own.
class BrushWindow : public PageWindow {
public:
    static constexpr std::int64_t kWidth = 2400, kHeight = 1200;

    BrushWindow() : PageWindow(noisePage()) {
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(1);
        window->tools().selectToolGroup("BrushToolGroup");
        runUntil([&] { return display().pixelColor(kWidth - 10, kHeight / 2).alpha() == 255; }, 300s);
        QApplication::processEvents();
    }
    [[nodiscard]] qik::BrushTool* tool() const {
        auto* group = window->activeToolGroup();
        return group ? dynamic_cast<qik::BrushTool*>(&group->selectedTool()) : nullptr;
    }
    // A row of the page no stroke has crossed yet, so that every sample changes the frame.
    [[nodiscard]] double freshRow() { return 100 + 36.0 * static_cast<double>(m_rows++ % 30); }

private:
    static std::shared_ptr<qik::Page> noisePage() {
        std::vector<ci::Image> layers;
        for (int i = 0; i < 4; ++i) {
            layers.push_back(bench::noiseImage(static_cast<std::uint32_t>(i + 7), kWidth, kHeight,
                                               i == 0 ? bench::Alpha::opaque : bench::Alpha::varying));
        }
        return pageOfLayers(kWidth, kHeight, layers);
    }
    int m_rows = 0;
};

BrushWindow& brushWindow() {
    static auto* w = new BrushWindow;
    return *w;
}

const QPointingDevice& benchPen() {
    static const QPointingDevice pen("bench pen", 4711, QInputDevice::DeviceType::Stylus,
                                     QPointingDevice::PointerType::Pen,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return pen;
}

// One pointer event into the canvas: the mouse, or the pen at pressure 0.8.
void sendBrushEvent(BrushWindow& w, QEvent::Type mouseType, bool pen, QPointF where, std::uint64_t timestamp,
                    bool post = false) {
    corvalo::CanvasView& view = w.view();
    const QPointF global = view.mapToGlobal(where);
    if (pen) {
        const QEvent::Type type = mouseType == QEvent::MouseButtonPress     ? QEvent::TabletPress
                                  : mouseType == QEvent::MouseButtonRelease ? QEvent::TabletRelease
                                                                            : QEvent::TabletMove;
        auto* event = new QTabletEvent(type, &benchPen(), where, global, 0.8, 0, 0, 0, 0, 0, Qt::NoModifier,
                                       Qt::LeftButton, type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        event->setTimestamp(timestamp);
        if (post) {
            QCoreApplication::postEvent(&view, event);
        } else {
            QApplication::sendEvent(&view, event);
            delete event;
        }
        return;
    }
    QMouseEvent event(mouseType, where, global, Qt::LeftButton,
                      mouseType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(&view, &event);
}

// A stroke of 240 samples at 120 Hz of a 1000 px/s drag (8.3 px apart) along a row of the
// page, from mouse or pen (Arg 1) events: each sample's time from its event to the
// frame that shows it, where only its own dabs reach (10 px ahead of it). Then the stroke's
// commit, outside the timing.
void BM_CanvasBrushToolFrame(benchmark::State& state) {
    BrushWindow& w = brushWindow();
    const bool pen = state.range(0) != 0;
    if (!w.tool()) {
        state.SkipWithError("no brush tool");
        return;
    }
    constexpr int kSamples = 240;
    std::vector<double> frames;
    std::uint64_t clock = 1000;
    for (auto _ : state) {
        const double y = w.freshRow();
        double x = 150;
        sendBrushEvent(w, QEvent::MouseButtonPress, pen, w.at(x, y), clock);
        for (int i = 0; i < kSamples; ++i) {
            x += 1000.0 / 120;
            clock += 8;
            // The row as the page counts it from either edge: the frame's rows run down.
            const QPoint probe(static_cast<int>(x) + 10, static_cast<int>(y));
            const QPoint mirrored(probe.x(), static_cast<int>(BrushWindow::kHeight) - 1 - probe.y());
            const QColor before = w.display().pixelColor(probe);
            const QColor beforeMirrored = w.display().pixelColor(mirrored);
            const auto start = std::chrono::steady_clock::now();
            sendBrushEvent(w, QEvent::MouseMove, pen, w.at(x, y), clock);
            runUntil(
                [&] {
                    return w.display().pixelColor(probe) != before ||
                           w.display().pixelColor(mirrored) != beforeMirrored;
                },
                60s);
            frames.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        sendBrushEvent(w, QEvent::MouseButtonRelease, pen, w.at(x, y), clock);
        runUntil([&] { return !w.tool()->brushStrokeOverlay(); }, 60s);
        w.page->undoManager()->runLoopCycle();
        state.ResumeTiming();
    }
    const auto at = [](std::vector<double> v, double q) {
        std::ranges::sort(v);
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    state.counters["median_ms"] = at(frames, 0.5);
    state.counters["p99_ms"] = at(frames, 0.99);
}
BENCHMARK(BM_CanvasBrushToolFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 240 pen moves of a 120 Hz stylus queued at once, as when the loop is late for two seconds
// of drawing: every one reaches the tool's mouseDragged (counter reached), none is merged.
void BM_CanvasBrushToolTabletBurst(benchmark::State& state) {
    BrushWindow& w = brushWindow();
    if (!w.tool()) {
        state.SkipWithError("no brush tool");
        return;
    }
    constexpr int kSamples = 240;
    int reached = 0;
    std::uint64_t clock = 100000;
    for (auto _ : state) {
        const double y = w.freshRow();
        double x = 150;
        sendBrushEvent(w, QEvent::MouseButtonPress, true, w.at(x, y), clock);
        int drags = 0;
        w.tool()->brushStrokeOverlay()->brushStroke().continueStrokeCallback = [&drags](auto&&...) { ++drags; };
        for (int i = 0; i < kSamples; ++i) {
            x += 1000.0 / 120;
            clock += 8;
            sendBrushEvent(w, QEvent::MouseMove, true, w.at(x, y), clock, true);
        }
        QApplication::processEvents();
        runUntil([&] { return drags >= kSamples; }, 10s);
        reached = drags;
        state.PauseTiming();
        sendBrushEvent(w, QEvent::MouseButtonRelease, true, w.at(x, y), clock);
        runUntil([&] { return !w.tool()->brushStrokeOverlay(); }, 60s);
        w.page->undoManager()->runLoopCycle();
        state.ResumeTiming();
    }
    state.counters["reached"] = reached;
    if (reached != kSamples) {
        state.SkipWithError("pen moves were merged or lost");
    }
}
BENCHMARK(BM_CanvasBrushToolTabletBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A document window of a 6000 × 4000 page of one 8-bit layer, fitted into the window, its quick
// selection tool chosen: a warm colour with a little noise everywhere (the region of a dab is
// the whole page) or, with `disc`, only on a disc of radius 400 on blue (about 2 % of it).
class QuickSelectionWindow : public PageWindow {
public:
    static constexpr std::int64_t kWidth = 6000, kHeight = 4000;

    explicit QuickSelectionWindow(bool disc) : PageWindow(discPage(disc)) {
        window->tools().selectToolGroup("FillSelectToolGroup");
        if (auto* group = window->activeToolGroup()) {
            group->selectToolByName(qik::QuickSelectionTool::toolName);
        }
        runUntil([&] { return display().pixelColor(display().width() / 2, display().height() / 2).alpha() == 255; },
                 300s);
        // The page's thumbnail and first pictures are let finish.
        const auto settle = std::chrono::steady_clock::now() + 2s;
        runUntil([&] { return std::chrono::steady_clock::now() > settle; }, 10s);
    }
    [[nodiscard]] qik::QuickSelectionTool* tool() const {
        auto* group = window->activeToolGroup();
        return group ? dynamic_cast<qik::QuickSelectionTool*>(&group->selectedTool()) : nullptr;
    }

private:
    static std::shared_ptr<qik::Page> discPage(bool disc) {
        std::vector<std::uint8_t> argb(static_cast<std::size_t>(kWidth * kHeight) * 4);
        std::mt19937 random(5);
        for (std::int64_t i = 0; i < kWidth * kHeight; ++i) {
            const auto d = static_cast<std::uint8_t>(random() % 6);
            const double x = double(i % kWidth) - 3000, y = double(i / kWidth) - 2000;
            const bool blue = disc && std::hypot(x, y) > 400;
            const std::array<std::uint8_t, 4> p =
                blue ? std::array<std::uint8_t, 4>{255, 40, 80, std::uint8_t(200 - d)}
                     : std::array<std::uint8_t, 4>{255, std::uint8_t(200 - d), std::uint8_t(120 - d), 40};
            std::copy(p.begin(), p.end(), argb.begin() + i * 4);
        }
        return pageOfLayers(
            kWidth, kHeight,
            {ci::Image::fromBitmap(std::as_bytes(std::span(argb)), kWidth * 4, kWidth, kHeight, ci::Format::ARGB8)});
    }
};

// Each made at its first use: a run of both cases asks for the disc after the whole page.
QuickSelectionWindow& quickSelectionWindow(bool disc) {
    if (disc) {
        static auto* small = new QuickSelectionWindow(true);
        return *small;
    }
    static auto* whole = new QuickSelectionWindow(false);
    return *whole;
}

double mainThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A stroke of 30 pointer samples at 120 Hz, 20 page pixels apart (a dab each) across the page's
// middle: the main thread's processor time from each sample's event until the loop has drawn
// what it changed (the window paced at 120 Hz, then let settle), per dab, as `main_ms`; the
// first dab (the press) and the mouse-up's write are outside it. Arg 1: the disc page.
void BM_CanvasQuickSelectionDab(benchmark::State& state) {
    QuickSelectionWindow& w = quickSelectionWindow(state.range(0) != 0);
    if (!w.tool()) {
        state.SkipWithError("no quick selection tool");
        return;
    }
    constexpr int kSamples = 30;
    std::vector<double> perDab;
    std::uint64_t clock = 1000;
    const auto send = [&](QEvent::Type type, QPointF where) {
        corvalo::CanvasView& view = w.view();
        QMouseEvent event(type, where, view.mapToGlobal(where), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(clock += 8);
        QApplication::sendEvent(&view, &event);
    };
    const auto pace = [](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        runUntil([&] { return std::chrono::steady_clock::now() > end; }, 10s);
    };
    for (auto _ : state) {
        double x = 2700, y = 2000;
        state.PauseTiming();
        send(QEvent::MouseButtonPress, w.at(x, y));
        pace(100ms);
        state.ResumeTiming();
        const double start = mainThreadMilliseconds();
        for (int i = 0; i < kSamples; ++i) {
            x += 20;
            send(QEvent::MouseMove, w.at(x, y));
            pace(8ms);
        }
        pace(100ms);
        perDab.push_back((mainThreadMilliseconds() - start) / kSamples);
        state.PauseTiming();
        send(QEvent::MouseButtonRelease, w.at(x, y));
        pace(100ms);
        state.ResumeTiming();
    }
    std::ranges::sort(perDab);
    state.counters["main_ms"] = perDab.empty() ? 0.0 : perDab[perDab.size() / 2];
}
BENCHMARK(BM_CanvasQuickSelectionDab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
