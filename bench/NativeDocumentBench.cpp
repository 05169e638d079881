// Saving and opening a large native document: one 6000 x 4000 page at 16 bits with eight
// pixel layers, each a flat tint over a smaller centred rectangle. Throughput counts the raw
// layer pixels (8 x 6000 x 4000 x 4 x 2 bytes); the zlib figure compresses the same raw
// bytes of a smooth gradient of one layer's size at the default level, as the yardstick for the channel compression.
// The preview and the thumbnail are measured on their own, since every save renders both.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

namespace {

constexpr std::int64_t width = 6000;
constexpr std::int64_t height = 4000;
constexpr int layerCount = 8;
constexpr std::int64_t rawLayerBytes = width * height * 4 * 2;

std::shared_ptr<qik::PageContainer> makeDocument() {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({width, height});
    page->setBitDepth(16);
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    for (int i = 0; i < layerCount; ++i) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const float tint = static_cast<float>(i) / layerCount;
        // Each layer covers a smaller centred rectangle in its own tint, over transparency.
        const double inset = 200.0 * i;
        const cg::Rect area = rect.insetBy(inset, inset);
        const ci::Image fill = ci::Image::constant(ci::Color{tint, 0.2f, 1 - tint, 1}).cropped(area);
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(fill, rect, qik::CoordinateSpace::page, 16);
    }
    page->undoManager()->enableUndoRegistration();
    auto container = qik::PageContainer::make();
    container->addPage(page);
    return container;
}

const std::shared_ptr<qik::PageContainer>& document() {
    static const auto container = makeDocument();
    return container;
}

void BM_Save(benchmark::State& state) {
    const auto& container = document();
    for (auto _ : state) {
        auto bytes = container->nativeFileData();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Open(benchmark::State& state) {
    const auto bytes = document()->nativeFileData();
    for (auto _ : state) {
        auto container = qik::PageContainer::fromNativeFileData(bytes);
        benchmark::DoNotOptimize(container.get());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewJPEG(benchmark::State& state) {
    const auto& container = document();
    for (auto _ : state) {
        auto bytes = container->outputImageFileRepresentation("public.jpeg", false, false, 0.7);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_PreviewJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Thumbnail(benchmark::State& state) {
    const auto& container = document();
    for (auto _ : state) {
        auto bytes = container->thumbnailJPEG();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib on the raw bytes of one layer, at the default level.
void BM_ZlibOneLayer(benchmark::State& state) {
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(rawLayerBytes / 2));
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            auto* p = &raw[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = static_cast<std::uint16_t>(x * 65535 / width);
            p[1] = static_cast<std::uint16_t>(y * 65535 / height);
            p[2] = static_cast<std::uint16_t>(65535 - p[0]);
            p[3] = 65535;
        }
    }
    std::vector<Bytef> out(compressBound(static_cast<uLong>(rawLayerBytes)));
    for (auto _ : state) {
        uLongf length = static_cast<uLongf>(out.size());
        compress2(out.data(), &length, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(rawLayerBytes),
                  Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes);
}
BENCHMARK(BM_ZlibOneLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
