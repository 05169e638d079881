#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include "Platform/ci/Lanes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qic {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

inline float centre(std::int64_t i) { return static_cast<float>(i) + 0.5f; }

// Where the centre of pixel i lies along [start, start + length), clamped to 0 … 1; `empty`
// when there is no length.
float alongPanel(std::int64_t i, double start, double length, float empty) {
    return length > 0 ? std::clamp(static_cast<float>((centre(i) - start) / length), 0.0f, 1.0f) : empty;
}

inline void store(float* o, float r, float g, float b, float a) { o[0] = r, o[1] = g, o[2] = b, o[3] = a; }
inline void storeGrey(float* o, float v) { store(o, v, v, v, 1); }

// Unpremultiplied colour of a premultiplied pixel; transparent pixels give black.
inline void unpremultiply(const float* p, float* c) {
    const float a = p[3];
    const float k = a > 0 ? 1 / a : 0.0f;
    c[0] = a == 1 ? p[0] : p[0] * k, c[1] = a == 1 ? p[1] : p[1] * k, c[2] = a == 1 ? p[2] : p[2] * k;
}

// Hue by angle counter-clockwise from the positive x axis, in sixths of a turn.
inline float angleHue(float dx, float dy) {
    float turn = std::atan2(dy, dx) / kTwoPi;
    if (turn < 0) {
        turn += 1;
    }
    return turn * 6;
}

// ---- Generators ----

// hueWheel(radius, centre): the pure hue of the angle about the centre, opaque over the
// whole square; the caller clips it to its ring.
void hueWheelRow(const ci::ColorKernelRow& row) {
    const ci::Vector c = row.values.vector(1);
    const auto cx = static_cast<float>(c.x()), cy = static_cast<float>(c.y());
    const float py = centre(row.y) - cy;
    for (std::int64_t i = 0; i < row.count; ++i) {
        float* o = row.output + 4 * i;
        hueColor(angleHue(centre(row.x + i) - cx, py), o);
        o[3] = 1;
    }
}

// colorWheel(value, radius, centre): hue by angle, saturation = distance / radius, at the
// given value, on a disc whose rim is smoothed over one pixel; transparent outside.
void colorWheelRow(const ci::ColorKernelRow& row) {
    const auto value = static_cast<float>(row.values.number(0));
    const auto radius = static_cast<float>(row.values.number(1));
    const ci::Vector c = row.values.vector(2);
    const auto cx = static_cast<float>(c.x()), cy = static_cast<float>(c.y());
    const float dy = centre(row.y) - cy;
    for (std::int64_t i = 0; i < row.count; ++i) {
        float* o = row.output + 4 * i;
        const float dx = centre(row.x + i) - cx;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float coverage = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
        const float s = radius > 0 ? std::min(d / radius, 1.0f) : 0.0f;
        float rgb[3];
        hueColor(angleHue(dx, dy), rgb);
        const float k = value * coverage;
        store(o, k * (1 - s + s * rgb[0]), k * (1 - s + s * rgb[1]), k * (1 - s + s * rgb[2]), coverage);
    }
}

// saturationValuePanel(hue, rect): saturation grows to the right, value upwards, across
// the rectangle.
void saturationValuePanelRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const cg::Rect r = row.values.vector(1).rect();
    float rgb[3];
    hueColor(hue, rgb);
    const float v = alongPanel(row.y, r.minY(), r.height(), 1.0f);
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float s = alongPanel(row.x + i, r.minX(), r.width(), 1.0f);
        float* o = row.output + 4 * i;
        store(o, v * (1 - s + s * rgb[0]), v * (1 - s + s * rgb[1]), v * (1 - s + s * rgb[2]), 1);
    }
}

// triangularSaturationValuePanel(hue, centre, radius): the equilateral triangle inscribed
// in the circle with its right corner (cx + r, cy) the pure hue, the upper-left corner
// white and the lower-left black; a pixel is the barycentric mix of the three. The edges
// are smoothed over one pixel; outside the triangle is transparent.
void triangularPanelRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const ci::Vector c = row.values.vector(1);
    const double r = row.values.number(2);
    float rgb[3];
    hueColor(hue, rgb);
    const double k = r * 0.866025403784439;
    // Corners: A (hue) = (cx + r, cy), B (white) = (cx − r/2, cy + k), C (black) = (cx − r/2, cy − k).
    const double ax = c.x() + r, ay = c.y(), bx = c.x() - r / 2, by = c.y() + k, cxx = c.x() - r / 2, cyy = c.y() - k;
    const double det = (by - cyy) * (ax - cxx) + (cxx - bx) * (ay - cyy);
    const double height = 1.5 * r;
    const double py = centre(row.y);
    for (std::int64_t i = 0; i < row.count; ++i) {
        float* o = row.output + 4 * i;
        if (!(det != 0)) {
            store(o, 0, 0, 0, 0);
            continue;
        }
        const double px = centre(row.x + i);
        const double wa = ((by - cyy) * (px - cxx) + (cxx - bx) * (py - cyy)) / det;
        const double wb = ((cyy - ay) * (px - cxx) + (ax - cxx) * (py - cyy)) / det;
        const double wc = 1 - wa - wb;
        const auto coverage = static_cast<float>(std::clamp(std::min({wa, wb, wc}) * height + 0.5, 0.0, 1.0));
        double a = std::max(wa, 0.0), b = std::max(wb, 0.0);
        const double sum = a + b + std::max(wc, 0.0);
        a /= sum, b /= sum;
        for (int ch = 0; ch < 3; ++ch) {
            o[ch] = static_cast<float>(a * rgb[ch] + b) * coverage;
        }
        o[3] = coverage;
    }
}

// colorSpectrumImage(rect): hue across the width; from black at the bottom through the full
// hue at mid-height to white at the top.
void colorSpectrumRow(const ci::ColorKernelRow& row) {
    const cg::Rect r = row.values.vector(0).rect();
    const float t = alongPanel(row.y, r.minY(), r.height(), 0.5f);
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float u = alongPanel(row.x + i, r.minX(), r.width(), 0.0f);
        float rgb[3];
        hueColor(u * 6, rgb);
        float* o = row.output + 4 * i;
        for (int ch = 0; ch < 3; ++ch) {
            o[ch] = t < 0.5f ? rgb[ch] * 2 * t : rgb[ch] + (1 - rgb[ch]) * (2 * t - 1);
        }
        o[3] = 1;
    }
}

// angleGradient: the angle of the position about the origin, counter-clockwise from the
// positive x axis, one turn spanning 0 … 1.
void angleGradientRow(const ci::ColorKernelRow& row) {
    const float py = centre(row.y);
    for (std::int64_t i = 0; i < row.count; ++i) {
        storeGrey(row.output + 4 * i, angleHue(centre(row.x + i), py) / 6);
    }
}

// turnedAngleGradient(centre, start, direction): the angle about the centre from the
// direction at `start` radians, counter-clockwise for direction 1 and clockwise for −1, one
// turn spanning 0 … 1. The angle ramp placed where it is drawn: turning the ramp of the
// origin instead resamples it, which blends the two sides of its seam.
void turnedAngleGradientRow(const ci::ColorKernelRow& row) {
    const ci::Vector c = row.values.vector(0);
    const double start = row.values.number(1), direction = row.values.number(2);
    const double dy = static_cast<double>(row.y) + 0.5 - c.y();
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double dx = static_cast<double>(row.x + i) + 0.5 - c.x();
        double turn = direction * (std::atan2(dy, dx) - start) / (2 * std::numbers::pi);
        turn -= std::floor(turn);
        storeGrey(row.output + 4 * i, turn < 1 ? static_cast<float>(turn) : 0.0f);
    }
}

// The two points of a ramp: p0, the unit direction to p1 and the distance between them.
struct Axis {
    double x0, y0, ux, uy, length;
    explicit Axis(const ci::KernelValues& values) {
        const ci::Vector p0 = values.vector(0), p1 = values.vector(1);
        x0 = p0.x(), y0 = p0.y();
        const double dx = p1.x() - x0, dy = p1.y() - y0;
        length = std::hypot(dx, dy);
        ux = length > 0 ? dx / length : 0, uy = length > 0 ? dy / length : 0;
    }
};

// diamondGradient(p0, p1): max(|w·u|, |w·v|) / |p1 − p0| with w = position − p0, u the
// direction to p1 and v at right angles to it: 0 at p0, 1 on the square centred on p0 of
// which p1 is an edge midpoint. Coinciding points give 1 everywhere.
void diamondGradientRow(const ci::ColorKernelRow& row) {
    const Axis axis(row.values);
    const double wy = centre(row.y) - axis.y0;
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double wx = centre(row.x + i) - axis.x0;
        const double along = std::abs(wx * axis.ux + wy * axis.uy), across = std::abs(wy * axis.ux - wx * axis.uy);
        storeGrey(row.output + 4 * i, axis.length > 0 ? static_cast<float>(std::max(along, across) / axis.length) : 1);
    }
}

// reflectedGradient(p0, p1): |w·u| / |p1 − p0|: 0 at p0, 1 at p1 and at its mirror image.
void reflectedGradientRow(const ci::ColorKernelRow& row) {
    const Axis axis(row.values);
    const double wy = centre(row.y) - axis.y0;
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double wx = centre(row.x + i) - axis.x0;
        storeGrey(row.output + 4 * i,
                  axis.length > 0 ? static_cast<float>(std::abs(wx * axis.ux + wy * axis.uy) / axis.length) : 1);
    }
}

// ---- Image filters ----

// threshold(image, level): white where thresholdValue ≥ level, else black; alpha kept.
void thresholdRow(const ci::ColorKernelRow& row) {
    const auto level = static_cast<float>(row.values.number(0));
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3];
        unpremultiply(in + 4 * i, c);
        const float a = in[4 * i + 3];
        const float n = thresholdValue(c[0], c[1], c[2]) >= level ? a : 0.0f;
        store(row.output + 4 * i, n, n, n, a);
    }
}

// Calls f(x, y, n) for every output pixel with n the nine input pixels around it: the upper
// row (left, centre, right), the middle row, the lower row (y up). Where the sampler holds
// the whole neighbourhood of the tile the pointers are taken straight from its rows;
// otherwise each goes through the sampler, which reads transparent outside what it holds.
template <typename F>
void forEachNeighbourhood(const ci::GeneralKernelTile& t, F f) {
    const ci::Sampler& s = t.samplers[0];
    const bool held =
        s.x <= t.x - 1 && s.y <= t.y - 1 && s.x + s.width >= t.x + t.width + 1 && s.y + s.height >= t.y + t.height + 1;
    const float* n[9];
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        if (held) {
            const std::span<const float> rows[3] = {s.row(t.x - 1, y + 1), s.row(t.x - 1, y), s.row(t.x - 1, y - 1)};
            for (std::int64_t i = 0; i < t.width; ++i) {
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c) {
                        n[3 * r + c] = &rows[r][static_cast<std::size_t>(4 * (i + c))];
                    }
                }
                f(t.x + i, y, n);
            }
            continue;
        }
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    n[3 * r + c] = s.pixel(x - 1 + c, y + 1 - r).data();
                }
            }
            f(x, y, n);
        }
    }
}

// The 3 × 3 Sobel derivatives of one value of the neighbourhood, y up:
//   gx = (right column) − (left column), gy = (upper row) − (lower row), centre weights 2.
template <typename Value>
inline void sobelAt(const float* const* n, Value value, float& gx, float& gy) {
    const float ul = value(n[0]), u = value(n[1]), ur = value(n[2]);
    const float l = value(n[3]), r = value(n[5]);
    const float dl = value(n[6]), d = value(n[7]), dr = value(n[8]);
    gx = (ur + 2 * r + dr) - (ul + 2 * l + dl);
    gy = (ul + 2 * u + ur) - (dl + 2 * d + dr);
}

// sobel(image): per colour channel the gradient magnitude √(gx² + gy²) / 4, so that a full
// step from 0 to 1 reads 1, clamped to 0 … 1; opaque.
void sobelPixel(float* o, const float* const* n) {
    for (int ch = 0; ch < 3; ++ch) {
        float gx, gy;
        sobelAt(
            n, [ch](const float* p) { return p[ch]; }, gx, gy);
        o[ch] = std::min(std::sqrt(gx * gx + gy * gy) * 0.25f, 1.0f);
    }
    o[3] = 1;
}

void sobelRowReference(float* o, const float* up, const float* middle, const float* down, std::int64_t count) {
    const float* n[9];
    for (std::int64_t i = 0; i < count; ++i) {
        const float* rows[3] = {up + 4 * i, middle + 4 * i, down + 4 * i};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                n[3 * r + c] = rows[r] + 4 * c;
            }
        }
        sobelPixel(o + 4 * i, n);
    }
}

#if defined(__x86_64__)
// The lanes form: a pixel's components in its lanes, each doing the reference's operations in
// its order (std::min as it chooses), the alpha lane set to 1.
template <typename V>
[[gnu::always_inline]] inline void sobelRowLanes(float* o, const float* up, const float* middle, const float* down,
                                                 std::int64_t count) {
    using ci::lanes::load;
    constexpr auto pixels = static_cast<std::int64_t>(ci::lanes::kWidth<V> / 4);
    const V two = V{} + 2.0f, quarter = V{} + 0.25f, one = V{} + 1.0f;
    std::int64_t i = 0;
    for (; i + pixels <= count; i += pixels) {
        const float* u = up + 4 * i;
        const float* m = middle + 4 * i;
        const float* d = down + 4 * i;
        const V ul = load<V>(u), uc = load<V>(u + 4), ur = load<V>(u + 8);
        const V l = load<V>(m), r = load<V>(m + 8);
        const V dl = load<V>(d), dc = load<V>(d + 4), dr = load<V>(d + 8);
        const V gx = (ur + two * r + dr) - (ul + two * l + dl);
        const V gy = (ul + two * uc + ur) - (dl + two * dc + dr);
        const V magnitude = ci::lanes::sqrt(gx * gx + gy * gy) * quarter;
        const V clamped = one < magnitude ? one : magnitude;
        ci::lanes::store(o + 4 * i, ci::lanes::withAlpha(clamped, one));
    }
    sobelRowReference(o + 4 * i, up + 4 * i, middle + 4 * i, down + 4 * i, count - i);
}

[[gnu::target("avx2"), gnu::flatten]] void sobelRowEight(float* o, const float* up, const float* middle,
                                                         const float* down, std::int64_t count) {
    sobelRowLanes<ci::lanes::F8>(o, up, middle, down, count);
}
#endif

void sobelTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& s = t.samplers[0];
    const bool held =
        s.x <= t.x - 1 && s.y <= t.y - 1 && s.x + s.width >= t.x + t.width + 1 && s.y + s.height >= t.y + t.height + 1;
    const ci::lanes::Width width = ci::lanes::widest();
    if (!held) {
        // A tile at the input's edge: its neighbourhoods copied with the transparent pixels
        // beyond, then the same rows as inside (the lanes give the reference's bits).
        const std::int64_t w = t.width + 2, h = t.height + 2;
        thread_local std::vector<float> padded;
        padded.assign(static_cast<std::size_t>(4 * w * h), 0.0f);
        const std::int64_t x0 = std::max(t.x - 1, s.x), x1 = std::min(t.x + t.width + 1, s.x + s.width);
        for (std::int64_t r = 0; r < h && x0 < x1; ++r) {
            const std::int64_t y = t.y - 1 + r;
            if (y >= s.y && y < s.y + s.height) {
                std::memcpy(padded.data() + 4 * (r * w + x0 - (t.x - 1)), s.row(x0, y).data(),
                            static_cast<std::size_t>(4 * (x1 - x0)) * sizeof(float));
            }
        }
        const auto row = [&](std::int64_t y) { return padded.data() + 4 * (y - (t.y - 1)) * w; };
        for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
            sobelRow(width, t.pixel(t.x, y), row(y + 1), row(y), row(y - 1), t.width);
        }
        return;
    }
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        sobelRow(width, t.pixel(t.x, y), s.row(t.x - 1, y + 1).data(), s.row(t.x - 1, y).data(),
                 s.row(t.x - 1, y - 1).data(), t.width);
    }
}

// Height of a pixel for relief: the luma of its premultiplied colour.
inline float height(const float* p) { return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]; }

// The unit surface normal of the height field: (−∂h/∂x, −∂h/∂y, 1) normalised, the slopes
// taken with the Sobel weights (÷ 8 for a per-pixel slope).
inline void normalAt(const float* const* neighbourhood, float* n) {
    float gx, gy;
    sobelAt(neighbourhood, height, gx, gy);
    const float nx = -gx * 0.125f, ny = -gy * 0.125f;
    const float k = 1 / std::sqrt(nx * nx + ny * ny + 1);
    n[0] = nx * k, n[1] = ny * k, n[2] = k;
}

// bevel(image, light): max(0, n·l) for the unit light direction l, as opaque grey.
void bevelTile(const ci::GeneralKernelTile& t) {
    const ci::Vector l = t.values.vector(0);
    const auto lx = static_cast<float>(l.x()), ly = static_cast<float>(l.y()), lz = static_cast<float>(l.z());
    forEachNeighbourhood(t, [&](std::int64_t x, std::int64_t y, const float* const* neighbourhood) {
        float n[3];
        normalAt(neighbourhood, n);
        storeGrey(t.pixel(x, y), std::max(0.0f, n[0] * lx + n[1] * ly + n[2] * lz));
    });
}

// surfaceNormals(image): the unit normal encoded as colour, c = n·½ + ½, opaque.
void surfaceNormalsTile(const ci::GeneralKernelTile& t) {
    forEachNeighbourhood(t, [&](std::int64_t x, std::int64_t y, const float* const* neighbourhood) {
        float n[3];
        normalAt(neighbourhood, n);
        store(t.pixel(x, y), n[0] * 0.5f + 0.5f, n[1] * 0.5f + 0.5f, n[2] * 0.5f + 0.5f, 1);
    });
}

// dotProduct(normals, v): (2c − 1)·v of the encoded normal, as opaque grey, unclamped.
void dotProductRow(const ci::ColorKernelRow& row) {
    const ci::Vector v = row.values.vector(0);
    const auto vx = static_cast<float>(v.x()), vy = static_cast<float>(v.y()), vz = static_cast<float>(v.z());
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3];
        unpremultiply(in + 4 * i, c);
        storeGrey(row.output + 4 * i, (2 * c[0] - 1) * vx + (2 * c[1] - 1) * vy + (2 * c[2] - 1) * vz);
    }
}

// dither(image, noise, levels): each unpremultiplied colour component c goes to one of L
// levels, k/(L − 1) with k = ⌊c·(L − 1) + t⌋, t = (noise byte + ½)/256 of the same channel of
// the noise at that position; alpha kept. Fewer than two levels leave the pixel as it is.
void ditherRow(const ci::ColorKernelRow& row) {
    const double levels = row.values.number(0);
    const float* in = row.inputs[0];
    const float* noise = row.inputs[1];
    if (!(levels >= 2)) {
        if (row.output != in) {
            std::copy(in, in + 4 * row.count, row.output);
        }
        return;
    }
    const auto q = static_cast<float>(std::floor(levels) - 1);
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3];
        unpremultiply(in + 4 * i, c);
        const float a = in[4 * i + 3];
        float* o = row.output + 4 * i;
        for (int ch = 0; ch < 3; ++ch) {
            const float t = (std::round(noise[4 * i + ch] * 255) + 0.5f) / 256;
            const float k = std::clamp(std::floor(c[ch] * q + t), 0.0f, q);
            o[ch] = k / q * a;
        }
        o[3] = a;
    }
}

// ---- Image operations ----

// mixWithMask(image, other, mask): image·m + other·(1 − m), m the mask's red level.
void mixWithMaskRow(const ci::ColorKernelRow& row) {
    const float *a = row.inputs[0], *b = row.inputs[1], *m = row.inputs[2];
    for (std::int64_t i = 0; i < 4 * row.count; i += 4) {
        const float k = m[i];
        for (int ch = 0; ch < 4; ++ch) {
            row.output[i + ch] = a[i + ch] * k + b[i + ch] * (1 - k);
        }
    }
}

// Runs f(value, channel) on the four unpremultiplied components and premultiplies again.
template <typename F>
void perComponent(const ci::ColorKernelRow& row, F f) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[4];
        unpremultiply(in + 4 * i, c);
        c[3] = in[4 * i + 3];
        for (int ch = 0; ch < 4; ++ch) {
            c[ch] = f(c[ch], ch);
        }
        float* o = row.output + 4 * i;
        store(o, c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]);
    }
}

inline float component(const ci::Vector& v, int i) { return static_cast<float>(v.at(static_cast<std::size_t>(i))); }

// customGamma(image, g, p, S, O): x ≤ p ? S·x : (O + 1)·x^g − O per component.
void customGammaRow(const ci::ColorKernelRow& row) {
    const ci::Vector g = row.values.vector(0), s = row.values.vector(2), off = row.values.vector(3);
    const auto p = static_cast<float>(row.values.number(1));
    perComponent(row, [&](float x, int ch) {
        const float o = component(off, ch);
        return x <= p ? component(s, ch) * x : (o + 1) * std::pow(x, component(g, ch)) - o;
    });
}

// customGammaInversed(image, 1/g, S·p, S, O): x ≤ S·p ? x/S : ((O + x)/(O + 1))^(1/g); a
// zero slope (transition point 0) sends the linear part to 0.
void customGammaInversedRow(const ci::ColorKernelRow& row) {
    const ci::Vector ig = row.values.vector(0), sp = row.values.vector(1), s = row.values.vector(2),
                     off = row.values.vector(3);
    perComponent(row, [&](float x, int ch) {
        const float o = component(off, ch), slope = component(s, ch);
        if (x <= component(sp, ch)) {
            return slope != 0 ? x / slope : 0.0f;
        }
        return std::pow((o + x) / (o + 1), component(ig, ch));
    });
}

} // namespace

void sobelRow(ci::lanes::Width width, float* o, const float* up, const float* middle, const float* down,
              std::int64_t count) {
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        return sobelRowEight(o, up, middle, down, count);
    }
    if (width == ci::lanes::Width::four) {
        return sobelRowLanes<ci::lanes::F4>(o, up, middle, down, count);
    }
#endif
    sobelRowReference(o, up, middle, down, count);
}

void hueColor(float h, float* rgb) {
    // c_n = 1 − clamp(min(k, 4 − k), 0, 1) with k = (n + h) mod 6, n = 5, 3, 1 for red,
    // green, blue: each channel is full over a third of the turn and ramps over a sixth.
    const auto channel = [h](float n) {
        float k = std::fmod(n + h, 6.0f);
        if (k < 0) {
            k += 6;
        }
        return 1 - std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    };
    rgb[0] = channel(5), rgb[1] = channel(3), rgb[2] = channel(1);
}

float thresholdValue(float red, float green, float blue) {
    if (red == green && green == blue) {
        return red;
    }
    return 0.299f * red + 0.587f * green + 0.114f * blue;
}

void registerFilterKernels(ci::KernelLibrary& library) {
    const auto color = [&](std::string_view name, ci::ColorKernelFunction f) {
        library.registerColorKernel(std::string(name), std::move(f));
    };
    const auto general = [&](std::string_view name, ci::GeneralKernelFunction f) {
        library.registerGeneralKernel(std::string(name), std::move(f));
    };
    color(hueWheelKernel, hueWheelRow);
    color(colorWheelKernel, colorWheelRow);
    color(saturationValuePanelKernel, saturationValuePanelRow);
    color(triangularSaturationValuePanelKernel, triangularPanelRow);
    color(colorSpectrumImageKernel, colorSpectrumRow);
    color(angleGradientKernel, angleGradientRow);
    color(turnedAngleGradientKernel, turnedAngleGradientRow);
    color(diamondGradientKernel, diamondGradientRow);
    color(reflectedGradientKernel, reflectedGradientRow);
    color(thresholdKernel, thresholdRow);
    general(sobelKernel, sobelTile);
    general(bevelKernel, bevelTile);
    general(surfaceNormalsKernel, surfaceNormalsTile);
    color(dotProductKernel, dotProductRow);
    color(ditherKernel, ditherRow);
    color(mixWithMaskKernel, mixWithMaskRow);
    color(customGammaKernel, customGammaRow);
    color(customGammaInversedKernel, customGammaInversedRow);
}

} // namespace qic
