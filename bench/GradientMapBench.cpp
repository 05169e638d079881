// Gradients and colour lookups over 24-megapixel images through the image graph (all
// cores): a float noise image mapped through a four-stop gradient and through three curves,
// a linear and an angle gradient rendered as the gradient tool renders them (8-bit, dithered),
// and the gradient map's row loop on one thread. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

// Function-local statics, so the 24 million noise pixels are made once, on the first call, and the
// gradient map and curves benchmarks then read the same input.
const ci::Image& noiseImage() {
    static const std::vector<float> pixels = bench::noisePixels(1, kWidth * kHeight, bench::Alpha::varying);
    static const ci::Image image = bench::floatImage(pixels, kWidth, kHeight);
    return image;
}

// The colour stops are all opaque, so any translucency in the gradient comes from the opacity
// stops alone.
qic::ColorGradient fourStops() {
    auto g = *qic::ColorGradient::make({qic::ColorStop(qic::PixelRGBA32(0.1f, 0.0f, 0.4f, 1), 0.0),
                                        qic::ColorStop(qic::PixelRGBA32(0.9f, 0.2f, 0.1f, 1), 0.35, 0.3),
                                        qic::ColorStop(qic::PixelRGBA32(1.0f, 0.8f, 0.0f, 1), 0.7),
                                        qic::ColorStop(qic::PixelRGBA32(1, 1, 1, 1), 1.0, 0.7)},
                                       {qic::OpacityStop(1, 0), qic::OpacityStop(0.5, 1, 0.4)});
    return g;
}

template <typename Pixel>
void renderInto(benchmark::State& state, const ci::Image& image, ci::Format format) {
    // One buffer per pixel type, 6000 × 4000 × 4 = 96,000,000 elements, kept between benchmarks:
    // the two float ones share one and the two 8-bit ones another. Its old contents remain, and
    // two renders of the same type must not run at once.
    static std::vector<Pixel> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    bench::renderLoop(state, context, image, {0, 0, kWidth, kHeight}, format, out);
}

void BM_GradientMap24MP(benchmark::State& state) {
    const qic::ColorGradient g = fourStops();
    renderInto<float>(state, *qic::mapped(noiseImage(), g), ci::Format::RGBAf);
}

void BM_Curves24MP(benchmark::State& state) {
    std::vector<double> red(256), green(256), blue(256);
    // Dividing by 255 puts the table's ends at exactly 0 and 1. Entry 51 has x = 0.2, giving red
    // 0.04, green 0.8 and blue 0.2, so blue is the identity.
    for (std::size_t i = 0; i < 256; ++i) {
        const double x = static_cast<double>(i) / 255;
        red[i] = x * x, green[i] = 1 - x, blue[i] = x;
    }
    renderInto<float>(state, *qic::mapped(noiseImage(), red, green, blue), ci::Format::RGBAf);
}

void BM_LinearGradient24MP8BitDithered(benchmark::State& state) {
    const qic::ColorGradient g = fourStops();
    // The axis runs diagonally, so the colour changes along rows as well as down columns. The
    // angle benchmark passes no final argument, so the two timings differ by more than the
    // gradient's type.
    renderInto<std::uint8_t>(state, g.image(qic::GradientType::linear, {500, 300}, {5500, 3700}, qic::YAxis::down, 255),
                             ci::Format::RGBA8);
}

void BM_AngleGradient24MP8Bit(benchmark::State& state) {
    const qic::ColorGradient g = fourStops();
    // The first point is the image's centre, so the pixels cover the full turn around it.
    renderInto<std::uint8_t>(state, g.image(qic::GradientType::angle, {3000, 2000}, {4000, 2500}, qic::YAxis::down),
                             ci::Format::RGBA8);
}

void BM_GradientMapRow(benchmark::State& state) {
    const std::vector<float> in = bench::noisePixels(2, kWidth, bench::Alpha::varying);
    std::vector<float> out(in.size());
    // Computed before the loop, so the timing covers applying the table and not building it.
    const std::vector<std::byte> table = fourStops().computedMappingData();
    for (auto _ : state) {
        qic::gradientMapRow(in.data(), out.data(), kWidth, table);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
}

} // namespace

// Wall-clock time counts work done on other threads, which the main thread's processor time would
// miss.
BENCHMARK(BM_GradientMap24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Curves24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_LinearGradient24MP8BitDithered)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_AngleGradient24MP8Bit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_GradientMapRow);
