// Saving and opening a large native document: one 6000 x 4000 page at 16 bits with eight
// pixel layers, each a flat tint over a smaller centred rectangle. Throughput counts the raw
// layer pixels (8 x 6000 x 4000 x 4 x 2 bytes). The yardstick is zlib deflating those very
// bytes, read from the layers' own pixel buffers, at its default level and at the level the
// channel compression uses (2), and zlib at level 2 on the same channels in parallel (the
// bar). The preview and the thumbnail are measured on their own, since every save makes both:
// as a save makes them (one render shared, the thumbnail averaged down from the preview's
// pixels; their bar is a tenth of the save) and as the export and the thumbnail alone do.
// A page shown on screen has a published picture that shows every change; the saves "OnScreen"
// let the page's cache node publish first and take the preview from that picture, the
// "Snapshot" ones through the copy the application saves, which holds that picture; both read
// that picture's raster in place. The others save a page that has none (a plain copy, or a page
// never shown) and so composite it once. The pictures' share of a save is measured twice: as
// their own time against the save's, and as the save's time less that of the pages alone
// (`BM_SavePagesOnly`, the save without its preview and thumbnail).
// The open checks afterwards that the opened layers hold the saved pixels exactly; beside it
// runs the same open reading every layer's pixels in turn, as it did before.
#include <benchmark/benchmark.h>

// The input rows are read in place, never written.
#define ZLIB_CONST
#include <zlib.h>

#include <tbb/parallel_for.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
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
    std::size_t fileSize = 0;
    for (auto _ : state) {
        auto bytes = container->nativeFileData();
        benchmark::DoNotOptimize(bytes.data());
        fileSize = bytes.size();
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
    state.counters["ratio"] = static_cast<double>(rawLayerBytes * layerCount) / static_cast<double>(fileSize);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePagesOnly(benchmark::State& state) {
    const qik::Page& page = *(*document())[0];
    for (auto _ : state) {
        const qic::ReusedPlanes reuse;
        auto bytes = fnd::PropertyListEncoder{}.encode(page);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_SavePagesOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Every layer's pixel rows, top first, without row padding.
std::vector<std::byte> layerPixels(const qik::Page& page, std::int64_t index) {
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layer(index));
    const auto& buffer = static_cast<const qik::PaintableCanvas&>(*layer->contentCanvas()).pixelBuffer();
    if (!buffer) {
        return {};
    }
    const cg::Image image = (*buffer)->cgImage();
    std::vector<std::byte> bytes;
    for (std::size_t y = 0; y < image.height(); ++y) {
        const auto row = image.bytes().subspan(y * image.bytesPerRow(), image.width() * 8);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

void BM_Open(benchmark::State& state) {
    const auto bytes = document()->nativeFileData();
    std::shared_ptr<qik::PageContainer> opened;
    for (auto _ : state) {
        auto container = qik::PageContainer::fromNativeFileData(bytes);
        benchmark::DoNotOptimize(container.get());
        opened = std::move(container);
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
    // The round trip must keep every pixel, or the figure means nothing.
    const qik::Page& before = *(*document())[0];
    const qik::Page& after = *(*opened)[0];
    for (std::int64_t i = 0; i < layerCount; ++i) {
        if (after.rootLayer()->layerCount() != layerCount || layerPixels(after, i) != layerPixels(before, i)) {
            state.SkipWithError("the opened document's pixels differ from the saved ones");
            return;
        }
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open as it was before layers were decoded side by side: the same reading, each layer's
// pixels decoded when the reading meets them. Beside BM_Open it shows what the overlap gives.
void BM_OpenReadingLayersInOrder(benchmark::State& state) {
    const auto bytes = document()->nativeFileData();
    std::shared_ptr<qik::PageContainer> opened;
    for (auto _ : state) {
        const qic::ReusedPlanes reuse;
        fnd::PropertyListDecoder decoder;
        decoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] =
            std::make_shared<qik::PageContainerCodingContext>();
        auto container = decoder.decode<std::shared_ptr<qik::PageContainer>>(std::span<const std::uint8_t>(bytes));
        benchmark::DoNotOptimize(container.get());
        opened = std::move(container);
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_OpenReadingLayersInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePreviewAndThumbnail(benchmark::State& state) {
    const auto& container = document();
    for (auto _ : state) {
        auto pictures = container->savedPictures();
        if (!pictures.preview || !pictures.thumbnail) {
            state.SkipWithError("no preview or thumbnail");
            return;
        }
        benchmark::DoNotOptimize(pictures.preview->data());
    }
}
BENCHMARK(BM_SavePreviewAndThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document once its page's cache node has published a picture of all of it.
bool settleOnScreen(benchmark::State& state) {
    const auto& page = (*document())[0];
    using namespace std::chrono_literals;
    if (!dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); }, 300s)) {
        state.SkipWithError("the page's picture did not settle");
        return false;
    }
    return true;
}

void BM_SaveOnScreen(benchmark::State& state) {
    if (!settleOnScreen(state)) {
        return;
    }
    const auto& container = document();
    for (auto _ : state) {
        auto bytes = container->nativeFileData();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}

void BM_SavePreviewAndThumbnailOnScreen(benchmark::State& state) {
    if (!settleOnScreen(state)) {
        return;
    }
    BM_SavePreviewAndThumbnail(state);
}

// As the application saves: a snapshot taken on the main thread (a copy whose page holds the
// published picture) and encoded.
void BM_SaveSnapshotOnScreen(benchmark::State& state) {
    if (!settleOnScreen(state)) {
        return;
    }
    const auto& container = document();
    for (auto _ : state) {
        auto bytes = container->snapshot()->nativeFileData();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}

void BM_SnapshotPreviewAndThumbnailOnScreen(benchmark::State& state) {
    if (!settleOnScreen(state)) {
        return;
    }
    const auto& container = document();
    for (auto _ : state) {
        auto pictures = container->snapshot()->savedPictures();
        if (!pictures.preview || !pictures.thumbnail) {
            state.SkipWithError("no preview or thumbnail");
            return;
        }
        benchmark::DoNotOptimize(pictures.preview->data());
    }
}

// A page of many empty layers (as a file of thousands of them opens): the snapshot every save
// and autosave takes on the main thread, and the whole save. The copy checked each layer's
// identifiers against the group filled so far: 4000 layers saved in 24 s, 8000 in over 120 s.
// No peer keeps documents of layers, so none runs here.
std::shared_ptr<qik::PageContainer> manyLayersDocument(std::int64_t layers) {
    auto container = qik::PageContainer::make();
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({64, 64});
    {
        const qik::DeferredUniqueIDs uniqueIDs;
        for (std::int64_t i = 0; i < layers; ++i) {
            page->rootLayer()->addLayer(qik::ContentLayer::make());
        }
    }
    container->addPage(page, 0);
    return container;
}

void BM_SnapshotManyLayers(benchmark::State& state) {
    const auto container = manyLayersDocument(state.range(0));
    for (auto _ : state) {
        auto copy = container->snapshot();
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapshotManyLayers)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveSnapshotManyLayers(benchmark::State& state) {
    const auto container = manyLayersDocument(state.range(0));
    for (auto _ : state) {
        auto bytes = container->snapshot()->nativeFileData();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveSnapshotManyLayers)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// After the benchmarks of a page without a picture, since these let the page publish one.
BENCHMARK(BM_SaveOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePreviewAndThumbnailOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveSnapshotOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotPreviewAndThumbnailOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib over the raw rows of every layer's pixel buffer, as one stream.
void BM_ZlibSameBytes(benchmark::State& state) {
    const auto& page = (*document())[0];
    std::vector<cg::Image> layers;
    for (std::int64_t i = 0; i < page->rootLayer()->layerCount(); ++i) {
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(i));
        const auto& buffer = static_cast<const qik::PaintableCanvas&>(*layer->contentCanvas()).pixelBuffer();
        if (!buffer) {
            state.SkipWithError("a layer has no pixels");
            return;
        }
        layers.push_back((*buffer)->cgImage());
    }
    const auto level = static_cast<int>(state.range(0));
    std::vector<Bytef> out(1 << 20);
    std::int64_t bytes = 0;
    std::int64_t compressed = 0;
    for (auto _ : state) {
        z_stream stream{};
        deflateInit(&stream, level);
        compressed = 0;
        bytes = 0;
        for (const cg::Image& image : layers) {
            const std::size_t rowBytes = image.width() * 4 * 2;
            for (std::size_t y = 0; y < image.height(); ++y) {
                stream.next_in = reinterpret_cast<const Bytef*>(image.bytes().data() + y * image.bytesPerRow());
                stream.avail_in = static_cast<uInt>(rowBytes);
                bytes += static_cast<std::int64_t>(rowBytes);
                while (stream.avail_in > 0) {
                    stream.next_out = out.data();
                    stream.avail_out = static_cast<uInt>(out.size());
                    deflate(&stream, Z_NO_FLUSH);
                    compressed += static_cast<std::int64_t>(out.size() - stream.avail_out);
                }
            }
        }
        int result = Z_OK;
        while (result != Z_STREAM_END) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, Z_FINISH);
            compressed += static_cast<std::int64_t>(out.size() - stream.avail_out);
        }
        deflateEnd(&stream);
        benchmark::DoNotOptimize(compressed);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["ratio"] = compressed > 0 ? static_cast<double>(bytes) / static_cast<double>(compressed) : 0;
}
BENCHMARK(BM_ZlibSameBytes)->Arg(Z_DEFAULT_COMPRESSION)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bar of a save and an open: zlib at the channel level on the same channels, one plane
// per layer and component as the document stores them (16-bit samples, unfiltered), all
// planes at once on every core the process may use. The split is not timed.
std::vector<std::vector<Bytef>> channelPlanes() {
    const auto& page = (*document())[0];
    std::vector<std::vector<Bytef>> planes;
    for (std::int64_t i = 0; i < page->rootLayer()->layerCount(); ++i) {
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(i));
        const auto& buffer = static_cast<const qik::PaintableCanvas&>(*layer->contentCanvas()).pixelBuffer();
        if (!buffer) {
            return {};
        }
        const cg::Image image = (*buffer)->cgImage();
        for (int c = 0; c < 4; ++c) {
            auto& plane = planes.emplace_back(image.width() * image.height() * 2);
            for (std::size_t y = 0; y < image.height(); ++y) {
                const std::byte* row = image.bytes().data() + y * image.bytesPerRow();
                for (std::size_t x = 0; x < image.width(); ++x) {
                    std::memcpy(plane.data() + (y * image.width() + x) * 2, row + x * 8 + c * 2, 2);
                }
            }
        }
    }
    return planes;
}

std::vector<std::vector<Bytef>> deflatedInParallel(const std::vector<std::vector<Bytef>>& planes) {
    std::vector<std::vector<Bytef>> streams(planes.size());
    tbb::parallel_for(std::size_t{0}, planes.size(), [&](std::size_t i) {
        auto& out = streams[i];
        out.resize(compressBound(static_cast<uLong>(planes[i].size())));
        uLongf size = out.size();
        compress2(out.data(), &size, planes[i].data(), planes[i].size(), 2);
        out.resize(size);
    });
    return streams;
}

void BM_ZlibChannelsInParallel(benchmark::State& state) {
    const auto planes = channelPlanes();
    if (planes.empty()) {
        state.SkipWithError("a layer has no pixels");
        return;
    }
    for (auto _ : state) {
        auto streams = deflatedInParallel(planes);
        benchmark::DoNotOptimize(streams.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_ZlibChannelsInParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibInflateChannelsInParallel(benchmark::State& state) {
    const auto planes = channelPlanes();
    if (planes.empty()) {
        state.SkipWithError("a layer has no pixels");
        return;
    }
    const auto streams = deflatedInParallel(planes);
    for (auto _ : state) {
        std::vector<std::vector<Bytef>> out(planes.size());
        tbb::parallel_for(std::size_t{0}, planes.size(), [&](std::size_t i) {
            out[i].resize(planes[i].size());
            uLongf size = out[i].size();
            uncompress(out[i].data(), &size, streams[i].data(), streams[i].size());
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * rawLayerBytes * layerCount);
}
BENCHMARK(BM_ZlibInflateChannelsInParallel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
