#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qik {

namespace {

// A shape's edge measure at a point: below `inner` the shape covers it whole, above `outer`
// not at all, linearly between; with inner == outer the edge is hard (covered below it).
// Every measure here changes by at most the distance moved, which bounds it over a pixel.
struct TipProfile {
    double inner;
    double outer;
    [[nodiscard]] double coverage(double measure) const {
        if (outer <= inner) {
            return measure < outer ? 1 : 0;
        }
        return std::clamp((outer - measure) / (outer - inner), 0.0, 1.0);
    }
};

// Half the diagonal of a pixel: how far a measure can be from its centre's within it.
constexpr double kTipHalfDiagonal = 0.7071067811865476;

template <typename Measure>
double tipPixelCoverage(const Measure& measure, const TipProfile& profile, double cx, double cy, int samples) {
    const double m = measure(cx, cy);
    if (samples <= 1) {
        return profile.coverage(m);
    }
    const bool wholly = m <= profile.inner - kTipHalfDiagonal || m >= profile.outer + kTipHalfDiagonal ||
                        (profile.outer > profile.inner && m >= profile.inner + kTipHalfDiagonal &&
                         m <= profile.outer - kTipHalfDiagonal);
    if (wholly) {
        return profile.coverage(m);
    }
    double sum = 0;
    const double step = 1.0 / samples;
    for (int j = 0; j < samples; ++j) {
        const double y = cy - 0.5 + (j + 0.5) * step;
        for (int i = 0; i < samples; ++i) {
            sum += profile.coverage(measure(cx - 0.5 + (i + 0.5) * step, y));
        }
    }
    return sum / (samples * samples);
}

// `offset` is where in its pixel a sample is taken: ½, the centre, unless an aliased shape
// needs its centre on a pixel's.
template <typename Measure>
void tipRow(const ci::ColorKernelRow& row, const ci::Color& color, const TipProfile& profile, int samples,
            const Measure& measure, double offset = 0.5) {
    const double cy = static_cast<double>(row.y) + offset;
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double cx = static_cast<double>(row.x + i) + offset;
        const auto cov = static_cast<float>(tipPixelCoverage(measure, profile, cx, cy, samples));
        float* out = row.output + 4 * i;
        out[0] = static_cast<float>(color.red) * cov;
        out[1] = static_cast<float>(color.green) * cov;
        out[2] = static_cast<float>(color.blue) * cov;
        out[3] = static_cast<float>(color.alpha) * cov;
    }
}

// The distance from the centre, evaluated for every pixel of every dab: the root of the squares
// is several times quicker than std::hypot, whose care only tells past 1e150, where the squares
// overflow.
double centreDistance(double x, double y) {
    constexpr double kSquaresFit = 1e150;
    if (std::abs(x) < kSquaresFit && std::abs(y) < kSquaresFit) {
        return std::sqrt(x * x + y * y);
    }
    return std::hypot(x, y);
}

int tipSamples(const ci::KernelValues& values, std::size_t index) {
    return values.count() > index ? static_cast<int>(values.number(index)) : 1;
}

// (colour, radius0, radius1, samples): the distance from the centre. An aliased disc of an
// odd diameter (radius0 + radius1) is measured at pixel corners, so that one pixel lies on
// its centre: a 1-pixel disc is one pixel, not none.
void roundBrushRow(const ci::ColorKernelRow& row) {
    const TipProfile profile{row.values.number(1), row.values.number(2)};
    const int samples = tipSamples(row.values, 3);
    // On doubles: a diameter past the integers (a dab of 1.8e38 came from a stored brush) is
    // no odd pixel disc, where the integer conversion was undefined.
    const double diameter = std::trunc(profile.inner + profile.outer);
    const bool odd = std::isfinite(diameter) && std::fmod(diameter, 2) != 0;
    tipRow(
        row, row.values.color(0), profile, samples, [](double x, double y) { return centreDistance(x, y); },
        samples <= 1 && odd ? 0.0 : 0.5);
}

// (colour, half width, height, samples): the triangle standing on the x axis from −w to w
// with its apex at (0, h); the measure is the largest signed distance to its three sides.
void triangleBrushRow(const ci::ColorKernelRow& row) {
    const double w = row.values.number(1);
    const double h = row.values.number(2);
    const double side = std::hypot(w, h);
    const double nx = h / side;
    const double ny = w / side;
    tipRow(row, row.values.color(0), TipProfile{0, 0}, tipSamples(row.values, 3), [=](double x, double y) {
        const double slanted = nx * std::abs(x) + ny * y - ny * h;
        return std::max(-y, slanted);
    });
}

// (colour, half side r, corner radius c, inner, outer, samples): the signed distance to the
// rounded square, its rim from inner − r to outer − r.
void roundedRectBrushRow(const ci::ColorKernelRow& row) {
    const double r = row.values.number(1);
    const double c = std::min(row.values.number(2), r);
    const TipProfile profile{row.values.number(3) - r, row.values.number(4) - r};
    tipRow(row, row.values.color(0), profile, tipSamples(row.values, 5), [=](double x, double y) {
        const double qx = std::abs(x) - (r - c);
        const double qy = std::abs(y) - (r - c);
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - c;
    });
}

ci::KernelLibrary& tipKernelLibrary() {
    static std::once_flag once;
    ci::KernelLibrary& library = imageKitKernelLibrary();
    std::call_once(once, [&] {
        library.registerColorKernel("roundBrush", roundBrushRow);
        library.registerColorKernel("triangleBrush", triangleBrushRow);
        library.registerColorKernel("roundedRectBrush", roundedRectBrushRow);
    });
    return library;
}

const ci::ColorKernel& tipKernel(std::string_view name) {
    if (name == "roundBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("roundBrush");
        return *kernel;
    }
    if (name == "triangleBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("triangleBrush");
        return *kernel;
    }
    static const auto kernel = tipKernelLibrary().colorKernel("roundedRectBrush");
    return *kernel;
}

double tipSupersampling(bool antiAliased) { return antiAliased ? 8 : 1; }

} // namespace

const ci::ColorKernel& roundBrushKernel() { return tipKernel("roundBrush"); }

ci::Image qik_roundBrushTip(const ci::Color& color, double radius0, double radius1, bool antiAliased) {
    const double k = tipSupersampling(antiAliased);
    const double e = std::ceil(k * radius1) / k;
    return roundBrushKernel().apply({-e, -e, 2 * e, 2 * e}, {color, radius0, radius1, k});
}

ci::Image qik_triangleBrushTip(const ci::Color& color, double radius, bool antiAliased) {
    const double w = radius * 1.7320508075688772;
    const ci::Image standing =
        tipKernel("triangleBrush")
            .apply({-w / 2, 0, w, 1.5 * radius}, {color, w / 2, 1.5 * radius, tipSupersampling(antiAliased)});
    // The centre of the triangle onto the origin, then apex down.
    return standing.transformed(cg::AffineTransform::translation(0, -radius / 2))
        .transformed(cg::AffineTransform{1, 0, 0, -1, 0, 0});
}

ci::Image qik_roundedRectBrushTip(const ci::Color& color, double radius, double blurRadius, bool antiAliased) {
    const double k = tipSupersampling(antiAliased);
    const double e = std::ceil(k * (radius + blurRadius)) / k;
    return tipKernel("roundedRectBrush")
        .apply({-e, -e, 2 * e, 2 * e},
               {color, radius, radius + radius * -0.5, radius - blurRadius, radius + blurRadius, k});
}

} // namespace qik
