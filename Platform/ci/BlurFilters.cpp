// The blurs of one shape each beside the Gaussian and the box: a disc, a zoom towards a
// centre and a motion along a line. Outside the input is transparent, so edges fade as the
// Gaussian's do; each extent grows by as far as the blur reaches.
//
// - CIDiscBlur ("inputRadius", default 8): the mean of the pixels whose centres lie within
//   the radius of the pixel's centre; the extent grows by the radius's whole part.
// - CIZoomBlur ("inputCenter", default (150, 150); "inputAmount", default 20): the mean along
//   the streak from the pixel towards the centre, `amount` pixels long (shorter near the
//   centre, which it never passes); the extent grows by the amount.
// - CIMotionBlur ("inputRadius", default 20; "inputAngle" in radians counter-clockwise from
//   the x axis, default 0): the mean along the line through the pixel in that direction, the
//   radius to either side; the extent grows by the line's reach in x and in y.
#include "Platform/ci/BilinearPath.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ci::detail {

namespace {

constexpr double kDiscRadiusMax = 1000;
constexpr double kStreakMax = 2000;

cg::Rect blurGrown(const cg::Rect& r, double dx, double dy) {
    return r.isInfinite() || r.isNull() ? r : r.insetBy(-dx, -dy);
}

// One tile of the disc: each input row's prefix sums (in double) give every chord of the
// disc in two reads, so a pixel costs one read per row of the disc. A row holding a NaN or an
// infinity is summed directly, so what it spreads stays within the disc.
void discTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const double radius = t.values.number(0);
    const auto k = static_cast<std::int64_t>(std::floor(radius));
    std::vector<std::int64_t> half(static_cast<std::size_t>(2 * k + 1));
    double count = 0;
    for (std::int64_t dy = -k; dy <= k; ++dy) {
        const double w = std::floor(std::sqrt(std::max(0.0, radius * radius - static_cast<double>(dy * dy))));
        half[static_cast<std::size_t>(dy + k)] = static_cast<std::int64_t>(w);
        count += 2 * w + 1;
    }
    const std::int64_t width = t.width, x0 = t.x - k;
    const std::int64_t span = width + 2 * k;
    std::vector<double> acc(static_cast<std::size_t>(4 * width * t.height), 0.0);
    std::vector<double> prefix(static_cast<std::size_t>(4 * (span + 1)));
    std::vector<float> row(static_cast<std::size_t>(4 * span));
    for (std::int64_t iy = t.y - k; iy < t.y + t.height + k; ++iy) {
        // The input row over x0 … x0 + span − 1, transparent where the sampler has nothing.
        std::fill(row.begin(), row.end(), 0.0f);
        bool finite = true;
        if (iy >= s.y && iy < s.y + s.height) {
            const std::int64_t from = std::max(x0, s.x), to = std::min(x0 + span, s.x + s.width);
            if (from < to) {
                const auto src = s.row(from, iy);
                std::copy_n(src.begin(), 4 * (to - from), row.begin() + 4 * (from - x0));
            }
        }
        for (std::size_t c = 0; c < 4; ++c) {
            prefix[c] = 0;
        }
        for (std::int64_t i = 0; i < span; ++i) {
            for (std::size_t c = 0; c < 4; ++c) {
                const float v = row[static_cast<std::size_t>(4 * i) + c];
                finite = finite && std::isfinite(v);
                prefix[static_cast<std::size_t>(4 * (i + 1)) + c] = prefix[static_cast<std::size_t>(4 * i) + c] + v;
            }
        }
        const std::int64_t yFirst = std::max(t.y, iy - k), yLast = std::min(t.y + t.height - 1, iy + k);
        for (std::int64_t oy = yFirst; oy <= yLast; ++oy) {
            const std::int64_t w = half[static_cast<std::size_t>(iy - oy + k)];
            double* out = acc.data() + 4 * width * (oy - t.y);
            for (std::int64_t x = 0; x < width; ++x) {
                // Output x + t.x reads row positions (x + k − w) … (x + k + w).
                const std::int64_t lo = x + k - w, hi = x + k + w + 1;
                if (finite) {
                    const double* a = prefix.data() + 4 * lo;
                    const double* b = prefix.data() + 4 * hi;
                    for (int c = 0; c < 4; ++c) {
                        out[4 * x + c] += b[c] - a[c];
                    }
                } else {
                    for (std::int64_t i = lo; i < hi; ++i) {
                        for (std::size_t c = 0; c < 4; ++c) {
                            out[4 * x + static_cast<std::int64_t>(c)] += row[static_cast<std::size_t>(4 * i) + c];
                        }
                    }
                }
            }
        }
    }
    const double scale = 1 / count;
    for (std::int64_t y = 0; y < t.height; ++y) {
        float* o = t.pixel(t.x, t.y + y);
        const double* a = acc.data() + 4 * width * y;
        for (std::int64_t i = 0; i < 4 * width; ++i) {
            o[i] = static_cast<float>(a[i] * scale);
        }
    }
}

// A run of the motion's weights: input pixels dx, dx + 1, … of row dy from each output pixel.
struct MotionRun {
    std::int64_t dy, dx;
    std::vector<float> weights;
};

// The line's taps lie at the same offsets from every pixel, so their bilinear weights are
// summed once per input pixel they touch (the mean's 1 / samples folded in), in runs along
// the rows of the line's band.
std::vector<MotionRun> motionRuns(double radius, double angle) {
    const double dx = std::cos(angle), dy = std::sin(angle);
    const auto samples = static_cast<std::int64_t>(std::ceil(2 * radius)) + 1;
    const double fromX = -radius * dx, fromY = -radius * dy;
    const double spanX = 2 * radius * dx, spanY = 2 * radius * dy;
    std::map<std::pair<std::int64_t, std::int64_t>, double> weight; // by (dy, dx)
    const double step = samples <= 1 ? 0 : 1.0 / static_cast<double>(samples - 1);
    for (std::int64_t i = 0; i < samples; ++i) {
        const double u = static_cast<double>(i) * step;
        const double fx = fromX + spanX * u, fy = fromY + spanY * u;
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        const double ax = fx - x0, ay = fy - y0;
        const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
        weight[{iy, ix}] += (1 - ax) * (1 - ay);
        weight[{iy, ix + 1}] += ax * (1 - ay);
        weight[{iy + 1, ix}] += (1 - ax) * ay;
        weight[{iy + 1, ix + 1}] += ax * ay;
    }
    std::vector<MotionRun> runs;
    for (const auto& [at, w] : weight) {
        if (runs.empty() || runs.back().dy != at.first ||
            runs.back().dx + static_cast<std::int64_t>(runs.back().weights.size()) != at.second) {
            runs.push_back({at.first, at.second, {}});
        }
        runs.back().weights.push_back(static_cast<float>(w / static_cast<double>(samples)));
    }
    return runs;
}

// Adds the run's weighted input pixels to `count` output floats; `src` holds the input from
// the run's first offset of the first output pixel on.
void addMotionRun(float* __restrict acc, const float* __restrict src, std::span<const float> weights,
                  std::int64_t count) {
    std::size_t j = 0;
    // Four taps a pass, so each output float is loaded and stored once for four of them.
    for (; j + 4 <= weights.size(); j += 4) {
        const float w0 = weights[j], w1 = weights[j + 1], w2 = weights[j + 2], w3 = weights[j + 3];
        const float* p = src + 4 * j;
        for (std::int64_t i = 0; i < count; ++i) {
            acc[i] += w0 * p[i] + w1 * p[i + 4] + w2 * p[i + 8] + w3 * p[i + 12];
        }
    }
    for (; j < weights.size(); ++j) {
        const float w = weights[j];
        const float* p = src + 4 * j;
        for (std::int64_t i = 0; i < count; ++i) {
            acc[i] += w * p[i];
        }
    }
}

void motionTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const std::vector<MotionRun> runs = motionRuns(t.values.number(0), t.values.number(1));
    std::vector<float> padded;
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        float* out = t.pixel(t.x, y);
        std::fill(out, out + 4 * t.width, 0.0f);
        for (const MotionRun& run : runs) {
            const std::int64_t iy = y + run.dy;
            if (iy < s.y || iy >= s.y + s.height) {
                continue;
            }
            const std::int64_t x0 = t.x + run.dx;
            const std::int64_t length = t.width + static_cast<std::int64_t>(run.weights.size()) - 1;
            const float* src = nullptr;
            if (x0 >= s.x && x0 + length <= s.x + s.width) {
                src = s.row(x0, iy).data();
            } else {
                // Near the input's edge: its row, transparent beyond it.
                padded.assign(static_cast<std::size_t>(4 * length), 0.0f);
                const std::int64_t from = std::max(x0, s.x), to = std::min(x0 + length, s.x + s.width);
                if (from < to) {
                    std::copy_n(s.row(from, iy).begin(), 4 * (to - from), padded.begin() + 4 * (from - x0));
                }
                src = padded.data();
            }
            addMotionRun(out, src, run.weights, 4 * t.width);
        }
    }
}

// Each pixel's streak of n samples takes the fractions i / (n − 1) of its length: a table a
// count, made once an image for each count its pixels use.
using ZoomSteps = TablesByCount<std::vector<double>>;

std::shared_ptr<const ZoomSteps> zoomSteps(double amount) {
    return std::make_shared<const ZoomSteps>(static_cast<std::int64_t>(std::ceil(amount)) + 1, [](std::int64_t n) {
        std::vector<double> u;
        const double step = n <= 1 ? 0 : 1.0 / static_cast<double>(n - 1);
        for (std::int64_t i = 0; i < n; ++i) {
            u.push_back(static_cast<double>(i) * step);
        }
        return u;
    });
}

void zoomTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const Vector centre = t.values.vector(0);
    const double amount = t.values.number(1);
    const ZoomSteps& steps = *std::any_cast<const std::shared_ptr<const ZoomSteps>&>(t.values.at(2));
    const lanes::Width width = lanes::widest();
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
            const double ux = centre.x() - px, uy = centre.y() - py;
            const double distance = std::hypot(ux, uy);
            const double length = std::min(amount, distance);
            BilinearPath path{.ox = px, .oy = py};
            // No length at the centre: the pixel itself.
            std::int64_t n = 1;
            if (length > 0) {
                n = static_cast<std::int64_t>(std::ceil(length)) + 1;
                path.ax = ux / distance * length;
                path.ay = uy / distance * length;
            }
            path.p = steps.of(n).data();
            path.count = n;
            double sum[4] = {0, 0, 0, 0};
            addBilinearPath(s, path, sum, width);
            float* o = t.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                o[c] = static_cast<float>(sum[c] / static_cast<double>(n));
            }
        }
    }
}

std::optional<Image> discBlur(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double radius = std::min(f.number(kInputRadiusKey, 8), kDiscRadiusMax);
    // Below one pixel the disc holds the centre alone.
    if (!(radius >= 1) || input->extent().isEmpty()) {
        return *input;
    }
    static const GeneralKernel kernel("CIDiscBlur", discTile);
    const double k = std::floor(radius);
    return kernel.apply(blurGrown(input->extent(), k, k), [k](int, const cg::Rect& d) { return blurGrown(d, k, k); },
                        {*input, radius});
}

std::optional<Image> motionBlur(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double radius = std::min(f.number(kInputRadiusKey, 20), kStreakMax);
    const double angle = f.number("inputAngle", 0);
    if (!(radius > 0) || !std::isfinite(angle) || input->extent().isEmpty()) {
        return *input;
    }
    static const GeneralKernel kernel("CIMotionBlur", motionTile);
    // Less a hair, so that the rounding of cos and sin at right angles adds no pixel.
    const double rx = std::ceil(radius * std::abs(std::cos(angle)) - 1e-9);
    const double ry = std::ceil(radius * std::abs(std::sin(angle)) - 1e-9);
    // One pixel more for the bilinear reads at the line's ends.
    return kernel.apply(blurGrown(input->extent(), rx, ry),
                        [rx, ry](int, const cg::Rect& d) { return blurGrown(d, rx + 1, ry + 1); },
                        {*input, radius, angle});
}

std::optional<Image> zoomBlur(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double amount = std::min(f.number(kInputAmountKey, 20), kStreakMax);
    const Vector centre = f.vector(kInputCenterKey);
    if (!(amount > 0) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()) || input->extent().isEmpty()) {
        return *input;
    }
    static const GeneralKernel kernel("CIZoomBlur", zoomTile);
    const double reach = std::ceil(amount);
    return kernel.apply(blurGrown(input->extent(), reach, reach),
                        [reach](int, const cg::Rect& d) { return blurGrown(d, reach + 1, reach + 1); },
                        {*input, Vector{centre.x(), centre.y()}, amount, zoomSteps(amount)});
}

} // namespace

void registerBlurFilters() {
    Filter::registerFilter("CIDiscBlur", {{std::string(kInputRadiusKey), 8.0}}, discBlur);
    Filter::registerFilter("CIMotionBlur", {{std::string(kInputRadiusKey), 20.0}, {"inputAngle", 0.0}}, motionBlur);
    Filter::registerFilter("CIZoomBlur",
                           {{std::string(kInputCenterKey), Vector{150, 150}}, {std::string(kInputAmountKey), 20.0}},
                           zoomBlur);
}

} // namespace ci::detail
