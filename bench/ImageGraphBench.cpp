// Renders of the image graph: large Gaussian blurs (by taps and by recursion), a stack of blended layers, a small
// render from a large layered graph, cached intermediate tiles made again after every
// change, and the old bytes a write in place keeps for a render that pinned the surface.
// bench/vips_peer.sh times libvips on the same work.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Convolution_p.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

ci::Image noiseImage(std::uint32_t seed, bench::Alpha alpha) { return bench::noiseImage(seed, kWidth, kHeight, alpha); }

void renderRGBA8(benchmark::State& state, const ci::Image& image, const cg::Rect& rect) {
    ci::Context context;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rect.width() * rect.height() * 4));
    bench::renderLoop(state, context, image, rect, ci::Format::RGBA8, out);
}

// On one and four threads, timed by the clock and by the processor time of the whole process.
void onOneAndFourThreads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3);
}

void BM_GaussianBlurSigma10(benchmark::State& state) {
    const ci::Image blurred =
        noiseImage(1, bench::Alpha::opaque).applyingGaussianBlur(10).cropped({0, 0, kWidth, kHeight});
    bench::renderWithThreads(state, blurred, {0, 0, kWidth, kHeight}, ci::Format::RGBA8);
}
BENCHMARK(BM_GaussianBlurSigma10)->Apply(onOneAndFourThreads)->Arg(2);

// A wide σ costs as much as σ 10 but for the tiles' wider margins.
void BM_GaussianBlurSigma50(benchmark::State& state) {
    const ci::Image blurred =
        noiseImage(1, bench::Alpha::opaque).applyingGaussianBlur(50).cropped({0, 0, kWidth, kHeight});
    bench::renderWithThreads(state, blurred, {0, 0, kWidth, kHeight}, ci::Format::RGBA8);
}
BENCHMARK(BM_GaussianBlurSigma50)->Apply(onOneAndFourThreads)->Arg(2);

// Where the recursion starts to pay, and what it saves at σ 10 and 50: the taps (the blur as
// it was) and the blur's own choice, σ in tenths, 2000 × 2000, one thread.
void gaussianAtSigma(benchmark::State& state, bool taps) {
    const double sigma = static_cast<double>(state.range(0)) / 10;
    const ci::Image source = bench::noiseImage(1, 2000, 2000, bench::Alpha::opaque);
    const ci::detail::NodePtr node =
        taps ? ci::detail::makeSeparableConvolution("taps", source.node(), ci::detail::gaussianWeights(sigma))
             : ci::detail::makeGaussianBlur("chosen", source.node(), sigma);
    ci::ContextOptions options;
    options.maximumThreads = 1;
    const ci::Context context(options);
    std::vector<std::uint8_t> out(2000 * 2000 * 4);
    bench::renderLoop(state, context, ci::Image(node).cropped({0, 0, 2000, 2000}), {0, 0, 2000, 2000},
                      ci::Format::RGBA8, out);
}
void BM_GaussianTapsAtSigma(benchmark::State& state) { gaussianAtSigma(state, true); }
void BM_GaussianChosenAtSigma(benchmark::State& state) { gaussianAtSigma(state, false); }
BENCHMARK(BM_GaussianTapsAtSigma)
    ->DenseRange(15, 40, 5)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GaussianChosenAtSigma)
    ->DenseRange(15, 40, 5)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Nine layers blended over an opaque page in nine modes, the layers' alpha varying or all 1
// (an opaque layer's blends need no division by its alpha).
void tenLayersNineBlendModes(benchmark::State& state, bench::Alpha layers) {
    const char* modes[] = {"CIDarkenBlendMode",    "CIMultiplyBlendMode",   "CILightenBlendMode",
                           "CIScreenBlendMode",    "CIOverlayBlendMode",    "CISoftLightBlendMode",
                           "CIHardLightBlendMode", "CIDifferenceBlendMode", "CIExclusionBlendMode"};
    ci::Image page = noiseImage(100, bench::Alpha::opaque);
    for (std::uint32_t i = 0; i < 9; ++i) {
        page = noiseImage(101 + i, layers).applyingFilter(modes[i], {{"inputBackgroundImage", page}});
    }
    bench::renderWithThreads(state, page, {0, 0, kWidth, kHeight}, ci::Format::RGBA8);
}
void BM_TenLayersNineBlendModes(benchmark::State& state) { tenLayersNineBlendModes(state, bench::Alpha::varying); }
void BM_TenOpaqueLayersNineBlendModes(benchmark::State& state) { tenLayersNineBlendModes(state, bench::Alpha::opaque); }
BENCHMARK(BM_TenLayersNineBlendModes)->Apply(onOneAndFourThreads);
BENCHMARK(BM_TenOpaqueLayersNineBlendModes)->Apply(onOneAndFourThreads);

// The peer's inputs: the same noise as an 8-bit RGBA image (rgba.v) and ten layers of it
// with varying alpha (l0.v … l9.v).
const bench::VipsPeer& vipsPeer() {
    static const bench::VipsPeer peer(
        "image-graph-bench",
        "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && vips bandjoin \"n.v n.v n.v n.v\" n4.v && "
        "vips cast n4.v m.v uchar && vips copy m.v rgba.v --interpretation srgb && "
        "for i in 0 1 2 3 4 5 6 7 8 9; do vips linear rgba.v t.v \"1 1 1 1\" "
        "\"$((i * 7)) $((i * 11)) $((i * 13)) $((i * 17))\" --uchar && "
        "vips copy t.v l$i.v --interpretation srgb; done && rm n.v n4.v m.v t.v");
    return peer;
}

// The peer on the blur, in integer and in float precision, on range(0) threads (start-up and
// the file written included).
void BM_VipsGaussianBlurSigma10(benchmark::State& state, const char* precision) {
    vipsPeer().run(state, std::string("vips gaussblur rgba.v out.v 10 --precision ") + precision, kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_VipsGaussianBlurSigma10, integer, "integer")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_VipsGaussianBlurSigma10, float, "float")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The peer on the ten-layer stack, composited with the same nine modes.
void BM_VipsCompositeTenLayers(benchmark::State& state) {
    // darken multiply lighten screen overlay soft-light hard-light difference exclusion
    vipsPeer().run(state,
                   "vips composite \"l0.v l1.v l2.v l3.v l4.v l5.v l6.v l7.v l8.v l9.v\" out.v "
                   "\"17 14 18 15 16 22 21 23 24\"",
                   kWidth * kHeight);
}
BENCHMARK(BM_VipsCompositeTenLayers)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// 20 layers over a square canvas of the given side; a 256 × 256 render of it.
void BM_SmallRenderOfLayeredGraph(benchmark::State& state) {
    const double side = static_cast<double>(state.range(0));
    ci::Image page = ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, side, side});
    for (int i = 0; i < 20; ++i) {
        page = ci::Image::constant({0.05 * i, 0.5, 0.2, 0.5})
                   .cropped({side * 0.01 * i, side * 0.02 * i, side * 0.8, side * 0.7})
                   .applyingFilter(i % 2 ? "CIMultiplyBlendMode" : "CISourceOverCompositing",
                                   {{"inputBackgroundImage", page}});
    }
    renderRGBA8(state, page, {300, 300, 256, 256});
}
BENCHMARK(BM_SmallRenderOfLayeredGraph)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 2048 × 2048 render of translucent noise into a context's output colour space, in small
// tiles on two threads so that the per-tile work of the conversion shows: 0 none (the
// baseline), 1 sRGB, 2 grey gamma 2.2.
void BM_RenderIntoOutputColorSpace(benchmark::State& state) {
    ci::ContextOptions options;
    options.maximumThreads = 2;
    options.tileSize = 64;
    if (state.range(0) == 1) {
        options.outputColorSpace = cg::ColorSpace::sRGB();
    } else if (state.range(0) == 2) {
        options.outputColorSpace = cg::ColorSpace::genericGrayGamma2_2();
    }
    const ci::Context context(options);
    const ci::Image image = bench::noiseImage(3, 2048, 2048, bench::Alpha::varying);
    std::vector<float> out(std::size_t(2048) * 2048 * 4);
    bench::renderLoop(state, context, image, {0, 0, 2048, 2048}, ci::Format::RGBAf, out);
}
BENCHMARK(BM_RenderIntoOutputColorSpace)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4096 × 4096 8-bit surface read through an intermediate, with a one-pixel write before
// every render: the cached tiles name the surface's state, so each render makes all 256 of
// them again while the cache lets the tiles of older states go.
void BM_IntermediateTilesAfterEachChange(benchmark::State& state) {
    constexpr std::int64_t kSide = 4096;
    const auto surface = ci::Surface::make(kSide, kSide, ci::Format::RGBA8);
    const ci::Image image = ci::Image::fromSurface(surface).insertingIntermediate();
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    const ci::Context context(options);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide * kSide * 4));
    std::uint8_t level = 0;
    for (auto _ : state) {
        {
            ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
            static_cast<std::uint8_t*>(surface->baseAddress())[0] = ++level;
        }
        context.render(image, {0, 0, kSide, kSide},
                       ci::RenderDestination::memory(out.data(), kSide, kSide, kSide * 4, ci::Format::RGBA8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_IntermediateTilesAfterEachChange)->Apply(onOneAndFourThreads);

// A write in place over a whole 6000 × 4000 8-bit surface while a render holds a pin on it (a
// bucket fill while the page's picture renders): the time to keep its old 96 MB for the pin,
// which the writer (the main thread) waits for. The cores are those the process may use.
void BM_SurfaceBytesKeptForAPin(benchmark::State& state) {
    const auto surface = ci::Surface::make(kWidth, kHeight, ci::kPixelFormatARGB8);
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        std::memset(surface->baseAddress(), 0x40, surface->allocationSize());
    }
    for (auto _ : state) {
        const auto pin = surface->pin();
        {
            ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
            const auto start = std::chrono::steady_clock::now();
            surface->preserveForPins(0, 0, kWidth, kHeight);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize(surface->patchesSince(0));
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_SurfaceBytesKeptForAPin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
