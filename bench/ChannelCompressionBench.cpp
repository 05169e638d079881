// Saving and opening the pixels of a 24-megapixel 8-bit RGBA layer: its four channels with
// zip and Sub prediction, next to plain zlib on the same bytes at the level the codec was
// measured against, and libdeflate, which the codec uses for whole planes, at its level. The
// difference is what the prediction, the byte order and the bookkeeping cost. Like the
// codec, the zlib peers write into new memory on every call and keep the four results of an
// iteration alive together, as a real save or open does: first touches of fresh pages are
// part of the price of both.
#include "Platform/compression/Zip.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 6000;
constexpr std::int64_t kHeight = 4000;
constexpr std::size_t kPlane = static_cast<std::size_t>(kWidth * kHeight);

using Bytes = std::vector<std::uint8_t>;
// The peers' results of one iteration, alive together like a decoded channel set.
using PeerOutputs = std::vector<std::unique_ptr<std::uint8_t[]>>;

// Photo-like planes: smooth gradients and shading with a little sensor noise; alpha mostly
// opaque with a soft-edged hole.
const std::vector<Bytes>& planes() {
    static const std::vector<Bytes> result = [] {
        std::vector<Bytes> channels(4, Bytes(kPlane));
        std::uint32_t state = 0x9E3779B9u;
        auto noise = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<int>(state % 5) - 2;
        };
        for (std::int64_t y = 0; y < kHeight; ++y) {
            for (std::int64_t x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
                const double shade = 0.5 + 0.5 * std::sin(x * 0.003) * std::cos(y * 0.004);
                auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
                channels[0][i] = static_cast<std::uint8_t>(std::clamp(level(255.0 * shade) + noise(), 0, 255));
                channels[1][i] = static_cast<std::uint8_t>(std::clamp(level(x * 255.0 / kWidth) + noise(), 0, 255));
                channels[2][i] =
                    static_cast<std::uint8_t>(std::clamp(level(y * 200.0 / kHeight + 30 * shade) + noise(), 0, 255));
                const double dx = (x - 3000) / 900.0;
                const double dy = (y - 2000) / 700.0;
                channels[3][i] =
                    static_cast<std::uint8_t>(level(255.0 * std::clamp(dx * dx + dy * dy - 0.5, 0.0, 1.0)));
            }
        }
        return channels;
    }();
    return result;
}

std::vector<qic::ChannelData<std::uint8_t>> hostChannels() {
    std::vector<qic::ChannelData<std::uint8_t>> channels;
    for (const Bytes& plane : planes()) {
        channels.emplace_back(plane, qic::ChannelByteOrder::host, qic::ChannelDataCompressionType::none,
                              qic::PredictionType::none);
    }
    return channels;
}

std::vector<qic::ChannelData<std::uint8_t>> storedChannels() {
    auto channels = hostChannels();
    for (auto& channel : channels) {
        channel.compress(qic::ChannelDataCompressionType::zip, qic::PredictionType::sub, kWidth, kHeight,
                         qic::IneffectiveCompression::discard);
    }
    return channels;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4 * static_cast<std::int64_t>(kPlane));
}

void BM_ChannelEncodeZipSub(benchmark::State& state) {
    std::size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto channels = hostChannels();
        state.ResumeTiming();
        stored = 0;
        for (auto& channel : channels) {
            channel.compress(qic::ChannelDataCompressionType::zip, qic::PredictionType::sub, kWidth, kHeight,
                             qic::IneffectiveCompression::discard);
            stored += channel.data.size();
        }
        benchmark::DoNotOptimize(channels.data());
    }
    setBytes(state);
    state.counters["ratio"] = static_cast<double>(4 * kPlane) / static_cast<double>(stored);
}
BENCHMARK(BM_ChannelEncodeZipSub)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibDeflatePeer(benchmark::State& state) {
    std::size_t stored = 0;
    for (auto _ : state) {
        PeerOutputs outputs;
        stored = 0;
        for (const Bytes& plane : planes()) {
            uLongf size = compressBound(kPlane);
            auto& out = outputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
            compress2(out.get(), &size, plane.data(), plane.size(), qck::kDeflateLevel);
            stored += size;
        }
        benchmark::DoNotOptimize(outputs.data());
    }
    setBytes(state);
    state.counters["ratio"] = static_cast<double>(4 * kPlane) / static_cast<double>(stored);
}
BENCHMARK(BM_ZlibDeflatePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// libdeflate at the codec's level on the same unfiltered planes: the codec's deflate, bare.
void BM_LibdeflateDeflatePeer(benchmark::State& state) {
    std::size_t stored = 0;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(qck::kLibdeflateLevel);
    for (auto _ : state) {
        PeerOutputs outputs;
        stored = 0;
        for (const Bytes& plane : planes()) {
            const std::size_t bound = libdeflate_zlib_compress_bound(compressor, kPlane);
            auto& out = outputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(bound));
            stored += libdeflate_zlib_compress(compressor, plane.data(), plane.size(), out.get(), bound);
        }
        benchmark::DoNotOptimize(outputs.data());
    }
    libdeflate_free_compressor(compressor);
    setBytes(state);
    state.counters["ratio"] = static_cast<double>(4 * kPlane) / static_cast<double>(stored);
}
BENCHMARK(BM_LibdeflateDeflatePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Deflating the planes after the same Sub filter: the encode above minus exactly this is
// the cost of the prediction, the byte order and the checks.
void BM_ZlibDeflateOfTheFilteredPlanes(benchmark::State& state) {
    std::vector<Bytes> filtered;
    for (auto& channel : hostChannels()) {
        channel.compress(qic::ChannelDataCompressionType::none, qic::PredictionType::sub, kWidth, kHeight,
                         qic::IneffectiveCompression::keep);
        filtered.push_back(std::move(channel.data));
    }
    for (auto _ : state) {
        PeerOutputs outputs;
        for (const Bytes& plane : filtered) {
            uLongf size = compressBound(kPlane);
            auto& out = outputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
            compress2(out.get(), &size, plane.data(), plane.size(), qck::kDeflateLevel);
        }
        benchmark::DoNotOptimize(outputs.data());
    }
    setBytes(state);
}
BENCHMARK(BM_ZlibDeflateOfTheFilteredPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plane of flat colour over clear pixels, Sub-filtered: each row of the colour starts with
// its level and goes on in zeros, the clear rows are zeros. The codec's deflate of it (zlib's
// run-length strategy, as for every plane of long runs) beside libdeflate at the codec's
// level and zlib at its level on the same bytes.
const Bytes& flatFilteredPlane() {
    static const Bytes plane = [] {
        Bytes bytes(kPlane, 0);
        for (std::int64_t y = 500; y < kHeight - 500; ++y) {
            bytes[static_cast<std::size_t>(y * kWidth + 400)] = 0x9c;
        }
        return bytes;
    }();
    return plane;
}

template <typename Deflate>
void deflateFlatPlane(benchmark::State& state, Deflate deflate) {
    std::size_t stored = 0;
    for (auto _ : state) {
        stored = deflate(flatFilteredPlane());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPlane));
    state.counters["ratio"] = static_cast<double>(kPlane) / static_cast<double>(stored);
}

void BM_FlatPlaneZip(benchmark::State& state) {
    deflateFlatPlane(state, [](const Bytes& plane) {
        const Bytes stream = qck::zipCompressed(plane);
        benchmark::DoNotOptimize(stream.data());
        return stream.size();
    });
}
BENCHMARK(BM_FlatPlaneZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlatPlaneLibdeflatePeer(benchmark::State& state) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(qck::kLibdeflateLevel);
    deflateFlatPlane(state, [compressor](const Bytes& plane) {
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, plane.size());
        const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
        const std::size_t size = libdeflate_zlib_compress(compressor, plane.data(), plane.size(), out.get(), bound);
        benchmark::DoNotOptimize(out.get());
        return size;
    });
    libdeflate_free_compressor(compressor);
}
BENCHMARK(BM_FlatPlaneLibdeflatePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlatPlaneZlibPeer(benchmark::State& state) {
    deflateFlatPlane(state, [](const Bytes& plane) {
        uLongf size = compressBound(plane.size());
        const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        compress2(out.get(), &size, plane.data(), plane.size(), qck::kDeflateLevel);
        benchmark::DoNotOptimize(out.get());
        return static_cast<std::size_t>(size);
    });
}
BENCHMARK(BM_FlatPlaneZlibPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChannelDecodeZipSub(benchmark::State& state) {
    const auto stored = storedChannels();
    for (auto _ : state) {
        state.PauseTiming();
        auto channels = stored;
        state.ResumeTiming();
        for (auto& channel : channels) {
            channel.decompress(kWidth, kHeight);
        }
        benchmark::DoNotOptimize(channels.data());
    }
    setBytes(state);
}
BENCHMARK(BM_ChannelDecodeZipSub)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inflating the streams that plain zlib wrote from the unfiltered planes.
void BM_ZlibInflatePeer(benchmark::State& state) {
    std::vector<Bytes> streams;
    for (const Bytes& plane : planes()) {
        Bytes stream(compressBound(kPlane));
        uLongf size = stream.size();
        compress2(stream.data(), &size, plane.data(), plane.size(), qck::kDeflateLevel);
        stream.resize(size);
        streams.push_back(std::move(stream));
    }
    for (auto _ : state) {
        PeerOutputs outputs;
        for (const Bytes& stream : streams) {
            uLongf size = kPlane;
            auto& out = outputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
            uncompress(out.get(), &size, stream.data(), stream.size());
        }
        benchmark::DoNotOptimize(outputs.data());
    }
    setBytes(state);
}
BENCHMARK(BM_ZlibInflatePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inflating the channels' own streams: the decode above minus exactly this is the cost of
// the prediction, the byte order and the checks.
void BM_ZlibInflateOfTheChannelStreams(benchmark::State& state) {
    const auto stored = storedChannels();
    for (auto _ : state) {
        PeerOutputs outputs;
        for (const auto& channel : stored) {
            uLongf size = kPlane;
            auto& out = outputs.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
            uncompress(out.get(), &size, channel.data.data(), channel.data.size());
        }
        benchmark::DoNotOptimize(outputs.data());
    }
    setBytes(state);
}
BENCHMARK(BM_ZlibInflateOfTheChannelStreams)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
