// Writing a large layered document as a PSD file: twenty 4000 x 3000 pixel layers and their
// composite, 8-bit layers as RLE and 16-bit layers as zip with prediction, all in memory.
// The layers share one content image (what is measured is the compression and assembly of
// every layer's channels, which is the same work for different pixels of this kind): a
// painted-looking picture, flat in most places, with gradients and noise in a band.
// Layers are compressed in parallel, so times are wall-clock. Throughput counts the raw
// channel bytes of the layers and the composite.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

namespace {

constexpr std::int64_t width = 4000;
constexpr std::int64_t height = 3000;
constexpr int layerCount = 20;

template <typename Element>
qic::AnyPixelBuffer makeImage(unsigned seed) {
    using Component = typename Element::ComponentType;
    const double scale = sizeof(Component) == 1 ? 255.0 : 65535.0;
    std::mt19937 noise(seed);
    std::uniform_int_distribution<int> jitter(-2, 2);
    std::vector<qic::ChannelData<Component>> channels;
    for (int c = 0; c < 4; ++c) {
        std::vector<Component> samples(static_cast<std::size_t>(width * height));
        for (std::int64_t y = 0; y < height; ++y) {
            const bool band = y > height / 3 && y < height * 2 / 3;
            for (std::int64_t x = 0; x < width; ++x) {
                double v = c == 3 ? 1.0 : 0.2 + 0.1 * c;
                double n = 0;
                if (band) {
                    v = c == 3 ? 1.0 : 0.5 + 0.5 * std::sin((x * (c + 1) + y) * 0.001);
                    n = c == 3 ? 0 : jitter(noise);
                }
                samples[static_cast<std::size_t>(y * width + x)] =
                    static_cast<Component>(std::clamp(v * scale + n, 0.0, scale));
            }
        }
        std::vector<std::uint8_t> bytes(samples.size() * sizeof(Component));
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        qic::ChannelData<Component> channel(std::move(bytes), qic::ChannelByteOrder::host,
                                            qic::ChannelDataCompressionType::none, qic::PredictionType::none);
        channel.convertToBigEndian();
        channels.push_back(std::move(channel));
    }
    return qic::AnyPixelBuffer(qic::PixelBuffer<Element>({width, height}, channels, false, ""));
}

template <typename Element>
void encode(benchmark::State& state) {
    static const qic::AnyPixelBuffer image = makeImage<Element>(1);
    const std::int64_t depth = Element::bitDepth;
    std::size_t fileBytes = 0;
    for (auto _ : state) {
        qio::PSDWrapper psd;
        psd.imageWidth = width;
        psd.imageHeight = height;
        psd.bitDepth = depth;
        for (int i = 0; i < layerCount; ++i) {
            auto layer = std::make_shared<qio::PSDLayerWrapper>(depth);
            layer->contentsRect = qio::PSDMacRect(0, 0, height, width);
            layer->contentImage = image;
            psd.addLayerWrapper(std::move(layer));
        }
        const auto file = psd.serializedRepresentationWithCompositeImage(image);
        fileBytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(state.iterations() * (layerCount + 1) * 4 * width * height *
                            static_cast<std::int64_t>(sizeof(typename Element::ComponentType)));
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
}

void BM_PSDEncodeRLE8(benchmark::State& state) { encode<qic::PixelARGB8>(state); }
void BM_PSDEncodeZipPrediction16(benchmark::State& state) { encode<qic::PixelRGBA16>(state); }

} // namespace

BENCHMARK(BM_PSDEncodeRLE8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PSDEncodeZipPrediction16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
