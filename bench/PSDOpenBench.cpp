// Opening a PSD file as a document does: the file's pages read into a fresh container,
// layers, masks and alpha channels built through the model. One file is the largest one of
// the shared corpus (files made by other programs) that opens, read from bytes in memory,
// so the figure follows a real document; without the corpus that benchmark is skipped. The
// other is a 6000 x 4000 page of four 8-bit noise layers (456 MB of pixels with the merged
// image), written by the export, opened from its path as the application opens it (the
// file read by ranges) and rendered; its peer is `vips copy` of the same file into a PNG,
// timed as a whole process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/ci/Context.hpp"
#include "Platform/imageio/Bytes.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "bench/BenchSupport.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest file of the corpus that opens (the reader refuses some colour modes), or an
// empty path without one.
fs::path largestOpeningCorpusFile() {
    const fs::path root = fs::path(QV_CORPUS_DIR) / "psd";
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".psd" || ext == ".psb")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) > fs::file_size(b); });
    for (const auto& path : files) {
        try {
            auto container = qik::PageContainer::make();
            qik::readPSD(*container, imageio::Bytes(readFile(path)));
            return path;
        } catch (const std::exception&) {
        }
    }
    return {};
}

void BM_PSDOpenLargestCorpusFile(benchmark::State& state) {
    static const fs::path path = largestOpeningCorpusFile();
    if (path.empty()) {
        state.SkipWithError("no PSD corpus");
        return;
    }
    const imageio::Bytes bytes(readFile(path));
    state.SetLabel(path.filename().string());
    for (auto _ : state) {
        auto container = qik::PageContainer::make();
        qik::readPSD(*container, bytes);
        benchmark::DoNotOptimize(container->count());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

constexpr std::int64_t kWidth = 6000, kHeight = 4000;

// The four-layer file, written once into a folder of this process (removed at exit): an
// opaque bottom layer and three of varying alpha, each covering the page.
const fs::path& fourLayerFile() {
    static const fs::path path = [] {
        auto page = qik::Page::make();
        page->setSize({kWidth, kHeight});
        page->undoManager()->disableUndoRegistration();
        for (int i = 0; i < 4; ++i) {
            auto layer = qik::ContentLayer::make();
            page->rootLayer()->addLayer(layer);
            auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
            canvas.setPixels(bench::noiseImage(static_cast<std::uint32_t>(i + 1), kWidth, kHeight,
                                               i == 0 ? bench::Alpha::opaque : bench::Alpha::varying),
                             {0, 0, static_cast<double>(kWidth), static_cast<double>(kHeight)},
                             qik::CoordinateSpace::page, 8);
        }
        page->undoManager()->enableUndoRegistration();
        const std::vector<std::uint8_t> data = qik::psdData({page}, false);
        const fs::path folder = fs::temp_directory_path() / ("psd-open-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const fs::path file = folder / "four-layers.psd";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        std::atexit(
            [] { fs::remove_all(fs::temp_directory_path() / ("psd-open-bench-" + std::to_string(::getpid()))); });
        return file;
    }();
    return path;
}

// Open and render of the whole page into RGBA8 rows, as a window shows the opened document.
void BM_PSDOpenAndRenderFourLayers(benchmark::State& state) {
    const fs::path& path = fourLayerFile();
    std::vector<std::byte> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    for (auto _ : state) {
        const auto container = qik::openDocument(path);
        const auto page = container->pages().front();
        qic::RenderContext render;
        render.background = qic::Image::image(page->backgroundImage());
        context.render(page->rootLayer()->outputImage(render).ciImage(),
                       {0, 0, static_cast<double>(kWidth), static_cast<double>(kHeight)},
                       ci::RenderDestination::memory(out.data(), kWidth, kHeight, static_cast<std::size_t>(kWidth) * 4,
                                                     ci::Format::RGBA8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_VipsCopyFourLayerPSD(benchmark::State& state) {
    static const bench::VipsPeer peer("psd-open-peer", "cp " + fourLayerFile().string() + " four-layers.psd");
    peer.run(state, "vips copy four-layers.psd x.png", kWidth * kHeight, false);
}

} // namespace

BENCHMARK(BM_PSDOpenLargestCorpusFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSDOpenAndRenderFourLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsCopyFourLayerPSD)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
