// Outlines of a 4000 × 4000 mask holding a grid of rings (a region and a hole each) and
// scattered single pixels: many short boundaries, as a thresholded layer of text gives.
#include "QuorvinImageCore/Paths/OutlineTracing.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

static std::vector<std::uint8_t> makeMask(std::size_t side) {
    std::vector<std::uint8_t> mask(side * side, 0);
    for (std::size_t y = 0; y + 16 <= side; y += 16) {
        for (std::size_t x = 0; x + 16 <= side; x += 16) {
            for (std::size_t dy = 2; dy < 12; ++dy) {
                for (std::size_t dx = 2; dx < 12; ++dx) {
                    const bool hole = dx > 4 && dx < 9 && dy > 4 && dy < 9;
                    mask[(y + dy) * side + x + dx] = hole ? 0 : 255;
                }
            }
            mask[(y + 14) * side + x + 14] = 255;
        }
    }
    return mask;
}

static void BM_TraceOutlinePaths(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> mask = makeMask(side);
    std::size_t paths = 0;
    for (auto _ : state) {
        const std::vector<qic::Path> result = qic::traceOutlinePaths(mask, side, side, side);
        paths = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["paths"] = static_cast<double>(paths);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side * side));
}
BENCHMARK(BM_TraceOutlinePaths)->Arg(4000)->Unit(benchmark::kMillisecond);
