// Saving a layered page as PSD: eight 2048² noise layers over a 3072 × 2048 page and two
// fill layers (a colour and a gradient). The export renders the merged image of the page
// and every fill layer's content, then compresses and assembles the file. Measured beside it,
// the merged-image render alone as the export makes it (an RGBA buffer of the page), so that
// the writer's own work is the difference. Wall-clock: rendering and compression run in
// parallel. Beside them, the fills' second render and what any writer of the same bytes
// spends at least.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/compression/PackBits.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <cstring>
#include <functional>
#include <memory>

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

// The fill layers' content as the export renders it for their channels (straight colour, rows
// top first, into 8-bit buffers), beside the same fills inside the merged image: the part of
// the writer's own work that is a second render.
void BM_PSDExportFillRendersOnly(benchmark::State& state) {
    const auto page = layeredPage();
    for (auto _ : state) {
        const qik::FillRenders fills = qik::renderFillLayers(*page->rootLayer(), page->extent(), {0, 0});
        for (const auto& [layer, pixels] : fills) {
            auto buffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8,
                                                        qic::flippedVertically(pixels->image).unpremultiplied(),
                                                        pixels->extent, "");
            benchmark::DoNotOptimize(buffer);
        }
    }
}
BENCHMARK(BM_PSDExportFillRendersOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What no writer of the same file can go below, on the same threads: the saved file's bytes
// put into fresh memory (copied from a warm copy, in parallel), and each 2048-byte row of
// them counted as run-length packets, which deciding between packed and plain channels
// asks for.
const std::vector<std::uint8_t>& savedFile() {
    static const std::vector<std::uint8_t> file = qik::psdData({layeredPage()}, false);
    return file;
}

void BM_PSDExportFloorCopyIntoFreshFile(benchmark::State& state) {
    const auto& file = savedFile();
    constexpr std::size_t chunk = std::size_t{1} << 20;
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[file.size()]);
        qic::adviseLargePages(fresh.get(), file.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, file.size(), chunk), [&](const auto& range) {
            std::memcpy(fresh.get() + range.begin(), file.data() + range.begin(), range.size());
        });
        benchmark::DoNotOptimize(fresh.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PSDExportFloorCopyIntoFreshFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PSDExportFloorRowCount(benchmark::State& state) {
    const auto& file = savedFile();
    constexpr std::size_t row = 2048;
    for (auto _ : state) {
        const std::size_t packed = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, file.size() / row, 64), std::size_t{0},
            [&](const auto& rows, std::size_t sum) {
                for (std::size_t r = rows.begin(); r != rows.end(); ++r) {
                    sum += qck::packedSize({file.data() + r * row, row});
                }
                return sum;
            },
            std::plus<>());
        benchmark::DoNotOptimize(packed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_PSDExportFloorRowCount)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
