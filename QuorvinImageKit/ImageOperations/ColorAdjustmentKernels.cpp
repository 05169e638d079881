#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace qik {

namespace {

struct HSL {
    float h; // sixths of a turn, 0...6
    float s;
    float l;
};

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Chroma 0 gives hue 0: callers that need to know use `chroma`.
HSL toHSL(const float* c, float& chroma) {
    const float r = clamp01(c[0]), g = clamp01(c[1]), b = clamp01(c[2]);
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    chroma = mx - mn;
    const float l = (mx + mn) / 2;
    if (chroma <= 0) {
        return {0, 0, l};
    }
    const float s = chroma / (1 - std::abs(2 * l - 1));
    float h = 0;
    if (mx == r) {
        h = (g - b) / chroma;
        if (h < 0) {
            h += 6;
        }
    } else if (mx == g) {
        h = (b - r) / chroma + 2;
    } else {
        h = (r - g) / chroma + 4;
    }
    return {h, std::min(s, 1.0f), l};
}

void fromHSL(const HSL& v, float* out) {
    const float c = (1 - std::abs(2 * v.l - 1)) * v.s;
    float h = std::fmod(v.h, 6.0f);
    if (h < 0) {
        h += 6;
    }
    const float x = c * (1 - std::abs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    const float m = v.l - c / 2;
    out[0] = r + m, out[1] = g + m, out[2] = b + m;
}

// Runs `f` on the straight colour of each pixel (three floats in, three out), alpha kept.
template <typename F>
void straightRow(const ci::ColorKernelRow& row, F&& f) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        float c[3] = {0, 0, 0};
        if (a > 0) {
            c[0] = in[4 * i + 0] / a, c[1] = in[4 * i + 1] / a, c[2] = in[4 * i + 2] / a;
        }
        float o[3];
        f(c, o);
        row.output[4 * i + 0] = o[0] * a;
        row.output[4 * i + 1] = o[1] * a;
        row.output[4 * i + 2] = o[2] * a;
        row.output[4 * i + 3] = a;
    }
}

float membership(float t, const float* r) {
    if (t < r[0] || t > r[3]) {
        return 0;
    }
    if (t >= r[1] && t <= r[2]) {
        return 1;
    }
    if (t < r[1]) {
        return (t - r[0]) / (r[1] - r[0]);
    }
    return (r[3] - t) / (r[3] - r[2]);
}

void hueMaskRow(const ci::ColorKernelRow& row) {
    const ci::Vector v = row.values.vector(0);
    const float range[4] = {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()),
                            static_cast<float>(v.w())};
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        float m = 0;
        if (a > 0) {
            const float c[3] = {in[4 * i + 0] / a, in[4 * i + 1] / a, in[4 * i + 2] / a};
            float chroma = 0;
            const HSL hsl = toHSL(c, chroma);
            if (chroma > 0) {
                const float degrees = hsl.h * 60;
                // Unwrapped ranges run past 360 and may start below 0.
                m = std::max(
                    {membership(degrees - 360, range), membership(degrees, range), membership(degrees + 360, range)});
            }
        }
        for (int k = 0; k < 4; ++k) {
            row.output[4 * i + k] = in[4 * i + k] * m;
        }
    }
}

void shiftHSLRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const auto factor = static_cast<float>(row.values.number(1));
    const auto offset = static_cast<float>(row.values.number(2));
    const auto scale = static_cast<float>(row.values.number(3));
    straightRow(row, [&](const float* c, float* o) {
        float chroma = 0;
        HSL v = toHSL(c, chroma);
        v.h += hue;
        v.s = std::min(1.0f, v.s * factor);
        v.l = v.l * scale + offset;
        fromHSL(v, o);
    });
}

void hslColorizeRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const auto saturation = static_cast<float>(row.values.number(1));
    const auto offset = static_cast<float>(row.values.number(2));
    const auto scale = static_cast<float>(row.values.number(3));
    straightRow(row, [&](const float* c, float* o) {
        float chroma = 0;
        const HSL v = toHSL(c, chroma);
        fromHSL({hue, saturation, v.l * scale + offset}, o);
    });
}

// Ranges in the kernel's argument order.
enum Range { reds, yellows, greens, cyans, blues, magentas, blacks, neutrals, whites, rangeCount };

void selectiveColorRow(const ci::ColorKernelRow& row) {
    std::array<std::array<float, 4>, rangeCount> corrections{};
    for (std::size_t r = 0; r < rangeCount; ++r) {
        const ci::Vector v = row.values.vector(r);
        for (std::size_t k = 0; k < 4; ++k) {
            corrections[r][k] = static_cast<float>(v.at(k));
        }
    }
    const bool relative = row.values.number(rangeCount) != 0;
    straightRow(row, [&](const float* in, float* o) {
        const float c[3] = {clamp01(in[0]), clamp01(in[1]), clamp01(in[2])};
        const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
        const float mid = c[0] + c[1] + c[2] - mx - mn;
        std::array<float, rangeCount> weight{};
        const int largest = c[0] == mx ? 0 : (c[1] == mx ? 1 : 2);
        const int smallest = c[2] == mn ? 2 : (c[0] == mn ? 0 : 1);
        constexpr Range primaries[3] = {reds, greens, blues};
        // The secondary opposite the smallest channel: no blue is yellow, no red cyan, no green magenta.
        constexpr Range secondaries[3] = {cyans, magentas, yellows};
        weight[primaries[largest]] += mx - mid;
        weight[secondaries[smallest]] += mid - mn;
        weight[whites] = std::max(0.0f, 2 * mn - 1);
        weight[blacks] = std::max(0.0f, 1 - 2 * mx);
        weight[neutrals] = std::max(0.0f, 1 - std::abs(mx + mn - 1) - weight[whites] - weight[blacks]);
        for (int ch = 0; ch < 3; ++ch) {
            const float ink = 1 - c[ch];
            const float base = relative ? ink : 1.0f;
            float change = 0;
            for (std::size_t r = 0; r < rangeCount; ++r) {
                if (weight[r] != 0) {
                    change += weight[r] * (corrections[r][static_cast<std::size_t>(ch)] + corrections[r][3]);
                }
            }
            o[ch] = 1 - clamp01(ink + change * base);
        }
    });
}

void channelGammaRow(const ci::ColorKernelRow& row) {
    const ci::Vector v = row.values.vector(0);
    const float p[3] = {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
    straightRow(row, [&](const float* c, float* o) {
        for (int k = 0; k < 3; ++k) {
            o[k] = p[k] == 1 ? c[k] : std::copysign(std::pow(std::abs(c[k]), p[k]), c[k]);
        }
    });
}

ci::KernelLibrary& colorLibrary() {
    static std::once_flag once;
    ci::KernelLibrary& kernels = imageKitKernelLibrary();
    std::call_once(once, [&] {
        kernels.registerColorKernel("hueMask", hueMaskRow);
        kernels.registerColorKernel("shiftHSL", shiftHSLRow);
        kernels.registerColorKernel("hslColorize", hslColorizeRow);
        kernels.registerColorKernel("selectiveColor", selectiveColorRow);
        kernels.registerColorKernel("channelGamma", channelGammaRow);
    });
    return kernels;
}

double lightnessOffset(double l) { return l > 0 ? l : 0; }
double lightnessScale(double l) { return l > 0 ? 1 - l : (l < 0 ? 1 + l : 1); }

} // namespace

HSLKernelArguments shiftHSLArguments(double hue, double saturation, double lightness) {
    double factor = 1;
    if (saturation < 0) {
        factor = 1 + saturation;
    } else if (saturation >= 1) {
        factor = 65535;
    } else if (saturation > 0) {
        factor = 1 / (1 - saturation);
    }
    return {hue / 60, factor, lightnessOffset(lightness), lightnessScale(lightness)};
}

HSLKernelArguments hslColorizeArguments(double hue, double saturation, double lightness) {
    double wrapped = std::fmod(hue, 360.0);
    if (wrapped < 0) {
        wrapped += 360;
    }
    return {wrapped / 60, saturation, lightnessOffset(lightness), lightnessScale(lightness)};
}

ci::Image qik_hueMask(const ci::Image& image, const ci::Vector& range) {
    if (image.extent().isEmpty()) {
        return ci::Image::empty();
    }
    static const auto kernel = colorLibrary().colorKernel("hueMask");
    return kernel->apply(image.extent(), {image, range});
}

ci::Image qik_imageByShifting(const ci::Image& image, double hue, double saturation, double lightness) {
    static const auto kernel = colorLibrary().colorKernel("shiftHSL");
    const HSLKernelArguments a = shiftHSLArguments(hue, saturation, lightness);
    return kernel->apply(image.extent(), {image, a.hue, a.saturation, a.offset, a.scale});
}

ci::Image qik_hslColorize(const ci::Image& image, double hue, double saturation, double lightness) {
    static const auto kernel = colorLibrary().colorKernel("hslColorize");
    const HSLKernelArguments a = hslColorizeArguments(hue, saturation, lightness);
    return kernel->apply(image.extent(), {image, a.hue, a.saturation, a.offset, a.scale});
}

ci::Image selectiveColorAdjusted(const ci::Image& image, const ci::Vector& red, const ci::Vector& yellow,
                                 const ci::Vector& green, const ci::Vector& cyan, const ci::Vector& blue,
                                 const ci::Vector& magenta, const ci::Vector& black, const ci::Vector& neutral,
                                 const ci::Vector& white, bool isRelative) {
    for (const ci::Vector* v : {&red, &yellow, &green, &cyan, &blue, &magenta, &black, &neutral, &white}) {
        if (v->count() != 4) {
            QTK_FATAL("Internal inconsistency: a selective colour correction needs four components.");
        }
    }
    if (image.extent().isEmpty()) {
        return ci::Image::empty();
    }
    static const auto kernel = colorLibrary().colorKernel("selectiveColor");
    return kernel->apply(image.extent(), {image, red, yellow, green, cyan, blue, magenta, black, neutral, white,
                                          isRelative ? 1.0 : 0.0});
}

ci::Image qik_channelGamma(const ci::Image& image, const ci::Vector& power) {
    static const auto kernel = colorLibrary().colorKernel("channelGamma");
    return kernel->apply(image.extent(), {image, power});
}

} // namespace qik
