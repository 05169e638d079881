#include "QuorvinImageKit/ImageOperations/BlackWhiteConversion.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <mutex>

namespace qik {

namespace {

// The factors by the kernel's argument order: red, yellow, green, cyan, blue, magenta.
constexpr int kRed = 0, kYellow = 1, kGreen = 2, kCyan = 3, kBlue = 4, kMagenta = 5;

float grayOf(float r, float g, float b, const float* w) {
    // The primary range is that of the largest channel, the secondary that of the two
    // largest together (the hue between them).
    float mx = 0, md = 0, mn = 0;
    int primary = kRed, secondary = kYellow;
    if (r >= g && r >= b) {
        mx = r;
        primary = kRed;
        if (g >= b) {
            md = g, mn = b, secondary = kYellow;
        } else {
            md = b, mn = g, secondary = kMagenta;
        }
    } else if (g >= b) {
        mx = g;
        primary = kGreen;
        if (r >= b) {
            md = r, mn = b, secondary = kYellow;
        } else {
            md = b, mn = r, secondary = kCyan;
        }
    } else {
        mx = b;
        primary = kBlue;
        if (g >= r) {
            md = g, mn = r, secondary = kCyan;
        } else {
            md = r, mn = g, secondary = kMagenta;
        }
    }
    return mn + (mx - md) * w[primary] + (md - mn) * w[secondary];
}

void bwConversionRow(const ci::ColorKernelRow& row) {
    float w[6];
    for (std::size_t i = 0; i < 6; ++i) {
        w[i] = static_cast<float>(row.values.number(i));
    }
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        float gray = 0;
        if (a > 0) {
            gray = grayOf(in[4 * i + 0] / a, in[4 * i + 1] / a, in[4 * i + 2] / a, w) * a;
        }
        row.output[4 * i + 0] = gray;
        row.output[4 * i + 1] = gray;
        row.output[4 * i + 2] = gray;
        row.output[4 * i + 3] = a;
    }
}

ci::KernelLibrary& library() {
    static std::once_flag once;
    ci::KernelLibrary& kernels = imageKitKernelLibrary();
    std::call_once(once, [&] { kernels.registerColorKernel("bwConversion", bwConversionRow); });
    return kernels;
}

} // namespace

float blackWhiteGray(const float* rgb, const BlackWhiteFactors& f) {
    const float w[6] = {static_cast<float>(f.red),  static_cast<float>(f.yellow), static_cast<float>(f.green),
                        static_cast<float>(f.cyan), static_cast<float>(f.blue),   static_cast<float>(f.magenta)};
    return grayOf(rgb[0], rgb[1], rgb[2], w);
}

ci::Image qik_bwConverted(const ci::Image& image, const BlackWhiteFactors& f) {
    static const auto kernel = library().colorKernel("bwConversion");
    return kernel->apply(image.extent(), {image, f.red, f.yellow, f.green, f.cyan, f.blue, f.magenta});
}

} // namespace qik
