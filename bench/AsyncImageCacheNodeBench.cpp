// The page cache node on a 20-layer 8192 × 8192 page: the time from an invalidation of a
// 256 × 256 rectangle on the main thread to the broadcast of the published picture, which is
// what the canvas waits for while a brush paints. At 60 frames per second the node waits
// for its next tick (up to 16 ms) before it renders; at 1000 the wait is at most 1 ms, so
// that figure is close to the render and publication alone. The direct render of the same
// rectangle into memory is the floor. Last, a raster just made brought up to date with a whole
// 6000 × 4000 16-bit page, as the node does for a page's second raster and for each hold
// that finds no raster to take back.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kSide = 8192;
constexpr int kLayers = 20;
constexpr double kDirtySide = 256;

// A pixel layer: premultiplied ARGB8 with soft alpha stripes, so that compositing does real work.
std::shared_ptr<ci::Surface> layerSurface(std::uint32_t seed) {
    auto surface = ci::Surface::make(kSide, kSide, ci::kPixelFormatARGB8);
    ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
    auto* base = static_cast<std::uint8_t*>(surface->baseAddress());
    for (std::int64_t y = 0; y < kSide; ++y) {
        std::uint8_t* row = base + static_cast<std::size_t>(y) * surface->bytesPerRow();
        for (std::int64_t x = 0; x < kSide; ++x) {
            const auto a = static_cast<std::uint8_t>(((x + y + seed * 37) >> 3) & 0xFF);
            row[4 * x] = a;
            row[4 * x + 1] = static_cast<std::uint8_t>((x * seed) % (a + 1u));
            row[4 * x + 2] = static_cast<std::uint8_t>((y + seed) % (a + 1u));
            row[4 * x + 3] = static_cast<std::uint8_t>((x ^ y) % (a + 1u));
        }
    }
    return surface;
}

// Twenty layers over two pixel surfaces, each placed with its own offset and opacity and
// composited source-over onto a white background: the shape of a page's graph.
class LayerStack : public qic::ImageProvider {
public:
    LayerStack() : m_surfaces{layerSurface(1), layerSurface(2)} {}
    [[nodiscard]] cg::Rect outputImageExtent() const override { return {0, 0, double(kSide), double(kSide)}; }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext&) const override {
        ci::Image page = ci::Image::white().cropped(outputImageExtent());
        for (int i = 0; i < kLayers; ++i) {
            const auto layer = qic::Image::image(ci::Image::fromSurface(m_surfaces[i % 2]))
                                   .offset({double(i * 3), double(-i * 2)})
                                   .cropped(outputImageExtent())
                                   .applyingOpacity(0.5 + 0.02 * i);
            page = layer.ciImage().compositedOver(page);
        }
        return qic::Image::image(page);
    }

private:
    std::shared_ptr<ci::Surface> m_surfaces[2];
};

class Published : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect&) override { ++count; }
    std::size_t count = 0;
};

LayerStack& stack() {
    static LayerStack* layers = new LayerStack;
    return *layers;
}

// Dirty rectangles walk over the page so that no render repeats the one before.
cg::Rect dirtyRect(std::int64_t i) {
    const std::int64_t cells = kSide / static_cast<std::int64_t>(kDirtySide);
    const std::int64_t cell = (i * 7919) % (cells * cells);
    return {double(cell % cells) * kDirtySide, double(cell / cells) * kDirtySide, kDirtySide, kDirtySide};
}

void BM_InvalidationToPublishedPicture(benchmark::State& state) {
    std::shared_ptr<qic::ImageProvider> input(&stack(), [](qic::ImageProvider*) {});
    auto node = qic::AsyncImageCacheNode::make({0, 0, double(kSide), double(kSide)}, 8, qic::Image::Intent::image,
                                               static_cast<int>(state.range(0)));
    auto published = std::make_shared<Published>();
    node->addImageConsumer(published);
    node->setInputImageProvider(input);
    const auto invalidateAndWait = [&](const cg::Rect& rect) {
        const std::size_t before = published->count;
        node->invalidateInputImage(*input, rect);
        if (!dispatch::runMainUntil([&] { return published->count > before; }, std::chrono::seconds(120))) {
            state.SkipWithError("no picture was published");
        }
    };
    // The first render fills the page, the second brings the other raster up to date.
    invalidateAndWait(dirtyRect(0));
    invalidateAndWait(dirtyRect(1));

    std::int64_t i = 2;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        invalidateAndWait(dirtyRect(i++));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tick_ms"] = std::chrono::duration<double, std::milli>(node->tickInterval()).count();
}
BENCHMARK(BM_InvalidationToPublishedPicture)
    ->Arg(60)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void BM_DirectRenderOfTheDirtyRectangle(benchmark::State& state) {
    const ci::Image page = stack().outputImage(qic::RenderContext::defaultContext()).ciImage();
    const ci::Context context;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kDirtySide * kDirtySide * 4));
    std::int64_t i = 0;
    for (auto _ : state) {
        context.render(page, dirtyRect(i++),
                       ci::RenderDestination::memory(out.data(), std::int64_t(kDirtySide), std::int64_t(kDirtySide),
                                                     std::size_t(kDirtySide) * 4, ci::Format::ARGB8));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DirectRenderOfTheDirtyRectangle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The copy's time includes the first touch of the new raster's pages (made outside the timing).
void BM_NewRasterBroughtUpToDate(benchmark::State& state) {
    const cg::Rect page{0, 0, 6000, 4000};
    const auto front = qic::SurfaceImageAccumulator<qic::PixelRGBA16>::make(page);
    front->withUnsafeMutableBuffer([](qic::PixelRGBA16* first, auto, std::int64_t height, std::int64_t stride) {
        std::memset(static_cast<void*>(first), 0x5a,
                    static_cast<std::size_t>(height * stride) * sizeof(qic::PixelRGBA16));
    });
    for (auto _ : state) {
        const auto fresh = qic::SurfaceImageAccumulator<qic::PixelRGBA16>::make(page);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(fresh->copyPixels(*front, page));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * 6000 * 4000 * 8);
}
BENCHMARK(BM_NewRasterBroughtUpToDate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
