// The live wire on a 6000 × 4000 photo-like page: the feature preparation (direct, and
// through the lazy graphs as the map rendered them before), the time from the click to the
// first wire that follows an edge, a snapping click's window (from the features and through
// the graphs), one whole-page search from the centre, against OpenCV's
// intelligent scissors (applyImage alone, and with buildMap) in the same run, and one trace
// per pointer move on the complete map and on a partial one.
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireFeaturePreparation.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireMap.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/segmentation.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kLassoBenchWidth = 6000;
constexpr std::int64_t kLassoBenchHeight = 4000;

// Smooth shading, a few hard-edged shapes and mild grain, RGBA8, rows from the top.
const std::vector<std::uint8_t>& lassoBenchPixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kLassoBenchWidth * kLassoBenchHeight * 4));
        std::mt19937 random(85);
        std::normal_distribution<double> grain(0, 3);
        for (std::int64_t y = 0; y < kLassoBenchHeight; ++y) {
            for (std::int64_t x = 0; x < kLassoBenchWidth; ++x) {
                const double u = static_cast<double>(x) / kLassoBenchWidth;
                const double v = static_cast<double>(y) / kLassoBenchHeight;
                double r = 60 + 120 * u, g = 90 + 80 * v, b = 140 - 60 * u * v;
                const double dx = u - 0.4, dy = v - 0.5;
                if (dx * dx * 2.25 + dy * dy < 0.06) {
                    r = 200 - 40 * v, g = 120, b = 60;
                }
                if (u > 0.65 && u < 0.85 && v > 0.2 && v < 0.7) {
                    r = 30, g = 40 + 60 * v, b = 50;
                }
                const auto px = static_cast<std::size_t>((y * kLassoBenchWidth + x) * 4);
                const double n = grain(random);
                p[px] = static_cast<std::uint8_t>(std::clamp(r + n, 0.0, 255.0));
                p[px + 1] = static_cast<std::uint8_t>(std::clamp(g + n, 0.0, 255.0));
                p[px + 2] = static_cast<std::uint8_t>(std::clamp(b + n, 0.0, 255.0));
                p[px + 3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

ci::Image lassoBenchImage() {
    const auto& p = lassoBenchPixels();
    return ci::Image::fromBitmap(std::as_bytes(std::span(p)), static_cast<std::size_t>(kLassoBenchWidth) * 4,
                                 kLassoBenchWidth, kLassoBenchHeight, ci::Format::RGBA8);
}

struct LassoBenchFeatures {
    qik::LiveWirePixels pixels;
    std::int64_t pixelsPerRow = 0;
    [[nodiscard]] qik::LiveWireFeatures view() const {
        return {pixels.data(), kLassoBenchWidth, kLassoBenchHeight, pixelsPerRow};
    }
};

std::vector<float> lassoBenchValues(const qic::PixelBuffer<qic::PixelGray32>& buffer) {
    return buffer.withUnsafeBuffer([](std::span<const qic::PixelGray32> pixels) {
        std::vector<float> values(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            values[i] = pixels[i].grayComponent;
        }
        return values;
    });
}

// What the map rendered once per page size before: the four feature buffers of the graphs.
LassoBenchFeatures renderLassoBenchFeatures() {
    const ci::Image image = lassoBenchImage();
    const cg::Rect extent{{0, 0}, {double(kLassoBenchWidth), double(kLassoBenchHeight)}};
    using Buffer = qic::PixelBuffer<qic::PixelGray32>;
    const Buffer z(qik::laplacianZeroCrossingImage(image), extent, "z");
    const Buffer x(qik::partialDerivativeXImage(image), extent, "x");
    const Buffer y(qik::partialDerivativeYImage(image), extent, "y");
    const Buffer g(qik::gradientMagnitudeCostImage(x.image(), y.image()), extent, "g");
    LassoBenchFeatures features{qik::LiveWirePixels(lassoBenchValues(z).size()), z.pixelsPerRow()};
    qik::packLiveWireFeatures(lassoBenchValues(z), lassoBenchValues(x), lassoBenchValues(y), lassoBenchValues(g),
                              features.pixels);
    return features;
}

LassoBenchFeatures prepareLassoBenchFeatures() {
    auto prepared = qik::prepareLiveWireFeatures(lassoBenchImage(), {kLassoBenchWidth, kLassoBenchHeight}, {});
    return {std::move(prepared.pixels), prepared.pixelsPerRow};
}

const LassoBenchFeatures& lassoBenchFeatures() {
    static const LassoBenchFeatures features = prepareLassoBenchFeatures();
    return features;
}

std::vector<float> lassoBenchMap() {
    const auto& f = lassoBenchFeatures();
    std::vector<float> map(f.pixels.size());
    qik::searchLiveWireDistanceMap(f.view(), map.data(), {kLassoBenchWidth / 2, kLassoBenchHeight / 2}, {},
                                   [] { return true; });
    return map;
}

void BM_LassoFeaturePreparation(benchmark::State& state) {
    const ci::Image image = lassoBenchImage();
    for (auto _ : state) {
        const auto features = qik::prepareLiveWireFeatures(image, {kLassoBenchWidth, kLassoBenchHeight}, {});
        benchmark::DoNotOptimize(features.pixels.data());
    }
    state.counters["buffer MB"] = double(sizeof(qik::LiveWirePixel) * lassoBenchFeatures().pixels.size()) / 1e6;
}
BENCHMARK(BM_LassoFeaturePreparation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LassoFeaturePreparationThroughTheGraphs(benchmark::State& state) {
    for (auto _ : state) {
        const auto features = renderLassoBenchFeatures();
        benchmark::DoNotOptimize(features.pixels.data());
    }
}
BENCHMARK(BM_LassoFeaturePreparationThroughTheGraphs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The click's seed on the top of the disc (a circle of 980 px about (2400, 2000) of the page)
// and a pointer 0.3 rad (294 px) along its rim.
constexpr double kLassoDiscRadius = 980;
qik::LiveWirePosition lassoDiscPoint(double angle) {
    const double x = 2400 + kLassoDiscRadius * std::sin(angle);
    const double yFromTop = 2000 - kLassoDiscRadius * std::cos(angle);
    // Page rows run from the bottom; a pixel just inside the rim.
    return {static_cast<std::int64_t>(x), static_cast<std::int64_t>(double(kLassoBenchHeight) - yFromTop) - 2};
}

// From the click to the first wire along the edge, as the map runs it: the features' fill
// begun (page read, coarse scales, peak) into a fresh buffer, the search started from the seed
// while the tiles fill in, and the map traced (as the main thread does on a pointer move,
// polling here every 0.2 ms) until the pointer's pixel holds its final cost.
void BM_LassoClickToFirstWire(benchmark::State& state) {
    const ci::Image image = lassoBenchImage();
    const qik::LiveWirePosition seed = lassoDiscPoint(0);
    const qik::LiveWirePosition pointer = lassoDiscPoint(0.3);
    const auto count = static_cast<std::size_t>(kLassoBenchWidth * kLassoBenchHeight);
    std::vector<float> map;
    map.reserve(count);
    qic::adviseLargePages(map.data(), map.capacity() * sizeof(float));
    map.resize(map.capacity());
    std::vector<cg::Point> wire;
    double searchMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qik::LiveWirePixels pixels;
        pixels.reserve(count);
        qic::adviseLargePages(pixels.data(), count * sizeof(qik::LiveWirePixel));
        pixels.resize(count);
        const qtk::CancellationToken token;
        const auto fill =
            qik::LiveWireFeatureFill::make(image, {kLassoBenchWidth, kLassoBenchHeight}, pixels.data(), token);
        const auto prepared_at = std::chrono::steady_clock::now();
        std::atomic<bool> seeded{false};
        std::atomic<bool> ended{false};
        std::thread search([&] {
            fill->searchWhileFilling(map.data(), seed, token, [&] {
                seeded = true;
                return true;
            });
            ended = true;
        });
        const std::int64_t at = pointer.y * kLassoBenchWidth + pointer.x;
        // (A search that ended has made every cost positive again: the pointer's is final then too.)
        while (!ended && (!seeded || !std::signbit(std::atomic_ref<float>(map[static_cast<std::size_t>(at)]).load()))) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        wire.clear();
        qik::traceLiveWire(map.data(), kLassoBenchWidth, kLassoBenchHeight, kLassoBenchWidth,
                           {double(pointer.x) + 0.5, double(pointer.y) + 0.5}, wire);
        const auto shown = std::chrono::steady_clock::now();
        token.cancel();
        search.join();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
        searchMs += std::chrono::duration<double, std::milli>(shown - prepared_at).count();
    }
    state.counters["search_ms"] = searchMs / double(state.iterations());
    state.counters["wire points"] = double(wire.size());
    state.counters["wire reaches the seed"] =
        !wire.empty() && wire.back() == cg::Point{double(seed.x) + 0.5, double(seed.y) + 0.5} ? 1 : 0;
}
BENCHMARK(BM_LassoClickToFirstWire)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A click with "Snap" on, the shape's first: the edge cost of the 19 × 19 window about it, from
// the live wire's features begun for it (as the map begins them) and, as before, through the
// graphs (whose gradient cost takes the page's peak).
constexpr qic::IntegralRect kLassoSnapWindow{2391, 2971, 19, 19};

void BM_LassoSnapWindowFirstClick(benchmark::State& state) {
    const ci::Image image = lassoBenchImage();
    for (auto _ : state) {
        const auto map = qik::LiveWireMap::make();
        const auto costs = map->edgeCosts(image, {kLassoBenchWidth, kLassoBenchHeight}, 0, kLassoSnapWindow, {});
        benchmark::DoNotOptimize(costs->data());
    }
}
BENCHMARK(BM_LassoSnapWindowFirstClick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same click as the shape makes it: with argument 0 as now, the click only queues the
// features' beginning (click_ms, main thread) and once they are begun the main thread reads
// the window's cost (snap_ms); with 1 as before, the click begins them itself on the main
// thread and reads the cost (both in click_ms). Then the map restarts from the seed and the
// wire is traced on the main thread at least every millisecond until it runs from the
// pointer to the seed.
void BM_LassoSnapClickToFirstWire(benchmark::State& state) {
    const ci::Image image = lassoBenchImage();
    const qic::IntegralSize size{kLassoBenchWidth, kLassoBenchHeight};
    const qik::LiveWirePosition seed = lassoDiscPoint(0);
    const qik::LiveWirePosition pointer = lassoDiscPoint(0.3);
    const cg::Point seedCentre{double(seed.x) + 0.5, double(seed.y) + 0.5};
    double clickMs = 0, snapMs = 0;
    std::vector<cg::Point> wire;
    for (auto _ : state) {
        const auto map = qik::LiveWireMap::make();
        const auto start = std::chrono::steady_clock::now();
        bool begun = state.range(0) == 1;
        if (!begun) {
            map->beginFeaturesOnly(image, size, 0, [&] { begun = true; });
            clickMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            dispatch::runMainUntil([&] { return begun; }, std::chrono::seconds(60));
        }
        const auto snapStart = std::chrono::steady_clock::now();
        const auto costs = map->edgeCosts(image, size, 0, kLassoSnapWindow, {});
        benchmark::DoNotOptimize(costs->data());
        (state.range(0) == 1 ? clickMs : snapMs) +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - snapStart).count();
        map->restart(image, size, 0, seed, {}, {});
        dispatch::runMainUntil(
            [&] {
                if (map->state() == qik::LiveWireMapState::invalid) {
                    return false;
                }
                wire.clear();
                map->trace({double(pointer.x) + 0.5, double(pointer.y) + 0.5}, wire);
                return !wire.empty() && wire.back() == seedCentre;
            },
            std::chrono::seconds(60));
        const auto shown = std::chrono::steady_clock::now();
        map->invalidate();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    state.counters["click_ms"] = clickMs / double(state.iterations());
    state.counters["snap_ms"] = snapMs / double(state.iterations());
    state.counters["wire points"] = double(wire.size());
}
BENCHMARK(BM_LassoSnapClickToFirstWire)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LassoSnapWindowThroughTheGraphs(benchmark::State& state) {
    const ci::Image image = lassoBenchImage();
    const cg::Rect window{{double(kLassoSnapWindow.origin.x), double(kLassoSnapWindow.origin.y)},
                          {double(kLassoSnapWindow.size.width), double(kLassoSnapWindow.size.height)}};
    for (auto _ : state) {
        const ci::Image gradient =
            qik::gradientMagnitudeCostImage(qik::partialDerivativeXImage(image), qik::partialDerivativeYImage(image));
        const ci::Image cost = qik::laplacianZeroCrossingImage(image)
                                   .applyingFilter("CIMix", {{"inputBackgroundImage", gradient}, {"inputAmount", 0.5}})
                                   .cropped(window);
        const qic::PixelBuffer<qic::PixelGray8> buffer(cost, window, "");
        benchmark::DoNotOptimize(&buffer);
    }
}
BENCHMARK(BM_LassoSnapWindowThroughTheGraphs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LiveWireSearchWholePage(benchmark::State& state) {
    const auto& f = lassoBenchFeatures();
    std::vector<float> map(f.pixels.size());
    for (auto _ : state) {
        qik::searchLiveWireDistanceMap(f.view(), map.data(), {kLassoBenchWidth / 2, kLassoBenchHeight / 2}, {},
                                       [] { return true; });
        benchmark::DoNotOptimize(map.data());
    }
    state.counters["map MB"] = 4.0 * double(map.size()) / 1e6;
}
BENCHMARK(BM_LiveWireSearchWholePage)->Unit(benchmark::kMillisecond)->Iterations(1);

cv::Mat lassoBenchBGR() {
    auto& p = const_cast<std::vector<std::uint8_t>&>(lassoBenchPixels());
    const cv::Mat rgba(int(kLassoBenchHeight), int(kLassoBenchWidth), CV_8UC4, p.data());
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

// The peer's feature step alone, on the cores allowed.
void BM_PeerIntelligentScissorsApplyImage(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const cv::Mat bgr = lassoBenchBGR();
    for (auto _ : state) {
        cv::segmentation::IntelligentScissorsMB scissors;
        scissors.applyImage(bgr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerIntelligentScissorsApplyImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerIntelligentScissorsApplyAndBuildMap(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const cv::Mat bgr = lassoBenchBGR();
    for (auto _ : state) {
        cv::segmentation::IntelligentScissorsMB scissors;
        scissors.applyImage(bgr);
        scissors.buildMap(cv::Point(int(kLassoBenchWidth / 2), int(kLassoBenchHeight / 2)));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerIntelligentScissorsApplyAndBuildMap)->Unit(benchmark::kMillisecond)->Iterations(1);

// One pointer move: the trace from a point 1500 pixels from the seed back to it.
void lassoTraceLoop(benchmark::State& state, std::vector<float>& map) {
    const auto& f = lassoBenchFeatures();
    std::vector<cg::Point> wire;
    for (auto _ : state) {
        wire.clear();
        qik::traceLiveWire(map.data(), kLassoBenchWidth, kLassoBenchHeight, f.pixelsPerRow,
                           {kLassoBenchWidth / 2 + 1200.5, kLassoBenchHeight / 2 + 900.5}, wire);
        benchmark::DoNotOptimize(wire.data());
    }
    state.counters["wire points"] = double(wire.size());
}

void BM_LiveWireTraceCompleteMap(benchmark::State& state) {
    static std::vector<float> map = lassoBenchMap();
    lassoTraceLoop(state, map);
}
BENCHMARK(BM_LiveWireTraceCompleteMap)->Unit(benchmark::kMicrosecond);

// A map the search is still filling: only costs below the median reached.
void BM_LiveWireTracePartialMap(benchmark::State& state) {
    static std::vector<float> map = [] {
        std::vector<float> m = lassoBenchMap();
        std::vector<float> finite;
        for (const float v : m) {
            if (std::isfinite(v)) {
                finite.push_back(v);
            }
        }
        std::nth_element(finite.begin(), finite.begin() + std::ptrdiff_t(finite.size() / 2), finite.end());
        const float median = finite[finite.size() / 2];
        for (float& v : m) {
            if (v > median) {
                v = std::numeric_limits<float>::infinity();
            }
        }
        return m;
    }();
    lassoTraceLoop(state, map);
}
BENCHMARK(BM_LiveWireTracePartialMap)->Unit(benchmark::kMicrosecond);

} // namespace
