// The stylize filters and Minimum/Maximum on a 6000 × 4000 (24 MP) page, RGBA 8-bit and float,
// one thread and all cores (threads 1 and 0), each rendered over the page into memory of its
// own format: Minimum and Maximum at radius 10 (box and disc), Find Edges, Emboss (the
// defaults: angle 135, height 6, amount 2.25), Pixellate (cells of 10), Crystallize (10),
// Pointillize (10, one pass) and Halftone (CMYK and dots, size 10).
//
// Peers in the same run: OpenCV's erode and dilate in process (a 21 × 21 rectangle, the disc
// as its ellipse), and vips as commands (process start and output write included,
// VIPS_CONCURRENCY matching the threads): rank 21 × 21 for the box, sobel, conv with the
// emboss's 7 × 7 mask, and shrink then zoom by 10 for Pixellate. Items are pixels.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#if defined(QV_BENCH_HAS_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <functional>

namespace {

// Two families of benchmarks share one noise page. The filter ones build an output image from
// stylizeInputOf and hand it to renderStylized, which does the timed rendering; the peers run
// OpenCV calls on the same float pixels, or vips commands on noise files of their own. The
// benchmark state carries the thread count in range(0) and the bits in range(1), so the
// registration helpers at the end must pass them in that order. Inputs and the output buffer are
// function statics, made on first use and kept for the later runs.
constexpr std::int64_t kStylizeWidth = 6000, kStylizeHeight = 4000;
const cg::Rect kStylizeArea{0, 0, kStylizeWidth, kStylizeHeight};
constexpr double kStylizeRadius = 10;

// The static buffer must outlive its users: the OpenCV peer wraps this memory without copying it.
const std::vector<float>& stylizePixels() {
    static const std::vector<float> pixels =
        bench::noisePixels(29, kStylizeWidth * kStylizeHeight, bench::Alpha::opaque);
    return pixels;
}

// Arguments: the threads (0: all), then the bits a component.
const ci::Image& stylizeInputOf(const benchmark::State& state) {
    // Both images are made on the first call, whichever depth it asks for, so that first call also
    // holds the 24 million float pixels. The callers ask for the input before the render loop
    // starts, which keeps this out of the timing.
    static const ci::Image eight = bench::noiseImage(29, kStylizeWidth, kStylizeHeight, bench::Alpha::opaque);
    static const ci::Image full = bench::floatImage(stylizePixels(), kStylizeWidth, kStylizeHeight);
    // Any depth other than 8 selects the float image; the registrations pass 8 and 32.
    return state.range(1) == 8 ? eight : full;
}

void renderStylized(benchmark::State& state, const ci::Image& image) {
    // Sized for the larger format, 6000 × 4000 × 4 = 96 million floats (384 MB); an RGBA8 picture
    // needs a quarter of it. It is static so that the runs share one allocation.
    static std::vector<float> out(static_cast<std::size_t>(kStylizeWidth * kStylizeHeight * 4));
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    // With intermediates cached, the second iteration could reuse what the first one computed and
    // would no longer measure the filter.
    options.cacheIntermediates = false;
    const ci::Context context(options);
    // The crop holds the image to the page whatever extent the filter's output has, and the
    // destination format follows the input's depth.
    bench::renderLoop(state, context, image.cropped(kStylizeArea), kStylizeArea,
                      state.range(1) == 8 ? ci::Format::RGBA8 : ci::Format::RGBAf, out);
}

using Subtype = qik::MinimumMaximumFilter::Subtype;
using Shape = qik::MinimumMaximumFilter::Shape;

void BM_MinimumBox(benchmark::State& state) {
    renderStylized(
        state, qik::MinimumMaximumFilter::ranked(stylizeInputOf(state), Subtype::minimum, Shape::box, kStylizeRadius));
}
void BM_MaximumBox(benchmark::State& state) {
    renderStylized(
        state, qik::MinimumMaximumFilter::ranked(stylizeInputOf(state), Subtype::maximum, Shape::box, kStylizeRadius));
}
// The disc is run for the minimum alone, which is also the one operation the OpenCV ellipse peer
// has.
void BM_MinimumDisc(benchmark::State& state) {
    renderStylized(
        state, qik::MinimumMaximumFilter::ranked(stylizeInputOf(state), Subtype::minimum, Shape::disc, kStylizeRadius));
}

// Callers name F explicitly, since it can't be deduced from a lambda; with F given, the lambda
// converts to the std::function. configure must run before filteredImage, or the image would be
// built from the default settings.
template <typename F>
void stylized(benchmark::State& state, const std::function<void(F&)>& configure) {
    const auto filter = F::make();
    configure(*filter);
    renderStylized(state, filter->filteredImage(stylizeInputOf(state)));
}

void BM_FindEdges(benchmark::State& state) {
    stylized<qik::FindEdgesFilter>(state, [](qik::FindEdgesFilter&) {});
}
void BM_Emboss(benchmark::State& state) {
    stylized<qik::EmbossFilter>(state, [](qik::EmbossFilter&) {});
}
void BM_Pixellate(benchmark::State& state) {
    stylized<qik::PixellateFilter>(state, [](qik::PixellateFilter&) {});
}
void BM_Crystallize(benchmark::State& state) {
    stylized<qik::CrystallizeFilter>(state, [](qik::CrystallizeFilter&) {});
}
void BM_Pointillize(benchmark::State& state) {
    stylized<qik::PointillizeFilter>(state, [](qik::PointillizeFilter&) {});
}
void BM_HalftoneCMYK(benchmark::State& state) {
    // The origin is the page's centre (6000 / 2, 4000 / 2); the pattern stays at the filter's
    // default.
    stylized<qik::HalftoneFilter>(state, [](qik::HalftoneFilter& f) { f.setOrigin({3000, 2000}); });
}
void BM_HalftoneDots(benchmark::State& state) {
    stylized<qik::HalftoneFilter>(state, [](qik::HalftoneFilter& f) {
        f.setPattern(qik::HalftoneFilter::Pattern::dots);
        f.setAngle(30);
    });
}

// ---- OpenCV, in process

#if defined(QV_BENCH_HAS_OPENCV)
void openCVStylizeMorphology(benchmark::State& state, bool dilate, int shape) {
    const int threads = static_cast<int>(state.range(0));
    // OpenCV takes 0 threads as "run sequentially", not as all cores, so 0 is replaced by the core
    // count. The setting is global to the process, hence set anew on each run.
    cv::setNumThreads(threads == 0 ? bench::allowedCores() : threads);
    // The Mat takes rows before columns and only wraps the shared pixels. Its constructor wants a
    // mutable pointer, so the const is cast away; f must therefore only be read.
    cv::Mat f(static_cast<int>(kStylizeHeight), static_cast<int>(kStylizeWidth), CV_32FC4,
              const_cast<float*>(stylizePixels().data()));
    cv::Mat in;
    if (state.range(1) == 8) {
        // Scales 0…1 to 0…255 with rounding and saturation: 1.0 becomes 255. The float branch
        // clones, so in owns its memory in both cases.
        f.convertTo(in, CV_8UC4, 255.0);
    } else {
        in = f.clone();
    }
    // Allocated with the result's size and type before the loop, so OpenCV reuses it instead of
    // allocating inside the timing.
    cv::Mat out(in.size(), in.type());
    // The radius on both sides plus the centre pixel: 2 × 10 + 1 = 21.
    const int side = static_cast<int>(2 * kStylizeRadius + 1);
    const cv::Mat element = cv::getStructuringElement(shape, {side, side});
    for (auto _ : state) {
        if (dilate) {
            // The anchor {-1, -1} means the element's centre, and pixels beyond the edge count as
            // 0. In an 8-bit erode with the rectangle the outer 10 pixels thus become 0: at x = 9
            // the window spans −1 to 19, at x = 10 it starts at 0.
            cv::dilate(in, out, element, {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        } else {
            cv::erode(in, out, element, {-1, -1}, 1, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * kStylizeWidth * kStylizeHeight);
}

void BM_OpenCVErodeRect(benchmark::State& state) { openCVStylizeMorphology(state, false, cv::MORPH_RECT); }
void BM_OpenCVDilateRect(benchmark::State& state) { openCVStylizeMorphology(state, true, cv::MORPH_RECT); }
void BM_OpenCVErodeEllipse(benchmark::State& state) { openCVStylizeMorphology(state, false, cv::MORPH_ELLIPSE); }
#endif

// ---- vips, as commands

void vipsStylize(benchmark::State& state, const std::string& command) {
    // The emboss at 135°, height 6: 2.25 × (the pixel 3 down-left − the one 3 up-right) + the pixel.
    // The mask is written first: the peer sends the last command's output to /dev/null.
    static const bench::VipsPeer peer(
        "stylize-filters-bench", "printf '7 7 1 0\\n0 0 0 0 0 0 2.25\\n0 0 0 0 0 0 0\\n0 0 0 0 0 0 0\\n0 0 0 1 0 0 0\\n"
                                 "0 0 0 0 0 0 0\\n0 0 0 0 0 0 0\\n-2.25 0 0 0 0 0 0\\n' > emboss.mat && "
                                 "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 60 && "
                                 "vips bandjoin \"n.v n.v n.v n.v\" n4.v && vips cast n4.v in8.v uchar && "
                                 "vips cast n4.v inf.v float && rm n.v n4.v");
    const std::string input = state.range(1) == 8 ? "in8.v" : "inf.v";
    std::string line = command;
    // Replaces the first upper-case IN only, so a command must hold exactly one: "vips rank IN
    // out.v 21 21 0" becomes "vips rank in8.v out.v 21 21 0" at 8 bits. Without one, find returns
    // npos and replace throws std::out_of_range.
    line.replace(line.find("IN"), 2, input);
    peer.run(state, line, kStylizeWidth * kStylizeHeight);
}

void BM_VipsRankMinimum(benchmark::State& state) { vipsStylize(state, "vips rank IN out.v 21 21 0"); }
// The last number is an index into the window's sorted values: 21 × 21 = 441 of them, so 0 picks
// the minimum and 440 the maximum.
void BM_VipsRankMaximum(benchmark::State& state) { vipsStylize(state, "vips rank IN out.v 21 21 440"); }
void BM_VipsSobel(benchmark::State& state) { vipsStylize(state, "vips sobel IN out.v"); }
void BM_VipsConvEmboss(benchmark::State& state) { vipsStylize(state, "vips conv IN out.v emboss.mat"); }
void BM_VipsShrinkZoom(benchmark::State& state) {
    // Shrinks to 600 × 400 cell means, then repeats each 10 × 10 times back to the page's size.
    // The figure covers two processes and the intermediate s.v.
    vipsStylize(state, "vips shrink IN s.v 10 10 && vips zoom s.v out.v 10 10");
}

void stylizeRendered(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    // Wall time is used because the work runs on several threads, which the main thread's
    // processor time would miss.
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

void stylizePeerCommand(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 32}) {
        for (const int threads : {1, 0}) {
            b->Args({threads, depth});
        }
    }
    // Manual time counts only what a loop reports through SetIterationTime, so this helper suits
    // the vips commands and not the rendered benchmarks.
    b->ArgNames({"threads", "bits"})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

} // namespace

// Benchmarks run in the order registered, so each peer's figure lands beside the filter it is
// compared with.
BENCHMARK(BM_MinimumBox)->Apply(stylizeRendered);
#if defined(QV_BENCH_HAS_OPENCV)
BENCHMARK(BM_OpenCVErodeRect)->Apply(stylizeRendered);
#endif
BENCHMARK(BM_VipsRankMinimum)->Apply(stylizePeerCommand);
BENCHMARK(BM_MaximumBox)->Apply(stylizeRendered);
#if defined(QV_BENCH_HAS_OPENCV)
BENCHMARK(BM_OpenCVDilateRect)->Apply(stylizeRendered);
#endif
BENCHMARK(BM_VipsRankMaximum)->Apply(stylizePeerCommand);
BENCHMARK(BM_MinimumDisc)->Apply(stylizeRendered);
#if defined(QV_BENCH_HAS_OPENCV)
BENCHMARK(BM_OpenCVErodeEllipse)->Apply(stylizeRendered);
#endif
BENCHMARK(BM_FindEdges)->Apply(stylizeRendered);
BENCHMARK(BM_VipsSobel)->Apply(stylizePeerCommand);
BENCHMARK(BM_Emboss)->Apply(stylizeRendered);
BENCHMARK(BM_VipsConvEmboss)->Apply(stylizePeerCommand);
BENCHMARK(BM_Pixellate)->Apply(stylizeRendered);
BENCHMARK(BM_VipsShrinkZoom)->Apply(stylizePeerCommand);
BENCHMARK(BM_Crystallize)->Apply(stylizeRendered);
BENCHMARK(BM_Pointillize)->Apply(stylizeRendered);
BENCHMARK(BM_HalftoneCMYK)->Apply(stylizeRendered);
BENCHMARK(BM_HalftoneDots)->Apply(stylizeRendered);
