// The main subject of a 24-megapixel (6000 × 4000) page, a warm disc with a darker rim on a
// smooth blue-to-green gradient with fine noise: Select Main Subject's segmentation end to
// end (the page read at the working size, the analysis, the mask drawn at full size) by the
// classical back end and by the installed salient-object model (skipped without one: see
// scripts/install-segmentation-model). Peers in the same run: OpenCV's fine-grained static
// saliency map at the model's working size (1024 on the long side) and cv::grabCut, four
// iterations from a rectangle, at the classical back end's graph-cut size (320), both on
// pixels already scaled down. Run at 4 threads (taskset -c 0-3).
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/saliency.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr int kPageWidth = 6000, kPageHeight = 4000;
constexpr int kBenchThreads = 4;

// RGBA rows from the top.
const std::vector<std::uint8_t>& pagePixels() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kPageWidth) * kPageHeight * 4);
        std::mt19937 random(3);
        for (int y = 0; y < kPageHeight; ++y) {
            for (int x = 0; x < kPageWidth; ++x) {
                std::uint8_t* q = &p[(static_cast<std::size_t>(y) * kPageWidth + x) * 4];
                const int n = static_cast<int>(random() % 9) - 4;
                const double t = double(x) / kPageWidth;
                const double r = std::hypot(x - 3200.0, y - 1900.0);
                if (r < 1300) {
                    const int rim = r > 1150 ? 50 : 0;
                    q[0] = static_cast<std::uint8_t>(225 - rim + n);
                    q[1] = static_cast<std::uint8_t>(150 - rim + n);
                    q[2] = static_cast<std::uint8_t>(60 + n);
                } else {
                    q[0] = static_cast<std::uint8_t>(40 + n);
                    q[1] = static_cast<std::uint8_t>(90 + 90 * t + n);
                    q[2] = static_cast<std::uint8_t>(200 - 80 * t + n);
                }
                q[3] = 255;
            }
        }
        return p;
    }();
    return pixels;
}

ci::Image pageImage() {
    const auto& p = pagePixels();
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(p.data()), p.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(kPageWidth) * 4, kPageWidth, kPageHeight,
                                 ci::Format::RGBA8);
}

// The page scaled to fit `side`, as BGR.
cv::Mat scaledBGR(int side) {
    const auto& p = pagePixels();
    const cv::Mat rgba(kPageHeight, kPageWidth, CV_8UC4, const_cast<std::uint8_t*>(p.data()));
    const double scale = double(side) / kPageWidth;
    cv::Mat small;
    cv::resize(rgba, small, cv::Size(side, static_cast<int>(std::lround(kPageHeight * scale))), 0, 0, cv::INTER_AREA);
    cv::Mat bgr;
    cv::cvtColor(small, bgr, cv::COLOR_RGBA2BGR);
    return bgr;
}

void mainSubject(benchmark::State& state, qik::SegmentationServices& services) {
    cv::setNumThreads(kBenchThreads);
    const ci::Image image = pageImage();
    const ci::Context context({.cacheIntermediates = false});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kPageWidth) * kPageHeight);
    for (auto _ : state) {
        auto segmentation = services.makeSegmentation(image);
        segmentation->performSegmentation();
        context.render(segmentation->mainSubjectMask().value(), image.extent(),
                       ci::RenderDestination::memory(out.data(), kPageWidth, kPageHeight,
                                                     static_cast<std::size_t>(kPageWidth), ci::Format::L8));
        benchmark::DoNotOptimize(out.data());
    }
    // The disc's centre must be selected, the corner not: a mask of nothing is no result.
    if (out[static_cast<std::size_t>(1900) * kPageWidth + 3200] < 128 || out[10] >= 128) {
        state.SkipWithError("the mask misses the disc");
    }
    state.SetItemsProcessed(state.iterations() * kPageWidth * kPageHeight);
}

// A user store holding the installed salient-object model; nothing, the benchmark skipped
// with the reason, without one.
std::unique_ptr<qiktest::ScopedSegmentationModelStore> installedModelStore(benchmark::State& state) {
    const auto model = qiktest::installedSalientObjectModel();
    if (!model) {
        state.SkipWithError(qiktest::missingSalientObjectModelReason().c_str());
        for (auto _ : state) {
        }
        return nullptr;
    }
    auto store = std::make_unique<qiktest::ScopedSegmentationModelStore>();
    store->link(*model, "SalientObject.onnx");
    return store;
}

void BM_MainSubjectClassical(benchmark::State& state) {
    const auto services = qik::makeClassicalSegmentationServices();
    mainSubject(state, *services);
}
BENCHMARK(BM_MainSubjectClassical)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MainSubjectModel(benchmark::State& state) {
    const auto store = installedModelStore(state);
    if (!store) {
        return;
    }
    const auto services = qik::makeModelSegmentationServices();
    // The first run loads the model's network: not measured.
    services->makeSegmentation(pageImage())->performSegmentation();
    mainSubject(state, *services);
}
BENCHMARK(BM_MainSubjectModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What the subject selection panel asks on the main thread when it opens: the back end's
// name, from a services that has not looked at the folder yet (the model's header read, its
// network left alone).
void BM_ModelBackEndNameFirstAsked(benchmark::State& state) {
    const auto store = installedModelStore(state);
    if (!store) {
        return;
    }
    for (auto _ : state) {
        // Making the services looks for the face detector's data: not measured.
        state.PauseTiming();
        const auto services = qik::makeModelSegmentationServices();
        state.ResumeTiming();
        benchmark::DoNotOptimize(services->backEndName());
    }
}
BENCHMARK(BM_ModelBackEndNameFirstAsked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVFineGrainedSaliencyAt1024(benchmark::State& state) {
    cv::setNumThreads(kBenchThreads);
    const cv::Mat bgr = scaledBGR(1024);
    const auto saliency = cv::saliency::StaticSaliencyFineGrained::create();
    for (auto _ : state) {
        cv::Mat map;
        saliency->computeSaliency(bgr, map);
        benchmark::DoNotOptimize(map.data);
    }
    state.SetItemsProcessed(state.iterations() * bgr.cols * bgr.rows);
}
BENCHMARK(BM_OpenCVFineGrainedSaliencyAt1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenCVGrabCutAt320(benchmark::State& state) {
    cv::setNumThreads(kBenchThreads);
    const cv::Mat bgr = scaledBGR(320);
    const cv::Rect box(8, 8, bgr.cols - 16, bgr.rows - 16);
    for (auto _ : state) {
        cv::Mat mask, background, foreground;
        cv::grabCut(bgr, mask, box, background, foreground, 4, cv::GC_INIT_WITH_RECT);
        benchmark::DoNotOptimize(mask.data);
    }
    state.SetItemsProcessed(state.iterations() * bgr.cols * bgr.rows);
}
BENCHMARK(BM_OpenCVGrabCutAt320)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
