// The image-canvas adjustment kernels over a 12-megapixel float image through the image
// graph (all cores): the whole skin-softening recipe at the face size of half the shorter
// side, the edge-preserving box blur alone, the square and round erosions of defringe; and
// the texture synthesis of a defringe-sized fringe band. Items are pixels.
//
// The repair tools on a 6000 × 4000 textured page: a spot removal of a 200-pixel spot from the
// end of the drag to the written pixels, the synthesis of that spot alone, and one clone-stamp
// dab with its preview and its write, which must cost the dab's rectangle, not the page.
// Beside them, in the same run, OpenCV's inpainting (Telea) of a 200-pixel disc on the same
// picture, when its photo library is installed.
//
// The one-step image operations on that page as the Adjustments menu runs them, the write into
// the canvas included: invert, desaturate and equalize (luminosity), beside vips's invert,
// colourspace b-w and hist_equal on the same size as whole commands in the same run; and
// defringe at radius 10 of a 24-megapixel layer whose soft edge runs along a large shape, from
// its start to the pixels written on the main queue.
//
// Soften Skin's face search over 2400 × 1600 pixels of that page, its classifier's loading and
// the picture's render included, which looks at a cancel between scales; beside it, in the same
// run, OpenCV's one multi-scale call of the same classifier over the same grey levels. Both on
// the cores the benchmark may use.
#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "bench/BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#if defined(QV_BENCH_HAS_OPENCV_PHOTO)
#include <opencv2/photo.hpp>
#endif

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t kWidth = 4000, kHeight = 3000;
constexpr cg::Rect kRect{0, 0, kWidth, kHeight};

// Opaque skin-toned float noise.
const ci::Image& source() {
    static const ci::Image image = [] {
        std::vector<float> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> jitter(-0.08f, 0.08f);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 0.8f + jitter(random);
            pixels[i + 1] = 0.6f + jitter(random);
            pixels[i + 2] = 0.45f + jitter(random);
            pixels[i + 3] = 1;
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), kWidth * 16, kWidth, kHeight, ci::Format::RGBAf)
            .insertingIntermediate();
    }();
    return image;
}

void run(benchmark::State& state, const ci::Image& image) {
    static std::vector<float> out(static_cast<std::size_t>(kWidth * kHeight * 4));
    const ci::Context context;
    bench::renderLoop(state, context, image, kRect, ci::Format::RGBAf, out);
}

void BM_SoftenedSkin(benchmark::State& state) { run(state, qik::adjustments::softenedSkin(source(), kHeight * 0.5)); }

void BM_BilateralBoxBlur(benchmark::State& state) {
    auto f = qik::bilateralBoxBlurFilter();
    f->setValue(ci::kInputImageKey, source());
    f->setValue(ci::kInputRadiusKey, static_cast<double>(state.range(0)));
    f->setValue(qik::kInputThresholdKey, 0.25);
    run(state, *f->outputImage());
}

void BM_Minimum(benchmark::State& state) {
    auto f = qik::minimumFilter();
    f->setValue(ci::kInputImageKey, source());
    f->setValue(ci::kInputRadiusKey, 5.0);
    f->setValue(qik::kInputCircularKey, static_cast<double>(state.range(0)));
    run(state, *f->outputImage());
}

// A 512 × 512 opaque square with a fringe band 4 pixels wide around a 500 × 500 core.
void BM_TextureSynthesisFringe(benchmark::State& state) {
    const cg::Rect all{0, 0, 512, 512}, core{6, 6, 500, 500}, band{10, 10, 492, 492};
    const ci::Image image = source().cropped(all);
    const ci::Image fill = ci::Image::black().cropped(core).compositedOver(ci::Image::white().cropped(all));
    const ci::Image take = ci::Image::black().cropped(band).compositedOver(ci::Image::white().cropped(core));
    const ci::Image known = image.cropped(core);
    for (auto _ : state) {
        qik::TextureSynthesis synthesis({0, 0, 512, 512});
        synthesis.maxPatchNeighbors = 9;
        synthesis.randomSearchesCount = 4096;
        benchmark::DoNotOptimize(synthesis.createTexture(qic::Image::image(image), all, qic::Image::mask(take),
                                                         qic::Image::image(known), qic::Image::mask(fill), 8, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * (512 * 512 - 500 * 500));
}

constexpr std::int64_t kRepairWidth = 6000, kRepairHeight = 4000;
constexpr cg::Rect kRepairPage{0, 0, kRepairWidth, kRepairHeight};
constexpr cg::Point kRepairSpot{3000, 2000};

// Opaque 8-bit texture: noise over diagonal bands, as a photo has no flat areas.
const ci::Image& repairPicture() {
    static const ci::Image image = [] {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kRepairWidth * kRepairHeight * 4));
        std::mt19937 random(11);
        std::uniform_int_distribution<int> jitter(-20, 20);
        for (std::int64_t y = 0; y < kRepairHeight; ++y) {
            for (std::int64_t x = 0; x < kRepairWidth; ++x) {
                const int band = ((x + y) / 7) % 2 == 0 ? 150 : 90;
                std::uint8_t* p = pixels.data() + 4 * static_cast<std::size_t>(y * kRepairWidth + x);
                p[0] = static_cast<std::uint8_t>(band + jitter(random));
                p[1] = static_cast<std::uint8_t>(band / 2 + 40 + jitter(random));
                p[2] = static_cast<std::uint8_t>(60 + jitter(random));
                p[3] = 255;
            }
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), kRepairWidth * 4, kRepairWidth, kRepairHeight,
                                     ci::Format::RGBA8);
    }();
    return image;
}

struct RepairPage {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::shared_ptr<qik::PaintableCanvas> canvas;
    RepairPage() {
        page->setSize({kRepairWidth, kRepairHeight});
        page->rootLayer()->addLayer(layer);
        page->undoManager()->disableUndoRegistration();
        canvas = std::static_pointer_cast<qik::PaintableCanvas>(layer->contentCanvas());
        canvas->setPixels(repairPicture(), kRepairPage, qik::CoordinateSpace::page, 8);
    }
};

qik::Brush repairBrush(double size) {
    qik::Brush brush;
    brush.setSizeValue(size);
    brush.setColor({1, 1, 1, 1});
    return brush;
}

// From the end of the drag (one 200-pixel dab) to the pixels written into the canvas.
void BM_SpotRemovalFinishStroke(benchmark::State& state) {
    RepairPage repair;
    auto synthesis = std::make_shared<qik::TextureSynthesis>(qic::IntegralRect{0, 0, kRepairWidth, kRepairHeight});
    for (auto _ : state) {
        state.PauseTiming();
        auto stroke = qik::SpotRemovalBrushStroke::make(nullptr, repairBrush(200), 8, repair.canvas, kRepairPage,
                                                        *repair.canvas->pixelBufferImage(qik::CoordinateSpace::page),
                                                        synthesis, "Spot Removal");
        stroke->brushStroke().beginStroke(kRepairSpot, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stroke->endStroke());
    }
    state.SetItemsProcessed(state.iterations() * 200 * 200);
}

// The synthesis of that spot alone, as the stroke asks for it: the page sampled, the spot
// left out of it and filled.
void BM_TextureSynthesisSpot(benchmark::State& state) {
    const ci::Image spot = ci::Image::white().cropped({2900, 1900, 200, 200});
    qik::TextureSynthesis synthesis({0, 0, kRepairWidth, kRepairHeight});
    const qic::Image image = qic::Image::image(repairPicture());
    for (auto _ : state) {
        benchmark::DoNotOptimize(synthesis.createTexture(image, kRepairPage, std::nullopt, image,
                                                         qic::Image::mask(spot), 8, nullptr, nullptr, true));
    }
    state.SetItemsProcessed(state.iterations() * 200 * 200);
}

#if defined(QV_BENCH_HAS_OPENCV_PHOTO)
// The peer: the same picture without alpha, a disc of 200 pixels at the spot, all threads.
void BM_OpenCVInpaintTeleaSpot(benchmark::State& state) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kRepairWidth * kRepairHeight * 4));
    const ci::Context context;
    context.render(
        repairPicture(), kRepairPage,
        ci::RenderDestination::memory(rgba.data(), kRepairWidth, kRepairHeight, kRepairWidth * 4, ci::Format::RGBA8));
    const cv::Mat four(static_cast<int>(kRepairHeight), static_cast<int>(kRepairWidth), CV_8UC4, rgba.data());
    cv::Mat picture;
    cv::cvtColor(four, picture, cv::COLOR_RGBA2RGB);
    cv::Mat mask = cv::Mat::zeros(picture.size(), CV_8UC1);
    cv::circle(mask, {static_cast<int>(kRepairSpot.x), static_cast<int>(kRepairSpot.y)}, 100, cv::Scalar(255), -1);
    cv::Mat out;
    for (auto _ : state) {
        cv::inpaint(picture, mask, out, 3, cv::INPAINT_TELEA);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * 200 * 200);
}
#endif

// One clone-stamp dab of 150 pixels: its preview over the dab's rectangle, then its write.
void BM_CloneStampDab(benchmark::State& state) {
    RepairPage repair;
    const ci::Image copy = repair.canvas->pixelBufferImage(qik::CoordinateSpace::page)->offset(200, 20);
    std::vector<float> preview(150 * 150 * 4);
    const ci::Context context;
    for (auto _ : state) {
        auto overlay = qik::BrushStrokeToolOverlay::makeCopy(repairBrush(150), 8, repair.canvas, kRepairPage,
                                                             qic::BlendMode::normal, copy);
        overlay->brushStroke().beginStroke(kRepairSpot, 1);
        const cg::Rect dab{kRepairSpot.x - 75, kRepairSpot.y - 75, 150, 150};
        context.render(overlay->overlayImage(*repair.canvas->pixelBufferImage(qik::CoordinateSpace::page)), dab,
                       ci::RenderDestination::memory(preview.data(), 150, 150, 150 * 16, ci::Format::RGBAf));
        benchmark::DoNotOptimize(overlay->endStroke());
    }
    state.SetItemsProcessed(state.iterations() * 150 * 150);
}

// ---- the image operations, as the menu runs them

template <typename Operation>
void imageOperation(benchmark::State& state, Operation&& operation) {
    RepairPage repair;
    auto& canvas = static_cast<qik::PaintableImageCanvas&>(*repair.canvas);
    for (auto _ : state) {
        operation(canvas);
    }
    state.SetItemsProcessed(state.iterations() * kRepairWidth * kRepairHeight);
}

void BM_CanvasInvert(benchmark::State& state) {
    imageOperation(state, [](qik::PaintableImageCanvas& canvas) { canvas.invert(nullptr); });
}
void BM_CanvasDesaturate(benchmark::State& state) {
    imageOperation(state, [](qik::PaintableImageCanvas& canvas) { canvas.desaturate(nullptr); });
}
void BM_CanvasEqualize(benchmark::State& state) {
    imageOperation(state,
                   [](qik::PaintableImageCanvas& canvas) { canvas.equalize(qic::BlendMode::luminosity, nullptr); });
}

void vipsOperation(benchmark::State& state, const std::string& commands) {
    static const bench::VipsPeer peer("adjustments-bench",
                                      "vips gaussnoise n.v 6000 4000 --mean 128 --sigma 40 && "
                                      "vips bandjoin \"n.v n.v n.v\" n3.v && vips cast n3.v in.v uchar && "
                                      "rm n.v n3.v");
    peer.run(state, commands, kRepairWidth * kRepairHeight, false);
}
void BM_VipsInvert(benchmark::State& state) { vipsOperation(state, "vips invert in.v out.v"); }
void BM_VipsColourspaceBW(benchmark::State& state) { vipsOperation(state, "vips colourspace in.v out.v b-w"); }
void BM_VipsHistEqual(benchmark::State& state) { vipsOperation(state, "vips hist_equal in.v out.v"); }

// 24 megapixels: the texture inside a large rounded shape whose 3-pixel edge is half clear.
void BM_Defringe(benchmark::State& state) {
    RepairPage repair;
    {
        const ci::Image core = ci::Image::white().cropped({300, 300, kRepairWidth - 600, kRepairHeight - 600});
        const ci::Image edge =
            ci::Image::constant({0.5f, 0.5f, 0.5f, 0.5f}).cropped({297, 297, kRepairWidth - 594, kRepairHeight - 594});
        const ci::Image shape = core.compositedOver(edge);
        repair.canvas->setPixels(qic::masked(repairPicture(), shape.compositedOver(ci::Image::black())), kRepairPage,
                                 qik::CoordinateSpace::page, 8);
    }
    auto& canvas = static_cast<qik::PaintableImageCanvas&>(*repair.canvas);
    const qtk::CancellationToken token;
    for (auto _ : state) {
        bool finished = false;
        canvas.defringe(state.range(0), nullptr, nullptr, token, [&finished](std::exception_ptr error) {
            if (error) {
                std::rethrow_exception(error);
            }
            finished = true;
        });
        while (!finished) {
            if (dispatch::drainMain() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRepairWidth * kRepairHeight);
}

constexpr cg::Rect kFaceSearchRect{0, 0, 2400, 1600};

void BM_FaceSearch(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const ci::Image picture = repairPicture().cropped(kFaceSearchRect);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::detectFaces(picture));
    }
    state.SetItemsProcessed(state.iterations() * 2400 * 1600);
}

void BM_OpenCVFaceSearch(benchmark::State& state) {
    cv::setNumThreads(bench::allowedCores());
    const ci::Context context;
    cv::Mat rgba(1600, 2400, CV_8UC4);
    context.render(repairPicture(), kFaceSearchRect,
                   ci::RenderDestination::memory(rgba.data, 2400, 1600, rgba.step, ci::Format::RGBA8));
    for (auto _ : state) {
        cv::CascadeClassifier classifier("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
        cv::Mat grey;
        cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
        cv::equalizeHist(grey, grey);
        std::vector<cv::Rect> found;
        classifier.detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(24, 24));
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * 2400 * 1600);
}

} // namespace

BENCHMARK(BM_CanvasInvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsInvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CanvasDesaturate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsColourspaceBW)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CanvasEqualize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VipsHistEqual)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Defringe)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SoftenedSkin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCVFaceSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilateralBoxBlur)->Arg(8)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Minimum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextureSynthesisFringe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpotRemovalFinishStroke)->Unit(benchmark::kMillisecond)->UseRealTime();
#if defined(QV_BENCH_HAS_OPENCV_PHOTO)
BENCHMARK(BM_OpenCVInpaintTeleaSpot)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_TextureSynthesisSpot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloneStampDab)->Unit(benchmark::kMillisecond)->UseRealTime();
