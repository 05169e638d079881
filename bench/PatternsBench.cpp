// Pattern files and thumbnails: a 2048 × 2048 RGB pattern (noise, so that its run-length rows
// hold what real tiles hold) written as a pattern file and read back, and the thumbnail of a
// 1000 × 250 tile (to 128 × 32) against `vips thumbnail` of a tile of that size in the same
// run. No peer on the system reads pattern files.
#include "BenchSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<qik::BitmapPattern> noiseTile(std::int64_t width, std::int64_t height) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    return std::make_shared<qik::BitmapPattern>(
        "bench", "Noise",
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8,
                                      bench::noiseImage(7, width, height, bench::Alpha::opaque), rect, ""));
}

const qik::BitmapPattern& largeTile() {
    static const auto tile = noiseTile(2048, 2048);
    return *tile;
}

void BM_PatternFileWrite2048(benchmark::State& state) {
    const auto& tile = largeTile();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto data = qik::patternFileData(tile);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void BM_PatternFileRead2048(benchmark::State& state) {
    static const auto file = qik::patternFileData(largeTile());
    for (auto _ : state) {
        std::vector<std::shared_ptr<qik::BitmapPattern>> patterns;
        qik::readPatternFileRecords(file, patterns);
        if (patterns.size() != 1) {
            state.SkipWithError("the file did not read back");
            return;
        }
        benchmark::DoNotOptimize(patterns.front().get());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

// A fresh pattern each time: a pattern keeps the thumbnail it made.
void BM_PatternThumbnail1000x250(benchmark::State& state) {
    const auto tile = noiseTile(1000, 250);
    for (auto _ : state) {
        const qik::BitmapPattern pattern(tile->identifier(), tile->localizedName(), tile->bitmap());
        const cg::Image& thumbnail = pattern.thumbnail();
        if (thumbnail.width() != 128 || thumbnail.height() != 32) {
            state.SkipWithError("not 128 x 32");
            return;
        }
        benchmark::DoNotOptimize(thumbnail.bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 250);
}

// The process and the file in vips's own format (loaded as it is mapped) are part of each run.
void BM_VipsThumbnail1000x250(benchmark::State& state) {
    static const bench::VipsPeer peer("pattern-bench", "vips gaussnoise n.v 1000 250 --mean 128 --sigma 60 && "
                                                       "vips bandjoin \"n.v n.v n.v\" n3.v && "
                                                       "vips cast n3.v in.v uchar && rm n.v n3.v");
    peer.run(state, "vips thumbnail in.v out.v 128", 1000 * 250, false);
}

} // namespace

BENCHMARK(BM_PatternFileWrite2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatternFileRead2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatternThumbnail1000x250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsThumbnail1000x250)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
