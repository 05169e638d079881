// The blur filters' operations on a 6000 × 4000 (24 MP) image, RGBA 8-bit and float, one
// thread and all cores (threads 1 and 0), each rendered over the input's rectangle into
// memory of its own format: the Gaussian at radius 10 and 100, the box at 10, the disc at 10,
// the average, the surface blur (radius 3, threshold 0.2), the spin (10° about the middle),
// and without a peer the motion (50), zoom (10) and diffusion (10).
//
// Peers in the same run: vips as commands (process start and output write included,
// VIPS_CONCURRENCY matching the threads): gaussblur at its default precision (float for a
// float input, integer for 8 bits), its cut at amplitude 0.2 (about ±1.8σ) and at
// --min-ampl 0.0111 (±3σ, as ours), conv with a disc mask of radius 10, avg; OpenCV in
// process: GaussianBlur (±3σ), blur (the box) and bilateralFilter (d 7, beside the surface
// blur), the border transparent as ours; ImageMagick's rotational blur of 10° about the
// middle beside the spin, 8-bit, as a command (MAGICK_THREAD_LIMIT the threads). Items are
// pixels.
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#if defined(QV_BENCH_HAS_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::int64_t kBlurWidth = 6000;
constexpr std::int64_t kBlurHeight = 4000;
const cg::Rect kBlurArea{0, 0, kBlurWidth, kBlurHeight};

const ci::Image& blurInput8() {
    static const ci::Image image = bench::noiseImage(17, kBlurWidth, kBlurHeight, bench::Alpha::opaque);
    return image;
}

const ci::Image& blurInputFloat() {
    static const std::vector<float> pixels = bench::noisePixels(17, kBlurWidth * kBlurHeight, bench::Alpha::opaque);
    static const ci::Image image = bench::floatImage(pixels, kBlurWidth, kBlurHeight);
    return image;
}

// Arguments: the threads (0: all), then the bits a component.
const ci::Image& blurInputOf(const benchmark::State& state) {
    return state.range(1) == 8 ? blurInput8() : blurInputFloat();
}

void renderBlur(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kBlurWidth * kBlurHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    bench::renderLoop(state, context, image, kBlurArea, state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf,
                      out);
}

ci::Image named(std::string_view name, const ci::Image& input, const ci::Parameters& parameters) {
    auto f = name == "QIKSpinBlurFilter"           ? qik::spinBlurFilter()
             : name == "QIKDiffuseFilter"          ? qik::diffuseFilter()
             : name == "QIKBilateralBoxBlurFilter" ? qik::bilateralBoxBlurFilter()
                                                   : ci::Filter::named(name);
    f->setValue(ci::kInputImageKey, input);
    for (const auto& [key, value] : parameters) {
        f->setValue(key, value);
    }
    return *f->outputImage();
}

void BM_Gaussian10(benchmark::State& state) {
    renderBlur(state, named("CIGaussianBlur", blurInputOf(state), {{std::string(ci::kInputRadiusKey), 10.0}}));
}
void BM_Gaussian100(benchmark::State& state) {
    renderBlur(state, named("CIGaussianBlur", blurInputOf(state), {{std::string(ci::kInputRadiusKey), 100.0}}));
}
void BM_Box10(benchmark::State& state) {
    renderBlur(state, named("CIBoxBlur", blurInputOf(state), {{std::string(ci::kInputRadiusKey), 10.0}}));
}
void BM_Disc10(benchmark::State& state) {
    renderBlur(state, named("CIDiscBlur", blurInputOf(state), {{std::string(ci::kInputRadiusKey), 10.0}}));
}
void BM_Motion50(benchmark::State& state) {
    renderBlur(state, named("CIMotionBlur", blurInputOf(state),
                            {{std::string(ci::kInputRadiusKey), 50.0}, {"inputAngle", 0.5}}));
}
void BM_Zoom10(benchmark::State& state) {
    renderBlur(state, named("CIZoomBlur", blurInputOf(state),
                            {{std::string(ci::kInputAmountKey), 10.0},
                             {std::string(ci::kInputCenterKey), ci::Vector{3000, 2000}}}));
}
void BM_Spin10(benchmark::State& state) {
    renderBlur(state, named("QIKSpinBlurFilter", blurInputOf(state),
                            {{std::string(qik::kInputAngleKey), 10.0},
                             {std::string(ci::kInputCenterKey), ci::Vector{3000, 2000}}}));
}
void BM_Diffuse10(benchmark::State& state) {
    renderBlur(state, named("QIKDiffuseFilter", blurInputOf(state), {{std::string(ci::kInputRadiusKey), 10.0}}));
}
void BM_SurfaceBlur3(benchmark::State& state) {
    renderBlur(state, named("QIKBilateralBoxBlurFilter", blurInputOf(state),
                            {{std::string(ci::kInputRadiusKey), 3.0}, {std::string(qik::kInputThresholdKey), 0.2}}));
}

// A wide box over floats with +∞ in the red of every 128th pixel down and across (the far
// value of distance maps): every tile's windows hold infinities, so every tile keeps their
// tally beside the sums.
constexpr std::int64_t kInfinitySide = 1024;
const std::vector<float>& infinityGridPixels() {
    static const std::vector<float> pixels = [] {
        std::vector<float> p = bench::noisePixels(19, kInfinitySide * kInfinitySide, bench::Alpha::opaque);
        for (std::int64_t y = 0; y < kInfinitySide; y += 128) {
            for (std::int64_t x = 0; x < kInfinitySide; x += 128) {
                p[static_cast<std::size_t>((y * kInfinitySide + x) * 4)] = std::numeric_limits<float>::infinity();
            }
        }
        return p;
    }();
    return pixels;
}

void BM_Box100AroundAnInfinity(benchmark::State& state) {
    static const ci::Image input = bench::floatImage(infinityGridPixels(), kInfinitySide, kInfinitySide);
    static std::vector<float> out(static_cast<std::size_t>(kInfinitySide * kInfinitySide * 4));
    const ci::Image box = named("CIBoxBlur", input, {{std::string(ci::kInputRadiusKey), 100.0}});
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    options.cacheIntermediates = false;
    const ci::Context context(options);
    bench::renderLoop(state, context, box, {0, 0, kInfinitySide, kInfinitySide}, ci::Format::RGBAf, out);
}

// The average as the filter takes it: the mean over the rectangle, read back (all cores).
void BM_Average(benchmark::State& state) {
    const ci::Image& image = blurInputOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qic::averageColor(image, kBlurArea));
    }
    state.SetItemsProcessed(state.iterations() * kBlurWidth * kBlurHeight);
}

// ---- OpenCV, in process

#if defined(QV_BENCH_HAS_OPENCV)
cv::Mat openCVBlurInput(int depth) {
    static const std::vector<float> pixels = bench::noisePixels(17, kBlurWidth * kBlurHeight, bench::Alpha::opaque);
    cv::Mat f(static_cast<int>(kBlurHeight), static_cast<int>(kBlurWidth), CV_32FC4, const_cast<float*>(pixels.data()));
    if (depth == CV_32F) {
        return f.clone();
    }
    cv::Mat b;
    f.convertTo(b, CV_8UC4, 255.0);
    return b;
}

template <typename Blur>
void openCVBlur(benchmark::State& state, Blur blur) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 0 ? bench::allowedCores() : threads);
    const cv::Mat in = openCVBlurInput(state.range(1) == 8 ? CV_8U : CV_32F);
    cv::Mat out(in.size(), in.type());
    for (auto _ : state) {
        blur(in, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kBlurWidth * kBlurHeight);
}

void BM_OpenCVGaussian10(benchmark::State& state) {
    openCVBlur(state, [](const cv::Mat& in, cv::Mat& out) {
        cv::GaussianBlur(in, out, {61, 61}, 10, 10, cv::BORDER_CONSTANT);
    });
}
void BM_OpenCVGaussian100(benchmark::State& state) {
    openCVBlur(state, [](const cv::Mat& in, cv::Mat& out) {
        cv::GaussianBlur(in, out, {601, 601}, 100, 100, cv::BORDER_CONSTANT);
    });
}
void BM_OpenCVBox10(benchmark::State& state) {
    openCVBlur(state, [](const cv::Mat& in, cv::Mat& out) {
        cv::blur(in, out, {21, 21}, {-1, -1}, cv::BORDER_CONSTANT);
    });
}
// The same input as BM_Box100AroundAnInfinity (its running sums leave NaN behind the
// infinities: the figure is of time only).
void BM_OpenCVBox100AroundAnInfinity(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 0 ? bench::allowedCores() : threads);
    const cv::Mat in = cv::Mat(static_cast<int>(kInfinitySide), static_cast<int>(kInfinitySide), CV_32FC4,
                               const_cast<float*>(infinityGridPixels().data()))
                           .clone();
    cv::Mat out(in.size(), in.type());
    for (auto _ : state) {
        cv::blur(in, out, {201, 201}, {-1, -1}, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kInfinitySide * kInfinitySide);
}
// The surface blur's peer: the bilateral filter over the square of side 7 (d 7, as radius 3),
// its colour sigma the threshold (0.2 of the range) and its space sigma the radius. It takes
// three components at most, so it runs over the colour only.
void BM_OpenCVBilateral7(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    cv::setNumThreads(threads == 0 ? bench::allowedCores() : threads);
    const bool bytes = state.range(1) == 8;
    cv::Mat in;
    cv::cvtColor(openCVBlurInput(bytes ? CV_8U : CV_32F), in, cv::COLOR_BGRA2BGR);
    cv::Mat out(in.size(), in.type());
    const double sigmaColor = bytes ? 0.2 * 255 : 0.2;
    for (auto _ : state) {
        cv::bilateralFilter(in, out, 7, sigmaColor, 3, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kBlurWidth * kBlurHeight);
}
#else
void skipBlurWithoutOpenCV(benchmark::State& state) { state.SkipWithError("OpenCV is not available"); }
void BM_OpenCVBilateral7(benchmark::State& state) { skipBlurWithoutOpenCV(state); }
void BM_OpenCVGaussian10(benchmark::State& state) { skipBlurWithoutOpenCV(state); }
void BM_OpenCVGaussian100(benchmark::State& state) { skipBlurWithoutOpenCV(state); }
void BM_OpenCVBox10(benchmark::State& state) { skipBlurWithoutOpenCV(state); }
void BM_OpenCVBox100AroundAnInfinity(benchmark::State& state) { skipBlurWithoutOpenCV(state); }
#endif

// ---- vips, as commands

void vipsBlur(benchmark::State& state, const std::string& command) {
    // The disc mask: 21 × 21, 1 within radius 10 of the centre, as a matrix file whose scale
    // is the count (written by the script itself: the setup's output goes to /dev/null).
    static const bench::VipsPeer peer(
        "blur-filters-bench",
        "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
        "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in8.v uchar && "
        "vips cast n4.v inf.v float && rm n.v n4.v && "
        "python3 -c 'r=[[1 if x*x+y*y<=100 else 0 for x in range(-10,11)] for y in range(-10,11)];"
        "f=open(\"disc.mat\",\"w\");print(21,21,sum(map(sum,r)),0,file=f);[print(*q,file=f) for q in r]'");
    const std::string input = state.range(1) == 8 ? "in8.v" : "inf.v";
    std::string line = command;
    line.replace(line.find("IN"), 2, input);
    peer.run(state, line, kBlurWidth * kBlurHeight);
}

void BM_VipsGaussblur10(benchmark::State& state) { vipsBlur(state, "vips gaussblur IN out.v 10"); }
void BM_VipsGaussblur10ThreeSigma(benchmark::State& state) {
    vipsBlur(state, "vips gaussblur IN out.v 10 --min-ampl 0.0111");
}
void BM_VipsGaussblur100(benchmark::State& state) { vipsBlur(state, "vips gaussblur IN out.v 100"); }
void BM_VipsGaussblur100ThreeSigma(benchmark::State& state) {
    vipsBlur(state, "vips gaussblur IN out.v 100 --min-ampl 0.0111");
}
void BM_VipsDiscConv10(benchmark::State& state) { vipsBlur(state, "vips conv IN out.v disc.mat --precision float"); }
void BM_VipsAvg(benchmark::State& state) { vipsBlur(state, "vips avg IN"); }

// ---- ImageMagick, as a command

void BM_ConvertRotationalBlur10(benchmark::State& state) {
    static const bench::VipsPeer peer("spin-blur-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                      "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in8.v uchar && "
                                      "vips copy in8.v in.tif && rm n.v n4.v in8.v");
    const int threads = state.range(0) == 0 ? bench::allowedCores() : static_cast<int>(state.range(0));
    peer.run(state, "MAGICK_THREAD_LIMIT=" + std::to_string(threads) + " convert in.tif -rotational-blur 10 out.miff",
             kBlurWidth * kBlurHeight, false);
}

void blurRendered(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

void blurPeerCommand(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

} // namespace

BENCHMARK(BM_Gaussian10)->Apply(blurRendered);
BENCHMARK(BM_OpenCVGaussian10)->Apply(blurRendered);
BENCHMARK(BM_VipsGaussblur10)->Apply(blurPeerCommand);
BENCHMARK(BM_VipsGaussblur10ThreeSigma)->Apply(blurPeerCommand);
BENCHMARK(BM_Gaussian100)->Apply(blurRendered);
BENCHMARK(BM_OpenCVGaussian100)->Apply(blurRendered);
BENCHMARK(BM_VipsGaussblur100)->Apply(blurPeerCommand);
BENCHMARK(BM_VipsGaussblur100ThreeSigma)->Apply(blurPeerCommand);
BENCHMARK(BM_Box10)->Apply(blurRendered);
BENCHMARK(BM_OpenCVBox10)->Apply(blurRendered);
BENCHMARK(BM_Box100AroundAnInfinity)
    ->ArgsProduct({{1, 0}})
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_OpenCVBox100AroundAnInfinity)
    ->ArgsProduct({{1, 0}})
    ->ArgNames({"threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_Disc10)->Apply(blurRendered);
BENCHMARK(BM_VipsDiscConv10)->Apply(blurPeerCommand);
BENCHMARK(BM_Average)
    ->Args({0, 8})
    ->Args({0, 32})
    ->ArgNames({"threads", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_VipsAvg)
    ->Args({0, 8})
    ->Args({0, 32})
    ->ArgNames({"threads", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_Motion50)->Apply(blurRendered);
BENCHMARK(BM_Zoom10)->Apply(blurRendered);
BENCHMARK(BM_Spin10)->Apply(blurRendered);
BENCHMARK(BM_ConvertRotationalBlur10)
    ->Args({1, 8})
    ->Args({0, 8})
    ->ArgNames({"threads", "bits"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_Diffuse10)->Apply(blurRendered);
BENCHMARK(BM_SurfaceBlur3)->Apply(blurRendered);
BENCHMARK(BM_OpenCVBilateral7)->Apply(blurRendered);
