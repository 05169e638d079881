// Curves, Levels and the panes' histogram on a 4096 × 4096 RGBA16 image, on one, two and four
// threads and all cores, rendered into RGBA16, and the Levels recipe with its tables alone;
// libvips in the same run as the peer (maplut for the curves, linear then a pow for the
// levels, hist_find for the histogram), each vips figure one command on a .v file in a
// temporary folder (its process start and output write included). Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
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

constexpr std::int64_t kSide = 4096;
using Curve = qik::CurvesData::Curve;

const ci::Image& inputImage() {
    static const ci::Image image = bench::noiseImage16(7, kSide, kSide);
    return image;
}

void render(benchmark::State& state, const ci::Image& image) {
    bench::renderWithThreads(state, image, {0, 0, kSide, kSide}, ci::Format::RGBA16);
}

void BM_CurvesChannels(benchmark::State& state) {
    auto filter = qik::CurvesFilter::make();
    filter->setControlPoints(Curve::red, {{0, 0.1, false}, {0.5, 0.7, false}, {1, 1, false}});
    filter->setControlPoints(Curve::green, {{0, 0, false}, {0.3, 0.2, false}, {1, 0.9, false}});
    filter->setControlPoints(Curve::blue, {{0, 0.2, false}, {1, 0.8, false}});
    render(state, filter->filteredImage(inputImage()));
}

void BM_CurvesComposite(benchmark::State& state) {
    auto filter = qik::CurvesFilter::make();
    filter->setControlPoints(Curve::gray, {{0, 0, false}, {0.25, 0.35, false}, {0.75, 0.8, false}, {1, 1, false}});
    render(state, filter->filteredImage(inputImage()));
}

void BM_Levels(benchmark::State& state) {
    auto filter = qik::LevelsFilter::make();
    filter->setLevels(qik::LevelsChannel::rgb, {0.05, 1.6, 0.95, 0.02, 0.98});
    render(state, filter->filteredImage(inputImage()));
}

// What an edit of the levels costs before any pixel renders: the recipe with its tables, one
// for each colour channel.
void BM_LevelsRecipe(benchmark::State& state) {
    auto filter = qik::LevelsFilter::make();
    filter->setLevels(qik::LevelsChannel::rgb, {0.05, 1.6, 0.95, 0.02, 0.98});
    filter->setLevels(qik::LevelsChannel::red, {0.1, 0.8, 1, 0, 1});
    filter->setLevels(qik::LevelsChannel::blue, {0, 1.2, 0.9, 0.1, 1});
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter->filteredImage(inputImage()));
    }
}

void BM_AreaHistogram(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qic::areaHistogram(inputImage(), {0, 0, kSide, kSide}));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// What the Curves pane computes for its composite channel on every new input: the
// histogram of the input after the red, green and blue curves.
void BM_CurvesPaneHistogram(benchmark::State& state) {
    auto filter = qik::CurvesFilter::make();
    filter->setControlPoints(Curve::red, {{0, 0.1, false}, {0.5, 0.7, false}, {1, 1, false}});
    const ci::Image image = filter->applyingChannelMaps(inputImage());
    for (auto _ : state) {
        benchmark::DoNotOptimize(qic::areaHistogram(image, {0, 0, kSide, kSide}));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// ---- the peer

void vips(benchmark::State& state, const std::string& commands) {
    static const bench::VipsPeer peer("tone-bench",
                                      "vips gaussnoise n.v 4096 4096 --mean 32768 --sigma 16000 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in.v ushort && "
                                      "vips identity lut.v --ushort && rm n.v n4.v");
    peer.run(state, commands, kSide * kSide);
}

void BM_VipsMaplut(benchmark::State& state) { vips(state, "vips maplut in.v out.v lut.v"); }
void BM_VipsLinearPow(benchmark::State& state) {
    vips(state, "vips linear -- in.v t.v \"1.1 1.1 1.1 1\" \"-3000 -3000 -3000 0\" && "
                "vips math2_const t.v out.v pow \"0.625 0.625 0.625 1\"");
}
void BM_VipsHistFind(benchmark::State& state) { vips(state, "vips hist_find in.v out.v"); }

} // namespace

BENCHMARK(BM_CurvesChannels)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CurvesComposite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsMaplut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Levels)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LevelsRecipe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VipsLinearPow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AreaHistogram)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurvesPaneHistogram)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsHistFind)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
