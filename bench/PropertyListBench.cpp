// Binary property lists the size of a large native document: a few hundred MB of
// channel data plus many small records, written to a file descriptor and read back from
// memory. Set PLIST_BENCH_FILE to also keep the written file (for comparing other readers).
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace fnd::plist;

namespace {

constexpr std::size_t channelCount = 32;
constexpr std::size_t channelBytes = 10u << 20; // 320 MB in all
constexpr std::size_t smallRecords = 200000;

const Value& document() {
    static const Value doc = [] {
        Array channels;
        for (std::size_t c = 0; c < channelCount; ++c) {
            std::vector<std::uint8_t> bytes(channelBytes);
            for (std::size_t i = 0; i < bytes.size(); i += 4096) {
                bytes[i] = static_cast<std::uint8_t>(c + i);
            }
            channels.push_back(
                Dictionary{{"Compression", "Zip"}, {"Prediction", "Sub"}, {"Data", Data(std::move(bytes))}});
        }
        Array records;
        records.reserve(smallRecords);
        for (std::size_t i = 0; i < smallRecords; ++i) {
            records.push_back(
                Dictionary{{"Identifier", "Layer " + std::to_string(i)},
                           {"Opacity", 0.5 + static_cast<double>(i % 100) / 200.0},
                           {"Is Turned On", i % 3 != 0},
                           {"Origin", Array{static_cast<std::int64_t>(i), -static_cast<std::int64_t>(i)}}});
        }
        return Value(Dictionary{{"Channels", std::move(channels)}, {"Records", std::move(records)}});
    }();
    return doc;
}

const Data& documentBytes() {
    static const Data bytes(binaryData(document()));
    return bytes;
}

void BM_WriteBinaryToFile(benchmark::State& state) {
    const Value& doc = document();
    const char* keep = std::getenv("PLIST_BENCH_FILE");
    const int fd = ::open(keep ? keep : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        FileOutputStream out(fd, "bench");
        writeBinary(doc, out);
        out.flush();
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentBytes().size()));
}
BENCHMARK(BM_WriteBinaryToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBinary(benchmark::State& state) {
    const Data& bytes = documentBytes();
    for (auto _ : state) {
        Value v = readBinary(bytes);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Record {
    std::string identifier;
    double opacity;
    bool on;
    std::vector<std::int64_t> origin;
    static Record decode(const fnd::Decoder& d) {
        auto c = d.container();
        return {c.decode<std::string>("Identifier"), c.decode<double>("Opacity"), c.decode<bool>("Is Turned On"),
                c.decode<std::vector<std::int64_t>>("Origin")};
    }
};

void BM_DecodeSmallRecords(benchmark::State& state) {
    const Value records = *document().getIf<Dictionary>()->find("Records");
    for (auto _ : state) {
        auto decoded = fnd::PropertyListDecoder().decodeValue<std::vector<Record>>(records);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * smallRecords));
}
BENCHMARK(BM_DecodeSmallRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
