// Hue & Saturation (a master shift and one edited range), Selective Color, Color Balance and
// Vibrance on a 6000 × 4000 (24 MP) RGBA16 image, one thread and all cores (the first three
// also two and four), rendered into RGBA16; libvips in the same run as the peer (sRGB2HSV,
// linear, HSV2sRGB for the master shift; linear then a pow for the balance), each vips figure
// one command line on a .v file in a temporary folder (its process start and output write
// included). Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"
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

constexpr std::int64_t kWidth = 6000;
constexpr std::int64_t kHeight = 4000;

const ci::Image& inputImage() {
    static const ci::Image image = bench::noiseImage16(7, kWidth, kHeight);
    return image;
}

void render(benchmark::State& state, const ci::Image& image) {
    bench::renderWithThreads(state, image, {0, 0, kWidth, kHeight}, ci::Format::RGBA16);
}

void BM_HueSaturationMaster(benchmark::State& state) {
    auto filter = qik::HueSaturationFilter::make();
    filter->setHueAdjustment({std::nullopt, 40, 0.2, -0.1});
    render(state, filter->filteredImage(inputImage()));
}

void BM_HueSaturationRange(benchmark::State& state) {
    auto filter = qik::HueSaturationFilter::make();
    filter->setColorAdjustment(qik::HueColor::red, {std::nullopt, 30, -0.3, 0.1});
    render(state, filter->filteredImage(inputImage()));
}

void BM_SelectiveColor(benchmark::State& state) {
    auto filter = qik::SelectiveColorFilter::make();
    filter->setCorrection(qik::SelectiveColorRange::red, {0.2, -0.1, 0.1, 0.05});
    filter->setCorrection(qik::SelectiveColorRange::neutral, {0, 0, -0.1, 0.1});
    render(state, filter->filteredImage(inputImage()));
}

void BM_ColorBalance(benchmark::State& state) {
    auto filter = qik::ColorBalanceFilter::make();
    using T = qik::ColorBalanceFilter::TonalRange;
    filter->setBalance(T::shadows, {20.0 / 255, 0, -10.0 / 255});
    filter->setBalance(T::midtones, {0.1, -0.05, 0});
    filter->setBalance(T::highlights, {0, 10.0 / 255, 0});
    render(state, filter->filteredImage(inputImage()));
}

void BM_Vibrance(benchmark::State& state) {
    auto filter = qik::VibranceFilter::make();
    filter->setSaturation(-0.2);
    filter->setVibrance(0.5);
    render(state, filter->filteredImage(inputImage()));
}

// ---- the peer

void vips(benchmark::State& state, const std::string& commands) {
    static const bench::VipsPeer peer("color-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v\" n3.v && vips cast n3.v in.v uchar && rm n.v n3.v");
    peer.run(state, commands, kWidth * kHeight);
}

// The master shift: to HSV, hue turned and saturation scaled, back.
void BM_VipsHSVShift(benchmark::State& state) {
    vips(state, "vips sRGB2HSV in.v h.v && vips linear h.v s.v \"1 1.2 1\" \"28 0 0\" --uchar && "
                "vips HSV2sRGB s.v out.v");
}
// The balance: a levels step, then a per-channel power.
void BM_VipsLinearPow(benchmark::State& state) {
    vips(state, "vips linear -- in.v t.v \"1.1 1.05 1.08\" \"-20 -5 -10\" && "
                "vips math2_const t.v out.v pow \"0.95 1.03 1\"");
}

} // namespace

BENCHMARK(BM_HueSaturationMaster)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_VipsHSVShift)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_HueSaturationRange)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_SelectiveColor)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ColorBalance)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsLinearPow)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Vibrance)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
