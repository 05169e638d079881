// The one write of a selection into a page's selection mask: a shape over a whole
// 24-megapixel (6000 × 4000) page combined in mode new, without feather and with a feather of
// 100 (a Gaussian of sigma 100 over the page), undo patch included; and the peer, vips
// gaussblur of a one-band 6000 × 4000 image at sigma 100, timed as a whole process (start-up
// and the output file included). Items are pixels.
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr std::int64_t kSelectionWidth = 6000, kSelectionHeight = 4000;

void BM_ApplyShapeImage(benchmark::State& state) {
    const double feather = static_cast<double>(state.range(0));
    auto page = qik::Page::make();
    page->setSize({kSelectionWidth, kSelectionHeight});
    auto controller = std::make_shared<qiktest::TestController>();
    controller->page = page;
    auto tool = qik::Tool::make<qik::RectangularSelectionTool>(controller);
    tool->setFeather(feather);
    // A rectangle a tenth in from every edge, white on black.
    const cg::Rect inner{{600, 400}, {4800, 3200}};
    const ci::Image shape = ci::Image::white().cropped(inner).compositedOver(ci::Image::black());
    fnd::UndoManager& undo = *page->selectionMask()->undoManager();
    for (auto _ : state) {
        tool->applyShapeImage(shape);
        state.PauseTiming();
        undo.runLoopCycle();
        undo.removeAllActions();
        controller->toolsContext().setSelectionMode(page->identifier(), qik::SelectionMode::newSelection);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSelectionWidth * kSelectionHeight);
}
BENCHMARK(BM_ApplyShapeImage)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VipsGaussblur(benchmark::State& state) {
    static const bench::VipsPeer peer("selection-bench",
                                      "vips black b.v 6000 4000 && vips draw_rect b.v 255 600 400 4800 3200 --fill && "
                                      "vips cast b.v in.v uchar && rm b.v");
    peer.run(state, "vips gaussblur in.v out.v 100", kSelectionWidth * kSelectionHeight);
}
BENCHMARK(BM_VipsGaussblur)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
