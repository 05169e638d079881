// Distance maps of a 4000 × 4000 mask: the exact Euclidean transform on raw floats (linear
// time, so the rate in pixels per second stays flat as the mask grows or the radius widens),
// and the two distance maps rendered through the image graph (all cores) into a float grey
// destination; and a page's kept chamfer map after a change of all of it against one after a
// brush dab, which redoes only the dab's neighbourhood. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/DistanceTransform.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// Scattered discs of coverage, about one pixel in ten covered.
std::vector<float> discs(std::int64_t side) {
    std::vector<float> mask(static_cast<std::size_t>(side * side), 0);
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int64_t> at(0, side - 1);
    for (std::int64_t n = side * side / 2000; n > 0; --n) {
        const std::int64_t cx = at(random), cy = at(random);
        for (std::int64_t y = std::max<std::int64_t>(0, cy - 8); y < std::min(side, cy + 8); ++y) {
            for (std::int64_t x = std::max<std::int64_t>(0, cx - 8); x < std::min(side, cx + 8); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 64) {
                    mask[static_cast<std::size_t>(y * side + x)] = 1;
                }
            }
        }
    }
    return mask;
}

void BM_EuclideanDistanceTransform(benchmark::State& state) {
    const std::int64_t side = state.range(0);
    const double radius = static_cast<double>(state.range(1));
    const std::vector<float> mask = discs(side);
    std::vector<float> out(mask.size());
    for (auto _ : state) {
        const bool ok = ci::euclideanDistanceTransform(mask.data(), static_cast<std::size_t>(side), out.data(),
                                                       static_cast<std::size_t>(side), side, side, radius);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EuclideanDistanceTransform)
    ->Args({1000, 1 << 20})
    ->Args({4000, 16})
    ->Args({4000, 1 << 20})
    ->Unit(benchmark::kMillisecond);

ci::Image discsImage(std::int64_t side) {
    const std::vector<float> mask = discs(side);
    std::vector<float> rgba;
    rgba.reserve(mask.size() * 4);
    for (float v : mask) {
        rgba.insert(rgba.end(), {v, v, v, v});
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(side) * 16, side, side,
                                 ci::Format::RGBAf);
}

template <ci::Image (*Map)(const ci::Image&, const cg::Rect&, double)>
void renderMap(benchmark::State& state) {
    constexpr std::int64_t side = 4000;
    const std::vector<float> mask = discs(side);
    std::vector<float> rgba;
    rgba.reserve(mask.size() * 4);
    for (float v : mask) {
        rgba.insert(rgba.end(), {v, v, v, 1});
    }
    const ci::Image image =
        ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), side * 16, side, side, ci::Format::RGBAf);
    const cg::Rect rect(0, 0, side, side);
    std::vector<float> out(static_cast<std::size_t>(side * side));
    const ci::Context context({.cacheIntermediates = false});
    for (auto _ : state) {
        context.render(Map(image, rect, 16), rect,
                       ci::RenderDestination::memory(out.data(), side, side, side * 4, ci::Format::Lf));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_EdtMapRender(benchmark::State& state) { renderMap<qic::edtMap>(state); }
void BM_ChamferMapRender(benchmark::State& state) { renderMap<qic::distanceMap>(state); }
BENCHMARK(BM_EdtMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChamferMapRender)->Unit(benchmark::kMillisecond)->UseRealTime();

// The outer map of a 4000 × 4000 page's discs at a search radius of 16, asked for again after
// its input announced a change: of the whole page (the field made again) or of a 32 × 32 dab
// (its neighbourhood patched in). The map is asked for, not rendered: what a layer's effects
// read from it is their own cost.
void keptMapAfterAChange(benchmark::State& state, const cg::Rect& change) {
    constexpr std::int64_t side = 4000;
    const auto input = std::make_shared<qic::StaticImageProvider>(qic::Image::image(discsImage(side)));
    const auto map = qic::DistanceMapNode::make(qic::DistanceMapNode::DistanceMapType::outer, 16);
    map->setExtent({0, 0, side, side});
    map->setInputImageProvider(input);
    const qic::RenderContext context;
    benchmark::DoNotOptimize(map->outputImage(context));
    for (auto _ : state) {
        input->broadcastOutputImageChange(change);
        benchmark::DoNotOptimize(map->outputImage(context));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(change.width() * change.height()));
}

void BM_KeptChamferMapAfterAWholeChange(benchmark::State& state) { keptMapAfterAChange(state, {0, 0, 4000, 4000}); }
void BM_KeptChamferMapAfterADab(benchmark::State& state) { keptMapAfterAChange(state, {1984, 1984, 32, 32}); }
BENCHMARK(BM_KeptChamferMapAfterAWholeChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeptChamferMapAfterADab)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
