// The sharpen, noise, texture and convolution filters on a 6000 × 4000 (24 MP) opaque RGBA8
// image, rendered into RGBA8 (second argument 0) and into float RGBA (1), on one thread and
// on all cores (first argument 1 and 0). libvips in the same run as the peer, at the same
// concurrency: sharpen for the unsharp mask and the edge sharpening, gaussblur of the same σ
// and a subtract for the high pass, conv with the 5 × 5 box for the convolution, a 3 × 3
// median rank for the despeckle; each vips figure one command line on a .v file in a
// temporary folder (its process start and output write included). Texture, Add Noise and
// Reduce Noise have no peer. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"
#include "QuorvinImageKit/EffectFilters/NoiseEffectFilters.hpp"
#include "QuorvinImageKit/EffectFilters/SharpenFilters.hpp"
#include "QuorvinImageKit/EffectFilters/TextureFilter.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSharpenWidth = 6000;
constexpr std::int64_t kSharpenHeight = 4000;

const ci::Image& sharpenInput() {
    static const ci::Image image = bench::noiseImage(11, kSharpenWidth, kSharpenHeight, bench::Alpha::opaque);
    return image;
}

void renderFiltered(benchmark::State& state, const qik::Filter& filter) {
    const ci::Format format = state.range(1) == 0 ? ci::Format::RGBA8 : ci::Format::RGBAf;
    bench::renderWithThreads(state, filter.filteredImage(sharpenInput()), {0, 0, kSharpenWidth, kSharpenHeight},
                             format);
}

void BM_UnsharpMask(benchmark::State& state) {
    const auto filter = qik::UnsharpMaskFilter::make();
    filter->setRadius(2.5);
    filter->setAmount(1);
    renderFiltered(state, *filter);
}

void BM_SharpenEdges(benchmark::State& state) {
    const auto filter = qik::SharpenEdgesFilter::make();
    filter->setAmount(1);
    renderFiltered(state, *filter);
}

void BM_HighPass(benchmark::State& state) {
    const auto filter = qik::HighPassFilter::make();
    filter->setRadius(10);
    renderFiltered(state, *filter);
}

void BM_Convolution(benchmark::State& state) {
    const auto filter = qik::ConvolutionFilter::make();
    filter->setWeights(std::vector<double>(25, 1.0));
    filter->setScale(25);
    renderFiltered(state, *filter);
}

void BM_Despeckle(benchmark::State& state) { renderFiltered(state, *qik::DespeckleFilter::make()); }

void BM_Texture(benchmark::State& state) {
    const auto filter = qik::TextureFilter::make();
    filter->setTexture(0.5);
    filter->setClarity(0.3);
    renderFiltered(state, *filter);
}

void BM_AddNoise(benchmark::State& state) {
    const auto filter = qik::AddNoiseFilter::make();
    filter->setAmount(0.2);
    renderFiltered(state, *filter);
}

void BM_ReduceNoise(benchmark::State& state) { renderFiltered(state, *qik::ReduceNoiseFilter::make()); }

// ---- the peer

// The input as vips holds it: in.v (uchar RGBA) or inf.v (float) by the second argument;
// "IN" in the commands names it.
void sharpenVips(benchmark::State& state, std::string commands) {
    static const bench::VipsPeer peer(
        // The box matrix first: the peer sends the last command's output away.
        "sharpen-bench",
        "printf '5 5 25 0\\n1 1 1 1 1\\n1 1 1 1 1\\n1 1 1 1 1\\n1 1 1 1 1\\n1 1 1 1 1\\n' > box.mat && "
        "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
        "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v c.v uchar && "
        "vips copy c.v in.v --interpretation srgb && vips cast in.v inf.v float && "
        "rm n.v n4.v c.v");
    const std::string input = state.range(1) == 0 ? "in.v" : "inf.v";
    for (auto at = commands.find("IN"); at != std::string::npos; at = commands.find("IN", at)) {
        commands.replace(at, 2, input);
    }
    peer.run(state, commands, kSharpenWidth * kSharpenHeight);
}

void BM_VipsSharpen(benchmark::State& state) { sharpenVips(state, "vips sharpen IN out.v --sigma 2.5"); }
void BM_VipsGaussblurSubtract(benchmark::State& state) {
    sharpenVips(state, "vips gaussblur IN b.v 10 && vips subtract IN b.v out.v");
}
void BM_VipsConv(benchmark::State& state) { sharpenVips(state, "vips conv IN out.v box.mat"); }
void BM_VipsRank(benchmark::State& state) { sharpenVips(state, "vips rank IN out.v 3 3 4"); }

} // namespace

#define SHARPEN_NOISE_ARGS                                                                                             \
    ->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(3)

BENCHMARK(BM_UnsharpMask) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_SharpenEdges) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_VipsSharpen) SHARPEN_NOISE_ARGS->UseManualTime();
BENCHMARK(BM_HighPass) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_VipsGaussblurSubtract) SHARPEN_NOISE_ARGS->UseManualTime();
BENCHMARK(BM_Convolution) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_VipsConv) SHARPEN_NOISE_ARGS->UseManualTime();
BENCHMARK(BM_Despeckle) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_VipsRank) SHARPEN_NOISE_ARGS->UseManualTime();
BENCHMARK(BM_Texture) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_AddNoise) SHARPEN_NOISE_ARGS->UseRealTime();
BENCHMARK(BM_ReduceNoise) SHARPEN_NOISE_ARGS->UseRealTime();
