// Applying a filter to a 6000 × 4000 (24 MP) RGBA8 image: Invert unmasked (the fast path,
// the kind's own result) and under a uniform 0.5 mask (alpha removal, the masked blend and
// the alpha put back), rendered into RGBA8 on all cores; libvips in the same run as the peer
// (`vips invert`, and `vips invert` then `vips ifthenelse --blend` with a 0.5 mask), each
// figure its command line on .v files in a temporary folder (process start and output write
// included). Items are pixels.
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::int64_t kWidth = 6000;
constexpr std::int64_t kHeight = 4000;

struct Setup {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::InvertFilter> filter = qik::InvertFilter::make();
    std::shared_ptr<qik::PaintableMaskCanvas> mask = qik::PaintableMaskCanvas::make();
    ci::Image input = bench::noiseImage(11, kWidth, kHeight, bench::Alpha::opaque);

    Setup() {
        page->setSize({kWidth, kHeight});
        page->undoManager()->disableUndoRegistration();
        filter->setPage(page);
        mask->setPage(page);
        mask->setBackgroundColor(qic::PixelGray32{0.5f});
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void render(benchmark::State& state, const ci::Image& image) {
    static std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    bench::renderLoop(state, context, image, {0, 0, kWidth, kHeight}, ci::Format::RGBA8, out);
}

void BM_InvertApplyUnmasked(benchmark::State& state) {
    auto& s = setup();
    render(state, s.filter->apply(s.input, nullptr));
}

void BM_InvertApplyMaskedHalf(benchmark::State& state) {
    auto& s = setup();
    render(state, s.filter->apply(s.input, s.mask.get()));
}

// ---- the peer

void vips(benchmark::State& state, const std::string& commands) {
    static const bench::VipsPeer peer(
        "filter-bench", std::string("vips gaussnoise n.v " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                    " --mean 128 --sigma 60 && vips bandjoin \"n.v n.v n.v\" n3.v && "
                                    "vips bandjoin_const n3.v n4.v 255 && vips cast n4.v in.v uchar && "
                                    "vips black b.v " +
                                    std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                    " && vips linear b.v mask.v 1 128 --uchar && rm n.v n3.v n4.v b.v"));
    peer.run(state, commands, kWidth * kHeight, false);
}

void BM_VipsInvert(benchmark::State& state) { vips(state, "vips invert in.v out.v"); }
void BM_VipsInvertIfThenElseBlend(benchmark::State& state) {
    vips(state, "vips invert in.v inv.v && vips ifthenelse mask.v inv.v in.v out.v --blend");
}

} // namespace

BENCHMARK(BM_InvertApplyUnmasked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VipsInvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_InvertApplyMaskedHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_VipsInvertIfThenElseBlend)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
