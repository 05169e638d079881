// The Color Lookup adjustment on a 4096 × 4096 RGBA8 noise image: through a 33-point table
// (the colour-cube kernel, trilinear), and through an ICC profile (the Little CMS processor
// kernel, 8-bit, a device link made from the same table and an abstract Lab profile between
// two sRGB working profiles); and the .cube reader on a 64-point file. Items are pixels
// (table points for the reader). The peers' figures come from color_lookup_peer.sh, run in
// the same session: `convert -hald-clut` and `vips icc_transform` on the same size.
#include "BenchSupport.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSide = 4096;

// A warming curve on every axis, n points per axis, red fastest.
std::string tableText(int n) {
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    char row[64];
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const double d = n - 1;
                std::snprintf(row, sizeof row, "%0.6f %0.6f %0.6f\n", std::sqrt(r / d), g / d, std::pow(b / d, 1.5));
                text += row;
            }
        }
    }
    return text;
}

qik::ColorLookupTable table(int n) {
    const std::string text = tableText(n);
    return qik::ColorLookupTable(fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end())), "bench.cube");
}

std::vector<std::uint8_t> labAbstractProfile() {
    cmsHPROFILE profile = cmsCreateBCHSWabstractProfile(33, 10, 1.1, 5, 0, 0, 0);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void run(benchmark::State& state, const ci::Image& image) {
    const ci::Context context;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide * kSide) * 4);
    bench::renderLoop(state, context, image, {0, 0, kSide, kSide}, ci::Format::RGBA8, out);
}

void BM_TablePath33(benchmark::State& state) {
    auto filter = qik::ColorLookupFilter::make();
    filter->setLookupTable(table(33));
    run(state, filter->filteredImage(bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque)));
}

void BM_ProfilePathDeviceLink33(benchmark::State& state) {
    const auto transform = qik::LCMSTransform::make(table(33).deviceLinkProfileData(), std::nullopt);
    run(state, qik::applyingProfileTransform(bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque), transform));
}

void BM_ProfilePathAbstract(benchmark::State& state) {
    const auto transform = qik::LCMSTransform::make(labAbstractProfile(), std::nullopt);
    run(state, qik::applyingProfileTransform(bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque), transform));
}

void BM_ReadCube64(benchmark::State& state) {
    const std::string text = tableText(64);
    const fnd::plist::Data bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::ColorLookupTable(bytes, std::string("bench.cube")));
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_TablePath33)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilePathDeviceLink33)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilePathAbstract)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCube64)->Unit(benchmark::kMillisecond);

} // namespace
