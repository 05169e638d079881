// Saving a layered page as PSD: eight 2048² noise layers over a 3072 × 2048 page and two
// fill layers (a colour and a gradient). The export renders the merged image of the page
// and every fill layer's content, then compresses and assembles the file. Measured beside it,
// the merged-image render alone as the export makes it (an RGBA buffer of the page), so that
// the writer's own work is the difference. Wall-clock: rendering and compression run in
// parallel.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::int64_t kWidth = 3072, kHeight = 2048, kLayerSide = 2048;

std::shared_ptr<qik::Page> layeredPage() {
    auto page = qik::Page::make();
    page->setSize({kWidth, kHeight});
    page->undoManager()->disableUndoRegistration();
    for (int i = 0; i < 8; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const double x = i * 128.0, y = 0;
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(
            bench::noiseImage(static_cast<std::uint32_t>(i + 1), kLayerSide, kLayerSide, bench::Alpha::varying)
                .offset(x, y),
            {x, y, kLayerSide, kLayerSide}, qik::CoordinateSpace::page, 8);
        layer->setOpacity(0.8);
    }
    for (const auto type : {qik::FillGenerator::ContentType::color, qik::FillGenerator::ContentType::gradient}) {
        auto layer = qik::ContentLayer::make();
        auto canvas = qik::FillCanvas::make();
        canvas->fillGenerator()->setContentType(type);
        canvas->fillGenerator()->setColor(qic::PixelRGBA32(0.2f, 0.5f, 0.7f, 1.0f));
        layer->setContentCanvas(canvas);
        layer->setOpacity(0.3);
        page->rootLayer()->addLayer(layer);
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

void BM_PSDExportPage(benchmark::State& state) {
    const std::vector<std::shared_ptr<qik::Page>> pages{layeredPage()};
    for (auto _ : state) {
        auto data = qik::psdData(pages, false);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_PSDExportPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(2);

// The merged image as the export renders it: unpremultiplied, rows top first, into an RGB
// buffer of the document's depth.
void BM_PSDExportCompositeRenderOnly(benchmark::State& state) {
    const auto page = layeredPage();
    const cg::Rect rect{0, 0, static_cast<double>(kWidth), static_cast<double>(kHeight)};
    for (auto _ : state) {
        qic::RenderContext context;
        context.background = qic::Image::image(page->backgroundImage());
        const ci::Image merged = page->rootLayer()->outputImage(context).ciImage().cropped(rect).compositedOver(
            ci::Image::clear().cropped(rect));
        auto buffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8,
                                                    qic::flippedVertically(merged.unpremultiplied()), rect, "");
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_PSDExportCompositeRenderOnly)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->MinTime(2);

} // namespace
