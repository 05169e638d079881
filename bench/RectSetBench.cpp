// Dirty rectangles of a brush stroke gathered between two renders of the page cache.
#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

static void BM_RectSetStrokeDabs(benchmark::State& state) {
    const int dabs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        qtk::RectSet set;
        for (int i = 0; i < dabs; ++i) {
            const double t = i * 0.05;
            set.add({1000 + 400 * std::cos(t), 1000 + 300 * std::sin(2 * t), 40, 40});
        }
        benchmark::DoNotOptimize(set.rects.data());
    }
    state.SetItemsProcessed(state.iterations() * dabs);
}
BENCHMARK(BM_RectSetStrokeDabs)->Arg(16)->Arg(128)->Arg(1024);

// The samples of a 10-px brush's stroke, as BM_BrushStrokeAllSamplesToPicture feeds them: a dab
// every pixel along a wave, each sample's 17 dabs (and the last sample's dab) in a set of their own.
static void BM_RectSetSampleOfSmallDabs(benchmark::State& state) {
    constexpr int kSamples = 120, kDabs = 17;
    std::int64_t added = 0;
    std::size_t pieces = 0;
    for (auto _ : state) {
        qtk::RectSet set;
        for (int sample = 0; sample < kSamples; ++sample) {
            set.removeAll();
            for (int i = 0; i <= kDabs; ++i) {
                const double x = 100 + sample * kDabs + i;
                const double y = 1000 + 300 * std::sin(x / 300);
                set.add(cg::Rect{std::floor(x) - 5.875 + 0.5, y - 5.875, 11.75, 11.75});
            }
            benchmark::DoNotOptimize(set.rects.data());
            added += kDabs + 1;
            pieces += set.count();
        }
    }
    state.SetItemsProcessed(added);
    // The rectangles a sample's set ends with (the stroke reports 33 a sample).
    state.counters["rects_per_sample"] =
        static_cast<double>(pieces) / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * kSamples));
}
BENCHMARK(BM_RectSetSampleOfSmallDabs);
