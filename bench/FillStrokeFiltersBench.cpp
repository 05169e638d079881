// The fill and stroke filters on a 6000 × 4000 (24 MP) page, RGBA 8-bit and float, one thread
// and all cores (threads 1 and 0), rendered over the page into memory of its own format: the
// pattern fill of a 250 × 250 tile (the tile kernel under the placement; the platform's affine
// tile of the same tile beside it, as patterns were tiled before), the linear gradient
// fill, and the stroke band at radius 4 and 100 outside a 5000 × 3000 rectangle, its masks made
// anew each iteration (the distance map and its accumulator included). The band's mask is also
// timed with the distance search at 250 pixels, as the band was first searched, against the
// search that stops at ⌈r⌉ + 1.
//
// Peer in the same run: vips replicate of the same tile to the page's size, as a command
// (process start and output write included, VIPS_CONCURRENCY matching the threads). The
// gradient and the stroke have no peer. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kFillWidth = 6000;
constexpr std::int64_t kFillHeight = 4000;
constexpr std::int64_t kFillTile = 250;
const cg::Rect kFillArea{0, 0, kFillWidth, kFillHeight};
const cg::Rect kStrokeShape{500, 500, 5000, 3000};

const std::shared_ptr<qik::Page>& fillPage() {
    static const std::shared_ptr<qik::Page> page = [] {
        auto p = qik::Page::make();
        p->setSize({kFillWidth, kFillHeight});
        return p;
    }();
    return page;
}

std::shared_ptr<qik::BitmapPattern> fillBenchPattern() {
    static const auto pattern = [] {
        const ci::Image tile = bench::noiseImage(23, kFillTile, kFillTile, bench::Alpha::opaque);
        auto buffer =
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, tile, {0, 0, kFillTile, kFillTile}, "");
        return std::make_shared<qik::BitmapPattern>("bench-tile", "Noise", std::move(buffer));
    }();
    return pattern;
}

void renderFill(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kFillWidth * kFillHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    bench::renderLoop(state, context, image, kFillArea, state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf,
                      out);
}

void BM_PatternFill(benchmark::State& state) {
    const auto fill = qik::FillFilter::make();
    fill->setPage(fillPage());
    fill->setContentType(qik::FillFilter::ContentType::pattern);
    fill->setPattern(fillBenchPattern());
    renderFill(state, fill->filteredImage(ci::Image::empty()));
}

// What patterns were tiled with before the tile kernel: the platform's affine tile.
void BM_AffineTileFill(benchmark::State& state) {
    const ci::Image tile = bench::noiseImage(23, kFillTile, kFillTile, bench::Alpha::opaque);
    renderFill(state, tile.applyingFilter("CIAffineTile",
                                          {{std::string(ci::kInputTransformKey), cg::AffineTransform::identity()}})
                          .cropped(kFillArea));
}

void BM_GradientFill(benchmark::State& state) {
    const auto fill = qik::FillFilter::make();
    fill->setPage(fillPage());
    fill->setContentType(qik::FillFilter::ContentType::gradient);
    fill->alignTo(kFillArea);
    renderFill(state, fill->filteredImage(ci::Image::empty()));
}

// A new filter each iteration, so its masks are made again.
void BM_StrokeBand(benchmark::State& state) {
    static std::vector<float> out(static_cast<std::size_t>(kFillWidth * kFillHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    const ci::Image shape = ci::Image::constant({1, 1, 1, 1}).cropped(kStrokeShape);
    const ci::Format format = state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf;
    for (auto _ : state) {
        const auto stroke = qik::StrokeFilter::make();
        stroke->setPage(fillPage());
        stroke->setRadius(static_cast<double>(state.range(2)));
        const ci::Image band = stroke->filteredImage(shape);
        context.render(band, kFillArea,
                       ci::RenderDestination::memory(out.data(), kFillWidth, kFillHeight,
                                                     static_cast<std::size_t>(kFillWidth) * ci::bytesPerPixel(format),
                                                     format));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFillWidth * kFillHeight);
}

// The band's coverage alone, the distances searched as far as `reach`, rendered once.
void BM_StrokeMaskSearch(benchmark::State& state) {
    static std::vector<float> out(static_cast<std::size_t>(kFillWidth * kFillHeight * 4));
    const double r = static_cast<double>(state.range(0));
    const double reach = state.range(1) == 0 ? std::ceil(r) + 1 : 250;
    const ci::Context context;
    const ci::Image shape = ci::Image::constant({1, 1, 1, 1}).cropped(kStrokeShape);
    const cg::Rect map = kStrokeShape.insetBy(-reach, -reach);
    for (auto _ : state) {
        const ci::Image mask = qic::maskFromTransparency(qic::bySettingExtent(shape, kStrokeShape.insetBy(-1, -1)));
        const ci::Image outline =
            qic::threshold(mask.compositedOver(ci::Image::black()).cropped(map), 0.5).clampedToExtent();
        auto sobel = std::make_shared<qic::QICSobelFilter>();
        sobel->setInputImage(outline);
        const ci::Image distances = qic::edtMap(sobel->outputImage()->cropped(map), map, reach);
        const ci::Image coverage = qic::saturated(distances.applyingFilter(
            "CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputGVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputBVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputBiasVectorKey), ci::Vector{r, r, r, 0}}}));
        context.render(coverage.cropped(kFillArea), kFillArea,
                       ci::RenderDestination::memory(out.data(), kFillWidth, kFillHeight,
                                                     static_cast<std::size_t>(kFillWidth) * 16, ci::Format::RGBAf));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFillWidth * kFillHeight);
}

void BM_VipsReplicate(benchmark::State& state) {
    static const bench::VipsPeer peer("fill-stroke-filters-bench",
                                      "vips gaussnoise n.v 250 250 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v t8.v uchar && "
                                      "vips cast n4.v tf.v float && rm n.v n4.v");
    const std::string tile = state.range(1) == 8 ? "t8.v" : "tf.v";
    peer.run(state, "vips replicate " + tile + " out.v 24 16", kFillWidth * kFillHeight);
}

void fillRendered(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

void fillPeerCommand(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

void strokeRendered(benchmark::internal::Benchmark* b) {
    for (const int radius : {4, 100}) {
        for (const int depth : {8, 32}) {
            for (const int threads : {1, 0}) {
                b->Args({threads, depth, radius});
            }
        }
    }
    b->ArgNames({"threads", "bits", "radius"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

} // namespace

BENCHMARK(BM_PatternFill)->Apply(fillRendered);
BENCHMARK(BM_AffineTileFill)->Apply(fillRendered);
BENCHMARK(BM_VipsReplicate)->Apply(fillPeerCommand);
BENCHMARK(BM_GradientFill)->Apply(fillRendered);
BENCHMARK(BM_StrokeBand)->Apply(strokeRendered);
BENCHMARK(BM_StrokeMaskSearch)
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->ArgNames({"radius", "search250"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
