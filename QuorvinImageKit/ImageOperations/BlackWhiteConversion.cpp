#include "QuorvinImageKit/ImageOperations/BlackWhiteConversion.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>

namespace qik {

namespace {

// The factors by the kernel's argument order: red, yellow, green, cyan, blue, magenta.
constexpr int kRed = 0, kYellow = 1, kGreen = 2, kCyan = 3, kBlue = 4, kMagenta = 5;

// The primary range is that of the largest channel, the secondary that of the two largest
// together (the hue between them, opposite the smallest).
float grayOf(float r, float g, float b, const float* w) {
    const float c[3] = {r, g, b};
    const int hi = r >= g && r >= b ? 0 : (g >= b ? 1 : 2);
    const int lo = r < g && r < b ? 0 : (g < b ? 1 : 2);
    if (hi == lo) {
        return r; // only a NaN component gets here
    }
    const int mid = 3 - hi - lo;
    static constexpr int kPrimary[3] = {kRed, kGreen, kBlue};
    static constexpr int kOpposite[3] = {kCyan, kMagenta, kYellow};
    return c[lo] + (c[hi] - c[mid]) * w[kPrimary[hi]] + (c[mid] - c[lo]) * w[kOpposite[lo]];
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

} // namespace

float blackWhiteGray(const float* rgb, const BlackWhiteFactors& f) {
    const float w[6] = {static_cast<float>(f.red),  static_cast<float>(f.yellow), static_cast<float>(f.green),
                        static_cast<float>(f.cyan), static_cast<float>(f.blue),   static_cast<float>(f.magenta)};
    return grayOf(rgb[0], rgb[1], rgb[2], w);
}

ci::Image qik_bwConverted(const ci::Image& image, const BlackWhiteFactors& f) {
    static const KernelUnit unit("QuorvinImageKit/QIKBlackWhiteFilter", {{"bwConversion", bwConversionRow}});
    static const auto kernel = unit.colorKernel("bwConversion");
    return kernel->apply(image.extent(), {image, f.red, f.yellow, f.green, f.cyan, f.blue, f.magenta});
}

} // namespace qik
