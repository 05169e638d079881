// The row loops a render ends with, on one thread: storing a tile's float row as 8-bit or
// 16-bit levels, the clamp of a layer's composite that also tells whether the row is plain, and the nine
// separable blends of a layer over an opaque page, the layer's alpha varying or all 1. Each at the
// widest lanes against the four-lane loops (the plain per-pixel code for the store) in the
// same run. A row of 512 pixels, a tile's width, stays in the first-level cache, so the rate
// is the loop's own. Items are pixels.
#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Format_p.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::int64_t kPixels = 512;

void BM_StoreRow(benchmark::State& state, ci::Format format, ci::lanes::Width width) {
    const std::vector<float> row = bench::noisePixels(5, kPixels, bench::Alpha::opaque);
    std::vector<unsigned char> out(ci::bytesPerPixel(format) * kPixels);
    for (auto _ : state) {
        ci::detail::storeRow(width, format, row.data(), out.data(), kPixels);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// overOne: every other pixel's alpha a hair above 1, as linear sampling of opaque levels can
// give it; the clamp mends those.
void BM_ClampRowTellingPlain(benchmark::State& state, ci::lanes::Width width, bool overOne) {
    std::vector<float> row = bench::noisePixels(6, kPixels, bench::Alpha::opaque);
    for (std::size_t i = 0; overOne && i < row.size(); i += 8) {
        row[i + 3] = 1.0000001f;
    }
    const ci::detail::ColorClampRange unit{{0, 0, 0, 0}, {1, 1, 1, 1}};
    std::vector<float> work(row.size());
    for (auto _ : state) {
        work = row;
        benchmark::DoNotOptimize(ci::detail::colorClampRowIsPlain(unit, work, width));
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Each iteration blends the nine modes, one after another, in place over the page's row, as
// the blend node runs them; items are pixels blended.
void BM_NineSeparableBlendRows(benchmark::State& state, ci::lanes::Width width, bench::Alpha layer) {
    const std::vector<float> fg = bench::noisePixels(7, kPixels, layer);
    const std::vector<float> page = bench::noisePixels(8, kPixels, bench::Alpha::opaque);
    std::vector<float> work(page.size());
    for (auto _ : state) {
        work = page;
        for (const auto mode : ci::detail::kSeparableBlends) {
            ci::detail::separableBlendRow(mode, fg, work, work, width);
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels * std::ssize(ci::detail::kSeparableBlends));
}

using ci::lanes::Width;
BENCHMARK_CAPTURE(BM_NineSeparableBlendRows, varyingFour, Width::four, bench::Alpha::varying);
BENCHMARK_CAPTURE(BM_NineSeparableBlendRows, varyingEight, Width::eight, bench::Alpha::varying);
BENCHMARK_CAPTURE(BM_NineSeparableBlendRows, opaqueFour, Width::four, bench::Alpha::opaque);
BENCHMARK_CAPTURE(BM_NineSeparableBlendRows, opaqueEight, Width::eight, bench::Alpha::opaque);
BENCHMARK_CAPTURE(BM_StoreRow, RGBA8four, ci::Format::RGBA8, Width::four);
BENCHMARK_CAPTURE(BM_StoreRow, RGBA8eight, ci::Format::RGBA8, Width::eight);
// The stroke's and the 16-bit page's rows.
BENCHMARK_CAPTURE(BM_StoreRow, RGBA16four, ci::Format::RGBA16, Width::four);
BENCHMARK_CAPTURE(BM_StoreRow, RGBA16eight, ci::Format::RGBA16, Width::eight);
BENCHMARK_CAPTURE(BM_ClampRowTellingPlain, plainFour, Width::four, false);
BENCHMARK_CAPTURE(BM_ClampRowTellingPlain, plainEight, Width::eight, false);
BENCHMARK_CAPTURE(BM_ClampRowTellingPlain, overOneFour, Width::four, true);
BENCHMARK_CAPTURE(BM_ClampRowTellingPlain, overOneEight, Width::eight, true);

} // namespace
