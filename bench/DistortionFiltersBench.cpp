// The distortion filters' images of a 6000 × 4000 (24 MP) page, RGBA 8-bit and float, one
// thread and all cores (threads 1 and 0), each rendered over the page into memory of its own
// format: Twirl (radius 1500, half a turn), Bump & Pinch (round, radius 1500), Polar
// Coordinates (rectangular to polar over the page squared to 6000²), Perspective
// (a parallelogram, then a true perspective) and Wraparound (origin (1234, 567)).
//
// Peers in the same run: vips as commands (process start and output write included,
// VIPS_CONCURRENCY matching the threads): mapim with a 6000 × 4000 two-band float map made
// outside the timed loop, the same map as each of Polar Coordinates, Twirl and Bump (written
// here, converted by vips before the timing), and the identity from xyz for a map of that
// size beside Perspective; affine with the parallelogram's matrix, and wrap with the same
// origin. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionKernels.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <utility>

namespace {

constexpr std::int64_t kDistortWidth = 6000, kDistortHeight = 4000;
const cg::Rect kDistortArea{0, 0, kDistortWidth, kDistortHeight};

const ci::Image& distortInput8() {
    static const ci::Image image = bench::noiseImage(23, kDistortWidth, kDistortHeight, bench::Alpha::opaque);
    return image;
}

const ci::Image& distortInputFloat() {
    static const std::vector<float> pixels =
        bench::noisePixels(23, kDistortWidth * kDistortHeight, bench::Alpha::opaque);
    static const ci::Image image = bench::floatImage(pixels, kDistortWidth, kDistortHeight);
    return image;
}

// Arguments: the threads (0: all), then the bits a component.
const ci::Image& distortInputOf(const benchmark::State& state) {
    return state.range(1) == 8 ? distortInput8() : distortInputFloat();
}

void renderDistortion(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kDistortWidth * kDistortHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    bench::renderLoop(state, context, image, kDistortArea, state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf,
                      out);
}

ci::Image distorted(std::shared_ptr<ci::Filter> f, const ci::Image& input, const ci::Parameters& parameters) {
    f->setValue(ci::kInputImageKey, input);
    for (const auto& [key, value] : parameters) {
        f->setValue(key, value);
    }
    return f->outputImage()->cropped(kDistortArea);
}

void BM_Twirl(benchmark::State& state) {
    renderDistortion(state, distorted(ci::Filter::named("twirlWarp"), distortInputOf(state),
                                      {{std::string(ci::kInputCenterKey), ci::Vector{3000, 2000}},
                                       {std::string(ci::kInputRadiusKey), 1500.0},
                                       {"inputAngle", std::numbers::pi}}));
}

void BM_Bump(benchmark::State& state) {
    renderDistortion(state, distorted(qik::bumpFilter(), distortInputOf(state),
                                      {{std::string(ci::kInputCenterKey), ci::Vector{3000, 2000}},
                                       {std::string(ci::kInputRadiusKey), 1500.0},
                                       {std::string(qik::kInputRoundnessKey), 1.0},
                                       {std::string(qik::kInputScaleKey), 0.5}}));
}

void BM_PolarCoordinates(benchmark::State& state) {
    renderDistortion(state, distorted(qik::polarCoordinatesFilter(), distortInputOf(state),
                                      {{std::string(qik::kInputExtentKey), kDistortArea}}));
}

ci::Parameters perspectiveCorners(double topInset) {
    return {{"inputExtent", ci::Vector{0, 0, 6000, 4000}},
            {"inputBottomLeft", ci::Vector{0, 0}},
            {"inputBottomRight", ci::Vector{5000, 500}},
            {"inputTopLeft", ci::Vector{1000 + topInset, 3500}},
            {"inputTopRight", ci::Vector{6000 - topInset, 4000}}};
}

void BM_PerspectiveParallelogram(benchmark::State& state) {
    renderDistortion(state,
                     distorted(ci::Filter::named("projectiveWarp"), distortInputOf(state), perspectiveCorners(0)));
}

void BM_PerspectiveTrue(benchmark::State& state) {
    renderDistortion(state,
                     distorted(ci::Filter::named("projectiveWarp"), distortInputOf(state), perspectiveCorners(800)));
}

void BM_Wraparound(benchmark::State& state) {
    renderDistortion(state,
                     distorted(ci::Filter::named("CIAffineTile"), distortInputOf(state),
                               {{std::string(ci::kInputTransformKey), cg::AffineTransform::translation(1234, 567)}}));
}

// ---- vips, as commands

// Where each output pixel of the filters above reads, in our frame (y up, pixel centres at
// halves): the point that the same map gives vips.
using DistortMap = std::function<std::pair<double, double>(double x, double y)>;

std::pair<double, double> polarSource(double x, double y) {
    // The page squared (y × 1.5), rectangular to polar about the square's centre, back again.
    const double side = kDistortWidth, radius = side / 2, sy = y * side / kDistortHeight;
    const double dx = x - radius, dy = sy - radius;
    const double u = (std::atan2(dy, dx) + std::numbers::pi) / (2 * std::numbers::pi);
    const double v = std::hypot(dx, dy) / radius;
    const double fx = std::clamp(u * side, 0.5, side - 0.5), fy = std::clamp(side * (1 - v), 0.5, side - 0.5);
    return {fx, fy * kDistortHeight / side};
}

std::pair<double, double> twirlSource(double x, double y) {
    const double dx = x - 3000, dy = y - 2000, d = std::hypot(dx, dy);
    if (d >= 1500) {
        return {x, y};
    }
    const double turn = -std::numbers::pi * (1 - d / 1500), c = std::cos(turn), s = std::sin(turn);
    return {3000 + dx * c - dy * s, 2000 + dx * s + dy * c};
}

std::pair<double, double> bumpSource(double x, double y) {
    const double dx = x - 3000, dy = y - 2000, d = std::hypot(dx, dy);
    if (d >= 1500) {
        return {x, y};
    }
    const double t = 1 - d / 1500, f = 1 - 0.5 / 3 * t * t;
    return {3000 + dx * f, 2000 + dy * f};
}

// The raw two-float map, rows from the top, in vips's frame (pixel centres at whole numbers).
void writeDistortMap(const std::filesystem::path& file, const DistortMap& source) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        return;
    }
    std::vector<float> row(static_cast<std::size_t>(kDistortWidth * 2));
    for (std::int64_t r = 0; r < kDistortHeight; ++r) {
        const double y = static_cast<double>(kDistortHeight - r) - 0.5;
        for (std::int64_t x = 0; x < kDistortWidth; ++x) {
            const auto [sx, sy] = source(static_cast<double>(x) + 0.5, y);
            row[static_cast<std::size_t>(2 * x)] = static_cast<float>(sx - 0.5);
            row[static_cast<std::size_t>(2 * x + 1)] =
                static_cast<float>(static_cast<double>(kDistortHeight) - sy - 0.5);
        }
        std::fwrite(row.data(), sizeof(float), row.size(), out);
    }
    std::fclose(out);
}

// The setup's commands that turn the raw maps written here into vips's float maps.
std::string distortMapsSetup() {
    // Memory-backed where there is one, as the peer's folder: the maps are 192 MB each.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::filesystem::path dir = base / ("distortion-maps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string commands;
    for (const auto& [name, source] :
         {std::pair<const char*, DistortMap>{"polar", polarSource}, {"twirl", twirlSource}, {"bump", bumpSource}}) {
        const std::string raw = (dir / (std::string(name) + ".raw")).string();
        writeDistortMap(raw, source);
        commands += " && vips rawload " + raw + " " + name + "8.v 6000 4000 8 && vips copy " + name + "8.v " + name +
                    "map.v --bands 2 --format float && rm " + name + "8.v " + raw;
    }
    return commands + " && rm -rf " + dir.string();
}

void vipsDistortion(benchmark::State& state, const std::string& command) {
    static const bench::VipsPeer peer("distortion-filters-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in8.v uchar && "
                                      "vips cast n4.v inf.v float && rm n.v n4.v && "
                                      "vips xyz xy.v 6000 4000 && vips cast xy.v map.v float && rm xy.v" +
                                          distortMapsSetup());
    const std::string input = state.range(1) == 8 ? "in8.v" : "inf.v";
    std::string line = command;
    line.replace(line.find("IN"), 2, input);
    peer.run(state, line, kDistortWidth * kDistortHeight);
}

void BM_VipsMapim(benchmark::State& state) { vipsDistortion(state, "vips mapim IN out.v map.v"); }
void BM_VipsMapimTwirl(benchmark::State& state) { vipsDistortion(state, "vips mapim IN out.v twirlmap.v"); }
void BM_VipsMapimBump(benchmark::State& state) { vipsDistortion(state, "vips mapim IN out.v bumpmap.v"); }
void BM_VipsMapimPolar(benchmark::State& state) { vipsDistortion(state, "vips mapim IN out.v polarmap.v"); }
// The parallelogram's matrix: x' = 5000/6000 x + 1000/4000 y, y' = 500/6000 x + 3500/4000 y.
void BM_VipsAffine(benchmark::State& state) {
    vipsDistortion(state, "vips affine IN out.v \"0.833333 0.25 0.083333 0.875\" --oarea \"0 0 6000 4000\"");
}
void BM_VipsWrap(benchmark::State& state) { vipsDistortion(state, "vips wrap IN out.v --x 1234 --y 567"); }

void distortRendered(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

void distortPeerCommand(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

} // namespace

BENCHMARK(BM_Twirl)->Apply(distortRendered);
BENCHMARK(BM_VipsMapimTwirl)->Apply(distortPeerCommand);
BENCHMARK(BM_Bump)->Apply(distortRendered);
BENCHMARK(BM_VipsMapimBump)->Apply(distortPeerCommand);
BENCHMARK(BM_PolarCoordinates)->Apply(distortRendered);
BENCHMARK(BM_VipsMapimPolar)->Apply(distortPeerCommand);
BENCHMARK(BM_VipsMapim)->Apply(distortPeerCommand);
BENCHMARK(BM_PerspectiveParallelogram)->Apply(distortRendered);
BENCHMARK(BM_VipsAffine)->Apply(distortPeerCommand);
BENCHMARK(BM_PerspectiveTrue)->Apply(distortRendered);
BENCHMARK(BM_Wraparound)->Apply(distortRendered);
BENCHMARK(BM_VipsWrap)->Apply(distortPeerCommand);
