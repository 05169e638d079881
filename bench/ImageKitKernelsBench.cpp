// The image framework's kernels on a 6000 × 4000 (24 MP) image, RGBA 8-bit and float, one
// thread and all cores (Arg 1 and 0), each rendered whole into memory of its own format:
// the minimum and maximum at radius 10 (the 21 × 21 square and the disc), the luminosity,
// and the thumbnail of 256 pixels. Peers in the same run: OpenCV's erode and dilate in
// process (a 21 × 21 rectangle and MORPH_ELLIPSE, the border transparent as ours; skipped
// where OpenCV is not installed), vips rank 21 × 21 (index 0 and 440), colourspace b-w and
// thumbnail_image as commands (process start and output write included), with
// VIPS_CONCURRENCY matching the threads. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(QV_BENCH_HAS_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::int64_t kWidth = 6000;
constexpr std::int64_t kHeight = 4000;
constexpr double kRadius = 10;

const ci::Image& input8() {
    static const ci::Image image = bench::noiseImage(11, kWidth, kHeight, bench::Alpha::opaque);
    return image;
}

const ci::Image& inputFloat() {
    static const std::vector<float> pixels = bench::noisePixels(11, kWidth * kHeight, bench::Alpha::opaque);
    static const ci::Image image = bench::floatImage(pixels, kWidth, kHeight);
    return image;
}

// Arguments: the threads (0: all), then the bits a component.
const ci::Image& inputOf(const benchmark::State& state) { return state.range(1) == 8 ? input8() : inputFloat(); }

void render(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    bench::renderLoop(state, context, image, {0, 0, kWidth, kHeight},
                      state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf, out);
}

ci::Image ranked(bool maximum, const ci::Image& image, bool circular) {
    auto f = maximum ? qik::maximumFilter() : qik::minimumFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, kRadius);
    f->setValue(qik::kInputCircularKey, circular ? 1.0 : 0.0);
    // The output grows by the radius; the render covers the input's rectangle as the peers do.
    return f->outputImage()->cropped({0, 0, kWidth, kHeight});
}

void BM_MinimumSquare(benchmark::State& state) { render(state, ranked(false, inputOf(state), false)); }
void BM_MaximumSquare(benchmark::State& state) { render(state, ranked(true, inputOf(state), false)); }
void BM_MinimumDisc(benchmark::State& state) { render(state, ranked(false, inputOf(state), true)); }
void BM_Luminosity(benchmark::State& state) { render(state, qik::qik_luminosityImage(inputOf(state))); }

// The whole thumbnail step, on the thumbnail queue's own context (all cores).
void BM_Thumbnail(benchmark::State& state) {
    const ci::Image& image = inputOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::qik_thumbnailImage(image, {256, 256}));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// ---- OpenCV, in process

#if defined(QV_BENCH_HAS_OPENCV)
cv::Mat openCVInput(int depth) {
    // The same noise as ours, as interleaved RGBA.
    static const std::vector<float> pixels = bench::noisePixels(11, kWidth * kHeight, bench::Alpha::opaque);
    cv::Mat f(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_32FC4, const_cast<float*>(pixels.data()));
    if (depth == CV_32F) {
        return f.clone();
    }
    cv::Mat b;
    f.convertTo(b, CV_8UC4, 255.0);
    return b;
}

void openCVMorphology(benchmark::State& state, bool dilate, int shape) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 0 ? bench::allowedCores() : threads);
    const cv::Mat in = openCVInput(state.range(1) == 8 ? CV_8U : CV_32F);
    cv::Mat out(in.size(), in.type());
    const int side = static_cast<int>(2 * kRadius + 1);
    const cv::Mat element = cv::getStructuringElement(shape, {side, side});
    for (auto _ : state) {
        if (dilate) {
            cv::dilate(in, out, element, {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        } else {
            cv::erode(in, out, element, {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCVErodeRect(benchmark::State& state) { openCVMorphology(state, false, cv::MORPH_RECT); }
void BM_OpenCVDilateRect(benchmark::State& state) { openCVMorphology(state, true, cv::MORPH_RECT); }
void BM_OpenCVErodeEllipse(benchmark::State& state) { openCVMorphology(state, false, cv::MORPH_ELLIPSE); }
#else
void skipWithoutOpenCV(benchmark::State& state) { state.SkipWithError("OpenCV is not available"); }
void BM_OpenCVErodeRect(benchmark::State& state) { skipWithoutOpenCV(state); }
void BM_OpenCVDilateRect(benchmark::State& state) { skipWithoutOpenCV(state); }
void BM_OpenCVErodeEllipse(benchmark::State& state) { skipWithoutOpenCV(state); }
#endif

// ---- vips, as commands

void vips(benchmark::State& state, const std::string& command) {
    static const bench::VipsPeer peer("kernels-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in8.v uchar && "
                                      "vips cast n4.v inf.v float && rm n.v n4.v");
    const std::string input = state.range(1) == 8 ? "in8.v" : "inf.v";
    std::string line = command;
    line.replace(line.find("IN"), 2, input);
    peer.run(state, line, kWidth * kHeight);
}

void BM_VipsRankMinimum(benchmark::State& state) { vips(state, "vips rank IN out.v 21 21 0"); }
void BM_VipsRankMaximum(benchmark::State& state) { vips(state, "vips rank IN out.v 21 21 440"); }
void BM_VipsLuminosity(benchmark::State& state) { vips(state, "vips colourspace IN out.v b-w"); }
void BM_VipsThumbnail(benchmark::State& state) { vips(state, "vips thumbnail_image IN out.v 256"); }

void rendered(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

void peerCommand(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

} // namespace

BENCHMARK(BM_MinimumSquare)->Apply(rendered);
BENCHMARK(BM_OpenCVErodeRect)->Apply(rendered);
BENCHMARK(BM_VipsRankMinimum)->Apply(peerCommand);
BENCHMARK(BM_MaximumSquare)->Apply(rendered);
BENCHMARK(BM_OpenCVDilateRect)->Apply(rendered);
BENCHMARK(BM_VipsRankMaximum)->Apply(peerCommand);
BENCHMARK(BM_MinimumDisc)->Apply(rendered);
BENCHMARK(BM_OpenCVErodeEllipse)->Apply(rendered);
BENCHMARK(BM_Luminosity)->Apply(rendered);
BENCHMARK(BM_VipsLuminosity)->Apply(peerCommand);
BENCHMARK(BM_Thumbnail)
    ->Args({0, 8})
    ->Args({0, 32})
    ->ArgNames({"threads", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_VipsThumbnail)->Apply(peerCommand);
