// The canvas view's frames on a 3840 × 2160 viewport of a 4096 × 4096 page of twenty noise
// layers: the whole viewport painted at several zooms (what a zoom step costs), a scroll
// by 64 points with the loop painting what it exposes, and the frame of a brush-sized
// 64 × 64 change: the write (which composites over the layer's whole 2048² canvas, most of
// the frame), the page cache's render and publication (at most 60 a second), the copy into
// display space and the paint of the changed rectangle; and that last part alone. Then what
// must not touch the page: a marching-ants tick and a pointer move with a brush outline,
// each painted over the kept page frame. And a brush stroke's frames: every 120 Hz pointer
// sample of a 100-px soft round brush from continueStroke to the painted frame.
// Offscreen Qt; no other program draws this, so there is no peer.
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "Platform/ui/MainQueueBridge.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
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
        return new QApplication(argc, argv);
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

} // namespace
