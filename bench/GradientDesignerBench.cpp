// The gradient designer's work: a chosen picture averaged down to its 256-row target strip
// (once per picture, over every pixel), beside vips's box shrink of the same size to one column
// of 256 rows (a whole process: start-up and its own file read and write included); and one
// refinement step (a render of 256 pixels and the search over them).
#include "CorvaloApp/SharedWindows/GradientDesignerWindowController.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr std::int64_t kPictureWidth = 6000;
constexpr std::int64_t kPictureHeight = 4000;

using Strip = qic::PixelBuffer<qic::PixelARGB8>;

void BM_GradientDesignerAveragedStrip(benchmark::State& state) {
    const Strip picture(bench::noiseImage(11, kPictureWidth, kPictureHeight, bench::Alpha::opaque),
                        cg::Rect(0, 0, kPictureWidth, kPictureHeight), "");
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvalo::gradientDesign::averagedStrip(picture));
    }
    state.SetItemsProcessed(state.iterations() * kPictureWidth * kPictureHeight);
}
BENCHMARK(BM_GradientDesignerAveragedStrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsShrinkToStrip(benchmark::State& state) {
    static const bench::VipsPeer peer("gradient-designer-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 40 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in.v uchar && "
                                      "rm n.v n4.v");
    peer.run(state, "vips shrink in.v out.v 6000 15.625", kPictureWidth * kPictureHeight, false);
}
BENCHMARK(BM_VipsShrinkToStrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientDesignerRefineStep(benchmark::State& state) {
    // A target of random colours, so that every step finds a row to improve.
    std::mt19937 random(5);
    std::vector<std::uint8_t> levels(256 * 4);
    for (auto& level : levels) {
        level = static_cast<std::uint8_t>(random() & 0xff);
    }
    for (std::size_t i = 0; i < levels.size(); i += 4) {
        levels[i] = 255; // opaque: the alpha comes first
    }
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span<const std::uint8_t>(levels)), 4, 1, 256,
                                                  qic::PixelARGB8::ciFormat, qic::PixelARGB8::deviceColorSpace());
    const Strip target(image, cg::Rect(0, 0, 1, 256), "");
    const qic::ColorGradient gradient;
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvalo::gradientDesign::refined(gradient, target));
    }
}
BENCHMARK(BM_GradientDesignerRefineStep)->Unit(benchmark::kMicrosecond);

} // namespace
