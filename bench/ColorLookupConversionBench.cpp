// Baking adjustments into a colour lookup table, at 64 and 256 points per axis (a 512² and
// a 4096² lattice): the identity lattice alone; the whole bake through one or two Invert
// adjustments (lattice, render through the filters, .cube text, the text read back into
// the table); and the .cube reader alone. Items are lattice points.
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::int64_t points(std::int64_t n) { return n * n * n; }

void BM_IdentityLattice(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::ColorLookupTable::makeIdentityLatticeImage(n));
    }
    state.SetItemsProcessed(state.iterations() * points(n));
}

void BM_Bake(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto page = qik::Page::make();
    std::vector<std::shared_ptr<qik::Filter>> filters;
    for (std::int64_t i = 0; i < state.range(1); ++i) {
        auto filter = qik::InvertFilter::make();
        filter->setPage(page);
        // The second one blends, so that the render is more than one pointwise step.
        if (i == 1) {
            filter->setOpacity(0.5);
        }
        filters.push_back(filter);
    }
    for (auto _ : state) {
        const auto lattice = qik::ColorLookupTable::makeIdentityLatticeImage(n);
        ci::Image image = lattice->image();
        for (const auto& filter : filters) {
            image = filter->apply(image, nullptr);
        }
        benchmark::DoNotOptimize(qik::ColorLookupTable::fromLattice(image, n, "Bench", "Quorvin"));
    }
    state.SetItemsProcessed(state.iterations() * points(n));
}

void BM_ReadCube(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto lattice = qik::ColorLookupTable::makeIdentityLatticeImage(n);
    const auto table = qik::ColorLookupTable::fromLattice(lattice->image(), n, "Bench", "Quorvin");
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::ColorLookupTable(table.originalFileData(), std::string("Bench.cube")));
    }
    state.SetItemsProcessed(state.iterations() * points(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(table.originalFileData().size()));
}

BENCHMARK(BM_IdentityLattice)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bake)->Args({64, 1})->Args({64, 2})->Args({256, 1})->Args({256, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCube)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
