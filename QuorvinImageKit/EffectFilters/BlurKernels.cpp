#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"

#include "QuorvinImageKit/EffectFilters/SpinBlurRings_p.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/BilinearPath.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik {

namespace {

using spin_detail::kSpinSamplesMax;

// The turns of an arc's n samples depend on the angle and n alone: their cosines and sines
// are worked out once an image for each n its pixels use, not once a sample or a tile.
struct Turns {
    std::vector<double> cosines, sines;
};
using SpinTurns = ci::detail::TablesByCount<Turns>;

std::shared_ptr<const SpinTurns> spinTurns(double theta) {
    return std::make_shared<const SpinTurns>(kSpinSamplesMax, [theta](std::int64_t n) {
        Turns cs;
        for (std::int64_t i = 0; i < n; ++i) {
            const double phi = n == 1 ? 0 : theta * (static_cast<double>(i) / static_cast<double>(n - 1) - 0.5);
            cs.cosines.push_back(std::cos(phi));
            cs.sines.push_back(std::sin(phi));
        }
        return cs;
    });
}

// Pixels along a row whose turns about the centre are worked out from the first's.
constexpr std::int64_t kTurnRun = 16;

// The turn from the pixel at (vx, vy) from the centre to its neighbour at (vx + 1, vy):
// atan(−vy / (vx·(vx + 1) + vy²)), whose argument is below 1/(ρ − 1) for pixels with rings
// (ρ ≥ 256 less a run), so four terms of its series give it to the last bit.
double turnStep(double vx, double vy) {
    const double z = -vy / (vx * (vx + 1) + vy * vy), z2 = z * z;
    return z * (1 - z2 * (1.0 / 3 - z2 * (1.0 / 5 - z2 * (1.0 / 7))));
}

// The steps from pixels from … from + kTurnRun − 1 of the row at vy to their right-hand
// neighbours, worked out before the turns are summed along the run: four at once with AVX2
// (the same operations in each lane, so the same bits), or one at a time.
#if defined(__x86_64__)
[[gnu::target("avx2")]] void turnStepsFour(std::int64_t from, double cx, double vy, double* steps) {
    const __m256d y = _mm256_set1_pd(vy), minusY = _mm256_set1_pd(-vy), one = _mm256_set1_pd(1);
    const __m256d third = _mm256_set1_pd(1.0 / 3), fifth = _mm256_set1_pd(1.0 / 5), seventh = _mm256_set1_pd(1.0 / 7);
    for (std::int64_t i = 0; i < kTurnRun; i += 4) {
        const double x = static_cast<double>(from + i);
        const __m256d vx = _mm256_sub_pd(_mm256_add_pd(_mm256_setr_pd(x, x + 1, x + 2, x + 3), _mm256_set1_pd(0.5)),
                                         _mm256_set1_pd(cx));
        const __m256d z =
            _mm256_div_pd(minusY, _mm256_add_pd(_mm256_mul_pd(vx, _mm256_add_pd(vx, one)), _mm256_mul_pd(y, y)));
        const __m256d z2 = _mm256_mul_pd(z, z);
        const __m256d inner = _mm256_sub_pd(fifth, _mm256_mul_pd(z2, seventh));
        const __m256d middle = _mm256_sub_pd(third, _mm256_mul_pd(z2, inner));
        _mm256_storeu_pd(steps + i, _mm256_mul_pd(z, _mm256_sub_pd(one, _mm256_mul_pd(z2, middle))));
    }
}
#endif

void turnSteps(std::int64_t from, double cx, double vy, double* steps, bool four) {
#if defined(__x86_64__)
    if (four) {
        turnStepsFour(from, cx, vy, steps);
        return;
    }
#endif
    static_cast<void>(four);
    for (std::int64_t i = 0; i < kTurnRun; ++i) {
        steps[i] = turnStep(static_cast<double>(from + i) + 0.5 - cx, vy);
    }
}

// The arc through each pixel from −θ/2 to +θ/2 about the centre, a sample per pixel of its
// length (at most kSpinSamplesMax), bilinearly; far pixels with the most samples from rings
// (SpinBlurRings_p.hpp) unless the kernel's fourth value says samples only.
void spinBlurTile(const ci::GeneralKernelTile& t) {
    const double theta = t.values.number(0);
    const ci::Vector centre = t.values.vector(1);
    const double cx = centre.x(), cy = centre.y();
    const SpinTurns& turns = *std::any_cast<const std::shared_ptr<const SpinTurns>&>(t.values.at(2));
    const auto sums = static_cast<spin_detail::SpinSums>(t.values.number(3));
    const bool rings = sums != spin_detail::SpinSums::samplesOnly;
    const ci::Vector page = t.values.vector(4);
    const spin_detail::SpinGeometry geometry{.theta = theta,
                                             .cx = cx,
                                             .cy = cy,
                                             .minX = page.x(),
                                             .minY = page.y(),
                                             .maxX = page.x() + page.z(),
                                             .maxY = page.y() + page.w()};
    const spin_detail::SpinSource source(t);
    // The turns' steps in lanes where the rings take theirs (their reference: one at a time).
    const bool four = spin_detail::spinSumsInLanes(sums) && ci::lanes::widest() == ci::lanes::Width::eight;
    // Each pixel sampled or from rings, by its distance.
    spin_detail::SpinScratchPool& pool =
        *std::any_cast<const std::shared_ptr<spin_detail::SpinScratchPool>&>(t.values.at(5));
    const spin_detail::SpinScratchPool::Held scratch(pool);
    std::vector<std::uint8_t>& sampled = (*scratch).sampled;
    spin_detail::SpinFarPixels far(t, theta, cx, cy, *scratch);
    sampled.assign(static_cast<std::size_t>(t.width * t.height), 0);
    // Most tiles lie wholly away from the distances whose circles reach along an edge.
    const bool edgeFree = geometry.clearOfEdges(far.nearest - 1, far.farthest + 1);
    std::int64_t x0 = t.x + t.width, y0 = t.y + t.height, x1 = t.x, y1 = t.y;
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const double vy = static_cast<double>(y) + 0.5 - cy;
        // Turns along a row follow from the turn of the pixel at each multiple of kTurnRun,
        // a step at a time (the same in any tile); pixels whose arc may run along an edge
        // take theirs exactly, as that decides whether they take rings.
        std::int64_t anchor = std::numeric_limits<std::int64_t>::min(), at = 0;
        double turn = 0;
        double steps[kTurnRun];
        // The turns of the row's last run of far pixels in one span, kept here rather than in
        // the tile's spans, which each pixel would have to wait on.
        std::size_t span = std::numeric_limits<std::size_t>::max();
        double low = 0, high = 0;
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const double vx = static_cast<double>(x) + 0.5 - cx;
            if (rings) {
                // The square root, a cheaper distance within a rounding of the exact one,
                // decides wherever the thresholds are not that close.
                const double root = std::sqrt(vx * vx + vy * vy);
                const bool clear = root > spin_detail::kSpinRingsFrom + 1e-6 && root * theta > 126 + 1e-6 &&
                                   root * theta < spin_detail::kSpinRingsLongestArc - 1e-6;
                const double rho = clear ? root : std::hypot(vx, vy);
                // Clear of the thresholds, the distance has the most samples and rings reach it.
                if (clear || geometry.ringsReach(rho)) {
                    double alpha;
                    const bool edge = !edgeFree && geometry.nearAnEdge(rho);
                    if (edge) {
                        alpha = std::atan2(vy, vx);
                    } else {
                        const std::int64_t from = x - (((x % kTurnRun) + kTurnRun) % kTurnRun);
                        if (from != anchor) {
                            anchor = at = from;
                            turn = std::atan2(vy, static_cast<double>(from) + 0.5 - cx);
                            turnSteps(from, cx, vy, steps, four);
                        }
                        for (; at < x; ++at) {
                            turn += steps[at - from];
                        }
                        alpha = turn;
                    }
                    if (!edge || geometry.takesRings(rho, alpha)) {
                        const std::size_t in = far.add(x, y, rho, alpha);
                        if (in != span) {
                            if (span != std::numeric_limits<std::size_t>::max()) {
                                far.widen(span, low, high);
                            }
                            span = in, low = alpha, high = alpha;
                        } else {
                            low = std::min(low, alpha), high = std::max(high, alpha);
                        }
                        continue;
                    }
                }
            }
            sampled[static_cast<std::size_t>((y - t.y) * t.width + (x - t.x))] = 1;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
        if (span != std::numeric_limits<std::size_t>::max()) {
            far.widen(span, low, high);
        }
    }
    if (!far.empty()) {
        spin_detail::writeRingPixels(t, source, theta, cx, cy, far, sums, *(*scratch).rings);
    }
    if (x0 >= x1) {
        return;
    }
    // The sampled pixels' reads: the input where the tile reads it in place as floats, else
    // those their arcs reach, as floats.
    const ci::Sampler* s = &t.samplers[0];
    std::vector<float>& copy = (*scratch).copy;
    ci::Sampler copied;
    if (t.levels != nullptr || s->first != 0 || s->stride < 0) {
        const cg::Rect reads = spinBlurRegionOfInterest(theta * 180 / std::numbers::pi, {cx, cy}, 0,
                                                        {static_cast<double>(x0), static_cast<double>(y0),
                                                         static_cast<double>(x1 - x0), static_cast<double>(y1 - y0)})
                                   .insetBy(-2, -2);
        copied = source.copied(static_cast<std::int64_t>(std::floor(reads.minX())),
                               static_cast<std::int64_t>(std::floor(reads.minY())),
                               static_cast<std::int64_t>(std::ceil(reads.maxX())),
                               static_cast<std::int64_t>(std::ceil(reads.maxY())), copy);
        s = &copied;
    }
    const ci::lanes::Width width = ci::lanes::widest();
    const auto spinPixel = [&](std::int64_t x, std::int64_t y) {
        const double vx = static_cast<double>(x) + 0.5 - cx, vy = static_cast<double>(y) + 0.5 - cy;
        const std::int64_t n = spin_detail::spinSampleCount(std::hypot(vx, vy), theta);
        const Turns& turn = turns.of(n);
        // The pixel turned about the centre: (cx + vx·cos − vy·sin, cy + vy·cos + vx·sin).
        const ci::detail::BilinearPath path{.ox = cx,
                                            .oy = cy,
                                            .ax = vx,
                                            .ay = vy,
                                            .bx = -vy,
                                            .by = vx,
                                            .p = turn.cosines.data(),
                                            .q = turn.sines.data(),
                                            .count = n};
        double sum[4] = {0, 0, 0, 0};
        ci::detail::addBilinearPath(*s, path, sum, width);
        float* o = t.pixel(x, y);
        for (int ch = 0; ch < 4; ++ch) {
            o[ch] = static_cast<float>(sum[ch] / static_cast<double>(n));
        }
    };
    // Neighbouring pixels' arcs lie side by side and read mostly the same pixels: in blocks of
    // 16 × 16 those stay in the cache, where the reads of a whole tile row's far arcs would not.
    constexpr std::int64_t kBlock = 16;
    for (std::int64_t by = t.y; by < t.y + t.height; by += kBlock) {
        for (std::int64_t bx = t.x; bx < t.x + t.width; bx += kBlock) {
            for (std::int64_t y = by; y < std::min(by + kBlock, t.y + t.height); ++y) {
                for (std::int64_t x = bx; x < std::min(bx + kBlock, t.x + t.width); ++x) {
                    if (sampled[static_cast<std::size_t>((y - t.y) * t.width + (x - t.x))] != 0) {
                        spinPixel(x, y);
                    }
                }
            }
        }
    }
}

// Each pixel copies the input at an offset of −k … k in x and y drawn from the noise's red
// and green at the pixel.
void diffuseTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& image = t.samplers[0];
    const ci::Sampler& noise = t.samplers[1];
    const double radius = t.values.number(0);
    const auto k = static_cast<std::int64_t>(std::floor(radius));
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            const auto u = noise.pixel(x, y);
            const auto offset = [k](float v) {
                const double d =
                    std::round((2 * std::clamp(static_cast<double>(v), 0.0, 1.0) - 1) * static_cast<double>(k));
                return std::clamp(static_cast<std::int64_t>(d), -k, k);
            };
            const auto p = image.pixel(x + offset(u[0]), y + offset(u[1]));
            std::copy(p.begin(), p.end(), t.pixel(x, y));
        }
    }
}

const KernelUnit& spinUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKSpinBlurFilter", {{"spinBlur", spinBlurTile}});
    return unit;
}

const KernelUnit& diffuseUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKDiffuseFilter", {{"diffuse", diffuseTile}});
    return unit;
}

// A centre that is not a finite point has no circles to spin along.
bool spinInputsUsable(double angle, const ci::Vector& centre) {
    return angle >= 0 && angle <= 360 && centre.count() == 2 && std::isfinite(centre.x()) && std::isfinite(centre.y());
}

std::optional<ci::Image> spinBlurOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* angleValue = f.value(kInputAngleKey);
    const auto* centreValue = f.value(ci::kInputCenterKey);
    if (!input || !angleValue || !centreValue) {
        return std::nullopt;
    }
    const auto angle = ci::anyNumber(*angleValue);
    const ci::Vector centre = f.vector(ci::kInputCenterKey);
    if (!angle || !spinInputsUsable(*angle, centre)) {
        return std::nullopt;
    }
    return spin_detail::spinBlurred(*input, *angle, {centre.x(), centre.y()}, spin_detail::SpinSums::rings);
}

std::optional<ci::Image> diffuseOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* radiusValue = f.value(ci::kInputRadiusKey);
    if (!input || !radiusValue) {
        return std::nullopt;
    }
    const auto radius = ci::anyNumber(*radiusValue);
    // A domain needs a whole part that a 32-bit integer holds.
    if (!radius || !std::isfinite(*radius) || std::abs(*radius) > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    const double r = std::abs(*radius);
    const double grow = std::trunc(r);
    const cg::Rect extent = input->extent();
    const cg::Rect domain = extent.isInfinite() || extent.isEmpty() ? extent : extent.insetBy(-grow, -grow);
    return diffuseUnit().generalKernel("diffuse")->apply(
        domain, [r](int index, const cg::Rect& d) { return index <= 1 && !d.isInfinite() ? d.insetBy(-r, -r) : d; },
        {*input, qic::RandomNoiseGenerator::uniform(), r});
}

} // namespace

ci::Image spin_detail::spinBlurred(const ci::Image& input, double degrees, cg::Point centre, SpinSums sums) {
    const cg::Rect extent = input.extent();
    cg::Rect domain = extent;
    if (!extent.isInfinite() && !extent.isEmpty()) {
        double r = 0;
        for (const double x : {extent.minX(), extent.maxX()}) {
            for (const double y : {extent.minY(), extent.maxY()}) {
                r = std::max(r, std::hypot(x - centre.x, y - centre.y));
            }
        }
        domain = {centre.x - r, centre.y - r, 2 * r, 2 * r};
    }
    // The page is read where it lies, a float bitmap's pixels or an 8-bit page's levels: a
    // far tile's arcs reach many times its own area.
    ci::GeneralKernel kernel = *spinUnit().generalKernel("spinBlur");
    kernel.readInputsInPlace();
    kernel.readLevelsInPlace();
    return kernel.apply(domain,
                        // Three pixels more: the bilinear reads, and the rings a pixel beyond
                        // the farthest pixel; at angle 0 each pixel reads its own centre.
                        [degrees, centre](int index, const cg::Rect& d) {
                            const cg::Rect swept = spinBlurRegionOfInterest(degrees, centre, index, d);
                            return degrees > 0 && index == 0 ? swept.insetBy(-3, -3) : swept;
                        },
                        {input, degrees * std::numbers::pi / 180, ci::Vector{centre.x, centre.y},
                         spinTurns(degrees * std::numbers::pi / 180), static_cast<double>(sums),
                         extent.isInfinite() || extent.isEmpty()
                             ? ci::Vector{NAN, NAN, NAN, NAN}
                             : ci::Vector{extent.minX(), extent.minY(), extent.width(), extent.height()},
                         std::make_shared<spin_detail::SpinScratchPool>()});
}

cg::Rect spinBlurRegionOfInterest(double angle, cg::Point centre, int index, const cg::Rect& destination) {
    if (index != 0 || !(angle >= 0 && angle <= 360) || destination.isInfinite() || destination.isEmpty()) {
        return destination;
    }
    const double theta = angle * std::numbers::pi / 180;
    double minX = destination.minX(), maxX = destination.maxX();
    double minY = destination.minY(), maxY = destination.maxY();
    const auto include = [&](double x, double y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    const std::array<cg::Point, 4> corners{{{destination.minX(), destination.minY()},
                                            {destination.maxX(), destination.minY()},
                                            {destination.maxX(), destination.maxY()},
                                            {destination.minX(), destination.maxY()}}};
    for (const cg::Point& p : corners) {
        const double vx = p.x - centre.x, vy = p.y - centre.y;
        const double rho = std::hypot(vx, vy), alpha = std::atan2(vy, vx);
        for (const double turn : {-theta, theta}) {
            include(centre.x + vx * std::cos(turn) - vy * std::sin(turn),
                    centre.y + vx * std::sin(turn) + vy * std::cos(turn));
        }
        // The circle's extremes the corner passes between the two turns.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double axis = quarter * std::numbers::pi / 2;
            const double apart = std::remainder(axis - alpha, 2 * std::numbers::pi);
            if (std::abs(apart) <= theta) {
                include(centre.x + rho * std::cos(axis), centre.y + rho * std::sin(axis));
            }
        }
    }
    return cg::Rect{minX, minY, maxX - minX, maxY - minY};
}

std::shared_ptr<ci::Filter> spinBlurFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKSpinBlurFilter", {}, spinBlurOutput); });
    return ci::Filter::named("QIKSpinBlurFilter");
}

std::shared_ptr<ci::Filter> diffuseFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKDiffuseFilter", {}, diffuseOutput); });
    return ci::Filter::named("QIKDiffuseFilter");
}

} // namespace qik
