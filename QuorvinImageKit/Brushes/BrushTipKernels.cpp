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

// (colour, radius0, radius1, samples a side, the inverse placement a, b, c, d, tx, ty, reach):
// the distance from the centre of the tip point each destination pixel shows. `reach` bounds
// how far that distance can be, within a pixel, from its centre's, so pixels wholly inside,
// outside or within the soft rim take one evaluation; the others the mean of the sub-samples.
void placedRoundBrushRow(const ci::ColorKernelRow& row) {
    const ci::KernelValues& v = row.values;
    const TipProfile profile{v.number(1), v.number(2)};
    const int samples = static_cast<int>(v.number(3));
    const double a = v.number(4);
    const double b = v.number(5);
    const double c = v.number(6);
    const double d = v.number(7);
    const double tx = v.number(8);
    const double ty = v.number(9);
    const double reach = v.number(10);
    const double innerWhole = profile.inner - reach;
    const double outerNone = profile.outer + reach;
    const bool soft = profile.outer > profile.inner;
    const double rimFrom = profile.inner + reach;
    const double rimTo = profile.outer - reach;
    const ci::Color color = v.color(0);
    const auto red = static_cast<float>(color.red);
    const auto green = static_cast<float>(color.green);
    const auto blue = static_cast<float>(color.blue);
    const auto alpha = static_cast<float>(color.alpha);
    const double step = 1.0 / samples;
    const double cy = static_cast<double>(row.y) + 0.5;
    const double cx0 = static_cast<double>(row.x) + 0.5;
    // The tip point of the row's first pixel centre, and the steps along the row and within a pixel.
    const double u0 = a * cx0 + c * cy + tx;
    const double v0 = b * cx0 + d * cy + ty;
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double u = u0 + a * static_cast<double>(i);
        const double w = v0 + b * static_cast<double>(i);
        const double m = centreDistance(u, w);
        double cov = 0;
        if (m >= outerNone) {
            cov = 0;
        } else if (m <= innerWhole || (soft && m >= rimFrom && m <= rimTo)) {
            cov = profile.coverage(m);
        } else {
            // The sub-sample grid from the pixel's corner, in tip coordinates.
            const double su = u - 0.5 * (a + c) + 0.5 * step * (a + c);
            const double sw = w - 0.5 * (b + d) + 0.5 * step * (b + d);
            double sum = 0;
            for (int j = 0; j < samples; ++j) {
                const double ru = su + c * step * j;
                const double rw = sw + d * step * j;
                for (int k = 0; k < samples; ++k) {
                    sum += profile.coverage(centreDistance(ru + a * step * k, rw + b * step * k));
                }
            }
            cov = sum / (samples * samples);
        }
        const auto f = static_cast<float>(cov);
        float* out = row.output + 4 * i;
        out[0] = red * f;
        out[1] = green * f;
        out[2] = blue * f;
        out[3] = alpha * f;
    }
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
        library.registerColorKernel("placedRoundBrush", placedRoundBrushRow);
    });
    return library;
}

const ci::ColorKernel& tipKernel(std::string_view name) {
    if (name == "roundBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("roundBrush");
        return *kernel;
    }
    if (name == "placedRoundBrush") {
        static const auto kernel = tipKernelLibrary().colorKernel("placedRoundBrush");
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

ci::Image qik_placedRoundBrushTip(const ci::Color& color, double radius0, double radius1,
                                  const cg::AffineTransform& placement) {
    const double e = std::ceil(8 * radius1) / 8;
    const cg::Rect extent = cg::Rect{-e, -e, 2 * e, 2 * e}.applying(placement);
    const cg::AffineTransform inverse = placement.inverted();
    // The inverse's largest stretch: how far in the tip one pixel of the destination reaches.
    const double squares =
        inverse.a * inverse.a + inverse.b * inverse.b + inverse.c * inverse.c + inverse.d * inverse.d;
    const double det = inverse.determinant();
    const double stretch = std::sqrt(0.5 * (squares + std::sqrt(std::max(squares * squares - 4 * det * det, 0.0))));
    // Eight sub-samples a side per tip pixel, as the 8× render takes, however squeezed the
    // tip is; bounded so that a one-pixel sliver of a large tip stays cheap.
    const double samples = std::clamp(std::ceil(8 * stretch), 8.0, 32.0);
    return tipKernel("placedRoundBrush")
        .apply(extent, {color, radius0, radius1, samples, inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx,
                        inverse.ty, kTipHalfDiagonal * stretch});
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
