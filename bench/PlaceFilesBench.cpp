// Placing three phone-sized pictures (6000 x 4000 RGB JPEGs) into a page as Place does,
// without its panel and dialog: each file read into a group layer, then the three inserted
// at the top of the page as one undo step. The pixels are a smooth gradient with a little
// seeded noise, so that the decoder does real work. The files are kept in
// $TMPDIR/qv-place-files-bench, where bench/place_files_peer.sh times `vips copy` of the
// same files to .v in the same session.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace {

constexpr std::uint32_t kPlaceWidth = 6000;
constexpr std::uint32_t kPlaceHeight = 4000;
constexpr int kPlacedFiles = 3;

// The outline of no panel: nothing to collapse or select.
class NoOutline final : public corvalo::LayerOutline {
public:
    void collapseItem(qik::GroupLayer&) override {}
    [[nodiscard]] std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel&) const override {
        return std::nullopt;
    }
    void selectRowIndexes(const std::set<int>&, bool) override {}
};

std::filesystem::path placeFilesFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "qv-place-files-bench";
}

// Written once per folder; an existing file of the run before is taken as it is.
std::vector<std::filesystem::path> pictureFiles() {
    const auto folder = placeFilesFolder();
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int n = 0; n < kPlacedFiles; ++n) {
        const auto file = folder / ("picture" + std::to_string(n + 1) + ".jpg");
        files.push_back(file);
        if (std::filesystem::exists(file)) {
            continue;
        }
        imageio::Image image;
        image.width = kPlaceWidth;
        image.height = kPlaceHeight;
        image.componentsPerPixel = 3;
        image.bytesPerRow = std::size_t(kPlaceWidth) * 3;
        imageio::ByteVector pixels(image.bytesPerRow * kPlaceHeight);
        std::mt19937 random(41 + unsigned(n));
        for (std::uint32_t y = 0; y < kPlaceHeight; ++y) {
            for (std::uint32_t x = 0; x < kPlaceWidth; ++x) {
                std::uint8_t* p = pixels.data() + std::size_t(y) * image.bytesPerRow + std::size_t(x) * 3;
                const unsigned noise = random() % 8;
                p[0] = std::uint8_t(x * 247 / kPlaceWidth + noise);
                p[1] = std::uint8_t(y * 247 / kPlaceHeight + noise);
                p[2] = std::uint8_t((x + y + 40 * unsigned(n)) % 248 + noise);
            }
        }
        image.pixels = imageio::Bytes(std::move(pixels));
        auto destination = imageio::ImageDestination::create("public.jpeg", 1);
        destination->addImage(image, {});
        if (!destination->finalize()) {
            return {};
        }
        const auto& data = destination->data();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    return files;
}

void BM_PlaceThreePictures(benchmark::State& state) {
    const auto files = pictureFiles();
    if (files.empty()) {
        state.SkipWithError("the pictures could not be written");
        return;
    }
    NoOutline outline;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = qik::Page::make();
        page->setSize({kPlaceWidth, kPlaceHeight});
        page->undoManager()->removeAllActions();
        state.ResumeTiming();
        std::vector<std::shared_ptr<qik::ImageLayer>> layers;
        for (const auto& file : files) {
            layers.push_back(corvalo::makeGroupLayer(file));
        }
        corvalo::insertGroupLayers(page.get(), layers, *page->rootLayer(), page->rootLayer()->layerCount(), outline);
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kPlacedFiles * kPlaceWidth * kPlaceHeight);
}

} // namespace

BENCHMARK(BM_PlaceThreePictures)->Unit(benchmark::kMillisecond)->UseRealTime();
