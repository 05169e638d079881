#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"

#include "QuorvinImageKit/Faces/FaceDetector.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationRasters.hpp"

#include "Platform/ci/Context.hpp"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

namespace qik {

namespace {

// Graph cut and clustering run at this size; it is what keeps a 12 MP photo interactive.
constexpr int kClassicalWorkSide = 320;
// Edges are refined at this size, then stretched onto the image.
constexpr int kClassicalRefineSide = 1024;
// A picture whose colours vary less than this (8-bit standard deviation) shows nothing.
constexpr double kClassicalFlatDeviation = 1.5;
// Objects smaller than this share of the working image are specks, not objects.
constexpr double kClassicalMinimumObjectShare = 0.002;
constexpr int kClassicalMinimumObjectPixels = 16;
// More objects than this are clutter; the largest are kept.
constexpr std::size_t kClassicalMaximumObjects = 16;
constexpr int kClassicalGrabCutIterations = 4;
// A pixel of the frame whose colour lies further than this (Lab distance, and three times
// the frame's median) from the median of its stretch of the frame is an object reaching the
// edge, not the backdrop. The stretch is a sixteenth of the frame on either side.
constexpr double kClassicalFrameOutlier = 10.0;
constexpr int kClassicalFrameStretchDivisor = 16;
// Passes of the barrier distance's raster scan (forward and back alternately).
constexpr int kClassicalBarrierPasses = 4;
// Places less salient than this share of the salient threshold start as probable backdrop.
constexpr double kClassicalBackdropStart = 0.4;

[[noreturn]] void noSubject() { throw ImageKitError(ImageKitErrorKind::noSubjectDetected); }

const ci::Context& classicalContext() {
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    return context;
}

cv::Size fitting(const cg::Rect& extent, int side) {
    const double scale = std::min(1.0, side / std::max(extent.width(), extent.height()));
    return {std::max(1, static_cast<int>(std::lround(extent.width() * scale))),
            std::max(1, static_cast<int>(std::lround(extent.height() * scale)))};
}

// At most this many bytes of the full-size picture are held while it is scaled down.
constexpr std::size_t kClassicalBandBytes = std::size_t{16} << 20;

// The picture over white placed at the origin, rendered at full size a band of rows at a
// time and shrunk to `size` (no larger on either axis) by a box filter: each output pixel
// is the mean of the source area it covers, fractions of pixels at its edges weighed by
// their share. One pass, no full-size copy, and no blur of the full-size picture first.
cv::Mat boxReducedRGB(const ci::Image& source, int width, int height, cv::Size size) {
    const double sx = double(width) / size.width;
    const double sy = double(height) / size.height;
    // Where each output column's edge falls: the source column, and the share of it before.
    std::vector<int> edgeColumn(static_cast<std::size_t>(size.width) + 1);
    std::vector<double> edgeShare(edgeColumn.size());
    for (int x = 0; x <= size.width; ++x) {
        const double at = std::min(double(width), x * sx);
        const auto i = static_cast<std::size_t>(x);
        edgeColumn[i] = std::min(width, static_cast<int>(at));
        edgeShare[i] = edgeColumn[i] < width ? at - edgeColumn[i] : 0.0;
    }
    const int bandRows = std::max(1, static_cast<int>(kClassicalBandBytes / (static_cast<std::size_t>(width) * 4)));
    const std::size_t rowFloats = static_cast<std::size_t>(size.width) * 3;
    cv::Mat sums(size.height, size.width, CV_32FC3, cv::Scalar::all(0));
    cv::Mat band(std::min(bandRows, height), width, CV_8UC4);
    cv::Mat columns(band.rows, size.width, CV_32FC3);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        // Rows from the top: the band's rectangle in the picture's own upward y.
        classicalContext().render(source, cg::Rect{0, double(height - top - rows), double(width), double(rows)},
                                  ci::RenderDestination::memory(band.data, width, rows, band.step, ci::Format::RGBA8));
        // Each row summed over every output column's share of it.
        cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
            for (int r = range.start; r < range.end; ++r) {
                const std::uint8_t* in = band.ptr<std::uint8_t>(r);
                auto* out = columns.ptr<float>(r);
                double running[3] = {0, 0, 0};
                double before[3] = {0, 0, 0};
                int column = 0;
                for (int x = 0; x <= size.width; ++x) {
                    const auto e = static_cast<std::size_t>(x);
                    for (; column < edgeColumn[e]; ++column) {
                        for (int c = 0; c < 3; ++c) {
                            running[c] += in[column * 4 + c];
                        }
                    }
                    for (int c = 0; c < 3; ++c) {
                        const double edge = running[c] + (column < width ? edgeShare[e] * in[column * 4 + c] : 0.0);
                        if (x > 0) {
                            out[(x - 1) * 3 + c] = static_cast<float>(edge - before[c]);
                        }
                        before[c] = edge;
                    }
                }
            }
        });
        // Each output row touched by the band takes its rows by their share of its height.
        const int firstRow = static_cast<int>(top / sy);
        const int lastRow = std::min(size.height - 1, static_cast<int>((top + rows) / sy));
        cv::parallel_for_(cv::Range(firstRow, lastRow + 1), [&](const cv::Range& range) {
            for (int y = range.start; y < range.end; ++y) {
                const double from = std::max(double(top), y * sy);
                const double to = std::min(double(top + rows), (y + 1) * sy);
                auto* out = sums.ptr<float>(y);
                for (int r = static_cast<int>(from); r < to; ++r) {
                    const double share = std::min(to, r + 1.0) - std::max(from, double(r));
                    if (!(share > 0)) {
                        continue;
                    }
                    const auto w = static_cast<float>(share);
                    const float* in = columns.ptr<float>(r - top);
                    for (std::size_t i = 0; i < rowFloats; ++i) {
                        out[i] += w * in[i];
                    }
                }
            }
        });
    }
    cv::Mat rgb;
    sums.convertTo(rgb, CV_8UC3, 1.0 / (sx * sy));
    return rgb;
}

// The image over white, scaled to `size`, as 8-bit RGB rows from the top. A reduction is a
// box filter over bands of the full-size picture (above); an enlargement on either axis is
// sampled by the renderer, after a blur against aliasing along an axis that shrinks.
cv::Mat renderedRGB(const ci::Image& image, const cg::Rect& extent, cv::Size size) {
    const double sx = size.width / extent.width();
    const double sy = size.height / extent.height();
    ci::Image source = image.compositedOver(ci::Image::white().cropped(extent));
    if (sx <= 1 && sy <= 1) {
        return boxReducedRGB(source.offset(-extent.minX(), -extent.minY()), static_cast<int>(extent.width()),
                             static_cast<int>(extent.height()), size);
    }
    const double shrink = std::min(sx, sy);
    if (shrink < 0.5) {
        source = source.clampedToExtent().applyingGaussianBlur(0.5 / shrink).cropped(extent);
    }
    source = source.offset(-extent.minX(), -extent.minY()).transformed(cg::AffineTransform::scale(sx, sy));
    cv::Mat rgba(size, CV_8UC4);
    classicalContext().render(
        source, cg::Rect{0, 0, double(size.width), double(size.height)},
        ci::RenderDestination::memory(rgba.data, size.width, size.height, rgba.step, ci::Format::RGBA8));
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    return rgb;
}

cv::Mat greyFloat(const cv::Mat& rgb) {
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    grey.convertTo(grey, CV_32F, 1.0 / 255.0);
    return grey;
}

// The pixels of the frame, clockwise from the top-left corner.
std::vector<cv::Point> framePixels(cv::Size size) {
    std::vector<cv::Point> frame;
    const int w = size.width;
    const int h = size.height;
    for (int x = 0; x < w; ++x) {
        frame.emplace_back(x, 0);
    }
    for (int y = 1; y < h; ++y) {
        frame.emplace_back(w - 1, y);
    }
    if (h > 1) {
        for (int x = w - 2; x >= 0; --x) {
            frame.emplace_back(x, h - 1);
        }
    }
    if (w > 1) {
        for (int y = h - 2; y > 0; --y) {
            frame.emplace_back(0, y);
        }
    }
    return frame;
}

// The frame's backdrop: its pixels but those that stand out from their stretch of the
// frame (an object that reaches the edge), as 255; all of the frame when nothing is left.
cv::Mat frameBackdrop(const cv::Mat& lab) {
    const std::vector<cv::Point> frame = framePixels(lab.size());
    const auto n = static_cast<int>(frame.size());
    const int stretch = std::max(4, n / kClassicalFrameStretchDivisor);
    std::vector<float> outlier(frame.size());
    std::vector<float> channel(static_cast<std::size_t>(2 * stretch + 1));
    for (int i = 0; i < n; ++i) {
        const cv::Vec3f& c = lab.at<cv::Vec3f>(frame[static_cast<std::size_t>(i)]);
        cv::Vec3f median;
        for (int k = 0; k < 3; ++k) {
            for (int j = -stretch; j <= stretch; ++j) {
                const int at = ((i + j) % n + n) % n;
                channel[static_cast<std::size_t>(j + stretch)] =
                    lab.at<cv::Vec3f>(frame[static_cast<std::size_t>(at)])[k];
            }
            std::nth_element(channel.begin(), channel.begin() + stretch, channel.end());
            median[k] = channel[static_cast<std::size_t>(stretch)];
        }
        outlier[static_cast<std::size_t>(i)] = static_cast<float>(cv::norm(c - median));
    }
    std::vector<float> sorted = outlier;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
    const double limit = std::max(kClassicalFrameOutlier, 3.0 * sorted[static_cast<std::size_t>(n / 2)]);
    cv::Mat backdrop = cv::Mat::zeros(lab.size(), CV_8U);
    for (int i = 0; i < n; ++i) {
        if (outlier[static_cast<std::size_t>(i)] < limit) {
            backdrop.at<std::uint8_t>(frame[static_cast<std::size_t>(i)]) = 255;
        }
    }
    if (cv::countNonZero(backdrop) == 0) {
        for (const cv::Point& p : frame) {
            backdrop.at<std::uint8_t>(p) = 255;
        }
    }
    return backdrop;
}

// The minimum barrier distance of every place from the backdrop seeds: of all paths from a
// seed, the least spread of colour (highest minus lowest, summed over the Lab channels)
// met on the way, by raster scans. A backdrop that is flat or changes smoothly stays near
// zero however far it reaches; a subject is cut off from it by its outline. Normalised to
// 0...1; empty when it is flat.
cv::Mat barrierSaliency(const cv::Mat& lab, const cv::Mat& seeds) {
    const int w = lab.cols;
    const int h = lab.rows;
    cv::Mat distance(lab.size(), CV_32F, cv::Scalar(std::numeric_limits<float>::infinity()));
    cv::Mat high = lab.clone();
    cv::Mat low = lab.clone();
    distance.setTo(0, seeds);
    const auto relax = [&](int y, int x, int ny, int nx) {
        const float from = distance.at<float>(ny, nx);
        if (!(from < std::numeric_limits<float>::infinity())) {
            return;
        }
        const cv::Vec3f& c = lab.at<cv::Vec3f>(y, x);
        const cv::Vec3f& u = high.at<cv::Vec3f>(ny, nx);
        const cv::Vec3f& l = low.at<cv::Vec3f>(ny, nx);
        cv::Vec3f nu;
        cv::Vec3f nl;
        float spread = 0;
        for (int k = 0; k < 3; ++k) {
            nu[k] = std::max(u[k], c[k]);
            nl[k] = std::min(l[k], c[k]);
            spread += nu[k] - nl[k];
        }
        if (spread < distance.at<float>(y, x)) {
            distance.at<float>(y, x) = spread;
            high.at<cv::Vec3f>(y, x) = nu;
            low.at<cv::Vec3f>(y, x) = nl;
        }
    };
    for (int pass = 0; pass < kClassicalBarrierPasses; ++pass) {
        if (pass % 2 == 0) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (y > 0) {
                        relax(y, x, y - 1, x);
                    }
                    if (x > 0) {
                        relax(y, x, y, x - 1);
                    }
                }
            }
        } else {
            for (int y = h - 1; y >= 0; --y) {
                for (int x = w - 1; x >= 0; --x) {
                    if (y < h - 1) {
                        relax(y, x, y + 1, x);
                    }
                    if (x < w - 1) {
                        relax(y, x, y, x + 1);
                    }
                }
            }
        }
    }
    distance.setTo(0, distance == std::numeric_limits<float>::infinity());
    double top = 0;
    cv::minMaxLoc(distance, nullptr, &top);
    if (!(top > 1e-3)) {
        return {};
    }
    return distance / top;
}

// The picture as blurred Lab floats.
cv::Mat blurredLab(const cv::Mat& rgb) {
    cv::Mat lab;
    rgb.convertTo(lab, CV_32FC3, 1.0 / 255.0);
    cv::GaussianBlur(lab, lab, cv::Size(), 1.0);
    cv::cvtColor(lab, lab, cv::COLOR_RGB2Lab);
    return lab;
}

// He, Sun and Tang's guided filter: `input` smoothed with edges taken from `guide` (both
// single-channel float), from box filters of radius `radius`.
cv::Mat guidedFilter(const cv::Mat& guide, const cv::Mat& input, int radius, double epsilon) {
    const cv::Size box(2 * radius + 1, 2 * radius + 1);
    const auto mean = [&](const cv::Mat& m) {
        cv::Mat out;
        cv::boxFilter(m, out, CV_32F, box, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        return out;
    };
    const cv::Mat meanI = mean(guide);
    const cv::Mat meanP = mean(input);
    const cv::Mat corrIP = mean(guide.mul(input));
    const cv::Mat varI = mean(guide.mul(guide)) - meanI.mul(meanI);
    const cv::Mat a = (corrIP - meanI.mul(meanP)) / (varI + epsilon);
    const cv::Mat b = meanP - a.mul(meanI);
    cv::Mat q = mean(a).mul(guide) + mean(b);
    cv::min(cv::max(q, 0.0), 1.0, q);
    return q;
}

// A hard working-size mask made soft along the guide's edges at the refining size, as 8 bits.
cv::Mat refined(const cv::Mat& hard, const cv::Mat& refineGrey) {
    cv::Mat soft;
    hard.convertTo(soft, CV_32F, 1.0 / 255.0);
    cv::resize(soft, soft, refineGrey.size(), 0, 0, cv::INTER_LINEAR);
    const int radius = std::max(2, std::max(refineGrey.cols, refineGrey.rows) / 160);
    cv::Mat result;
    guidedFilter(refineGrey, soft, radius, 1e-3).convertTo(result, CV_8U, 255.0);
    return result;
}

// The mask stretched onto the extent and handed out as 8-bit grey pixels at that place.
ci::Image classicalMask(const cv::Mat& mask, const cg::Rect& extent) {
    const auto width = static_cast<int>(extent.width());
    const auto height = static_cast<int>(extent.height());
    cv::Mat full;
    if (mask.cols == width && mask.rows == height) {
        full = mask;
    } else {
        cv::resize(mask, full, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    }
    if (!full.isContinuous()) {
        full = full.clone();
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(full.data), full.total());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width), width, height, ci::Format::L8)
        .offset(extent.minX(), extent.minY());
}

struct ClassicalFrame {
    cg::Rect extent;
    cv::Mat refineRGB;
    cv::Mat refineGrey;
    cv::Mat workRGB;
};

ClassicalFrame classicalFrame(const ci::Image& image) {
    ClassicalFrame frame;
    frame.extent = image.extent().integral();
    if (frame.extent.isEmpty() || frame.extent.isInfinite()) {
        noSubject();
    }
    frame.refineRGB = renderedRGB(image, frame.extent, fitting(frame.extent, kClassicalRefineSide));
    frame.refineGrey = greyFloat(frame.refineRGB);
    cv::resize(frame.refineRGB, frame.workRGB, fitting(frame.extent, kClassicalWorkSide), 0, 0, cv::INTER_AREA);
    return frame;
}

// Graph cut of the working image from a seed mask; the foreground as 0/255. Empty when the
// cut cannot run (for example without any background seed).
cv::Mat cutForeground(const cv::Mat& workRGB, cv::Mat seeds) {
    cv::Mat background;
    cv::Mat foreground;
    // The cut's colour models start from a random draw; a fixed one gives the same mask for
    // the same picture every time.
    cv::theRNG() = cv::RNG(0x5eed);
    try {
        cv::grabCut(workRGB, seeds, cv::Rect(), background, foreground, kClassicalGrabCutIterations,
                    cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception&) {
        return {};
    }
    cv::Mat hard = (seeds == cv::GC_FGD) | (seeds == cv::GC_PR_FGD);
    return hard;
}

// Segmentations may still run on workers when the program exits; work inside OpenCV then
// would reach OpenCV's statics after they are gone, and its buffers would outlive the
// program's end. The gate is made once OpenCV's parallel framework exists, so it is destroyed
// before it; its destruction closes it, which running segmentations notice at their next
// stage and give up as cancelled, and waits (bounded, a stage is short) for them to finish.
// Later ones are refused as cancelled.
std::atomic<bool> classicalGateClosed{false};
// Longer than any one stage takes, even under the sanitizers.
constexpr auto kClassicalExitWait = std::chrono::seconds(30);

class ClassicalSegmentationGate {
public:
    ClassicalSegmentationGate() = default;
    ClassicalSegmentationGate(const ClassicalSegmentationGate&) = delete;
    ClassicalSegmentationGate& operator=(const ClassicalSegmentationGate&) = delete;
    ~ClassicalSegmentationGate() {
        classicalGateClosed.store(true);
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, kClassicalExitWait, [this] { return m_running == 0; });
    }

    static ClassicalSegmentationGate& shared() {
        static const int threads = [] {
            // OpenCV fills its Lab conversion tables on first use without a lock: two
            // segmentations starting together raced there, one set of tables was lost (a leak
            // at exit) and a conversion could read tables half written. Filled once here,
            // under this static's guard, before any segmentation converts.
            cv::Mat lab;
            cv::cvtColor(cv::Mat(1, 1, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5)), lab, cv::COLOR_RGB2Lab);
            // The model back end's layers come from OpenCV's layer registry; made here, it
            // outlives the gate, so a model run the program's end overtook still finds it.
            try {
                cv::dnn::LayerParams params;
                static_cast<void>(cv::dnn::LayerFactory::createLayerInstance("Identity", params));
            } catch (const cv::Exception&) {
            }
            return cv::getNumThreads(); // brings up OpenCV's parallel framework first
        }();
        static ClassicalSegmentationGate gate;
        static_cast<void>(threads);
        return gate;
    }

    void enter() {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void leave() {
        std::lock_guard lock(m_mutex);
        if (--m_running == 0) {
            m_idle.notify_all();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

// Holds the gate open for one segmentation's life or one call.
class ClassicalGatePass {
public:
    ClassicalGatePass() {
        if (classicalGateClosed.load()) {
            throw qtk::CancellationError();
        }
        ClassicalSegmentationGate::shared().enter();
    }
    ~ClassicalGatePass() { ClassicalSegmentationGate::shared().leave(); }
    ClassicalGatePass(const ClassicalGatePass&) = delete;
    ClassicalGatePass& operator=(const ClassicalGatePass&) = delete;
};

class ClassicalImageSegmentation final : public ImageSegmentation {
public:
    explicit ClassicalImageSegmentation(ci::Image image) : m_image(std::move(image)) {}

    void performSegmentation() override {
        m_objects.clear();
        m_foreground.release();
        m_saliency.release();
        stage();
        ClassicalFrame frame = classicalFrame(m_image);
        stage();
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(frame.workRGB, mean, deviation);
        if (std::max({deviation[0], deviation[1], deviation[2]}) < kClassicalFlatDeviation) {
            noSubject();
        }
        const cv::Mat lab = blurredLab(frame.workRGB);
        const cv::Mat backdrop = frameBackdrop(lab);
        cv::Mat workSaliency = barrierSaliency(lab, backdrop);
        if (workSaliency.empty()) {
            noSubject();
        }
        stage();
        cv::Mat saliency8;
        workSaliency.convertTo(saliency8, CV_8U, 255.0);
        cv::Mat salient;
        const double threshold = cv::threshold(saliency8, salient, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        // As a box around the subject: everything may be the subject but the backdrop of
        // the frame, which certainly is not, and the places that are plainly of the
        // backdrop's kind, which start as probable backdrop so that its colours are known
        // inside the frame too (a gradient, a rainbow).
        cv::Mat seeds(salient.size(), CV_8U, cv::Scalar(cv::GC_PR_FGD));
        seeds.setTo(cv::GC_PR_BGD, saliency8 < kClassicalBackdropStart * threshold);
        seeds.setTo(cv::GC_BGD, backdrop);
        cv::Mat hard = cutForeground(frame.workRGB, seeds);
        if (hard.empty() || cv::countNonZero(hard) == 0) {
            // The picture is not uniform: the salient places are its subject.
            hard = salient;
        }
        stage();
        cv::morphologyEx(hard, hard, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));

        cv::Mat labels;
        cv::Mat stats;
        cv::Mat centroids;
        const int count = cv::connectedComponentsWithStats(hard, labels, stats, centroids, 8, CV_32S);
        const int minimum = std::max(kClassicalMinimumObjectPixels,
                                     static_cast<int>(kClassicalMinimumObjectShare * double(hard.total())));
        std::vector<int> kept;
        for (int label = 1; label < count; ++label) {
            if (stats.at<int>(label, cv::CC_STAT_AREA) >= minimum) {
                kept.push_back(label);
            }
        }
        if (kept.empty()) {
            noSubject();
        }
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
            return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
        });
        if (kept.size() > kClassicalMaximumObjects) {
            kept.resize(kClassicalMaximumObjects);
        }
        cv::Mat all = cv::Mat::zeros(hard.size(), CV_8U);
        for (const int label : kept) {
            stage();
            const cv::Mat object = labels == label;
            all.setTo(255, object);
            m_objects.push_back(refined(object, frame.refineGrey));
        }
        m_foreground = refined(all, frame.refineGrey);
        cv::resize(workSaliency, m_saliency, frame.refineGrey.size(), 0, 0, cv::INTER_LINEAR);
        m_saliency.convertTo(m_saliency, CV_8U, 255.0);
        m_extent = frame.extent;
    }

    std::optional<ci::Image> foregroundMask() override {
        if (m_foreground.empty()) {
            return std::nullopt;
        }
        return classicalMask(m_foreground, m_extent);
    }

    std::optional<ci::Image> backgroundMask() override {
        if (m_foreground.empty()) {
            return std::nullopt;
        }
        return classicalMask(255 - m_foreground, m_extent);
    }

    std::vector<ci::Image> instanceMasks() override {
        if (m_objects.empty()) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        std::vector<ci::Image> masks;
        masks.reserve(m_objects.size());
        for (const cv::Mat& object : m_objects) {
            masks.push_back(classicalMask(object, m_extent));
        }
        return masks;
    }

    std::optional<ci::Image> mainSubjectMask() override {
        if (m_objects.empty()) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        // The mean of mask × heat map; grey, so its weighted components are that mean.
        std::size_t best = 0;
        double bestScore = -1;
        cv::Mat heat;
        m_saliency.convertTo(heat, CV_32F, 1.0 / 255.0);
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            cv::Mat object;
            m_objects[i].convertTo(object, CV_32F, 1.0 / 255.0);
            const double score = cv::mean(object.mul(heat))[0];
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        return classicalMask(m_objects[best], m_extent);
    }

    std::optional<ci::Image> heatMap() override {
        if (m_saliency.empty()) {
            return std::nullopt;
        }
        return classicalMask(m_saliency, m_extent);
    }

private:
    // Between stages: a cancelled run, or one the program's end overtook, stops here.
    static void stage() {
        checkSegmentationCancellation();
        if (classicalGateClosed.load()) {
            throw qtk::CancellationError();
        }
    }

    // First member: the last to go, after every matrix.
    ClassicalGatePass m_pass;
    ci::Image m_image;
    cg::Rect m_extent = cg::Rect::null();
    cv::Mat m_foreground;
    cv::Mat m_saliency;
    std::vector<cv::Mat> m_objects;
};

std::vector<cg::Rect> detectedFaceBounds(const ci::Image& image) {
    std::vector<cg::Rect> bounds;
    for (const FaceFeature& face : detectFaces(image)) {
        bounds.push_back(face.bounds);
    }
    return bounds;
}

// The person matte: each face is certainly a person, the area from just above it down to
// a few face heights below it and a face width to each side may be; graph cut decides.
std::optional<ci::Image> classicalPersonMatte(const ci::Image& image, const FaceFinder& faces) {
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    const std::vector<cg::Rect> found = faces(image);
    if (found.empty()) {
        return std::nullopt;
    }
    ClassicalFrame frame = classicalFrame(image);
    const cv::Mat& work = frame.workRGB;
    const double sx = work.cols / extent.width();
    const double sy = work.rows / extent.height();
    cv::Mat seeds(work.size(), CV_8U, cv::Scalar(cv::GC_BGD));
    const cv::Rect whole(0, 0, work.cols, work.rows);
    std::vector<cv::Rect> certain;
    for (const cg::Rect& face : found) {
        // Rows from the top in working pixels.
        const double x = (face.minX() - extent.minX()) * sx;
        const double y = (extent.maxY() - face.maxY()) * sy;
        const double w = face.width() * sx;
        const double h = face.height() * sy;
        if (!(w > 0 && h > 0)) {
            continue;
        }
        const cv::Rect body(static_cast<int>(x - 1.25 * w), static_cast<int>(y - 0.3 * h),
                            static_cast<int>(3.5 * w) + 1, static_cast<int>(7.3 * h) + 1);
        seeds(body & whole).setTo(cv::GC_PR_FGD);
        certain.push_back(cv::Rect(static_cast<int>(x + 0.25 * w), static_cast<int>(y + 0.2 * h),
                                   std::max(1, static_cast<int>(0.5 * w)), std::max(1, static_cast<int>(0.6 * h))) &
                          whole);
    }
    for (const cv::Rect& r : certain) {
        seeds(r).setTo(cv::GC_FGD);
    }
    const cv::Mat hard = cutForeground(work, seeds);
    if (hard.empty() || cv::countNonZero(hard) == 0) {
        return std::nullopt;
    }
    return classicalMask(refined(hard, frame.refineGrey), frame.extent);
}

class ClassicalSegmentationServices final : public SegmentationServices {
public:
    explicit ClassicalSegmentationServices(ClassicalSegmentationOptions options) : m_options(std::move(options)) {
        if (!m_options.faces) {
            m_options.faces = detectedFaceBounds;
            m_personsAvailable = isFaceDetectorAvailable();
        }
    }

    bool isAvailable(SelectableFeature feature) const override {
        return feature != SelectableFeature::persons || m_personsAvailable;
    }
    bool givesInstances() const override { return true; }
    std::string backEndName() const override { return "Classical (saliency and graph cut)"; }

    std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        return std::make_unique<ClassicalImageSegmentation>(image);
    }

    std::optional<ci::Image> personMatte(const ci::Image& image) override {
        const ClassicalGatePass pass;
        return classicalPersonMatte(image, m_options.faces);
    }

private:
    ClassicalSegmentationOptions m_options;
    bool m_personsAvailable = true;
};

} // namespace

cv::Size segmentationFitting(const cg::Rect& extent, int side) { return fitting(extent, side); }

cv::Mat segmentationRGB(const ci::Image& image, const cg::Rect& extent, cv::Size size) {
    return renderedRGB(image, extent, size);
}

cv::Mat segmentationGrey(const cv::Mat& rgb) { return greyFloat(rgb); }

bool segmentationIsUniform(const cv::Mat& rgb) {
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(rgb, mean, deviation);
    return std::max({deviation[0], deviation[1], deviation[2]}) < kClassicalFlatDeviation;
}

cv::Mat segmentationEdgeAwareUpsample(const cv::Mat& map, const cv::Mat& guideGrey) {
    cv::Mat soft;
    map.convertTo(soft, CV_32F);
    cv::min(cv::max(soft, 0.0), 1.0, soft);
    cv::resize(soft, soft, guideGrey.size(), 0, 0, cv::INTER_LINEAR);
    const int radius = std::max(2, std::max(guideGrey.cols, guideGrey.rows) / 160);
    cv::Mat result;
    guidedFilter(guideGrey, soft, radius, 1e-3).convertTo(result, CV_8U, 255.0);
    return result;
}

ci::Image segmentationMaskImage(const cv::Mat& mask, const cg::Rect& extent) { return classicalMask(mask, extent); }

SegmentationGatePass::SegmentationGatePass() {
    if (classicalGateClosed.load()) {
        throw qtk::CancellationError();
    }
    ClassicalSegmentationGate::shared().enter();
}

SegmentationGatePass::~SegmentationGatePass() { ClassicalSegmentationGate::shared().leave(); }

void segmentationStage() {
    checkSegmentationCancellation();
    if (classicalGateClosed.load()) {
        throw qtk::CancellationError();
    }
}

std::shared_ptr<SegmentationServices> makeClassicalSegmentationServices(ClassicalSegmentationOptions options) {
    return std::make_shared<ClassicalSegmentationServices>(std::move(options));
}

} // namespace qik
