#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"

#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qic {

namespace {

// Entry i of a float buffer (i below its length); memcpy, as the bytes hold no float objects.
float colorMapKernelsEntry(std::span<const std::byte> floats, std::size_t i) {
    float v;
    std::memcpy(&v, floats.data() + i * sizeof(float), sizeof(float));
    return v;
}

// Curve entry at a level in 0…1: the entries stand at the levels i / (n − 1), linear
// in between; levels outside 0…1 (and NaN) read the end entries.
float lookUp(std::span<const std::byte> curve, float level) {
    const std::size_t n = curve.size() / sizeof(float);
    if (n == 1) {
        return colorMapKernelsEntry(curve, 0);
    }
    const float position = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f) * static_cast<float>(n - 1);
    const auto i = std::min(static_cast<std::size_t>(position), n - 2);
    const float f = position - static_cast<float>(i);
    const float a = colorMapKernelsEntry(curve, i), b = colorMapKernelsEntry(curve, i + 1);
    return a + (b - a) * f;
}

} // namespace

// c = C / a; c' = curve(c) for each of red, green, blue (an empty curve keeps c);
// C' = c' · a, a' = a. A transparent pixel stays as it is.
void colorMapRow(const float* in, float* out, std::int64_t count, std::span<const std::byte> red,
                 std::span<const std::byte> green, std::span<const std::byte> blue) {
    const std::span<const std::byte> curves[3] = {red, green, blue};
    for (std::int64_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        float* o = out + 4 * i;
        const float a = p[3];
        float c[3] = {p[0], p[1], p[2]};
        if (a > 0) {
            for (int k = 0; k < 3; ++k) {
                if (curves[k].size() >= sizeof(float)) {
                    c[k] = lookUp(curves[k], p[k] / a) * a;
                }
            }
        }
        o[0] = c[0], o[1] = c[1], o[2] = c[2], o[3] = a;
    }
}

// L = grey of the unpremultiplied colour (Rec. 601 luma for colours; 0 for a transparent
// pixel); e = table at L · 255, linear between neighbouring entries;
// a' = e.opacity · a, C' = e.rgb · a'.
void gradientMapRow(const float* in, float* out, std::int64_t count, std::span<const std::byte> bytes) {
    // One copy per row keeps the per-pixel reads plain loads.
    float table[256 * 4] = {};
    std::memcpy(table, bytes.data(), std::min(bytes.size(), sizeof(table)));
    for (std::int64_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        float* o = out + 4 * i;
        const float a = p[3];
        const float level = a > 0 ? thresholdValue(p[0] / a, p[1] / a, p[2] / a) : 0.0f;
        const float position = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f) * 255.0f;
        const auto j = std::min(static_cast<std::size_t>(position), std::size_t{254});
        const float f = position - static_cast<float>(j);
        const float* e0 = table + 4 * j;
        const float* e1 = e0 + 4;
        const float alpha = (e0[3] + (e1[3] - e0[3]) * f) * a;
        for (int k = 0; k < 3; ++k) {
            o[k] = (e0[k] + (e1[k] - e0[k]) * f) * alpha;
        }
        o[3] = alpha;
    }
}

// d = max(|R − Rc|, |G − Gc|, |B − Bc|, |A − Ac|) on premultiplied values, the rule of the
// processor-side flood fill; out = (d, d, d, 1).
void maxChannelDistanceRow(const float* in, float* out, std::int64_t count, const ci::Color& color) {
    const float c[4] = {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                        static_cast<float>(color.alpha)};
    for (std::int64_t i = 0; i < count; ++i) {
        const float* p = in + 4 * i;
        float d = 0;
        for (int k = 0; k < 4; ++k) {
            d = std::max(d, std::fabs(p[k] - c[k]));
        }
        float* o = out + 4 * i;
        o[0] = o[1] = o[2] = d;
        o[3] = 1.0f;
    }
}

void registerColorMapKernels(ci::KernelLibrary& library) {
    library.registerColorKernel(std::string(colorMapKernel), [](const ci::ColorKernelRow& row) {
        colorMapRow(row.inputs[0], row.output, row.count, row.values.data(0), row.values.data(1), row.values.data(2));
    });
    library.registerColorKernel(std::string(gradientMapKernel), [](const ci::ColorKernelRow& row) {
        gradientMapRow(row.inputs[0], row.output, row.count, row.values.data(0));
    });
    library.registerColorKernel(std::string(maxChannelDistanceKernel), [](const ci::ColorKernelRow& row) {
        maxChannelDistanceRow(row.inputs[0], row.output, row.count, row.values.color(0));
    });
}

} // namespace qic
