#include "QuorvinImageKit/Effects/BevelPaintKernel_p.hpp"

#include "QuorvinImageKit/ImageOperations/PixelLanes.hpp"

#include "Platform/ci/Kernel.hpp"

#include <cstdint>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qik {

namespace {

// A product in which a zero factor wins, as the compositing and colour matrix rows take it.
inline float bevelTerm(float m, float v) { return m == 0 ? 0.0f : m * v; }

// The kernel's values, read once a row.
struct BevelPaintValues {
    float vx, vy, vz;
    bool readsShading;
    float scale, bias;
    bool inverts;
    float color[4];
    bool fades;
    float opacity;
};

BevelPaintValues bevelPaintValues(const ci::KernelValues& values) {
    const ci::Vector light = values.vector(0);
    const ci::Color c = values.color(5);
    const double opacity = values.number(6);
    return {static_cast<float>(light.x()),
            static_cast<float>(light.y()),
            static_cast<float>(light.z()),
            values.number(1) != 0,
            static_cast<float>(values.number(2)),
            static_cast<float>(values.number(3)),
            values.number(4) != 0,
            {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
             static_cast<float>(c.alpha)},
            opacity < 1,
            static_cast<float>(opacity)};
}

// The row's pixels from `first` on, one at a time.
void bevelPaintPixels(const ci::ColorKernelRow& row, const BevelPaintValues& p, std::int64_t first) {
    const float* in = row.inputs[0];
    const float* area = row.inputs[1];
    for (std::int64_t i = first; i < row.count; ++i) {
        const float* n = in + 4 * i;
        float shading = 0;
        if (p.readsShading) {
            // The colour matrix's straight red of an opaque grey.
            const float a = n[3];
            shading = a != 1 ? (a > 0 ? n[0] / a : 0) : n[0];
        } else {
            // The dot product's unpremultiplication, then (2c − 1)·l.
            const float a = n[3];
            const float k = a > 0 ? 1 / a : 0.0f;
            const float r = a == 1 ? n[0] : n[0] * k, g = a == 1 ? n[1] : n[1] * k, b = a == 1 ? n[2] : n[2] * k;
            shading = (2 * r - 1) * p.vx + (2 * g - 1) * p.vy + (2 * b - 1) * p.vz;
        }
        // The colour matrix's row for red: the other columns' zero terms added as it adds them.
        float amount = bevelTerm(p.scale, shading) + 0.0f + 0.0f + 0.0f + p.bias;
        // The clamp of an opaque grey: inside 0 … 1 it stays as it is.
        if (!(amount >= 0 && amount <= 1)) {
            amount = amount != amount ? 0.0f : (amount < 0 ? 0.0f : (1 < amount ? 1.0f : amount));
        }
        if (p.inverts) {
            // The inversion's colour matrix: −x + 1.
            amount = bevelTerm(-1, amount) + 0.0f + 0.0f + 0.0f + 1.0f;
        }
        // The colour masked by the amount, then by the area's level.
        const float level = area[4 * i];
        float o[4];
        for (int k = 0; k < 4; ++k) {
            o[k] = bevelTerm(bevelTerm(p.color[k], amount), level);
        }
        if (p.fades) {
            // The opacity's colour matrix: the straight colour, alpha scaled, premultiplied again.
            const float a = o[3];
            float s[3] = {o[0], o[1], o[2]};
            if (a != 1) {
                for (float& v : s) {
                    v = a > 0 ? v / a : 0;
                }
            }
            const float na = 0.0f + 0.0f + 0.0f + bevelTerm(p.opacity, a) + 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float straight = bevelTerm(1, s[k]) + 0.0f + 0.0f + 0.0f + 0.0f;
                o[k] = na == 1 ? straight : (na == 0 ? 0 : straight * na);
            }
            o[3] = na;
        }
        float* out = row.output + 4 * i;
        out[0] = o[0], out[1] = o[1], out[2] = o[2], out[3] = o[3];
    }
}

#if defined(__x86_64__)
// The same, one pixel a lane, with the same operations: the same bits. Returns the first pixel
// left.
template <typename V>
[[gnu::always_inline]] inline V bevelLaneTerm(V m, V v) {
    return m == 0 ? V{} : m * v;
}

template <typename V>
[[gnu::always_inline]] inline std::int64_t bevelPaintLanes(const ci::ColorKernelRow& row, const BevelPaintValues& p) {
    constexpr std::int64_t w = ci::lanes::kWidth<V>;
    const auto splat = [](float v) { return V{} + v; };
    std::int64_t i = 0;
    for (; i + w <= row.count; i += w) {
        const pixellanes::PixelLanes<V> n = pixellanes::loadPixelLanes<V>(row.inputs[0] + 4 * i);
        const V level = pixellanes::loadPixelLanes<V>(row.inputs[1] + 4 * i).r;
        V shading;
        if (p.readsShading) {
            shading = n.a != 1 ? (n.a > 0 ? n.r / n.a : V{}) : n.r;
        } else {
            const V k = n.a > 0 ? 1 / n.a : V{};
            const auto opaque = n.a == 1;
            const V r = opaque ? n.r : n.r * k, g = opaque ? n.g : n.g * k, b = opaque ? n.b : n.b * k;
            shading = (2 * r - 1) * p.vx + (2 * g - 1) * p.vy + (2 * b - 1) * p.vz;
        }
        V amount = bevelLaneTerm(splat(p.scale), shading) + 0.0f + 0.0f + 0.0f + p.bias;
        const V clamped = amount != amount ? V{} : (amount < 0 ? V{} : (1 < amount ? splat(1) : amount));
        amount = ((amount >= 0) & (amount <= 1)) ? amount : clamped;
        if (p.inverts) {
            amount = bevelLaneTerm(splat(-1), amount) + 0.0f + 0.0f + 0.0f + 1.0f;
        }
        V o[4];
        for (int k = 0; k < 4; ++k) {
            o[k] = bevelLaneTerm(bevelLaneTerm(splat(p.color[k]), amount), level);
        }
        if (p.fades) {
            const V a = o[3];
            const V na = V{} + 0.0f + 0.0f + bevelLaneTerm(splat(p.opacity), a) + 0.0f;
            for (int k = 0; k < 3; ++k) {
                const V s = a != 1 ? (a > 0 ? o[k] / a : V{}) : o[k];
                const V straight = bevelLaneTerm(splat(1), s) + 0.0f + 0.0f + 0.0f + 0.0f;
                o[k] = na == 1 ? straight : (na == 0 ? V{} : straight * na);
            }
            o[3] = na;
        }
        pixellanes::storePixelLanes<V>(row.output + 4 * i, {o[0], o[1], o[2], o[3]});
    }
    return i;
}

std::int64_t bevelPaintFour(const ci::ColorKernelRow& row, const BevelPaintValues& p) {
    return bevelPaintLanes<ci::lanes::F4>(row, p);
}
[[gnu::target("avx2"), gnu::flatten]] std::int64_t bevelPaintEight(const ci::ColorKernelRow& row,
                                                                   const BevelPaintValues& p) {
    return bevelPaintLanes<ci::lanes::F8>(row, p);
}
#endif

} // namespace

void bevelPaintRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row) {
    const BevelPaintValues p = bevelPaintValues(row.values);
    std::int64_t first = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        first = bevelPaintEight(row, p);
    } else if (width == ci::lanes::Width::four) {
        first = bevelPaintFour(row, p);
    }
#endif
    bevelPaintPixels(row, p, first);
}

ci::Image bevelPaintImage(const ci::Image& normals, const ci::Image& area, const BevelPaintSettings& settings) {
    // Each pixel's inputs are read before its output is written, so the cached normals are
    // read where they lie.
    static const ci::ColorKernel kernel(
        "bevelPaint", [](const ci::ColorKernelRow& row) { bevelPaintRowAt(ci::lanes::widest(), row); },
        ci::FirstInputRow::mayLieApart);
    return kernel.apply(normals.extent().intersection(area.extent()),
                        {normals, area, settings.light, settings.readsShading ? 1.0 : 0.0, settings.scale,
                         settings.bias, settings.inverts ? 1.0 : 0.0, settings.color, settings.opacity});
}

} // namespace qik
