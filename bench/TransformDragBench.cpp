// One step of a transform-tool drag on a 3840 × 2160 layer: the tool assigns a new placement
// (a whole-pixel move, or a rotation) at Lanczos quality, and the page's cache node renders
// and publishes the picture. Measured from the assignment to the published picture that
// shows it, against one frame at 60 Hz (16.7 ms). No program of the system's packages
// re-renders a placed layer this way, so there is no peer. The processor column is the whole
// process's time (every render thread), which a loaded machine inflates less than the wall.
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Quality = qik::PixelBufferTransformAffine::Quality;

constexpr std::int64_t kWidth = 3840;
constexpr std::int64_t kHeight = 2160;

std::vector<std::uint8_t> published(const qik::Page& page, const std::vector<cg::Point>& points) {
    static ci::Context renderer;
    const ci::Image image = page.outputImage(qic::RenderContext::defaultContext()).ciImage();
    std::vector<std::uint8_t> out(points.size() * 4);
    for (std::size_t i = 0; i < points.size(); ++i) {
        renderer.render(image, {points[i].x, points[i].y, 1, 1},
                        ci::RenderDestination::memory(out.data() + 4 * i, 1, 1, 4, ci::Format::RGBA8));
    }
    return out;
}

struct Scene {
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    qik::PaintableCanvas* canvas = nullptr;
};

qik::PixelBufferTransformAffine lanczos() {
    qik::PixelBufferTransformAffine p;
    p.setQuality(Quality::lanczos);
    return p;
}

// The layer shown at placement, as it was before the drag began.
Scene scene(const qik::PixelBufferTransformAffine& placement = lanczos()) {
    Scene s;
    s.page = qik::Page::make();
    s.page->setSize({kWidth, kHeight});
    s.layer = qik::ContentLayer::make();
    s.page->rootLayer()->addLayer(s.layer);
    s.canvas = static_cast<qik::PaintableCanvas*>(s.layer->contentCanvas().get());
    s.canvas->setPixels(bench::noiseImage(11, kWidth, kHeight, bench::Alpha::opaque), {0, 0, kWidth, kHeight},
                        qik::CoordinateSpace::page, 8);
    s.canvas->setPixelBufferTransform(placement);
    s.page->undoManager()->runLoopCycle();
    s.page->undoManager()->removeAllActions();
    // The first picture, then a quiet moment for the invalidations of the making.
    const std::vector<cg::Point> corner{{7, 7}};
    dispatch::runMainUntil([&] { return published(*s.page, corner) != std::vector<std::uint8_t>(4, 0); }, 300s);
    dispatch::runMainFor(1000ms);
    return s;
}

// Each step alternates between two placements, as a drag that goes back and forth does. The
// drag's first step (from the placement before it to a) is timed apart, as first_ms: it may
// make what the later steps reuse, and timed with them it would weigh on the mean by how many
// steps the run happens to take.
void dragStep(benchmark::State& state, const qik::PixelBufferTransformAffine& before,
              const qik::PixelBufferTransformAffine& a, const qik::PixelBufferTransformAffine& b) {
    Scene s = scene(before);
    const std::vector<cg::Point> points{{400, 300}, {1920, 1080}, {3000, 1800}, {1200, 1500}};
    const auto step = [&](const qik::PixelBufferTransformAffine& to) {
        const auto shown = published(*s.page, points);
        s.canvas->setPixelBufferTransform(to);
        dispatch::runMainUntil([&] { return published(*s.page, points) != shown; }, 60s);
    };
    const auto settle = [&] {
        s.page->undoManager()->runLoopCycle();
        s.page->undoManager()->removeAllActions();
    };
    // As the transform tool marks its target from mouse-down to mouse-up.
    s.canvas->setPlacementDragging(true);
    const auto start = std::chrono::steady_clock::now();
    step(a);
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
    settle();
    int i = 1;
    for (auto _ : state) {
        step(i++ % 2 == 0 ? a : b);
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = 1000.0 / 60;
    state.counters["first_ms"] = first.count();
}

void BM_TransformDragMove3840x2160(benchmark::State& state) {
    auto a = lanczos();
    a.setOffset({3, 2});
    auto b = lanczos();
    b.setOffset({-4, 5});
    dragStep(state, lanczos(), a, b);
}
BENCHMARK(BM_TransformDragMove3840x2160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2);

void BM_TransformDragRotate3840x2160(benchmark::State& state) {
    const cg::Point centre{kWidth / 2.0, kHeight / 2.0};
    const auto a = lanczos().rotated(10, centre);
    const auto b = lanczos().rotated(12.5, centre);
    dragStep(state, lanczos(), a, b);
}
BENCHMARK(BM_TransformDragRotate3840x2160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2);

// The same rotation of a layer placed at 90 % before the drag: the Lanczos filter, which a
// placement at scale 1 skips (it samples as bilinear does), ran for the picture before it; the
// steps, which keep the scale, rotate the filtered image the canvas keeps, from the render
// context's cached tiles.
void BM_TransformDragRotateScaled3840x2160(benchmark::State& state) {
    const cg::Point centre{kWidth / 2.0, kHeight / 2.0};
    const auto scaled = lanczos().scaled({0.9, 0.9}, centre);
    dragStep(state, scaled, scaled.rotated(10, centre), scaled.rotated(12.5, centre));
}
BENCHMARK(BM_TransformDragRotateScaled3840x2160)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2);

// The placed layer's render alone, on one thread: the part of a drag step that the placement
// decides, without the page's compositing and publication. Argument 0 moves, 1 rotates.
void BM_PlacedLayerRender3840x2160(benchmark::State& state) {
    Scene s = scene();
    const cg::Point centre{kWidth / 2.0, kHeight / 2.0};
    auto placement = lanczos();
    placement.setOffset({3, 2});
    s.canvas->setPixelBufferTransform(state.range(0) == 0 ? placement : lanczos().rotated(10, centre));
    const ci::Image placed = s.canvas->pixelBufferImage(qik::CoordinateSpace::page).value();
    ci::ContextOptions options;
    options.maximumThreads = 1;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    for (auto _ : state) {
        context.render(placed, {0, 0, kWidth, kHeight},
                       ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth * 4, ci::Format::ARGB8));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlacedLayerRender3840x2160)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The render of a layer placed at 90 % and rotated, on 1, 2 and 4 threads: the picture of a
// rotation step without the page, from the context's cached tiles of the filtered image (the
// first render, which filters, is left out).
void BM_PlacedScaledRotationRender3840x2160(benchmark::State& state) {
    Scene s = scene();
    const cg::Point centre{kWidth / 2.0, kHeight / 2.0};
    s.canvas->setPixelBufferTransform(lanczos().scaled({0.9, 0.9}, centre).rotated(10, centre));
    const ci::Image placed = s.canvas->pixelBufferImage(qik::CoordinateSpace::page).value();
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    const ci::Context context(options);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const auto render = [&] {
        context.render(placed, {0, 0, kWidth, kHeight},
                       ci::RenderDestination::memory(out.data(), kWidth, kHeight, kWidth * 4, ci::Format::ARGB8));
    };
    render();
    for (auto _ : state) {
        render();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlacedScaledRotationRender3840x2160)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
