#include "QuorvinImageKit/ImageOperations/KernelImageOperations.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qik {

namespace {

void pixelGridRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const ci::Vector origin = row.values.vector(0);
    const ci::Vector scale = row.values.vector(1);
    const auto alpha = static_cast<float>(row.values.number(2));
    const double sx = scale.x(), sy = scale.y();
    // The first view pixel of an image pixel: its centre lies less than one view pixel past
    // the image pixel's start.
    const auto onLine = [](double position, double start, double step) {
        if (!(step > 0)) {
            return false;
        }
        const double offset = std::fmod(position - start, step);
        const double wrapped = offset < 0 ? offset + step : offset;
        return wrapped < 1;
    };
    const bool lineRow = onLine(static_cast<double>(row.y) + 0.5, origin.y(), sy);
    for (std::int64_t i = 0; i < row.count; ++i) {
        const bool line = lineRow || onLine(static_cast<double>(row.x + i) + 0.5, origin.x(), sx);
        const float k = line ? alpha : 1.0f;
        for (int c = 0; c < 4; ++c) {
            row.output[4 * i + c] = in[4 * i + c] * k;
        }
    }
}

void colorMultiplyRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const ci::Color color = row.values.color(0);
    const float m[3] = {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue)};
    for (std::int64_t i = 0; i < row.count; ++i) {
        for (int c = 0; c < 3; ++c) {
            row.output[4 * i + c] = in[4 * i + c] * m[c];
        }
        row.output[4 * i + 3] = in[4 * i + 3];
    }
}

void zeroCrossingTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& s = tile.samplers[0];
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        float* out = tile.pixel(tile.x, y);
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const auto centre = s.pixel(x, y);
            bool crossing[3] = {false, false, false};
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) {
                        continue;
                    }
                    const auto n = s.pixel(x + dx, y + dy);
                    for (int c = 0; c < 3; ++c) {
                        crossing[c] = crossing[c] || (centre[c] >= 0 && n[c] < 0);
                    }
                }
            }
            float* o = out + 4 * (x - tile.x);
            for (int c = 0; c < 3; ++c) {
                o[c] = crossing[c] ? 1.0f : 0.0f;
            }
            o[3] = 1.0f;
        }
    }
}

void channelsEuclidianDistanceRow(const ci::ColorKernelRow& row) {
    const float* a = row.inputs[0];
    const float* b = row.inputs[1];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float dr = a[4 * i + 0] - b[4 * i + 0];
        const float dg = a[4 * i + 1] - b[4 * i + 1];
        const float db = a[4 * i + 2] - b[4 * i + 2];
        const float d = std::sqrt(dr * dr + dg * dg + db * db);
        row.output[4 * i + 0] = d;
        row.output[4 * i + 1] = d;
        row.output[4 * i + 2] = d;
        row.output[4 * i + 3] = 1.0f;
    }
}

void colorDilateTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& image = tile.samplers[0];
    const ci::Sampler& fill = tile.samplers[1];
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        float* out = tile.pixel(tile.x, y);
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const auto p = image.pixel(x, y);
            const auto f = fill.pixel(x, y);
            float* o = out + 4 * (x - tile.x);
            const float rest = 1 - p[3];
            for (int c = 0; c < 4; ++c) {
                o[c] = p[c] + f[c] * rest;
            }
        }
    }
}

void squareBrushRow(const ci::ColorKernelRow& row) {
    const ci::Color color = row.values.color(0);
    const double r0 = row.values.number(1), r1 = row.values.number(2);
    const double py = std::abs(static_cast<double>(row.y) + 0.5);
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double d = std::max(std::abs(static_cast<double>(row.x + i) + 0.5), py);
        double coverage = 0;
        if (d <= r0) {
            coverage = 1;
        } else if (d < r1) {
            coverage = (r1 - d) / (r1 - r0);
        }
        float* o = row.output + 4 * i;
        o[0] = static_cast<float>(color.red * coverage);
        o[1] = static_cast<float>(color.green * coverage);
        o[2] = static_cast<float>(color.blue * coverage);
        o[3] = static_cast<float>(color.alpha * coverage);
    }
}

} // namespace

ci::Image qik_withPixelGrid(const ci::Image& image, const ci::Vector& scale, double alpha) {
    static const KernelUnit unit("QuorvinImageKit/QIKPixelGridFilter", {{"pixelGrid", pixelGridRow}});
    static const auto kernel = unit.colorKernel("pixelGrid");
    const cg::Rect extent = image.extent();
    const ci::Vector origin =
        extent.isInfinite() || extent.isNull() ? ci::Vector{0, 0} : ci::Vector{extent.minX(), extent.minY()};
    return kernel->apply(extent, {image, origin, scale, alpha});
}

ci::Image qik_multiplied(const ci::Image& image, const ci::Color& color) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorMultiplyFilter", {{"colorMultiply", colorMultiplyRow}});
    static const auto kernel = unit.colorKernel("colorMultiply");
    return kernel->apply(image.extent(), {image, color});
}

ci::Image qik_ZeroCrossing(const ci::Image& image) {
    static const KernelUnit unit("QuorvinImageKit/QIKZeroCrossingFilter", {{"zeroCrossing", zeroCrossingTile}});
    static const auto kernel = unit.generalKernel("zeroCrossing");
    return kernel->apply(image.extent(),
                         [](int, const cg::Rect& d) {
                             return cg::Rect{d.minX() - 1, d.minY() - 1, d.width() + 2, d.height() + 2};
                         },
                         {image});
}

ci::Image qik_channelsEuclidianDistance(const ci::Image& image, const ci::Image& other) {
    static const KernelUnit unit("QuorvinImageKit/QIKChannelEuclidianDistanceFilter",
                                 {{"channelsEuclidianDistance", channelsEuclidianDistanceRow}});
    static const auto kernel = unit.colorKernel("channelsEuclidianDistance");
    const cg::Rect extent = image.extent();
    if (extent.isEmpty()) {
        return ci::Image::empty();
    }
    return kernel->apply(extent, {image, other});
}

ci::Image qik_colorDilated(const ci::Image& image, const ci::Image& fill) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorDilateFilter", {{"colorDilate", colorDilateTile}});
    static const auto kernel = unit.generalKernel("colorDilate");
    return kernel->apply(image.extent(), [](int, const cg::Rect& d) { return d; }, {image, fill});
}

ci::Image qik_squareBrushTip(const ci::Color& color, double radius0, double radius1) {
    if (!(radius1 > 0) || !std::isfinite(radius1)) {
        return ci::Image::empty();
    }
    static const KernelUnit unit("QuorvinImageKit/QIKSquareBrushFilter", {{"squareBrush", squareBrushRow}});
    static const auto kernel = unit.colorKernel("squareBrush");
    return kernel->apply({-radius1, -radius1, 2 * radius1, 2 * radius1}, {color, radius0, radius1});
}

} // namespace qik
