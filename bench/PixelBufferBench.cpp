// Channel split and fill of a 24-megapixel RGBA raster at 8, 16 and 32 bits: the work every
// native save (split) and open (fill) does per layer, before compression. Bytes per second
// count the pixel bytes moved; a plain copy of the same bytes is the floor to compare with.
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000;
constexpr std::int64_t kHeight = 4000;

template <qic::Pixel P>
std::vector<qic::ChannelData<typename P::ComponentType>> storedChannels() {
    using C = typename P::ComponentType;
    std::vector<qic::ChannelData<C>> channels;
    for (int c = 0; c < P::componentCount; ++c) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth * kHeight) * sizeof(C));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(c) * 7) >> 3);
        }
        if constexpr (std::is_same_v<C, float>) {
            // Finite big-endian floats: a constant exponent byte in front of every sample.
            for (std::size_t i = 0; i < bytes.size(); i += 4) {
                bytes[i] = 0x3F;
            }
        }
        channels.emplace_back(std::move(bytes), qic::ChannelByteOrder::bigEndian, qic::ChannelDataCompressionType::none,
                              qic::PredictionType::none);
    }
    return channels;
}

template <typename Buffer>
void BM_Fill(benchmark::State& state) {
    using P = typename Buffer::ElementType;
    const auto source = storedChannels<P>();
    for (auto _ : state) {
        state.PauseTiming();
        auto channels = source;
        state.ResumeTiming();
        Buffer buffer(qic::IntegralSize(kWidth, kHeight), channels, false, "");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * static_cast<std::int64_t>(sizeof(P)));
}

template <typename Buffer>
void BM_Split(benchmark::State& state) {
    using P = typename Buffer::ElementType;
    auto channels = storedChannels<P>();
    const Buffer buffer(qic::IntegralSize(kWidth, kHeight), channels, false, "");
    for (auto _ : state) {
        auto split = buffer.compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                               qic::IneffectiveCompression::keep);
        benchmark::DoNotOptimize(split);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * static_cast<std::int64_t>(sizeof(P)));
}

template <qic::Pixel P>
void BM_PlainCopy(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(kWidth * kHeight) * sizeof(P);
    std::vector<std::uint8_t> from(bytes, 1);
    for (auto _ : state) {
        std::vector<std::uint8_t> to(bytes);
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

} // namespace

BENCHMARK(BM_Fill<qic::PixelBuffer<qic::PixelARGB8>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<qic::PixelBuffer<qic::PixelRGBA16>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<qic::PixelBuffer<qic::PixelRGBA32>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<qic::SurfacePixelBuffer<qic::PixelARGB8>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<qic::SurfacePixelBuffer<qic::PixelRGBA16>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill<qic::SurfacePixelBuffer<qic::PixelRGBA32>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::PixelBuffer<qic::PixelARGB8>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::PixelBuffer<qic::PixelRGBA16>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::PixelBuffer<qic::PixelRGBA32>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::SurfacePixelBuffer<qic::PixelARGB8>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::SurfacePixelBuffer<qic::PixelRGBA16>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split<qic::SurfacePixelBuffer<qic::PixelRGBA32>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy<qic::PixelARGB8>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy<qic::PixelRGBA16>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy<qic::PixelRGBA32>)->Unit(benchmark::kMillisecond);
