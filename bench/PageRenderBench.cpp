// Rendering of a layered page: the full render of a 4096 × 4096 page of twenty pixel
// layers in mixed blend modes (the page's composite recipe rendered as its cache node
// renders it, and the same through the cache node itself), the latency from a 256 × 256
// pixel write on a canvas to the published picture of the page, and the page's thumbnail.
// Then a brush stroke on a 6000 × 4000 16-bit layer (and on 1024² for comparison): each
// 120 Hz pointer sample from continueStroke to the published picture, the time per dab, and
// the stroke's one write at the end; small writes shown while a save holds the picture. Peer:
// libmypaint's dab on a tiled surface of the same size, when the library is installed.
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#ifdef QV_HAVE_LIBMYPAINT
#include <libmypaint/mypaint-fixed-tiled-surface.h>
#include <libmypaint/mypaint-surface.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kPageSide = 4096;
constexpr std::int64_t kLayerSide = 2048;

// The layers of a page of `side`²: half its side each, staggered by an eighth of it.
constexpr double stagger(std::int64_t side) { return static_cast<double>(side) / 8; }

ci::Image noise(std::uint32_t seed, std::int64_t side) {
    return bench::noiseImage(seed, side, side, bench::Alpha::opaque);
}

// Counts the page's publications and keeps the rectangle of each.
class PictureWatcher : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override {
        ++count;
        rects.push_back(rect);
    }
    int count = 0;
    std::vector<cg::Rect> rects;
};

// An image at a few points (a render of 1 × 1 pixel each).
std::vector<std::uint8_t> sample(const ci::Image& image, const std::vector<cg::Point>& points) {
    static ci::Context renderer;
    std::vector<std::uint8_t> out(points.size() * 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        renderer.render(image, {points[i].x, points[i].y, 1, 1},
                        ci::RenderDestination::memory(out.data() + 4 * i, 1, 1, 4, ci::Format::RGBA8));
    }
    return out;
}

std::vector<std::uint8_t> published(const qik::Page& page, const std::vector<cg::Point>& points) {
    return sample(page.outputImage(qic::RenderContext::defaultContext()).ciImage(), points);
}

// Waits until the published picture shows the page as built (a point in each layer's
// corner agrees, within one level of rounding, with the page's composite rendered directly),
// then until the cache node has nothing left to render: the node may have started its first
// render before all of the page's invalidations reached it, and renders the rest after it.
// A one-pixel probe is announced after them (the node's queue is serial); when a picture of
// that pixel alone comes out, nothing else was pending. The probe lies where the benchmark
// writes next, so that a late copy of its announcement adds nothing to the first write's
// render. Bounded; a page that does not settle ends the benchmark with an error instead of
// hanging it.
bool settle(benchmark::State& state, const qik::Page& page, const PictureWatcher& watcher,
            const cg::Rect& probe = {0, 0, 1, 1}) {
    const double step = stagger(static_cast<std::int64_t>(page.extent().size.width));
    std::vector<cg::Point> points;
    for (int i = 0; i < 20; ++i) {
        points.push_back({(i % 5) * step + 7, (i / 5) * step + 7});
    }
    qic::RenderContext context;
    context.background = qic::Image::image(page.backgroundImage());
    const auto expected = sample(page.rootLayer()->outputImage(context).ciImage(), points);
    const auto agrees = [&] {
        const auto shown = published(page, points);
        return std::ranges::equal(shown, expected, [](std::uint8_t a, std::uint8_t b) { return std::abs(a - b) <= 1; });
    };
    const auto deadline = std::chrono::steady_clock::now() + 600s;
    if (!dispatch::runMainUntil(agrees, 300s)) {
        state.SkipWithError("the page's picture never showed the page as built");
        return false;
    }
    for (;;) {
        const std::size_t before = watcher.rects.size();
        page.rootLayer()->broadcastOutputImageChange(probe);
        std::optional<cg::Rect> rendered;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        dispatch::runMainUntil(
            [&] {
                for (std::size_t i = before; i < watcher.rects.size(); ++i) {
                    if (watcher.rects[i].contains(probe)) {
                        rendered = watcher.rects[i];
                        return true;
                    }
                }
                return false;
            },
            std::max(left, std::chrono::milliseconds(0)));
        if (!rendered) {
            state.SkipWithError("the page's cache node did not settle after the page was built");
            return false;
        }
        if (*rendered == probe) {
            return true;
        }
    }
}

// Twenty layers of noise staggered over the page, in ten blend modes; on the 4096² page
// they are 2048² each, 512 pixels apart.
std::shared_ptr<qik::Page> layeredPage(std::int64_t side = kPageSide) {
    static const std::array<qic::BlendMode, 10> modes{
        qic::BlendMode::normal,      qic::BlendMode::multiply, qic::BlendMode::screen,    qic::BlendMode::overlay,
        qic::BlendMode::darken,      qic::BlendMode::lighten,  qic::BlendMode::softLight, qic::BlendMode::difference,
        qic::BlendMode::linearDodge, qic::BlendMode::exclusion};
    auto page = qik::Page::make();
    page->setSize({side, side});
    page->undoManager()->disableUndoRegistration();
    const std::int64_t layerSide = side / 2;
    const auto extent = static_cast<double>(layerSide);
    for (int i = 0; i < 20; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const double x = (i % 5) * stagger(side), y = (i / 5) * stagger(side);
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(noise(static_cast<std::uint32_t>(i + 1), layerSide).offset(x, y), {x, y, extent, extent},
                         qik::CoordinateSpace::page, 8);
        layer->setBlendMode(modes[static_cast<std::size_t>(i) % modes.size()]);
        layer->setOpacity(i % 3 == 0 ? 0.7 : 1.0);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

void BM_PageFullRender20Layers4096(benchmark::State& state) {
    auto page = layeredPage();
    qic::RenderContext context;
    context.background = qic::Image::image(page->backgroundImage());
    const ci::Image recipe = page->rootLayer()->outputImage(context).ciImage();
    bench::renderWithThreads(state, recipe, {0, 0, kPageSide, kPageSide}, ci::Format::RGBA8);
}
BENCHMARK(BM_PageFullRender20Layers4096)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2);

// The peer on the same layout: twenty opaque 2048² layers of 8-bit noise (every third at 70 %
// alpha, as the layers' opacity) staggered by 512 over a white 4096² page, in the page's ten
// modes (linear dodge as vips's add), on range(0) threads.
void BM_VipsCompositePage20Layers(benchmark::State& state) {
    static const bench::VipsPeer peer(
        "page-render-bench",
        "vips black b.v 4096 4096 --bands 4 && vips linear b.v w.v 1 255 --uchar && "
        "vips copy w.v page.v --interpretation srgb && vips gaussnoise n.v 2048 2048 --mean 128 --sigma 60 && "
        "vips bandjoin \"n.v n.v n.v\" n3.v && vips cast n3.v c.v uchar && vips bandjoin_const c.v o.v 255 && "
        "vips bandjoin_const c.v t.v 178 && vips copy o.v opaque.v --interpretation srgb && "
        "vips copy t.v faded.v --interpretation srgb && rm b.v w.v n.v n3.v c.v o.v t.v");
    std::string layers = "page.v", modes, xs, ys;
    // over multiply screen overlay darken lighten soft-light difference add exclusion
    const int vipsModes[] = {2, 14, 15, 16, 17, 18, 22, 23, 12, 24};
    for (int i = 0; i < 20; ++i) {
        layers += i % 3 == 0 ? " faded.v" : " opaque.v";
        modes += std::to_string(vipsModes[i % 10]) + " ";
        xs += std::to_string((i % 5) * 512) + " ";
        ys += std::to_string((i / 5) * 512) + " ";
    }
    peer.run(state, "vips composite \"" + layers + "\" out.v \"" + modes + "\" --x \"" + xs + "\" --y \"" + ys + "\"",
             kPageSide * kPageSide);
}
BENCHMARK(BM_VipsCompositePage20Layers)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The whole page invalidated and rendered by the page's own cache node until published.
void BM_PageFullRenderThroughCacheNode(benchmark::State& state) {
    auto page = layeredPage();
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    if (!settle(state, *page, *watcher)) {
        return;
    }
    for (auto _ : state) {
        const int before = watcher->count;
        page->rootLayer()->broadcastOutputImageChange(page->extent());
        dispatch::runMainUntil([&] { return watcher->count > before; }, 60s);
    }
    state.SetItemsProcessed(state.iterations() * kPageSide * kPageSide);
}
BENCHMARK(BM_PageFullRenderThroughCacheNode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// From a 256 × 256 write on one canvas to the published picture (includes the wait for
// the cache node's next tick, at most 1/60 s), on pages of 1024², 4096² and 8192²: the
// cost should follow the dab, not the page. The canvas announces the changed pixels only;
// with `wholeExtent` the whole canvas is announced as well, as a change of its placement
// does, which makes the cache node draw the whole layer again through every layer. A fixed
// count of writes, so that the page is built and settled once.
// With `pauseEvery`, every that many writes the user stops for longer than the page's
// thumbnail delay (outside the timing), so the thumbnail of the picture is made while the
// next writes run, as between strokes.
void canvasWriteToPublishedPicture(benchmark::State& state, std::int64_t side, bool wholeExtent, int pauseEvery = 0) {
    auto page = layeredPage(side);
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    // Layer 10 covers (0, 2 × stagger) and half the page's side from there; the dab lies in
    // its middle.
    auto target = std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(10));
    auto& canvas = static_cast<qik::PaintableCanvas&>(*target->contentCanvas());
    const std::array<ci::Image, 2> dabs{ci::Image::constant({1, 0, 0, 1}), ci::Image::constant({0, 0, 1, 1})};
    const double quarter = static_cast<double>(side) / 4;
    const cg::Rect dab{quarter - 128, 2 * stagger(side) + quarter - 128, 256, 256};
    if (!settle(state, *page, *watcher, {dab.origin.x, dab.origin.y, 1, 1})) {
        return;
    }
    // The wait ends when the picture shows the new dab, not at the first publication (which
    // may be of an earlier render).
    const std::vector<cg::Point> points{{dab.origin.x + 10, dab.origin.y + 10},
                                        {dab.origin.x + 128, dab.origin.y + 128},
                                        {dab.origin.x + 250, dab.origin.y + 250}};
    int i = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto shown = published(*page, points);
        const auto start = std::chrono::steady_clock::now();
        const ci::Image content = dabs[static_cast<std::size_t>(i++ % 2)].cropped(dab).compositedOver(
            *canvas.pixelBufferImage(qik::CoordinateSpace::page));
        canvas.setPixels(content, dab, qik::CoordinateSpace::page, 8);
        if (wholeExtent) {
            canvas.broadcastOutputImageChange(canvas.outputImageExtent());
        }
        if (!dispatch::runMainUntil([&] { return published(*page, points) != shown; }, 60s)) {
            state.SkipWithError("the write never reached the page's picture");
            break;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        page->undoManager()->runLoopCycle();
        if (pauseEvery > 0 && i % pauseEvery == 0) {
            state.PauseTiming();
            dispatch::runMainFor(std::chrono::milliseconds(110));
            state.ResumeTiming();
        }
    }
    // The bar is on the median write: a tick missed now and then is one frame late, not slow.
    if (!latencies.empty()) {
        std::ranges::sort(latencies);
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    }
}
void BM_CanvasWriteToPublishedPicture(benchmark::State& state) {
    canvasWriteToPublishedPicture(state, state.range(0), false);
}
BENCHMARK(BM_CanvasWriteToPublishedPicture)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
void BM_CanvasWriteToPublishedPictureBetweenStrokes(benchmark::State& state) {
    canvasWriteToPublishedPicture(state, state.range(0), false, 4);
}
BENCHMARK(BM_CanvasWriteToPublishedPictureBetweenStrokes)
    ->Arg(1024)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
// The page's own 128-px thumbnail of its published picture, from the request to its
// publication (the job waits 100 ms after the request before it starts): the part of the
// frames' time a thumbnail between strokes costs.
void BM_PageThumbnailOfPublishedPicture(benchmark::State& state) {
    auto page = layeredPage(state.range(0));
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    if (!settle(state, *page, *watcher)) {
        return;
    }
    int thumbnails = 0;
    const fnd::ObserverToken token = fnd::NotificationCenter::defaultCenter().addObserver(
        qik::thumbnailDidChangeNotification, page.get(), [&](const fnd::Notification&) { ++thumbnails; });
    for (auto _ : state) {
        const int before = thumbnails;
        page->scheduleThumbnailUpdate();
        if (!dispatch::runMainUntil([&] { return thumbnails > before; }, 60s)) {
            state.SkipWithError("the thumbnail was never published");
            break;
        }
    }
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}
BENCHMARK(BM_PageThumbnailOfPublishedPicture)
    ->Arg(1024)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
void BM_CanvasWriteToPublishedPictureWholeExtent(benchmark::State& state) {
    canvasWriteToPublishedPicture(state, kPageSide, true);
}
BENCHMARK(BM_CanvasWriteToPublishedPictureWholeExtent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

namespace {

// The write alone: a 256 × 256 dab composited over a 2048 × 2048 canvas and swapped in,
// with the comparison of old and new pixels and the trim.
void BM_CanvasWrite256On2048(benchmark::State& state) {
    auto page = qik::Page::make();
    page->setSize({kLayerSide, kLayerSide});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    page->undoManager()->disableUndoRegistration();
    canvas.setPixels(noise(7, kLayerSide), {0, 0, kLayerSide, kLayerSide}, qik::CoordinateSpace::page, 8);
    const std::array<ci::Image, 2> dabs{ci::Image::constant({1, 0, 0, 1}), ci::Image::constant({0, 0, 1, 1})};
    int i = 0;
    for (auto _ : state) {
        const ci::Image content = dabs[static_cast<std::size_t>(i++ % 2)]
                                      .cropped({1000, 1000, 256, 256})
                                      .compositedOver(*canvas.pixelBufferImage(qik::CoordinateSpace::page));
        canvas.setPixels(content, {1000, 1000, 256, 256}, qik::CoordinateSpace::page, 8);
    }
    page->undoManager()->enableUndoRegistration();
}
BENCHMARK(BM_CanvasWrite256On2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same write, with undo registered as an editing session has it, on canvases of 1024²,
// 4096² and 8192²: the cost should follow the dab, not the canvas.
void BM_CanvasWrite256BySide(benchmark::State& state) {
    const std::int64_t side = state.range(0);
    auto page = qik::Page::make();
    page->setSize({side, side});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    page->undoManager()->disableUndoRegistration();
    canvas.setPixels(noise(7, side), {0, 0, static_cast<double>(side), static_cast<double>(side)},
                     qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    const std::array<ci::Image, 2> dabs{ci::Image::constant({1, 0, 0, 1}), ci::Image::constant({0, 0, 1, 1})};
    const cg::Rect dab{side / 2.0 - 128, side / 2.0 - 128, 256, 256};
    int i = 0;
    for (auto _ : state) {
        const ci::Image content = dabs[static_cast<std::size_t>(i++ % 2)].cropped(dab).compositedOver(
            *canvas.pixelBufferImage(qik::CoordinateSpace::page));
        canvas.setPixels(content, dab, qik::CoordinateSpace::page, 8);
        page->undoManager()->runLoopCycle();
        // A whole old buffer per step would fill the memory long before the history's end.
        state.PauseTiming();
        page->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CanvasWrite256BySide)->Arg(1024)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- brush strokes

// One pixel layer filled over the whole page, at the page's depth.
std::shared_ptr<qik::Page> brushPage(std::int64_t width, std::int64_t height) {
    auto page = qik::Page::make();
    page->setSize({width, height});
    page->setBitDepth(16);
    page->undoManager()->disableUndoRegistration();
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    const cg::Rect whole{0, 0, static_cast<double>(width), static_cast<double>(height)};
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant({0.9, 0.85, 0.7, 1}).cropped(whole), whole, qik::CoordinateSpace::page, 16);
    page->undoManager()->enableUndoRegistration();
    return page;
}

// The soft round brush of the goal: 100 px, hardness 0.5, spacing 0.10.
qik::Brush softRoundBrush() {
    qik::Brush brush;
    brush.setSizeValue(100);
    brush.setHardness({0.5, 0, qik::PencilEffectDirection::down, 0});
    brush.setTappingDistance({0.10});
    brush.setColor({0.1, 0.2, 0.8, 1});
    return brush;
}

// A gentle wave `length` px long across the page's middle, sampled at 120 Hz while the
// pointer moves 2000 px a second: 16.7 px between samples.
std::vector<cg::Point> strokeSamples(const cg::Rect& page, double length) {
    std::vector<cg::Point> points;
    const double step = 2000.0 / 120;
    const double x0 = page.midX() - length / 2;
    for (double d = 0; d <= length; d += step) {
        points.push_back({x0 + d, page.midY() + 80 * std::sin(d / 300)});
    }
    return points;
}

// Each dab's centre along the samples' straight segments, a dab every `spacing` px, the spacing
// carried over from one segment to the next.
template <typename Dab>
void forEachStrokeDab(const std::vector<cg::Point>& samples, double spacing, Dab&& dab) {
    double carried = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const cg::Point from = samples[i - 1];
        const cg::Point to = samples[i];
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        double d = carried;
        for (; d < length; d += spacing) {
            const double t = d / length;
            dab(cg::Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        carried = d - length;
    }
}

// The calling thread's processor time so far.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double percentile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

struct BrushPageSize {
    std::int64_t width, height;
};
constexpr std::array<BrushPageSize, 2> kBrushPages{BrushPageSize{6000, 4000}, BrushPageSize{1024, 1024}};

// Each iteration is one pointer sample: continueStroke (the main thread's share) and then the
// page's cache node until it publishes a picture over the sample's dabs.
void BM_BrushStrokeSampleToPublishedPicture(benchmark::State& state) {
    const BrushPageSize size = kBrushPages[static_cast<std::size_t>(state.range(0))];
    auto page = brushPage(size.width, size.height);
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    auto layer = std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0));
    const auto canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    if (!settle(state, *page, *watcher)) {
        return;
    }
    qik::seedBrushRandom(1);
    const cg::Rect extent = page->extent();
    const auto samples = strokeSamples(extent, std::min(2000.0, extent.width() - 200));
    std::vector<double> latencies, mainThread, firstSamples;
    std::int64_t dabs = 0;
    double dabTime = 0;
    std::size_t next = samples.size();
    std::shared_ptr<qik::BrushStrokeToolOverlay> overlay;
    for (auto _ : state) {
        if (next >= samples.size()) {
            state.PauseTiming();
            overlay.reset();
            overlay =
                qik::BrushStrokeToolOverlay::makeRegular(softRoundBrush(), 16, canvas, extent, qic::BlendMode::normal);
            overlay->brushStroke().beginStroke(samples[0], 1);
            next = 1;
            state.ResumeTiming();
        }
        const std::size_t before = watcher->rects.size();
        const std::int64_t tapsBefore = overlay->brushStroke().tapCount();
        const auto start = std::chrono::steady_clock::now();
        overlay->brushStroke().continueStroke(samples[next++], 1);
        const auto handled = std::chrono::steady_clock::now();
        const cg::Rect changed = overlay->brushStroke().lastStrokeSegmentUnion();
        if (!changed.isNull() && !dispatch::runMainUntil(
                                     [&] {
                                         for (std::size_t i = before; i < watcher->rects.size(); ++i) {
                                             if (watcher->rects[i].intersects(changed)) {
                                                 return true;
                                             }
                                         }
                                         return false;
                                     },
                                     60s)) {
            state.SkipWithError("the stroke never reached the page's picture");
            break;
        }
        const auto shown = std::chrono::steady_clock::now();
        const std::int64_t placed = overlay->brushStroke().tapCount() - tapsBefore;
        const double handling = std::chrono::duration<double, std::milli>(handled - start).count();
        mainThread.push_back(handling);
        latencies.push_back(std::chrono::duration<double, std::milli>(shown - start).count());
        if (next == 2) {
            firstSamples.push_back(latencies.back());
        }
        dabs += placed;
        dabTime += std::chrono::duration<double, std::micro>(shown - start).count();
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["main_median_ms"] = percentile(mainThread, 0.5);
    state.counters["main_p99_ms"] = percentile(mainThread, 0.99);
    // The sample's latency shared among its dabs (BM_BrushDab is a dab's own render).
    state.counters["latency_us_per_dab"] = dabs > 0 ? dabTime / static_cast<double>(dabs) : 0;
    // The first sample of a stroke, when its accumulator takes its first pixels.
    state.counters["first_ms"] = percentile(firstSamples, 0.5);
}
BENCHMARK(BM_BrushStrokeSampleToPublishedPicture)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(120);

// The seed of the whole strokes' jitter: each stroke begins from it, so each draws the same dabs.
constexpr std::uint64_t kWholeStrokeSeed = 3;

// The whole stroke on an accumulator of its own, no page, untimed: its samples fed (`fed` told of
// the stroke after each), its writes waited for.
void drawStrokeAlone(const qik::Brush& brush, const cg::Rect& extent, const std::vector<cg::Point>& samples,
                     const std::function<void(const qik::BrushStroke&)>& fed = {}) {
    qik::seedBrushRandom(kWholeStrokeSeed);
    const auto stroke = qik::BrushStroke::make(brush, 16, false, extent);
    stroke->beginStroke(samples[0], 1);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        stroke->continueStroke(samples[i], 1);
        if (fed) {
            fed(*stroke);
        }
    }
    const_cast<qic::ImageAccumulator&>(stroke->accumulator()).waitUntilCompleted();
}

// The brush sizes of the whole strokes and their peer, ten strokes each.
void wholeStrokeSizes(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
}

// The soft round brush at a size of range(0) px (its spacing 10 % of that: 1, 10 and 50 px
// for 10, 100 and 500), along the 2000-px wave of 120 samples: every sample's continueStroke at
// once, then the page's cache node until it publishes a picture over the stroke's last dabs.
// The peer below draws libmypaint's dabs along the same path at the same spacing. With `warmed`
// the same stroke is drawn untimed on an accumulator of its own just before, after the pause:
// the processor then starts the timed stroke with the kernels, their memory and the squares'
// kept blocks as fresh as the peer drawn back to back has its own, which a processor merely
// kept busy does not give.
void strokeAllSamplesToPicture(benchmark::State& state, bool warmed) {
    auto page = brushPage(6000, 4000);
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    auto layer = std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0));
    const auto canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    if (!settle(state, *page, *watcher)) {
        return;
    }
    qik::Brush brush = softRoundBrush();
    brush.setSizeValue(static_cast<double>(state.range(0)));
    const cg::Rect extent = page->extent();
    const auto samples = strokeSamples(extent, 2000);
    std::int64_t dabs = 0;
    double feedMs = 0, feedCpuMs = 0, accMs = 0, showMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto overlay = qik::BrushStrokeToolOverlay::makeRegular(brush, 16, canvas, extent, qic::BlendMode::normal);
        // The last stroke's discarding and this one's start redraw the page: none of it timed.
        dispatch::runMainUntil([] { return false; }, 400ms);
        if (warmed) {
            drawStrokeAlone(brush, extent, samples);
        }
        qik::seedBrushRandom(kWholeStrokeSeed); // the warming stroke drew from it too
        const std::size_t before = watcher->rects.size();
        state.ResumeTiming();
        const auto startT = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        overlay->brushStroke().beginStroke(samples[0], 1);
        cg::Rect last = cg::Rect::null();
        for (std::size_t i = 1; i < samples.size(); ++i) {
            overlay->brushStroke().continueStroke(samples[i], 1);
            if (const cg::Rect r = overlay->brushStroke().lastStrokeSegmentUnion(); !r.isNull()) {
                last = r; // the last sample that placed dabs
            }
        }
        const auto fed = std::chrono::steady_clock::now();
        feedCpuMs += threadCpuMs() - startCpu;
        const_cast<qic::ImageAccumulator&>(overlay->brushStroke().accumulator()).waitUntilCompleted();
        const auto accumulated = std::chrono::steady_clock::now();
        if (!dispatch::runMainUntil(
                [&] {
                    for (std::size_t i = before; i < watcher->rects.size(); ++i) {
                        if (watcher->rects[i].intersects(last)) {
                            return true;
                        }
                    }
                    return false;
                },
                60s)) {
            state.SkipWithError("the stroke never reached the page's picture");
            break;
        }
        const auto shown = std::chrono::steady_clock::now();
        feedMs += std::chrono::duration<double, std::milli>(fed - startT).count();
        accMs += std::chrono::duration<double, std::milli>(accumulated - fed).count();
        showMs += std::chrono::duration<double, std::milli>(shown - accumulated).count();
        state.PauseTiming();
        dabs += overlay->brushStroke().tapCount();
        overlay.reset();
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["dabs"] = static_cast<double>(dabs) / n;
    // Where the time goes: the samples fed, the stroke's own renders, then the page's picture.
    state.counters["feed_ms"] = feedMs / n;
    // The main thread's own processor time in the feed; the rest of feed_ms it waits.
    state.counters["feed_cpu_ms"] = feedCpuMs / n;
    // The rectangles a sample's dabs are cut into when a consumer asks for them, on average: the
    // overlay takes their union alone, so they are counted apart from the timed strokes.
    double reported = 0;
    drawStrokeAlone(brush, extent, samples, [&](const qik::BrushStroke& stroke) {
        reported += static_cast<double>(stroke.lastStrokeSegmentRects().count());
    });
    state.counters["rects_per_sample"] = reported / static_cast<double>(samples.size() - 1);
    state.counters["stroke_render_ms"] = accMs / n;
    state.counters["picture_ms"] = showMs / n;
    state.counters["us_per_dab"] =
        benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_BrushStrokeAllSamplesToPicture(benchmark::State& state) { strokeAllSamplesToPicture(state, false); }
BENCHMARK(BM_BrushStrokeAllSamplesToPicture)->Apply(wholeStrokeSizes);
// Against BM_LibMyPaintStrokeBackToBack.
void BM_BrushStrokeAllSamplesToPictureWarm(benchmark::State& state) { strokeAllSamplesToPicture(state, true); }
BENCHMARK(BM_BrushStrokeAllSamplesToPictureWarm)->Apply(wholeStrokeSizes);

// The processor time of every thread of the process so far.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The stroke of BM_BrushStrokeAllSamplesToPicture on its own accumulator, with no page or
// picture: every sample's continueStroke, then the wait for the workers' writes. The workers'
// processor time over the feed and the wait tells how well their writes keep up with the feed.
void BM_BrushStrokeAllSamplesToStroke(benchmark::State& state) {
    qik::Brush brush = softRoundBrush();
    brush.setSizeValue(static_cast<double>(state.range(0)));
    const cg::Rect extent{0, 0, 6000, 4000};
    const auto samples = strokeSamples(extent, 2000);
    double feedMs = 0, accMs = 0, workersCpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qik::seedBrushRandom(kWholeStrokeSeed);
        auto stroke = qik::BrushStroke::make(brush, 16, false, extent);
        state.ResumeTiming();
        const auto startT = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs(), startAll = processCpuMs();
        stroke->beginStroke(samples[0], 1);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            stroke->continueStroke(samples[i], 1);
        }
        const auto fed = std::chrono::steady_clock::now();
        const_cast<qic::ImageAccumulator&>(stroke->accumulator()).waitUntilCompleted();
        const auto accumulated = std::chrono::steady_clock::now();
        workersCpuMs += (processCpuMs() - startAll) - (threadCpuMs() - startCpu);
        feedMs += std::chrono::duration<double, std::milli>(fed - startT).count();
        accMs += std::chrono::duration<double, std::milli>(accumulated - fed).count();
        state.PauseTiming();
        stroke.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["feed_ms"] = feedMs / n;
    state.counters["stroke_render_ms"] = accMs / n;
    // Every other thread's processor time, from the first sample to the last write.
    state.counters["workers_cpu_ms"] = workersCpuMs / n;
}
BENCHMARK(BM_BrushStrokeAllSamplesToStroke)->Apply(wholeStrokeSizes);

// The floor under BM_BrushStrokeAllSamplesToPicture: the tip's coverage of every pixel of the
// stroke's dabs (each dab's rows, the reach of each row, then its coverage, eight sub-samples a
// side where an edge crosses a pixel), and nothing else: no feed, no blend, no pixels, no
// picture. The dabs are placed beforehand along the same wave at the same spacing, as the peer
// places its own; they go to the workers in blocks, as a tiled stroke's parts do.
void BM_BrushStrokeDabCoverage(benchmark::State& state) {
    qik::Brush brush = softRoundBrush();
    const double size = static_cast<double>(state.range(0));
    brush.setSizeValue(size);
    const auto samples = strokeSamples({0, 0, 6000, 4000}, 2000);
    std::vector<qik::detail::PlacedRoundTip> tips;
    std::vector<cg::Rect> extents;
    cg::Point previous = samples[0];
    forEachStrokeDab(samples, 0.1 * size, [&](cg::Point at) {
        if (const auto dab = brush.placedRoundTap(at, previous)) {
            tips.push_back(dab->tip);
            extents.push_back(dab->extent.integral());
        }
        previous = at;
    });
    if (tips.empty()) {
        state.SkipWithError("the brush placed no round dab");
        return;
    }
    std::int64_t pixels = 0;
    for (const cg::Rect& e : extents) {
        pixels += static_cast<std::int64_t>(e.width() * e.height());
    }
    const bool together = state.range(1) != 0;
    const auto sums = state.range(1) == 2 ? qik::detail::SubSampleSums::singles : qik::detail::SubSampleSums::doubles;
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tips.size(), 16), [&](const auto& range) {
            thread_local std::vector<float> cover;
            thread_local std::vector<qik::detail::PlacedRoundRow> rows;
            thread_local std::vector<std::pair<std::int64_t, std::int64_t>> reaches;
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                const cg::Rect& e = extents[i];
                const auto x0 = static_cast<std::int64_t>(e.minX());
                const auto x1 = static_cast<std::int64_t>(e.maxX());
                const auto y0 = static_cast<std::int64_t>(e.minY());
                const auto y1 = static_cast<std::int64_t>(e.maxY());
                cover.resize(static_cast<std::size_t>((x1 - x0) * (y1 - y0)));
                rows.clear();
                reaches.resize(static_cast<std::size_t>(y1 - y0));
                qik::detail::PlacedRoundRowReach(tips[i]).rows(y0, reaches.size(), x0, x1, reaches.data());
                for (auto y = y0; y < y1; ++y) {
                    const auto [from, to] = reaches[static_cast<std::size_t>(y - y0)];
                    if (from < to) {
                        rows.push_back({from, y, to - from, cover.data() + (y - y0) * (x1 - x0)});
                    }
                }
                if (together) {
                    qik::detail::placedRoundCoverageRows(sums, tips[i], rows);
                } else {
                    for (const auto& row : rows) {
                        qik::detail::placedRoundCoverage(tips[i], row.x, row.y, row.count, row.cover);
                    }
                }
                benchmark::DoNotOptimize(cover.data());
            }
        });
    }
    state.counters["dabs"] = static_cast<double>(tips.size());
    state.counters["us_per_dab"] = benchmark::Counter(
        static_cast<double>(tips.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pixels"] = static_cast<double>(pixels);
}
// The second argument: 2 for each dab's rows in one call with the sums in single precision, as
// the stroke's writer takes them; 1 the same in doubles; 0 for one call a row, in doubles.
BENCHMARK(BM_BrushStrokeDabCoverage)
    ->ArgsProduct({{10, 100, 500}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The stroke's one write when the button goes up: the same 900-px stroke on both pages, so
// the write covers the same rectangle.
void BM_BrushStrokeCommit(benchmark::State& state) {
    const BrushPageSize size = kBrushPages[static_cast<std::size_t>(state.range(0))];
    auto page = brushPage(size.width, size.height);
    auto layer = std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0));
    const auto canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
    const cg::Rect extent = page->extent();
    const auto samples = strokeSamples(extent, 900);
    qik::seedBrushRandom(2);
    for (auto _ : state) {
        state.PauseTiming();
        auto overlay =
            qik::BrushStrokeToolOverlay::makeRegular(softRoundBrush(), 16, canvas, extent, qic::BlendMode::normal);
        overlay->brushStroke().beginStroke(samples[0], 1);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            overlay->brushStroke().continueStroke(samples[i], 1);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(overlay->endStroke());
        state.PauseTiming();
        overlay.reset();
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrushStrokeCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Two 256-px writes on the 6000 × 4000 16-bit page, each until the page's picture shows it,
// while a save holds the picture (an autosave holds it every few seconds while the user goes on
// painting): the second render finds the raster it would write held and goes to another. With
// range(0) = 0 nothing is held (the floor); with 1 each hold is let go of before the next, as
// saves one after another do. One such round runs before the timing (first_ms): the first hold
// of a page always makes a new raster; the figure is every later one's.
void BM_CanvasWritesToPictureWhileHeld(benchmark::State& state) {
    const bool holding = state.range(0) != 0;
    auto page = brushPage(6000, 4000);
    page->undoManager()->disableUndoRegistration();
    auto watcher = std::make_shared<PictureWatcher>();
    page->addImageConsumer(watcher);
    auto layer = std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0));
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    if (!settle(state, *page, *watcher)) {
        return;
    }
    const cg::Rect dab{2000, 2000, 256, 256};
    const std::array<ci::Image, 2> dabs{ci::Image::constant({1, 0, 0, 1}), ci::Image::constant({0, 0, 1, 1})};
    int i = 0;
    const auto round = [&]() -> std::optional<double> {
        std::optional<qic::AsyncImageCacheNode::HeldPicture> held;
        if (holding && !dispatch::runMainUntil(
                           [&] { return (held = page->outputImageCache()->holdCurrentPicture()).has_value(); }, 60s)) {
            return std::nullopt;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int write = 0; write < 2; ++write) {
            const std::size_t before = watcher->rects.size();
            const ci::Image content = dabs[static_cast<std::size_t>(i++ % 2)].cropped(dab).compositedOver(
                *canvas.pixelBufferImage(qik::CoordinateSpace::page));
            canvas.setPixels(content, dab, qik::CoordinateSpace::page, 16);
            if (!dispatch::runMainUntil(
                    [&] {
                        return std::any_of(watcher->rects.begin() + static_cast<std::ptrdiff_t>(before),
                                           watcher->rects.end(), [&](const cg::Rect& r) { return r.intersects(dab); });
                    },
                    60s)) {
                return std::nullopt;
            }
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const auto first = round();
    if (!first) {
        state.SkipWithError("the write never reached the page's picture");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto ms = round();
        if (!ms) {
            state.SkipWithError("the write never reached the page's picture");
            break;
        }
        latencies.push_back(*ms);
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    // The untimed first round: with a hold, the page's first, which makes a new raster.
    state.counters["first_ms"] = *first;
}
BENCHMARK(BM_CanvasWritesToPictureWhileHeld)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// One dab of the soft round brush rendered where it lands, into 16-bit pixels: the work
// each dab adds to a sample's render. The argument is the side of the square rendered about
// the dab's centre: 100, the brush's size, or 150, the whole dab (its rim reaches 75 px out,
// the footprint of the peer's radius-75 dab).
void BM_BrushDab(benchmark::State& state) {
    const qik::Brush brush = softRoundBrush();
    static ci::Context renderer;
    const auto side = static_cast<std::int64_t>(state.range(0));
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(side * side * 4));
    const double half = static_cast<double>(side / 2);
    double x = 3000.25;
    for (auto _ : state) {
        const ci::Image dab = brush.tapImage({x, 2000.5}, {x - 10, 2000.5});
        renderer.render(dab, {std::floor(x) - half, 2000 - half, static_cast<double>(side), static_cast<double>(side)},
                        ci::RenderDestination::memory(pixels.data(), side, side, static_cast<std::size_t>(side) * 8,
                                                      ci::Format::RGBA16));
        x += 10;
    }
}
BENCHMARK(BM_BrushDab)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef QV_HAVE_LIBMYPAINT
// The peer: libmypaint's dab (the argument its radius: 50 for a 100-px brush, 75 for the
// footprint of this brush's soft rim; hardness 0.5) on a fixed tiled surface of 6000 × 4000,
// the dabs of one 120 Hz sample in one atomic block; the time per dab.
void BM_LibMyPaintDab(benchmark::State& state) {
    const auto radius = static_cast<float>(state.range(0));
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(6000, 4000);
    MyPaintSurface* base = mypaint_fixed_tiled_surface_interface(surface);
    const auto samples = strokeSamples({0, 0, 6000, 4000}, 2000);
    std::int64_t dabs = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        if (next >= samples.size()) {
            next = 1;
        }
        const cg::Point from = samples[next - 1];
        const cg::Point to = samples[next++];
        mypaint_surface_begin_atomic(base);
        // Dabs every 10 px along the segment, as the stroke above spaces them.
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        for (double d = 0; d < length; d += 10) {
            const double t = d / length;
            mypaint_surface_draw_dab(base, static_cast<float>(from.x + (to.x - from.x) * t),
                                     static_cast<float>(from.y + (to.y - from.y) * t), radius, 0.1f, 0.2f, 0.8f, 1,
                                     0.5f, 1, 1, 0, 0, 0);
            ++dabs;
        }
        MyPaintRectangle roi{};
        mypaint_surface_end_atomic(base, &roi);
    }
    state.counters["us_per_dab"] =
        benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mypaint_surface_unref(base);
}
BENCHMARK(BM_LibMyPaintDab)->Arg(50)->Arg(75)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(120);

// The peer of BM_BrushStrokeAllSamplesToPicture: a brush of range(0) px (radius half of it,
// hardness 0.5) along the same 2000-px wave, a dab every 10 % of the size along each segment,
// the whole stroke in one atomic block on a fixed tiled surface of 6000 × 4000. With `paused`
// each stroke begins after the same untimed pause as the stroke it is set against, which waits
// 400 ms for the page to redraw: on this kind of machine a processor that has idled that long
// runs the next few milliseconds a fifth to a third slower, so a peer drawn back to back
// would be timed warm against a stroke timed cold.
void libMyPaintStroke(benchmark::State& state, bool paused) {
    const auto size = static_cast<double>(state.range(0));
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(6000, 4000);
    MyPaintSurface* base = mypaint_fixed_tiled_surface_interface(surface);
    const auto samples = strokeSamples({0, 0, 6000, 4000}, 2000);
    std::int64_t dabs = 0;
    for (auto _ : state) {
        if (paused) {
            state.PauseTiming();
            std::this_thread::sleep_for(400ms);
            state.ResumeTiming();
        }
        mypaint_surface_begin_atomic(base);
        forEachStrokeDab(samples, 0.1 * size, [&](cg::Point at) {
            mypaint_surface_draw_dab(base, static_cast<float>(at.x), static_cast<float>(at.y),
                                     static_cast<float>(size / 2), 0.1f, 0.2f, 0.8f, 1, 0.5f, 1, 1, 0, 0, 0);
            ++dabs;
        });
        MyPaintRectangle roi{};
        mypaint_surface_end_atomic(base, &roi);
    }
    state.counters["us_per_dab"] =
        benchmark::Counter(static_cast<double>(dabs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mypaint_surface_unref(base);
}
void BM_LibMyPaintStroke(benchmark::State& state) { libMyPaintStroke(state, true); }
BENCHMARK(BM_LibMyPaintStroke)->Apply(wholeStrokeSizes);
// The same strokes one after another, for reference.
void BM_LibMyPaintStrokeBackToBack(benchmark::State& state) { libMyPaintStroke(state, false); }
BENCHMARK(BM_LibMyPaintStrokeBackToBack)->Apply(wholeStrokeSizes);
#endif

} // namespace
