// Channel split and fill of a 24-megapixel RGBA raster at 8, 16 and 32 bits: the work every
// native save (split) and open (fill) does per layer, before compression. Bytes per second
// count the pixel bytes moved; a plain copy of the same bytes is the floor to compare with.
// An edit of a raster someone else holds copies it whole first: one pixel written into such a
// raster against one thread's copy of the surface's bytes into a new surface, as it was made.
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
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

template <qic::Pixel P>
qic::SurfacePixelBuffer<P> surfaceRaster() {
    auto channels = storedChannels<P>();
    return qic::SurfacePixelBuffer<P>(qic::IntegralSize(kWidth, kHeight), channels, false, "");
}

template <qic::Pixel P>
void BM_SharedRasterEdit(benchmark::State& state) {
    const qic::AnyPixelBuffer raster(surfaceRaster<P>());
    const qic::AnyPixelBuffer holder = raster;
    const qic::PixelRows pixel = qic::copiedRows(raster, qic::IntegralRect(0, 0, 1, 1));
    for (auto _ : state) {
        const qic::AnyPixelBuffer written = qic::replacingRows(raster, pixel);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * static_cast<std::int64_t>(sizeof(P)));
}

template <qic::Pixel P>
void BM_SerialSurfaceCopy(benchmark::State& state) {
    const auto raster = surfaceRaster<P>();
    ci::Surface& from = *raster.surface();
    for (auto _ : state) {
        const auto to = ci::Surface::make(kWidth, kHeight, *qic::surfacePixelFormat<P>());
        ci::SurfaceLock read(from, ci::LockOptions::readOnly);
        ci::SurfaceLock write(*to, ci::LockOptions::readWrite);
        std::memcpy(to->baseAddress(), from.baseAddress(), from.allocationSize());
        benchmark::DoNotOptimize(to->baseAddress());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * static_cast<std::int64_t>(sizeof(P)));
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
BENCHMARK(BM_SharedRasterEdit<qic::PixelARGB8>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedRasterEdit<qic::PixelRGBA16>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialSurfaceCopy<qic::PixelARGB8>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialSurfaceCopy<qic::PixelRGBA16>)->Unit(benchmark::kMillisecond)->UseRealTime();
