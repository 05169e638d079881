/*
 * Measures an image and proposes filters that would improve it, without applying them. Red-eye
 * proposals come from detected eyes that contain enough red pixels; enhancement proposals come
 * from a histogram and a small rendering, and may be a levels stretch, a gamma and a vibrance
 * step. Two of the filters are backed by row kernels defined here, which are registered on first
 * use, so the filters are obtained through the two functions at the end. The returned filters have
 * their parameters set but no input image.
 */
#include "QuorvinImageKit/Canvases/Adjustments/AutoAdjustment.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qik {

namespace {

// Saturation s becomes s + amount·s·(1 − s) around the pixel's mean, on unpremultiplied colour.
void vibranceRow(const ci::ColorKernelRow& row) {
    const auto amount = static_cast<float>(row.values.number(0));
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        float* o = row.output + 4 * i;
        const float a = p[3];
        // Without coverage there is no colour to recover, and dividing by the alpha would fail, so
        // the pixel is copied as it is.
        if (a <= 0) {
            std::copy(p, p + 4, o);
            continue;
        }
        const float r = p[0] / a, g = p[1] / a, b = p[2] / a;
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        const float s = mx > 0 ? (mx - mn) / mx : 0;
        // Muted colours move most and a fully saturated one (s = 1) not at all. With amount 0.5,
        // the opaque colour (0.8, 0.6, 0.4) has s = 0.5, k = 1.25 and mean 0.6, and becomes (0.85,
        // 0.6, 0.35). Amount 0 gives k = 1, which leaves the colour as it was.
        const float k = 1 + amount * (1 - s);
        const float mean = (r + g + b) / 3;
        o[0] = (mean + (r - mean) * k) * a;
        o[1] = (mean + (g - mean) * k) * a;
        o[2] = (mean + (b - mean) * k) * a;
        o[3] = a;
    }
}

// Copies each pixel, then replaces the red of strongly red pixels inside the rectangle with the
// mean of green and blue. Alpha, green and blue never change.
void redEyeRow(const ci::ColorKernelRow& row) {
    const ci::Vector rect = row.values.vector(0);
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        float* o = row.output + 4 * i;
        std::copy(p, p + 4, o);
        // Pixels are tested at their centres and the far edges are excluded, so a rectangle from 0
        // with width 10 covers pixels 0 to 9.
        const double x = static_cast<double>(row.x + i) + 0.5, y = static_cast<double>(row.y) + 0.5;
        if (x < rect.at(0) || y < rect.at(1) || x >= rect.at(0) + rect.at(2) || y >= rect.at(1) + rect.at(3)) {
            continue;
        }
        // The colours are premultiplied: the ratio to green and blue does not depend on alpha, and
        // the darkness floor is scaled by it. Opaque (0.6, 0.2, 0.1) passes, as 0.6 exceeds both
        // 0.3 and 0.15, and its red becomes 0.15.
        if (p[0] > 1.5f * std::max(p[1], p[2]) && p[0] > 0.15f * p[3]) {
            o[0] = 0.5f * (p[1] + p[2]);
        }
    }
}

// Returns the shared kernel library after adding this file's kernels and filters exactly once. The
// filter recipes call it again when they are evaluated, so they must not be run inside the
// call_once block, which would wait on itself.
ci::KernelLibrary& library() {
    static std::once_flag once;
    ci::KernelLibrary& lib = imageKitKernelLibrary();
    std::call_once(once, [&] {
        lib.registerColorKernel("vibrance", vibranceRow);
        lib.registerColorKernel("redEyeCorrection", redEyeRow);
        ci::Filter::registerFilter("QIKVibranceFilter", {{std::string(ci::kInputAmountKey), 0.0}},
                                   [](const ci::Filter& f) -> std::optional<ci::Image> {
                                       const auto input = f.image(ci::kInputImageKey);
                                       if (!input) {
                                           return std::nullopt;
                                       }
                                       return library()
                                           .colorKernel("vibrance")
                                           ->apply(input->extent(), {*input, f.number(ci::kInputAmountKey)});
                                   });
        ci::Filter::registerFilter("QIKRedEyeCorrectionFilter",
                                   {{std::string(ci::kInputRectangleKey), ci::Vector::fromRect(cg::Rect{})}},
                                   [](const ci::Filter& f) -> std::optional<ci::Image> {
                                       const auto input = f.image(ci::kInputImageKey);
                                       if (!input) {
                                           return std::nullopt;
                                       }
                                       return library()
                                           .colorKernel("redEyeCorrection")
                                           ->apply(input->extent(), {*input, f.vector(ci::kInputRectangleKey)});
                                   });
    });
    return lib;
}

// The level (0 … 1) below which `fraction` of the counted pixels lie.
double percentile(const std::vector<std::uint64_t>& counts, double fraction) {
    std::uint64_t total = 0;
    for (auto c : counts) {
        total += c;
    }
    if (total == 0) {
        return 0;
    }
    const auto target = static_cast<double>(total) * fraction;
    double running = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        running += static_cast<double>(counts[i]);
        // The first level whose running count reaches the target wins. With 1000 counts and
        // fraction 0.005 the target is 5, so a few stray dark values do not set the black point.
        if (running >= target) {
            return static_cast<double>(i) / 255.0;
        }
    }
    return 1;
}

// Adds the three channels level by level, so the percentiles are taken over channel values and not
// over a luminance.
std::vector<std::uint64_t> combined(const qic::Histogram& h) {
    std::vector<std::uint64_t> all(qic::Histogram::levelCount);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = h.red[i] + h.green[i] + h.blue[i];
    }
    return all;
}

// Mean saturation of the covered pixels of a small rendering of the image.
std::optional<double> meanSaturation(const ci::Image& image, const cg::Rect& extent) {
    // The longer side is brought down to 128 pixels, so 1280 × 640 is scaled by 0.1 to 128 × 64;
    // the cap of 1 keeps small images from being enlarged. The caller has already ruled out an
    // empty extent, which would divide by zero.
    const double scale = std::min(1.0, 128.0 / std::max(extent.width(), extent.height()));
    const ci::Image small = image.transformed(cg::AffineTransform::scale(scale, scale));
    const cg::Rect r = small.extent().integral();
    if (r.isEmpty() || r.isInfinite()) {
        return std::nullopt;
    }
    const auto w = static_cast<std::int64_t>(r.width()), h = static_cast<std::int64_t>(r.height());
    std::vector<float> px(static_cast<std::size_t>(w * h * 4));
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    context.render(small, r,
                   ci::RenderDestination::memory(px.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    double sum = 0, n = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        // Nearly transparent pixels are left out of both sum and count, as dividing by a tiny
        // alpha would make their saturation unreliable.
        if (a <= 0.01f) {
            continue;
        }
        const float mx = std::max({px[i], px[i + 1], px[i + 2]}) / a;
        const float mn = std::min({px[i], px[i + 1], px[i + 2]}) / a;
        sum += mx > 0 ? (mx - mn) / mx : 0;
        n += 1;
    }
    return n > 0 ? std::optional(sum / n) : std::nullopt;
}

// Appends up to three filters whose order matters: levels, then gamma, then vibrance. The gamma is
// worked out for the image as the levels step leaves it, while the saturation is measured on the
// image as passed in.
void proposeEnhancement(const ci::Image& image, std::vector<std::shared_ptr<ci::Filter>>& filters) {
    const cg::Rect extent = image.extent().integral();
    if (extent.isEmpty() || extent.isInfinite()) {
        return;
    }
    const qic::Histogram histogram = qic::areaHistogram(image, extent);
    const auto all = combined(histogram);
    double black = percentile(all, 0.005);
    double white = percentile(all, 0.995);
    // This also keeps the divisor of k below from being zero or tiny.
    if (white - black < 0.05) {
        return; // a flat image has nothing to stretch
    }
    double median = percentile(all, 0.5);
    // Skipped when the values already span nearly the full range. Otherwise black maps to 0 and
    // white to 1: for 0.1 and 0.9, k is 1.25 and the bias −0.125. The median is carried through
    // the same mapping, so 0.3 becomes 0.25.
    if (black >= 0.02 || white <= 0.98) {
        const double k = 1 / (white - black);
        auto levels = ci::Filter::named("CIColorMatrix");
        levels->setValue(ci::kInputRVectorKey, ci::Vector{k, 0, 0, 0});
        levels->setValue(ci::kInputGVectorKey, ci::Vector{0, k, 0, 0});
        levels->setValue(ci::kInputBVectorKey, ci::Vector{0, 0, k, 0});
        levels->setValue(ci::kInputAVectorKey, ci::Vector{0, 0, 0, 1});
        levels->setValue(ci::kInputBiasVectorKey, ci::Vector{-black * k, -black * k, -black * k, 0});
        filters.push_back(levels);
        median = std::clamp((median - black) * k, 0.0, 1.0);
    }
    // A median of 0 or 1 is excluded because its logarithm is infinite or zero, which would leave
    // no usable gamma.
    if ((median < 0.4 || median > 0.6) && median > 0 && median < 1) {
        // Solves median^gamma = 0.5, then limits the strength. A median of 0.25 asks for 0.5, is
        // held at 0.6 and so ends near 0.44 instead of the middle.
        const double gamma = std::clamp(std::log(0.5) / std::log(median), 0.6, 1.6);
        auto exposure = ci::Filter::named("CIGammaAdjust");
        exposure->setValue(ci::kInputPowerKey, gamma);
        filters.push_back(exposure);
    }
    // Near-grey images are left alone, so a faint tint is not amplified, and so are images that
    // already have enough colour.
    if (const auto saturation = meanSaturation(image, extent); saturation && *saturation > 0.03 && *saturation < 0.25) {
        auto vibrance = vibranceFilter();
        vibrance->setValue(ci::kInputAmountKey, 0.5);
        filters.push_back(vibrance);
    }
}

// Whether a noticeable share of the rectangle's pixels are strongly red.
bool hasRedPixels(const ci::Image& image, const cg::Rect& rect) {
    // Clipped to the image, so that an eye box reaching past the edge does not count empty pixels
    // in the share.
    const cg::Rect r = rect.integral().intersection(image.extent());
    if (r.isEmpty() || r.isInfinite()) {
        return false;
    }
    const auto w = static_cast<std::int64_t>(r.width()), h = static_cast<std::int64_t>(r.height());
    std::vector<float> px(static_cast<std::size_t>(w * h * 4));
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    context.render(image, r,
                   ci::RenderDestination::memory(px.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    std::size_t red = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        // The thresholds match those in redEyeRow; change both together, or eyes may be proposed
        // whose pixels the kernel leaves alone.
        if (px[i] > 1.5f * std::max(px[i + 1], px[i + 2]) && px[i] > 0.15f * px[i + 3]) {
            ++red;
        }
    }
    // The share is at least 2 percent in whole numbers: a 20 × 10 box has 200 pixels and needs 4
    // red ones.
    return red * 50 >= static_cast<std::size_t>(w * h);
}

// Adds one filter for each eye that passes the red test, so a face may yield none, and each
// correction stays within its own eye's rectangle.
void proposeRedEye(const ci::Image& image, std::vector<std::shared_ptr<ci::Filter>>& filters) {
    FaceDetectorOptions options;
    options.detectEyes = true;
    for (const FaceFeature& face : detectFaces(image, options)) {
        for (const cg::Rect& eye : face.eyes) {
            if (!hasRedPixels(image, eye)) {
                continue;
            }
            auto filter = redEyeCorrectionFilter();
            filter->setValue(ci::kInputRectangleKey, ci::Vector::fromRect(eye));
            filters.push_back(filter);
        }
    }
}

} // namespace

// Red-eye filters precede the enhancement ones, so a caller applying them in order corrects the
// eyes before tones and colours shift their red ratios. Both groups are measured on the same
// unmodified image. With neither option set the list is empty.
std::vector<std::shared_ptr<ci::Filter>> autoAdjustmentFilters(const ci::Image& image,
                                                               const AutoAdjustmentOptions& options) {
    std::vector<std::shared_ptr<ci::Filter>> filters;
    if (options.redEye) {
        proposeRedEye(image, filters);
    }
    if (options.enhance) {
        proposeEnhancement(image, filters);
    }
    return filters;
}

// The library call comes first because the name can be looked up only once the filter is
// registered.
std::shared_ptr<ci::Filter> vibranceFilter() {
    (void)library();
    return ci::Filter::named("QIKVibranceFilter");
}

std::shared_ptr<ci::Filter> redEyeCorrectionFilter() {
    (void)library();
    return ci::Filter::named("QIKRedEyeCorrectionFilter");
}

} // namespace qik
