// The image-canvas adjustment kernels over a 12-megapixel float image through the image
// graph (all cores): the whole skin-softening recipe at the face size of half the shorter
// side, the edge-preserving box blur alone, the square and round erosions of defringe; and
// the texture synthesis of a defringe-sized fringe band. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 4000, kHeight = 3000;
constexpr cg::Rect kRect{0, 0, kWidth, kHeight};

// Opaque skin-toned float noise.
const ci::Image& source() {
    static const ci::Image image = [] {
        std::vector<float> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> jitter(-0.08f, 0.08f);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 0.8f + jitter(random);
            pixels[i + 1] = 0.6f + jitter(random);
            pixels[i + 2] = 0.45f + jitter(random);
            pixels[i + 3] = 1;
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), kWidth * 16, kWidth, kHeight, ci::Format::RGBAf)
            .insertingIntermediate();
    }();
    return image;
}

void run(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    bench::renderLoop(state, context, image, kRect, ci::Format::RGBAf, out);
}

void BM_SoftenedSkin(benchmark::State& state) { run(state, qik::adjustments::softenedSkin(source(), kHeight * 0.5)); }

void BM_BilateralBoxBlur(benchmark::State& state) {
    auto f = qik::bilateralBoxBlurFilter();
    f->setValue(ci::kInputImageKey, source());
    f->setValue(ci::kInputRadiusKey, static_cast<double>(state.range(0)));
    f->setValue(qik::kInputThresholdKey, 0.25);
    run(state, *f->outputImage());
}

void BM_Minimum(benchmark::State& state) {
    auto f = qik::minimumFilter();
    f->setValue(ci::kInputImageKey, source());
    f->setValue(ci::kInputRadiusKey, 5.0);
    f->setValue(qik::kInputCircularKey, static_cast<double>(state.range(0)));
    run(state, *f->outputImage());
}

// A 512 × 512 opaque square with a fringe band 4 pixels wide around a 500 × 500 core.
void BM_TextureSynthesisFringe(benchmark::State& state) {
    const cg::Rect all{0, 0, 512, 512}, core{6, 6, 500, 500}, band{10, 10, 492, 492};
    const ci::Image image = source().cropped(all);
    const ci::Image fill = ci::Image::black().cropped(core).compositedOver(ci::Image::white().cropped(all));
    const ci::Image take = ci::Image::black().cropped(band).compositedOver(ci::Image::white().cropped(core));
    const ci::Image known = image.cropped(core);
    for (auto _ : state) {
        qik::TextureSynthesis synthesis({0, 0, 512, 512});
        synthesis.maxPatchNeighbors = 9;
        synthesis.randomSearchesCount = 4096;
        benchmark::DoNotOptimize(synthesis.createTexture(qic::Image::image(image), all, qic::Image::mask(take),
                                                         qic::Image::image(known), qic::Image::mask(fill), 8, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * (512 * 512 - 500 * 500));
}

} // namespace

BENCHMARK(BM_SoftenedSkin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilateralBoxBlur)->Arg(8)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Minimum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureSynthesisFringe)->Unit(benchmark::kMillisecond)->UseRealTime();
