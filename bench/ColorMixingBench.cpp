// Photo Filter, Black & White (the "bwConversion" kernel), Channel Mixer and Gradient Map on
// a 4096 × 4096 opaque RGBA8 noise image, one thread and all cores, rendered into RGBA8;
// libvips in the same run as the peer on three-band 8-bit noise of the same size: linear
// (the photo filter's per-channel scale), recomb 3 × 3 (the mixer), recomb 1 × 3 (the grey
// conversion) and a grey conversion then maplut through a 256-entry three-band table (the
// gradient map). Each vips figure is one command line on a .v file in a temporary folder,
// its process start and output write included. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSide = 4096;

const ci::Image& inputImage() {
    static const ci::Image image = bench::noiseImage(11, kSide, kSide, bench::Alpha::opaque);
    return image;
}

void render(benchmark::State& state, const ci::Image& image) {
    bench::renderWithThreads(state, image, {0, 0, kSide, kSide}, ci::Format::RGBA8);
}

void BM_PhotoFilter(benchmark::State& state) {
    auto filter = qik::PhotoFilter::make();
    filter->setDensity(0.6);
    render(state, filter->filteredImage(inputImage()));
}

void BM_BlackWhite(benchmark::State& state) {
    auto filter = qik::BlackWhiteFilter::make();
    filter->setFactor(qik::BlackWhiteFilter::HueRange::red, 1.1);
    render(state, filter->filteredImage(inputImage()));
}

void BM_ChannelMixer(benchmark::State& state) {
    auto filter = qik::ChannelMixerFilter::make();
    filter->setData(qik::ChannelMixerFilter::Channel::red, {0.8, 0.2, 0.1, 0});
    filter->setData(qik::ChannelMixerFilter::Channel::green, {0.1, 0.7, 0.2, 0.05});
    render(state, filter->filteredImage(inputImage()));
}

void BM_GradientMap(benchmark::State& state) {
    auto filter = qik::GradientMapFilter::make();
    filter->setGradient(*qic::ColorGradient::make(
        {qic::ColorStop(qic::PixelRGBA32(0.1f, 0.0f, 0.4f, 1), 0), qic::ColorStop(qic::PixelRGBA32(1, 0.8f, 0, 1), 1)},
        {qic::OpacityStop(1, 0), qic::OpacityStop(1, 1)}));
    render(state, filter->filteredImage(inputImage()));
}

// ---- the peer

void vips(benchmark::State& state, const std::string& commands) {
    static const bench::VipsPeer peer(
        "color-mixing-bench",
        "vips gaussnoise r.v 4096 4096 --mean 128 --sigma 60 && vips gaussnoise g.v 4096 4096 --mean 128 --sigma 60 && "
        "vips gaussnoise b.v 4096 4096 --mean 128 --sigma 60 && vips bandjoin \"r.v g.v b.v\" n3.v && "
        "vips cast n3.v in.v uchar && rm r.v g.v b.v n3.v && "
        "printf '3 3\\n0.8 0.2 0.1\\n0.1 0.7 0.2\\n0 0 1\\n' > mix.mat && "
        "printf '3 1\\n0.3 0.59 0.11\\n' > gray.mat && "
        "vips identity i.v && vips linear i.v l.v \"0.9 0.8 -0.4\" \"25 0 102\" --uchar && "
        "vips cast l.v lut.v uchar && rm i.v l.v");
    peer.run(state, commands, kSide * kSide);
}

void BM_VipsLinear(benchmark::State& state) {
    vips(state, "vips linear in.v out.v \"0.95 0.8 0.62\" \"0 0 0\" --uchar");
}
void BM_VipsRecomb3x3(benchmark::State& state) {
    vips(state, "vips recomb in.v t.v mix.mat && vips cast t.v out.v uchar");
}
void BM_VipsRecomb1x3(benchmark::State& state) {
    vips(state, "vips recomb in.v t.v gray.mat && vips cast t.v out.v uchar");
}
void BM_VipsMaplut(benchmark::State& state) {
    vips(state, "vips recomb in.v t.v gray.mat && vips cast t.v g.v uchar && vips maplut g.v out.v lut.v");
}

} // namespace

BENCHMARK(BM_PhotoFilter)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsLinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ChannelMixer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsRecomb3x3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BlackWhite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsRecomb1x3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_GradientMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsMaplut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
