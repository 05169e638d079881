// Dirty rectangles of a brush stroke gathered between two renders of the page cache.
#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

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
