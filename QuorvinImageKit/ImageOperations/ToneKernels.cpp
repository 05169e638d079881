#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

namespace qik {

namespace {

// Straight colour in, straight colour through f, premultiplied out; alpha kept.
template <typename F>
void straightColorRow(const ci::ColorKernelRow& row, F f) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        const float k = a > 0 ? 1.0f / a : 0.0f;
        const float r = in[4 * i + 0] * k, g = in[4 * i + 1] * k, b = in[4 * i + 2] * k;
        row.output[4 * i + 0] = f(r) * a;
        row.output[4 * i + 1] = f(g) * a;
        row.output[4 * i + 2] = f(b) * a;
        row.output[4 * i + 3] = a;
    }
}

void brightnessRow(const ci::ColorKernelRow& row) {
    const BrightnessCurve curve{row.values.number(0), row.values.number(1), row.values.number(2)};
    straightColorRow(row, [&](float x) { return static_cast<float>(brightnessCurveValue(curve, x)); });
}

void luminosityRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float y = 0.3f * in[4 * i + 0] + 0.59f * in[4 * i + 1] + 0.11f * in[4 * i + 2];
        const float a = in[4 * i + 3];
        row.output[4 * i + 0] = y;
        row.output[4 * i + 1] = y;
        row.output[4 * i + 2] = y;
        row.output[4 * i + 3] = a;
    }
}

// The steps of one depth; the divisor is a constant so that the division compiles to a
// multiplication.
template <std::int32_t divisor>
void posterizeRowOf(const ci::ColorKernelRow& row) {
    const auto levels = static_cast<std::int32_t>(row.values.number(0));
    const auto top = static_cast<float>(levels - 1);
    const float scale = 1 / top;
    straightColorRow(row, [&](float c) {
        // NaN becomes 0 rather than spreading into the result.
        const float x = c > 0 ? std::min(c, 1.0f) : 0.0f;
        // Taken on the 16-bit grid, where 8-bit levels land exactly. An 8-bit document's
        // steps are 256 wide on its own scale, so a level just under a boundary stays on the
        // lower step (73 at 7 levels is 1.996: step 1): v·255·levels / (65535·256) is
        // v·levels / 65792. A 16-bit document steps its own value, v·levels / 65536 (18762
        // at 7 levels is step 2). Whole-number divisions with no rounding at a boundary.
        const auto v = static_cast<std::int32_t>(x * 65535 + 0.5f);
        const std::int32_t step = std::min(v * levels / divisor, levels - 1);
        return static_cast<float>(step) * scale;
    });
}

// The second value is the divisor: 65792 for 8-bit documents, 65536 for 16-bit ones.
void posterizeRow(const ci::ColorKernelRow& row) {
    if (row.values.number(1) == 65536) {
        posterizeRowOf<65536>(row);
    } else {
        posterizeRowOf<65792>(row);
    }
}

// White where the luminance 0.30 red + 0.59 green + 0.11 blue reaches the level; alpha kept.
// In 8-bit documents the luminance is rounded to a whole level first (59.5 at 60 is white),
// in 16-bit ones it is compared as it is (59.6 at 60 is black), as other editors' pictures
// show. The second value is the lowest luminance that counts as white.
void levelThresholdRow(const ci::ColorKernelRow& row) {
    const auto level = static_cast<float>(row.values.number(0));
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        const float k = a > 0 ? 1 / a : 0.0f;
        const float r = a == 1 ? p[0] : p[0] * k, g = a == 1 ? p[1] : p[1] * k, b = a == 1 ? p[2] : p[2] * k;
        // The weights sum to 1, so a grey is its own luminance (the float sum is not exact).
        const float y = r == g && g == b ? r : 0.3f * r + 0.59f * g + 0.11f * b;
        const float n = y >= level ? a : 0.0f;
        row.output[4 * i + 0] = n;
        row.output[4 * i + 1] = n;
        row.output[4 * i + 2] = n;
        row.output[4 * i + 3] = a;
    }
}

// The largest magnitude among the straight colour components, in every colour component,
// premultiplied again; alpha kept.
void maximumMagnitudeChannelRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        const float m = std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
        row.output[4 * i + 0] = m;
        row.output[4 * i + 1] = m;
        row.output[4 * i + 2] = m;
        row.output[4 * i + 3] = a;
    }
}

std::optional<ci::Image> posterizedOutput(const ci::Filter& f) {
    const auto image = f.image(ci::kInputImageKey);
    const auto* levelsValue = f.value(kInputLevelsKey);
    const auto levelsNumber = levelsValue ? ci::anyNumber(*levelsValue) : std::nullopt;
    if (!image || !levelsNumber || !std::isfinite(*levelsNumber)) {
        return std::nullopt;
    }
    const double whole = std::trunc(*levelsNumber);
    if (whole < 2) {
        return std::nullopt;
    }
    // The kernel's step arithmetic stays within 32 bits up to this many levels, which is
    // already finer than the 16-bit grid it works on.
    const auto levels = static_cast<std::int32_t>(std::min(whole, 32767.0));
    const auto* depthValue = f.value(kInputBitDepthKey);
    const auto depth = depthValue ? ci::anyNumber(*depthValue) : std::nullopt;
    const double divisor = depth && *depth >= 16 ? 65536 : 65792;
    static const KernelUnit unit("QuorvinImageKit/QIKPosterizeFilter", {{"posterize", posterizeRow}});
    static const auto kernel = unit.colorKernel("posterize");
    return kernel->apply(image->extent(), {*image, static_cast<double>(levels), divisor});
}

} // namespace

BrightnessCurve brightnessCurve(double brightness) {
    const double g = brightness >= 0 ? 1 + std::abs(brightness) : 1 / (1 + std::abs(brightness));
    return {g, 0.5 * std::sqrt(g * g / (g * g + 1)), 0.5 * std::sqrt(1 / (g * g + 1))};
}

double brightnessCurveValue(const BrightnessCurve& curve, double x) {
    const double a = curve.controlY, c = curve.controlX;
    if (x <= 0) {
        return x * curve.slope;
    }
    if (x >= 1) {
        return 1 + (x - 1) * (1 - a) / (1 - c);
    }
    // x(t) = 2c·t(1 − t) + t² solved for t in 0...1; c < 0.5 for every finite slope.
    const double k = 1 - 2 * c;
    const double t = std::clamp((std::sqrt(c * c + k * x) - c) / k, 0.0, 1.0);
    return 2 * a * t * (1 - t) + t * t;
}

ci::Image qik_adjustedBrightness(const ci::Image& image, double brightness) {
    if (brightness == 0) {
        return image;
    }
    const BrightnessCurve curve = brightnessCurve(brightness);
    static const KernelUnit unit("QuorvinImageKit/QIKBrightnessFilter", {{"brightness", brightnessRow}});
    static const auto kernel = unit.colorKernel("brightness");
    return kernel->apply(image.extent(), {image, curve.slope, curve.controlY, curve.controlX});
}

ci::Image qik_luminosityImage(const ci::Image& image) {
    static const KernelUnit unit("QuorvinImageKit/QIKLuminosityFilter", {{"luminosity", luminosityRow}});
    static const auto kernel = unit.colorKernel("luminosity");
    return kernel->apply(image.extent(), {image});
}

ci::Image qik_maximumMagnitudeChannel(const ci::Image& image) {
    static const KernelUnit unit("QuorvinImageKit/QIKMaximumMagnitudeChannelFilter",
                                 {{"maximumMagnitudeChannelFilter", maximumMagnitudeChannelRow}});
    static const auto kernel = unit.colorKernel("maximumMagnitudeChannelFilter");
    return kernel->apply(image.extent(), {image});
}

std::shared_ptr<ci::Filter> posterizeFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKPosterizeFilter", {}, posterizedOutput); });
    return ci::Filter::named("QIKPosterizeFilter");
}

std::optional<ci::Image> qik_posterized(const ci::Image& image, int levels, int bitDepth) {
    auto f = posterizeFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(kInputLevelsKey, static_cast<double>(levels));
    f->setValue(kInputBitDepthKey, static_cast<double>(bitDepth));
    return f->outputImage();
}

ci::Image qik_levelThresholded(const ci::Image& image, double level, int bitDepth) {
    static const KernelUnit unit("QuorvinImageKit/QIKLevelThresholdFilter", {{"levelThreshold", levelThresholdRow}});
    static const auto kernel = unit.colorKernel("levelThreshold");
    const double whole = std::nearbyint(level * 255);
    // round(y·255) ≥ L for a whole L is y ≥ (L − ½) / 255.
    const double lowest = bitDepth >= 16 ? whole / 255 : (whole - 0.5) / 255;
    return kernel->apply(image.extent(), {image, lowest});
}

} // namespace qik
