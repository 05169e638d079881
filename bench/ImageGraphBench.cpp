// Renders of the image graph: a large Gaussian blur, a stack of blended layers, and a small
// render from a large layered graph. bench/vips_peer.sh times libvips on the same work.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

// Opaque noise, or noise with varying alpha (premultiplied), as RGBA8.
ci::Image noiseImage(std::uint32_t seed, bool opaque) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth * kHeight * 4));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t r = random();
        const std::uint8_t a = opaque ? 255 : static_cast<std::uint8_t>(r >> 24);
        for (int c = 0; c < 3; ++c)
            bytes[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255) * a / 255);
        bytes[i + 3] = a;
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), kWidth * 4, kWidth, kHeight, ci::Format::RGBA8);
}

void renderRGBA8(benchmark::State& state, const ci::Image& image, const cg::Rect& rect) {
    ci::Context context;
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h * 4));
    for (auto _ : state) {
        context.render(
            image, rect,
            ci::RenderDestination::memory(out.data(), w, h, static_cast<std::size_t>(w) * 4, ci::Format::RGBA8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_GaussianBlurSigma10(benchmark::State& state) {
    const ci::Image blurred = noiseImage(1, true).applyingGaussianBlur(10).cropped({0, 0, kWidth, kHeight});
    renderRGBA8(state, blurred, {0, 0, kWidth, kHeight});
}
BENCHMARK(BM_GaussianBlurSigma10)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_TenLayersNineBlendModes(benchmark::State& state) {
    const char* modes[] = {"CIDarkenBlendMode",    "CIMultiplyBlendMode",   "CILightenBlendMode",
                           "CIScreenBlendMode",    "CIOverlayBlendMode",    "CISoftLightBlendMode",
                           "CIHardLightBlendMode", "CIDifferenceBlendMode", "CIExclusionBlendMode"};
    ci::Image page = noiseImage(100, true);
    for (std::uint32_t i = 0; i < 9; ++i)
        page = noiseImage(101 + i, false).applyingFilter(modes[i], {{"inputBackgroundImage", page}});
    renderRGBA8(state, page, {0, 0, kWidth, kHeight});
}
BENCHMARK(BM_TenLayersNineBlendModes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// 20 layers over a square canvas of the given side; a 256 × 256 render of it.
void BM_SmallRenderOfLayeredGraph(benchmark::State& state) {
    const double side = static_cast<double>(state.range(0));
    ci::Image page = ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, side, side});
    for (int i = 0; i < 20; ++i)
        page = ci::Image::constant({0.05 * i, 0.5, 0.2, 0.5})
                   .cropped({side * 0.01 * i, side * 0.02 * i, side * 0.8, side * 0.7})
                   .applyingFilter(i % 2 ? "CIMultiplyBlendMode" : "CISourceOverCompositing",
                                   {{"inputBackgroundImage", page}});
    renderRGBA8(state, page, {300, 300, 256, 256});
}
BENCHMARK(BM_SmallRenderOfLayeredGraph)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
