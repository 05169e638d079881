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

void posterizeRow(const ci::ColorKernelRow& row) {
    const auto levels = static_cast<std::int32_t>(row.values.number(0));
    const auto top = static_cast<float>(levels - 1);
    const float scale = 1 / top;
    straightColorRow(row, [&](float c) {
        // NaN becomes 0 rather than spreading into the result.
        const float x = c > 0 ? std::min(c, 1.0f) : 0.0f;
        // Steps are 256 wide on the 8-bit scale, so a level just under a boundary stays on
        // the lower step (73 at 7 levels is 1.996: step 1) as other editors' pictures show.
        // Taken on the 16-bit grid, where 8-bit levels land exactly: v·255·levels / (65535·256)
        // is v·levels / 65792, a whole-number division with no rounding at a boundary.
        const auto v = static_cast<std::int32_t>(x * 65535 + 0.5f);
        const std::int32_t step = std::min(v * levels / 65792, levels - 1);
        return static_cast<float>(step) * scale;
    });
}

// White where the luminance, rounded to the level's 8-bit scale, reaches the level (59.5 at
// 60 is white); alpha kept. The luminance is qic::thresholdValue's, written out here so that
// the loop stays inline.
void levelThresholdRow(const ci::ColorKernelRow& row) {
    // round(y·255) ≥ L for a whole L is y ≥ (L − ½) / 255.
    const auto level = static_cast<float>((std::nearbyint(row.values.number(0) * 255) - 0.5) / 255);
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        const float k = a > 0 ? 1 / a : 0.0f;
        const float r = a == 1 ? p[0] : p[0] * k, g = a == 1 ? p[1] : p[1] * k, b = a == 1 ? p[2] : p[2] * k;
        const float y = r == g && g == b ? r : 0.299f * r + 0.587f * g + 0.114f * b;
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
    static const KernelUnit unit("QuorvinImageKit/QIKPosterizeFilter", {{"posterize", posterizeRow}});
    static const auto kernel = unit.colorKernel("posterize");
    return kernel->apply(image->extent(), {*image, static_cast<double>(levels)});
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

std::optional<ci::Image> qik_posterized(const ci::Image& image, int levels) {
    auto f = posterizeFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(kInputLevelsKey, static_cast<double>(levels));
    return f->outputImage();
}

ci::Image qik_levelThresholded(const ci::Image& image, double level) {
    static const KernelUnit unit("QuorvinImageKit/QIKLevelThresholdFilter", {{"levelThreshold", levelThresholdRow}});
    static const auto kernel = unit.colorKernel("levelThreshold");
    return kernel->apply(image.extent(), {image, level});
}

} // namespace qik
