// The thumbnailer: 256-pixel thumbnails of a 6000 × 4000 native document of one page (its
// preview a JPEG) and of three pages (a PDF), in the process and as the desktop runs the
// command; beside vipsthumbnail of the same previews, taken out of the documents, in the same
// run. Each command is timed as a whole process, start-up and the PNG written included.
#include "Glimmora/Rendering/PreviewRenderer.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A page of a few hundred coloured rectangles, so that its JPEG has edges to code.
std::shared_ptr<qik::Page> busyPage(int width, int height, unsigned seed) {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({width, height});
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    for (int i = 0; i < 300; ++i) {
        const cg::Rect rect{unit(random) * width, unit(random) * height, 50 + unit(random) * 900,
                            50 + unit(random) * 700};
        const ci::Color color{unit(random), unit(random), unit(random), 1};
        canvas.setPixels(ci::Image::constant(color).cropped(rect), rect, qik::CoordinateSpace::page, page->bitDepth());
    }
    page->undoManager()->enableUndoRegistration();
    return page;
}

void write(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The documents and their previews, made once and removed at exit.
struct Files {
    fs::path folder;
    fs::path document[2];
    fs::path preview[2];

    Files() {
        folder = fs::temp_directory_path() / ("bench-previews-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const int pages[2] = {1, 3};
        for (int i = 0; i < 2; ++i) {
            auto container = qik::PageContainer::make();
            for (int p = 0; p < pages[i]; ++p) {
                container->addPage(busyPage(6000, 4000, unsigned(7 + p)));
            }
            document[i] = folder / ("pages-" + std::to_string(pages[i]) + ".corvalo");
            write(document[i], container->nativeFileData());
            preview[i] = folder / (i == 0 ? "preview.jpg" : "preview.pdf");
            write(preview[i], glimmora::PreviewRenderer::previewData(document[i]).bytes());
        }
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Files& files() {
    static const Files made;
    return made;
}

void runCommand(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
}

void BM_RendererThumbnail(benchmark::State& state) {
    const auto& f = files();
    const fs::path output = f.folder / "renderer.png";
    for (auto _ : state) {
        const auto image = glimmora::PreviewRenderer::renderFile(f.document[state.range(0)], 256);
        glimmora::writeFileInPlace(output, glimmora::pngData(image));
    }
    state.SetLabel(state.range(0) == 0 ? "one page, JPEG preview" : "three pages, PDF preview");
}
BENCHMARK(BM_RendererThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GlimmoraCommand(benchmark::State& state) {
    const auto& f = files();
    state.SetLabel(state.range(0) == 0 ? "one page, JPEG preview" : "three pages, PDF preview");
    runCommand(state, std::string(QV_GLIMMORA_PROGRAM) + " -s 256 '" + f.document[state.range(0)].string() + "' '" +
                          (f.folder / "command.png").string() + "'");
}
BENCHMARK(BM_GlimmoraCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VipsThumbnailPeer(benchmark::State& state) {
    const auto& f = files();
    state.SetLabel(state.range(0) == 0 ? "the extracted JPEG" : "the extracted PDF");
    runCommand(state, "vipsthumbnail '" + f.preview[state.range(0)].string() + "' -s 256 -o '" +
                          (f.folder / "vips.png").string() + "'");
}
BENCHMARK(BM_VipsThumbnailPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
