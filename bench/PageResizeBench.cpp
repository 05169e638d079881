// Image resize of a layered page: a 6000 × 4000 8-bit page of ten pixel layers of
// 2400 × 1600 noise staggered over it, resampled to half and to double size with its
// undo records. The layers are smaller than the page so that the doubled page fits in
// the memory a shared build machine has.
//
// Beside them, the work of the Image menu on a page of one 6000 × 4000 layer of noise,
// with its peers measured in the same run: halving and doubling (bicubic) beside
// `vips resize --kernel cubic` and ImageMagick's `convert -resize`; a free 30° turn that
// grows the page beside `vips similarity --angle 30`; converting sRGB to Display P3 beside
// `vips icc_transform`, the profile written from the program's own Display P3 space (the
// machine may have none). The peers run as whole processes, start-up and file writes
// included.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageDepthAndColorSpace.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"
#include "QuorvinImageKit/Page/PageRotation.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kPageWidth = 6000;
constexpr std::int64_t kPageHeight = 4000;
constexpr std::int64_t kLayerWidth = 2400;
constexpr std::int64_t kLayerHeight = 1600;

ci::Image noise(std::uint32_t seed) { return bench::noiseImage(seed, kLayerWidth, kLayerHeight, bench::Alpha::opaque); }

std::shared_ptr<qik::Page> layeredPage() {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({kPageWidth, kPageHeight});
    for (int i = 0; i < 10; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const double x = (i % 5) * 900.0;
        const double y = (i / 5) * 2000.0 + (i % 2) * 200.0;
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(noise(static_cast<std::uint32_t>(i + 1)).offset(x, y), {x, y, kLayerWidth, kLayerHeight},
                         qik::CoordinateSpace::page, 8);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

void BM_PageResizeImage(benchmark::State& state) {
    const double factor = static_cast<double>(state.range(0)) / 100;
    const qic::IntegralSize target{static_cast<std::int64_t>(kPageWidth * factor),
                                   static_cast<std::int64_t>(kPageHeight * factor)};
    for (auto _ : state) {
        state.PauseTiming();
        auto page = layeredPage();
        state.ResumeTiming();
        qik::resizeImage(*page, target, 72 * factor, qik::PixelBufferTransformAffine::Quality::bilinear);
        benchmark::DoNotOptimize(page->size());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10 * kLayerWidth * kLayerHeight);
}
BENCHMARK(BM_PageResizeImage)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr std::int64_t kPixels = kPageWidth * kPageHeight;

std::shared_ptr<qik::Page> singleLayerPage() {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({kPageWidth, kPageHeight});
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    canvas.setPixels(bench::noiseImage(7, kPageWidth, kPageHeight, bench::Alpha::opaque), {0, 0, 6000, 4000},
                     qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    return page;
}

// Runs the operation on a fresh page per iteration, the page made and dropped untimed.
template <typename Operation>
void onFreshPage(benchmark::State& state, Operation&& operation) {
    for (auto _ : state) {
        state.PauseTiming();
        auto page = singleLayerPage();
        state.ResumeTiming();
        operation(*page);
        benchmark::DoNotOptimize(page->size());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_PageResizeOneLayer(benchmark::State& state) {
    const double factor = static_cast<double>(state.range(0)) / 100;
    const qic::IntegralSize target{static_cast<std::int64_t>(kPageWidth * factor),
                                   static_cast<std::int64_t>(kPageHeight * factor)};
    onFreshPage(state, [&](qik::Page& page) {
        qik::resizeImage(page, target, 72 * factor, qik::PixelBufferTransformAffine::Quality::bicubic);
    });
}
BENCHMARK(BM_PageResizeOneLayer)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The turn itself only records the layer's new placement; the rendered pixels of the grown
// page, as vips writes them, are what the peer's time holds, so they are rendered here too.
void BM_PageRotate30(benchmark::State& state) {
    static ci::Context renderer;
    std::vector<std::uint8_t> pixels;
    onFreshPage(state, [&](qik::Page& page) {
        qik::rotate(page, 30, true);
        const auto layer = std::static_pointer_cast<qik::ContentLayer>(page.rootLayer()->layer(0));
        const auto image =
            static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()).pixelBufferImage(qik::CoordinateSpace::page);
        const qic::IntegralSize size = page.size();
        pixels.resize(static_cast<std::size_t>(size.width * size.height * 4));
        renderer.render(*image, {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)},
                        ci::RenderDestination::memory(pixels.data(), size.width, size.height,
                                                      static_cast<std::size_t>(size.width) * 4, ci::Format::RGBA8));
    });
}
BENCHMARK(BM_PageRotate30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PageConvertToDisplayP3(benchmark::State& state) {
    onFreshPage(state, [](qik::Page& page) {
        qik::convertColorSpace(page, cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual);
    });
}
BENCHMARK(BM_PageConvertToDisplayP3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---- Peers

// The Display P3 profile for vips, written once; empty when the space has no profile data.
std::string displayP3ProfilePath() {
    static const std::string path = [] {
        const auto data = cg::ColorSpace::displayP3().iccData();
        if (!data) {
            return std::string();
        }
        const auto file = std::filesystem::temp_directory_path() / "page-resize-bench-display-p3.icc";
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        return file.string();
    }();
    return path;
}

const bench::VipsPeer& peer() {
    static const bench::VipsPeer made("page-resize-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v\" n3.v && vips cast n3.v c.v uchar && "
                                      "vips copy c.v in.v --interpretation srgb && vips copy in.v in.png && "
                                      "rm n.v n3.v c.v");
    return made;
}

void BM_VipsResize(benchmark::State& state) {
    const std::string scale = state.range(0) == 50 ? "0.5" : "2";
    peer().run(state, "vips resize in.v out.v " + scale + " --kernel cubic", kPixels, false);
}
BENCHMARK(BM_VipsResize)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ConvertResize(benchmark::State& state) {
    const std::string percent = state.range(0) == 50 ? "50%" : "200%";
    // ImageMagick through the same runner: a shell line in the peer's folder.
    peer().run(state, "convert in.png -resize " + percent + " out.miff", kPixels, false);
}
BENCHMARK(BM_ConvertResize)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsSimilarity30(benchmark::State& state) {
    peer().run(state, "vips similarity in.v out.v --angle 30", kPixels, false);
}
BENCHMARK(BM_VipsSimilarity30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsIccTransformToDisplayP3(benchmark::State& state) {
    const std::string profile = displayP3ProfilePath();
    if (profile.empty()) {
        state.SkipWithError("no Display P3 profile data");
        return;
    }
    peer().run(state, "vips icc_transform in.v out.v " + profile + " --input-profile srgb --intent perceptual", kPixels,
               false);
}
BENCHMARK(BM_VipsIccTransformToDisplayP3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
