// The live wire on a 6000 × 4000 photo-like page: the feature preparation, one whole-page
// search from the centre against OpenCV's intelligent scissors (applyImage + buildMap) in
// the same run, and one trace per pointer move on the complete map and on a partial one.
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/segmentation.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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
    std::vector<qik::LiveWirePixel> pixels;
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

// What the preparation renders once per page size: the four feature buffers.
LassoBenchFeatures renderLassoBenchFeatures() {
    const ci::Image image = lassoBenchImage();
    const cg::Rect extent{{0, 0}, {double(kLassoBenchWidth), double(kLassoBenchHeight)}};
    using Buffer = qic::PixelBuffer<qic::PixelGray32>;
    const Buffer z(qik::laplacianZeroCrossingImage(image), extent, "z");
    const Buffer x(qik::partialDerivativeXImage(image), extent, "x");
    const Buffer y(qik::partialDerivativeYImage(image), extent, "y");
    const Buffer g(qik::gradientMagnitudeCostImage(x.image(), y.image()), extent, "g");
    LassoBenchFeatures features{std::vector<qik::LiveWirePixel>(lassoBenchValues(z).size()), z.pixelsPerRow()};
    qik::packLiveWireFeatures(lassoBenchValues(z), lassoBenchValues(x), lassoBenchValues(y), lassoBenchValues(g),
                              features.pixels);
    return features;
}

const LassoBenchFeatures& lassoBenchFeatures() {
    static const LassoBenchFeatures features = renderLassoBenchFeatures();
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
    for (auto _ : state) {
        const auto features = renderLassoBenchFeatures();
        benchmark::DoNotOptimize(features.pixels.data());
    }
    state.counters["buffer MB"] = double(sizeof(qik::LiveWirePixel) * lassoBenchFeatures().pixels.size()) / 1e6;
}
BENCHMARK(BM_LassoFeaturePreparation)->Unit(benchmark::kMillisecond)->Iterations(1);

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

void BM_PeerIntelligentScissorsApplyAndBuildMap(benchmark::State& state) {
    auto& p = const_cast<std::vector<std::uint8_t>&>(lassoBenchPixels());
    const cv::Mat rgba(int(kLassoBenchHeight), int(kLassoBenchWidth), CV_8UC4, p.data());
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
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
