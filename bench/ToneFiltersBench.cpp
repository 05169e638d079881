// Exposure & Gamma, Brightness & Contrast (both modes), Shadows & Highlights, Threshold,
// Posterize and Invert on a 4096 × 4096 RGBA16 image, one thread and all cores, rendered
// into RGBA16; libvips in the same run as the peer (linear then a pow for the exposure and
// the linear contrast, gaussblur for the shadow mask's blur, relational_const for the
// threshold, maplut for the posterize, invert), each vips figure one command on a .v file
// in a temporary folder (its process start and output write included). Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ShadowsHighlightsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each filter benchmark configures a filter, asks it for an output image of the shared noise input
// and passes that to render, which draws the whole square with the thread count from the
// benchmark's argument. The vips ones instead pass a command line to one shared peer, whose setup
// writes the input and the posterize table they read. Filters are set up before rendering starts,
// so the figures cover the rendering and not the configuration.
constexpr std::int64_t kSide = 4096;

const ci::Image& inputImage() {
    // Made once, on the first call, and shared by the filter benchmarks, so they all read the same
    // pixels.
    static const ci::Image image = bench::noiseImage16(7, kSide, kSide);
    return image;
}

void render(benchmark::State& state, const ci::Image& image) {
    bench::renderWithThreads(state, image, {0, 0, kSide, kSide}, ci::Format::RGBA16);
}

void BM_ExposureGamma(benchmark::State& state) {
    auto filter = qik::ExposureGammaFilter::make();
    filter->setExposure(0.7);
    filter->setOffset(0.02);
    filter->setGamma(1.3);
    render(state, filter->filteredImage(inputImage()));
}

void BM_BrightnessContrastLinear(benchmark::State& state) {
    auto filter = qik::BrightnessContrastFilter::make();
    // The mode is chosen here; the non-linear benchmark leaves this setting at its default.
    filter->setLinear(true);
    filter->setBrightness(0.1);
    filter->setContrast(0.3);
    render(state, filter->filteredImage(inputImage()));
}

void BM_BrightnessContrastNonLinear(benchmark::State& state) {
    auto filter = qik::BrightnessContrastFilter::make();
    filter->setBrightness(0.6);
    filter->setContrast(0.4);
    render(state, filter->filteredImage(inputImage()));
}

void BM_ShadowsHighlights(benchmark::State& state) {
    auto filter = qik::ShadowsHighlightsFilter::make();
    // Only the highlights amount is set; the other settings stay at the filter's defaults.
    filter->setHighlightsAmount(0.4);
    render(state, filter->filteredImage(inputImage()));
}

void BM_ShadowsMaskBlur(benchmark::State& state) {
    // Renders the mask by itself, without the rest of the filter. The crop holds it to the input's
    // square, and the 30 matches the one given to vips gaussblur.
    render(state, qik::ShadowsHighlightsFilter::shadowsMask(inputImage(), 0.5, 30).cropped({0, 0, kSide, kSide}));
}

void BM_Threshold(benchmark::State& state) {
    auto filter = qik::ThresholdFilter::make();
    render(state, filter->filteredImage(inputImage()));
}

void BM_Posterize(benchmark::State& state) {
    auto filter = qik::PosterizeFilter::make();
    filter->setLevels(6);
    render(state, filter->filteredImage(inputImage()));
}

// The temporary filter lives until the end of the full expression, so it still exists while render
// runs.
void BM_Invert(benchmark::State& state) { render(state, qik::InvertFilter::make()->filteredImage(inputImage())); }

// ---- the peer

void vips(benchmark::State& state, const std::string& commands) {
    // The table maps an index to floor(index × 0.00009155) × 13107, where 0.00009155 is about 6 /
    // 65536 and 13107 is 65535 / 5. Index 10922 gives 0.9999, so 0; 10923 just reaches 1, so
    // 13107; 65535 gives 5.9997, so 5 × 13107 = 65535. The scratch files go at the end, leaving
    // in.v and lut.v for the commands.
    static const bench::VipsPeer peer(
        "tone-filters-bench",
        "vips gaussnoise n.v 4096 4096 --mean 32768 --sigma 16000 && "
        "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in.v ushort && "
        // The posterize table: 65536 entries of six steps.
        "vips identity i.v --ushort && vips linear i.v s.v 0.00009155 0 && "
        "vips round s.v f.v floor && vips linear f.v l.v 13107 0 && vips cast l.v lut.v ushort && "
        "rm n.v n4.v i.v s.v f.v l.v");
    peer.run(state, commands, kSide * kSide);
}

void BM_VipsLinearPow(benchmark::State& state) {
    // The constants follow the exposure benchmark's settings: 1.6 is about 2^0.7, 1300 about 0.02
    // × 65535 and 0.77 about 1 / 1.3. The fourth band gets 1, 0 and 1, which leaves alpha as it
    // is. Two processes run, with t.v between them.
    vips(state, "vips linear -- in.v t.v \"1.6 1.6 1.6 1\" \"1300 1300 1300 0\" && "
                "vips math2_const t.v out.v pow \"0.77 0.77 0.77 1\"");
}
void BM_VipsLinear(benchmark::State& state) {
    // The "--" ends the options, so that "-6500 …" is read as a value and not as a flag.
    vips(state, "vips linear -- in.v out.v \"1.4 1.4 1.4 1\" \"-6500 -6500 -6500 0\"");
}
void BM_VipsGaussblur(benchmark::State& state) { vips(state, "vips gaussblur in.v out.v 30"); }
// The comparison includes its bound: 32768 passes and 32767 doesn't. vips writes 255 or 0 as 8-bit
// values, so this output is half the size of the 16-bit input.
void BM_VipsRelationalConst(benchmark::State& state) { vips(state, "vips relational_const in.v out.v moreeq 32768"); }
void BM_VipsMaplut(benchmark::State& state) { vips(state, "vips maplut in.v out.v lut.v"); }
void BM_VipsInvert(benchmark::State& state) { vips(state, "vips invert in.v out.v"); }

} // namespace

// Arg(1) is one thread and Arg(0) all cores. Rendered benchmarks use real time, since the render
// threads' work isn't in the main thread's processor time; the vips ones use manual time.
BENCHMARK(BM_ExposureGamma)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BrightnessContrastLinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// This one is the peer of the exposure benchmark, and the plain linear after it is the peer of the
// linear contrast.
BENCHMARK(BM_VipsLinearPow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_VipsLinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_BrightnessContrastNonLinear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ShadowsHighlights)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ShadowsMaskBlur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsGaussblur)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Threshold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsRelationalConst)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Posterize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsMaplut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Invert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsInvert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
