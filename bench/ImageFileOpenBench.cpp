// Opening a phone-sized picture (6000 x 4000 RGB) as a document does: the file decoded into
// the layer's surface and turned into its pixels there. Upright, upside down (turned in
// place) and turned a quarter (placed a window of rows at a time), as JPEG and as PNG; the
// pixels are a smooth gradient with a little seeded noise, so that the decoders do real work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string_view>

#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace {

constexpr std::uint32_t width = 6000;
constexpr std::uint32_t height = 4000;

imageio::Bytes pictureFile(std::string_view type, std::int64_t orientation) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.componentsPerPixel = 3;
    image.bytesPerRow = std::size_t(width) * 3;
    imageio::ByteVector pixels(image.bytesPerRow * height);
    std::mt19937 random(41);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + std::size_t(y) * image.bytesPerRow + std::size_t(x) * 3;
            const unsigned noise = random() % 8;
            p[0] = std::uint8_t(x * 247 / width + noise);
            p[1] = std::uint8_t(y * 247 / height + noise);
            p[2] = std::uint8_t((x + y) % 248 + noise);
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImagePropertyOrientation, imageio::PropertyValue(orientation));
    auto destination = imageio::ImageDestination::create(type, 1);
    destination->addImage(image, properties);
    if (!destination->finalize()) {
        return {};
    }
    return imageio::Bytes(destination->data());
}

void BM_OpenPicture(benchmark::State& state, std::string_view type) {
    const imageio::Bytes file = pictureFile(type, state.range(0));
    if (file.empty()) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    qik::ImportFile import;
    import.regularFileContents = file;
    for (auto _ : state) {
        std::shared_ptr<qik::Page> page;
        qik::importImage(import, type, [&](const std::shared_ptr<qik::Page>& made) { page = made; });
        benchmark::DoNotOptimize(page);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * width * height);
}

} // namespace

BENCHMARK_CAPTURE(BM_OpenPicture, jpeg, std::string_view("public.jpeg"))
    ->ArgName("orientation")
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenPicture, png, std::string_view("public.png"))
    ->ArgName("orientation")
    ->Arg(1)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
