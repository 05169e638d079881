// Reading a large multi-layer PSD file, which decodes every layer's channels into its
// content image, as opening a document does. The file is made in memory:
// eight 2048 x 2048 layers of smooth gradients with noise, RLE at 8 bits and zip with
// prediction at 16 bits, and a composite of one pixel. Throughput counts the raw (decoded) channel bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <variant>
#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

namespace {

// Each benchmark builds its file once and then times only the reading of it. makeChannel computes
// and compresses one channel, makeFile gathers those channels by layer and writes the PSD sections
// around them through Writer, and decodeFile parses the resulting bytes in every iteration. The
// compression type, the prediction and the numeric code passed to makeFile have to agree, since
// the code is written into the file as given and nothing checks it against the data.
constexpr std::int64_t side = 2048;
constexpr int layerCount = 8;

struct Writer {
    std::vector<std::uint8_t> bytes;
    // Writes the low width bytes of v, most significant first, as PSD stores integers. Higher bits
    // are dropped, so a negative number cast to unsigned comes out in two's complement: -1 with
    // width 2 gives FF FF.
    void put(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void text(const char* s) {
        while (*s) {
            bytes.push_back(static_cast<std::uint8_t>(*s++));
        }
    }
};

template <typename Component>
qic::ChannelData<Component> makeChannel(int layer, int channel, qic::ChannelDataCompressionType compression,
                                        qic::PredictionType prediction) {
    // The seed differs for each layer and channel (channel stays below 16) and is fixed, so every
    // run decodes the same bytes.
    std::mt19937 noise(static_cast<unsigned>(layer * 16 + channel));
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(side * side) * sizeof(Component));
    auto* samples = reinterpret_cast<Component*>(data.data());
    const double scale = sizeof(Component) == 1 ? 255.0 : 65535.0;
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            const double t = 0.5 + 0.5 * std::sin((x * (channel + 1) + y * (layer + 1)) * 0.002);
            // Flat areas in the lower half, as painted documents have.
            const double v = y > side / 2 ? 0.25 : t;
            const double n = y > side / 2 ? 0 : jitter(noise);
            // Noise can push a sample past either end, for example 255 + 3, and converting an
            // out-of-range double to an unsigned integer is undefined, hence the clamp.
            samples[y * side + x] = static_cast<Component>(std::clamp(v * scale + n, 0.0, scale));
        }
    }
    qic::ChannelData<Component> c(std::move(data), qic::ChannelByteOrder::host, qic::ChannelDataCompressionType::none,
                                  qic::PredictionType::none);
    // Keeping ineffective compression matters because makeFile writes one code for all channels; a
    // channel left raw would contradict it.
    c.compress(compression, prediction, side, side, qic::IneffectiveCompression::keep);
    return c;
}

// A file of layerCount layers whose channels are compressed as given; no composite pixels.
template <typename Component>
std::vector<std::uint8_t> makeFile(qic::ChannelDataCompressionType compression, qic::PredictionType prediction,
                                   std::int64_t code) {
    const std::int64_t depth = sizeof(Component) * 8;
    std::vector<std::vector<qic::ChannelData<Component>>> layers;
    for (int l = 0; l < layerCount; ++l) {
        std::vector<qic::ChannelData<Component>> channels;
        for (int c = 0; c < 4; ++c) {
            channels.push_back(makeChannel<Component>(l, c, compression, prediction));
        }
        layers.push_back(std::move(channels));
    }
    // The length in a layer record covers the 2-byte compression code, the row counts at 2 bytes
    // each and the data. With 2048 row counts that is 2 + 4096 + the data size.
    const auto channelLength = [](const qic::ChannelData<Component>& c) {
        return static_cast<std::int64_t>(2 + c.data.size() + 2 * c.scanlineByteCounts.size());
    };
    Writer info;
    info.put(static_cast<std::uint64_t>(-layerCount), 2);
    for (const auto& channels : layers) {
        // Layer bounds in the order top, left, bottom, right.
        info.put(0, 4), info.put(0, 4), info.put(side, 4), info.put(side, 4);
        info.put(4, 2);
        // Channel -1 is the layer's transparency; 0, 1 and 2 are red, green and blue.
        const std::int64_t ids[] = {-1, 0, 1, 2};
        for (int c = 0; c < 4; ++c) {
            info.put(static_cast<std::uint64_t>(ids[c]), 2);
            info.put(static_cast<std::uint64_t>(channelLength(channels[c])), 4);
        }
        info.text("8BIMnorm");
        info.put(255, 1), info.put(0, 1), info.put(0, 1), info.put(0, 1);
        // Length of the extra data that follows: empty mask (4), empty blending ranges (4), and an
        // empty name padded to four bytes (1 + 3).
        info.put(12, 4);
        info.put(0, 4), info.put(0, 4), info.put(0, 1), info.put(0, 3);
    }
    // Channel data follows all the records, in the same layer and channel order, because a reader
    // finds each channel only by adding up the recorded lengths.
    for (const auto& channels : layers) {
        for (const auto& c : channels) {
            info.put(static_cast<std::uint64_t>(code), 2);
            for (const std::int64_t count : c.scanlineByteCounts) {
                info.put(static_cast<std::uint64_t>(count), 2);
            }
            info.bytes.insert(info.bytes.end(), c.data.begin(), c.data.end());
        }
    }
    Writer file;
    file.text("8BPS");
    file.put(1, 2), file.put(0, 6), file.put(3, 2), file.put(1, 4), file.put(1, 4);
    file.put(static_cast<std::uint64_t>(depth), 2), file.put(3, 2);
    file.put(0, 4), file.put(0, 4);
    // The outer section length counts the inner length field and the empty global mask field as
    // well as the layer info, hence 4 + 4.
    file.put(info.bytes.size() + 4 + 4, 4);
    file.put(info.bytes.size(), 4);
    file.bytes.insert(file.bytes.end(), info.bytes.begin(), info.bytes.end());
    file.put(0, 4);
    // A raw composite of one pixel.
    file.put(0, 2);
    for (int c = 0; c < 3; ++c) {
        file.put(0, static_cast<int>(sizeof(Component)));
    }
    return file.bytes;
}

template <typename Component>
void decodeFile(benchmark::State& state, const std::vector<std::uint8_t>& file) {
    for (auto _ : state) {
        // The wrapper is also destroyed inside the loop, so freeing the decoded layers is part of
        // the measured time.
        const qio::PSDWrapper psd(file);
        benchmark::DoNotOptimize(psd.layers.back()->contentImage);
    }
    state.SetBytesProcessed(state.iterations() * layerCount * 4 * side * side *
                            static_cast<std::int64_t>(sizeof(Component)));
}

void BM_PSDDecodeRLE8(benchmark::State& state) {
    // Static, because the library may call this function several times while choosing an iteration
    // count, and generating the file is slow.
    static const auto file = makeFile<std::uint8_t>(qic::ChannelDataCompressionType::rle, qic::PredictionType::none, 1);
    decodeFile<std::uint8_t>(state, file);
}

void BM_PSDDecodeZip8(benchmark::State& state) {
    static const auto file = makeFile<std::uint8_t>(qic::ChannelDataCompressionType::zip, qic::PredictionType::none, 2);
    decodeFile<std::uint8_t>(state, file);
}

void BM_PSDDecodeZipPrediction16(benchmark::State& state) {
    static const auto file = makeFile<std::uint16_t>(qic::ChannelDataCompressionType::zip, qic::PredictionType::sub, 3);
    decodeFile<std::uint16_t>(state, file);
}

} // namespace

BENCHMARK(BM_PSDDecodeRLE8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSDDecodeZip8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PSDDecodeZipPrediction16)->Unit(benchmark::kMillisecond);
