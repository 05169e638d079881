// The cell and screen filters:
//
// - CIPixellate ("inputScale", default 8; "inputCenter", default (150, 150)): square cells of
//   side scale on a grid through the centre, each painted with the average of the input's
//   pixels whose centres lie in it (premultiplied, so transparency counts). The extent is the
//   input's.
// - CIDotScreen, CILineScreen, CICircularScreen ("inputCenter" (150, 150), "inputWidth" 6,
//   "inputSharpness" 0.7; the first two also "inputAngle" 0, radians): the luminance of the
//   input against a screen of that period (dots, lines turned by the angle, rings about the
//   centre), black ink on white; alpha kept.
// - CICMYKHalftone ("inputCenter" (150, 150), "inputWidth" 6, "inputAngle" 0,
//   "inputSharpness" 0.7, "inputGCR" 1, "inputUCR" 0.5): the colour split into cyan, magenta,
//   yellow and black (black taken out by grey-component replacement, the colours reduced by
//   under-colour removal), each printed as a dot screen at its own angle from the input angle
//   (15°, 75°, 0° and 45°), the inks multiplied on white; alpha kept.
//
// A sharpness of 1 gives an edge about a pixel wide; lower values soften it. A width that is
// not a positive finite number, or an angle or centre that is not finite, gives the input
// unchanged.
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/HalftoneRows.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ci::detail {

namespace {

constexpr std::string_view kScreenWidthKey = "inputWidth";
constexpr std::string_view kScreenAngleKey = "inputAngle";
constexpr std::string_view kScreenSharpnessKey = "inputSharpness";
constexpr std::string_view kScreenGCRKey = "inputGCR";
constexpr std::string_view kScreenUCRKey = "inputUCR";
constexpr std::string_view kPixellateScaleKey = "inputScale";

// The cell index of a pixel centre: floor((p + ½ − origin) / side).
std::int64_t pixellateCell(std::int64_t p, double origin, double side) {
    return static_cast<std::int64_t>(std::floor((static_cast<double>(p) + 0.5 - origin) / side));
}
// The first pixel whose centre lies in cell i.
std::int64_t pixellateCellStart(std::int64_t i, double origin, double side) {
    return static_cast<std::int64_t>(std::ceil(origin + static_cast<double>(i) * side - 0.5));
}

// (image, side, centre): every cell meeting the tile is averaged over all its pixels, which
// the region of interest provides, and painted over its part of the tile.
void pixellateTile(const GeneralKernelTile& t) {
    const Sampler& s = t.samplers[0];
    const double side = t.values.number(0);
    const Vector centre = t.values.vector(1);
    const std::int64_t i0 = pixellateCell(t.x, centre.x(), side);
    const std::int64_t i1 = pixellateCell(t.x + t.width - 1, centre.x(), side);
    const std::int64_t j0 = pixellateCell(t.y, centre.y(), side);
    const std::int64_t j1 = pixellateCell(t.y + t.height - 1, centre.y(), side);
    for (std::int64_t j = j0; j <= j1; ++j) {
        const std::int64_t cy0 = pixellateCellStart(j, centre.y(), side);
        const std::int64_t cy1 = pixellateCellStart(j + 1, centre.y(), side);
        for (std::int64_t i = i0; i <= i1; ++i) {
            const std::int64_t cx0 = pixellateCellStart(i, centre.x(), side);
            const std::int64_t cx1 = pixellateCellStart(i + 1, centre.x(), side);
            // Only the part the sampler holds: beyond it the input reads transparent anyway.
            const std::int64_t rx0 = std::max(cx0, s.x), rx1 = std::min(cx1, s.x + s.width);
            const std::int64_t ry0 = std::max(cy0, s.y), ry1 = std::min(cy1, s.y + s.height);
            std::array<double, 4> sum{};
            for (std::int64_t y = ry0; y < ry1; ++y) {
                if (rx0 >= rx1) {
                    break;
                }
                const auto row = s.row(rx0, y);
                for (std::int64_t x = 0; x < rx1 - rx0; ++x) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        sum[c] += row[static_cast<std::size_t>(4 * x) + c];
                    }
                }
            }
            const double count = static_cast<double>(cx1 - cx0) * static_cast<double>(cy1 - cy0);
            std::array<float, 4> colour{};
            for (std::size_t c = 0; c < 4; ++c) {
                colour[c] = count > 0 ? static_cast<float>(sum[c] / count) : 0.0f;
            }
            const std::int64_t ty0 = std::max(cy0, t.y), ty1 = std::min(cy1, t.y + t.height);
            const std::int64_t tx0 = std::max(cx0, t.x), tx1 = std::min(cx1, t.x + t.width);
            for (std::int64_t y = ty0; y < ty1; ++y) {
                float* out = t.pixel(tx0, y);
                for (std::int64_t x = tx0; x < tx1; ++x, out += 4) {
                    std::copy(colour.begin(), colour.end(), out);
                }
            }
        }
    }
}

std::optional<Image> pixellate(const Filter& f) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const double side = f.number(kPixellateScaleKey, 8);
    const Vector centre = f.vector(kInputCenterKey);
    if (!(side > 0) || !std::isfinite(side) || !std::isfinite(centre.x()) || !std::isfinite(centre.y()) ||
        input->extent().isEmpty()) {
        return *input;
    }
    static const GeneralKernel kernel("CIPixellate", pixellateTile);
    const double cx = centre.x(), cy = centre.y();
    const auto roi = [side, cx, cy](int, const cg::Rect& d) {
        if (d.isInfinite() || d.isEmpty()) {
            return d;
        }
        // Whole cells: each is averaged over all of its pixels.
        const double x0 = std::floor((d.minX() - cx) / side) * side + cx;
        const double y0 = std::floor((d.minY() - cy) / side) * side + cy;
        const double x1 = std::ceil((d.maxX() - cx) / side) * side + cx;
        const double y1 = std::ceil((d.maxY() - cy) / side) * side + cy;
        return cg::Rect{x0, y0, x1 - x0, y1 - y0}.integral().insetBy(-1, -1);
    };
    return kernel.apply(input->extent(), roi, {*input, side, Vector{cx, cy}});
}

// Where a pixel centre lies in the screen's frame: turned by −angle about the centre, in
// periods.
struct ScreenFrame {
    double cx, cy, cosA, sinA, width;
    [[nodiscard]] std::pair<double, double> at(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        return {(dx * cosA + dy * sinA) / width, (-dx * sinA + dy * cosA) / width};
    }
};

// cos and sin of 2π × (a coordinate of the frame) along a row, stepped by turning the phasor
// rather than calling cos on every pixel; recomputed every kScreenResync pixels so rounding
// never builds up.
constexpr std::int64_t kScreenResync = 128;

struct ScreenWalker {
    const ScreenFrame* frame;
    double y;
    double cu = 1, su = 0, cv = 1, sv = 0;
    double cdu = 1, sdu = 0, cdv = 1, sdv = 0;

    ScreenWalker(const ScreenFrame& f, double rowY) : frame(&f), y(rowY) {
        const double tau = 2 * std::numbers::pi;
        cdu = std::cos(tau * f.cosA / f.width), sdu = std::sin(tau * f.cosA / f.width);
        cdv = std::cos(-tau * f.sinA / f.width), sdv = std::sin(-tau * f.sinA / f.width);
    }
    void moveTo(double x) {
        const auto [u, v] = frame->at(x, y);
        const double tau = 2 * std::numbers::pi;
        cu = std::cos(tau * u), su = std::sin(tau * u);
        cv = std::cos(tau * v), sv = std::sin(tau * v);
    }
    void step() {
        const double nu = cu * cdu - su * sdu;
        su = su * cdu + cu * sdu, cu = nu;
        const double nv = cv * cdv - sv * sdv;
        sv = sv * cdv + cv * sdv, cv = nv;
    }
    // On to the row's pixel i, at x, from pixel i − 1.
    void advance(std::int64_t i, double x) {
        if (i % kScreenResync == 0) {
            moveTo(x);
        } else {
            step();
        }
    }
    // The screen's threshold, 0 … 1, here.
    [[nodiscard]] double dot() const { return 0.5 + 0.25 * (cu + cv); }
    [[nodiscard]] double line() const { return 0.5 + 0.5 * cv; }
};

double circleThreshold(double radiusInPeriods) { return 0.5 + 0.5 * std::cos(2 * std::numbers::pi * radiusInPeriods); }

// How much of the pixel the ink covers where the tone is `tone` and the screen `threshold`:
// the edge is `softness` wide in threshold units.
float inkCoverage(double tone, double threshold, double softness) {
    return static_cast<float>(std::clamp((tone - threshold) / softness + 0.5, 0.0, 1.0));
}

// The edge's width in threshold units: about one pixel of the screen's slope at sharpness 1,
// widening towards half the range at sharpness 0.
double screenSoftness(double width, double sharpness) {
    const double pixel = std::numbers::pi / std::max(width, 1.0);
    return pixel + 0.5 * std::clamp(1 - sharpness, 0.0, 1.0);
}

enum class ScreenShape { dots, lines, circles };

void screenRow(const ColorKernelRow& row, ScreenShape shape) {
    const float* in = row.inputs[0];
    const ScreenFrame frame{row.values.number(0), row.values.number(1), row.values.number(2), row.values.number(3),
                            row.values.number(4)};
    const double softness = row.values.number(5);
    const double y = static_cast<double>(row.y) + 0.5;
    ScreenWalker walker(frame, y);
    for (std::int64_t i = 0; i < row.count; ++i) {
        const double x = static_cast<double>(row.x + i) + 0.5;
        walker.advance(i, x);
        const float* p = in + 4 * i;
        const float a = p[3];
        float* out = row.output + 4 * i;
        if (a <= 0) {
            std::fill(out, out + 4, 0.0f);
            continue;
        }
        const double luminance = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / a;
        const double threshold = shape == ScreenShape::circles
                                     ? circleThreshold(std::hypot(x - frame.cx, y - frame.cy) / frame.width)
                                 : shape == ScreenShape::dots ? walker.dot()
                                                              : walker.line();
        // Paper where the tone rises above the screen, ink below it.
        const float paper = inkCoverage(luminance, threshold, softness);
        out[0] = out[1] = out[2] = paper * a;
        out[3] = a;
    }
}

void dotScreenRow(const ColorKernelRow& row) { screenRow(row, ScreenShape::dots); }
void lineScreenRow(const ColorKernelRow& row) { screenRow(row, ScreenShape::lines); }
void circularScreenRow(const ColorKernelRow& row) { screenRow(row, ScreenShape::circles); }

std::array<ScreenFrame, 4> inkFrames(const CMYKHalftoneScreen& screen) {
    constexpr double kDegree = std::numbers::pi / 180;
    std::array<ScreenFrame, 4> frames{};
    const std::array<double, 4> inkAngles{15 * kDegree, 75 * kDegree, 0, 45 * kDegree};
    for (std::size_t k = 0; k < 4; ++k) {
        frames[k] = {screen.cx, screen.cy, std::cos(screen.angle + inkAngles[k]), std::sin(screen.angle + inkAngles[k]),
                     screen.width};
    }
    return frames;
}

void cmykHalftoneReference(const CMYKHalftoneScreen& screen, const float* in, float* output, std::int64_t count,
                           std::int64_t rowX, std::int64_t rowY) {
    const double softness = screen.softness;
    const double gcr = std::clamp(screen.gcr, 0.0, 1.0), ucr = std::clamp(screen.ucr, 0.0, 1.0);
    const std::array<ScreenFrame, 4> frames = inkFrames(screen);
    const double y = static_cast<double>(rowY) + 0.5;
    std::array<ScreenWalker, 4> walkers{ScreenWalker(frames[0], y), ScreenWalker(frames[1], y),
                                        ScreenWalker(frames[2], y), ScreenWalker(frames[3], y)};
    for (std::int64_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(rowX + i) + 0.5;
        for (ScreenWalker& w : walkers) {
            w.advance(i, x);
        }
        const float* p = in + 4 * i;
        const float a = p[3];
        float* out = output + 4 * i;
        if (a <= 0) {
            std::fill(out, out + 4, 0.0f);
            continue;
        }
        std::array<double, 3> ink{};
        for (std::size_t c = 0; c < 3; ++c) {
            ink[c] = 1 - std::clamp(static_cast<double>(p[c]) / a, 0.0, 1.0);
        }
        const double black = gcr * std::min({ink[0], ink[1], ink[2]});
        for (double& c : ink) {
            c = std::clamp(c - ucr * black, 0.0, 1.0);
        }
        std::array<float, 4> cover{};
        const std::array<double, 4> tones{ink[0], ink[1], ink[2], black};
        for (std::size_t k = 0; k < 4; ++k) {
            // Ink where the tone rises above the screen: larger dots for darker tones.
            cover[k] = inkCoverage(tones[k], 1 - walkers[k].dot(), softness);
        }
        const float paperBlack = 1 - cover[3];
        for (std::size_t c = 0; c < 3; ++c) {
            out[c] = (1 - cover[c]) * paperBlack * a;
        }
        out[3] = a;
    }
}

#if defined(__x86_64__)
// std::clamp(v, 0, 1) in every lane: NaN stays NaN.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d halftoneClamp01(__m256d v) {
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    v = _mm256_blendv_pd(v, zero, _mm256_cmp_pd(v, zero, _CMP_LT_OQ));
    return _mm256_blendv_pd(v, one, _mm256_cmp_pd(one, v, _CMP_LT_OQ));
}

// Lane k the screen of ink k (cyan, magenta, yellow, black): the phasors of all four step at
// once, and the four coverages are one division; the rest as the reference, in its order. The
// screens' thresholds for a block of pixels are walked first, so that the pixels' own work,
// which is long but has no chain from one pixel to the next, overlaps from pixel to pixel.
[[gnu::target("avx2")]] void cmykHalftoneEight(const CMYKHalftoneScreen& screen, const float* in, float* output,
                                               std::int64_t count, std::int64_t rowX, std::int64_t rowY) {
    const double gcr = std::clamp(screen.gcr, 0.0, 1.0), ucr = std::clamp(screen.ucr, 0.0, 1.0);
    const std::array<ScreenFrame, 4> frames = inkFrames(screen);
    const double y = static_cast<double>(rowY) + 0.5;
    std::array<ScreenWalker, 4> walkers{ScreenWalker(frames[0], y), ScreenWalker(frames[1], y),
                                        ScreenWalker(frames[2], y), ScreenWalker(frames[3], y)};
    const __m256d cdu = _mm256_setr_pd(walkers[0].cdu, walkers[1].cdu, walkers[2].cdu, walkers[3].cdu);
    const __m256d sdu = _mm256_setr_pd(walkers[0].sdu, walkers[1].sdu, walkers[2].sdu, walkers[3].sdu);
    const __m256d cdv = _mm256_setr_pd(walkers[0].cdv, walkers[1].cdv, walkers[2].cdv, walkers[3].cdv);
    const __m256d sdv = _mm256_setr_pd(walkers[0].sdv, walkers[1].sdv, walkers[2].sdv, walkers[3].sdv);
    const __m256d half = _mm256_set1_pd(0.5), quarter = _mm256_set1_pd(0.25), one = _mm256_set1_pd(1.0);
    const __m256d softness = _mm256_set1_pd(screen.softness), ucrs = _mm256_set1_pd(ucr), gcrs = _mm256_set1_pd(gcr);
    const __m128 oneSingle = _mm_set1_ps(1.0f);
    alignas(32) double thresholds[kScreenResync][4];
    for (std::int64_t block = 0; block < count; block += kScreenResync) {
        const std::int64_t blockCount = std::min(kScreenResync, count - block);
        const double x = static_cast<double>(rowX + block) + 0.5;
        for (ScreenWalker& w : walkers) {
            w.moveTo(x);
        }
        __m256d cu = _mm256_setr_pd(walkers[0].cu, walkers[1].cu, walkers[2].cu, walkers[3].cu);
        __m256d su = _mm256_setr_pd(walkers[0].su, walkers[1].su, walkers[2].su, walkers[3].su);
        __m256d cv = _mm256_setr_pd(walkers[0].cv, walkers[1].cv, walkers[2].cv, walkers[3].cv);
        __m256d sv = _mm256_setr_pd(walkers[0].sv, walkers[1].sv, walkers[2].sv, walkers[3].sv);
        for (std::int64_t i = 0; i < blockCount; ++i) {
            if (i != 0) {
                const __m256d nu = _mm256_sub_pd(_mm256_mul_pd(cu, cdu), _mm256_mul_pd(su, sdu));
                su = _mm256_add_pd(_mm256_mul_pd(su, cdu), _mm256_mul_pd(cu, sdu));
                cu = nu;
                const __m256d nv = _mm256_sub_pd(_mm256_mul_pd(cv, cdv), _mm256_mul_pd(sv, sdv));
                sv = _mm256_add_pd(_mm256_mul_pd(sv, cdv), _mm256_mul_pd(cv, sdv));
                cv = nv;
            }
            _mm256_store_pd(thresholds[i],
                            _mm256_sub_pd(one, _mm256_add_pd(half, _mm256_mul_pd(quarter, _mm256_add_pd(cu, cv)))));
        }
        for (std::int64_t i = 0; i < blockCount; ++i) {
            const float* p = in + 4 * (block + i);
            float* out = output + 4 * (block + i);
            const __m128 pixel = _mm_loadu_ps(p);
            const float a = _mm_cvtss_f32(_mm_shuffle_ps(pixel, pixel, 0xff));
            if (a <= 0) {
                _mm_storeu_ps(out, _mm_setzero_ps());
                continue;
            }
            const __m256d alpha = _mm256_set1_pd(static_cast<double>(a));
            const __m256d colour = _mm256_cvtps_pd(pixel);
            // x / 1 is x, NaN too: an opaque pixel skips the division.
            const __m256d tones = a == 1 ? colour : _mm256_div_pd(colour, alpha);
            const __m256d ink = _mm256_sub_pd(one, halftoneClamp01(tones));
            // std::min({c, m, y}): the first of the smallest, by <, as minpd takes its first
            // operand only where it is less.
            const __m256d least =
                _mm256_min_pd(_mm256_permute4x64_pd(ink, 0xaa), _mm256_min_pd(_mm256_permute4x64_pd(ink, 0x55), ink));
            const __m256d blacks = _mm256_mul_pd(gcrs, _mm256_permute4x64_pd(least, 0x00));
            const __m256d inks = halftoneClamp01(_mm256_sub_pd(ink, _mm256_mul_pd(ucrs, blacks)));
            const __m256d inkTones = _mm256_blend_pd(inks, blacks, 0x8);
            const __m256d threshold = _mm256_load_pd(thresholds[i]);
            const __m256d covers =
                halftoneClamp01(_mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(inkTones, threshold), softness), half));
            // (1 − cover) × (1 − black's cover) × a for each ink, in the reference's order; alpha
            // as it was.
            const __m128 paper = _mm_sub_ps(oneSingle, _mm256_cvtpd_ps(covers));
            const __m128 paperBlack = _mm_shuffle_ps(paper, paper, 0xff);
            const __m128 printed = _mm_mul_ps(_mm_mul_ps(paper, paperBlack), _mm_set1_ps(a));
            _mm_storeu_ps(out, _mm_blend_ps(printed, pixel, 0x8));
        }
    }
}
#endif

// (centre x, centre y, angle, width, softness, gcr, ucr).
void cmykHalftoneRow(const ColorKernelRow& row) {
    const auto& v = row.values;
    cmykHalftonePixels({v.number(0), v.number(1), v.number(2), v.number(3), v.number(4), v.number(5), v.number(6)},
                       row.inputs[0], row.output, row.count, row.x, row.y);
}

} // namespace

void cmykHalftonePixels(const CMYKHalftoneScreen& screen, const float* in, float* out, std::int64_t count,
                        std::int64_t x, std::int64_t y, lanes::Width width) {
#if defined(__x86_64__)
    if (width == lanes::Width::eight) {
        return cmykHalftoneEight(screen, in, out, count, x, y);
    }
#endif
    static_cast<void>(width);
    cmykHalftoneReference(screen, in, out, count, x, y);
}

namespace {

struct ScreenInputs {
    Image image;
    double cx, cy, angle, width, softness;
};

std::optional<ScreenInputs> screenInputs(const Filter& f, bool angled) {
    const auto input = f.image(kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const Vector centre = f.vector(kInputCenterKey);
    const double width = f.number(kScreenWidthKey, 6);
    const double angle = angled ? f.number(kScreenAngleKey, 0) : 0;
    const double sharpness = f.number(kScreenSharpnessKey, 0.7);
    return ScreenInputs{*input, centre.x(), centre.y(), angle, width, screenSoftness(width, sharpness)};
}

bool screenIsUsable(const ScreenInputs& s) {
    return s.width > 0 && std::isfinite(s.width) && std::isfinite(s.angle) && std::isfinite(s.cx) &&
           std::isfinite(s.cy) && std::isfinite(s.softness);
}

template <ScreenShape Shape>
std::optional<Image> monochromeScreen(const Filter& f) {
    const auto s = screenInputs(f, Shape != ScreenShape::circles);
    if (!s || !screenIsUsable(*s)) {
        return s ? std::optional<Image>(s->image) : std::nullopt;
    }
    static const ColorKernel kernel(Shape == ScreenShape::dots    ? "CIDotScreen"
                                    : Shape == ScreenShape::lines ? "CILineScreen"
                                                                  : "CICircularScreen",
                                    Shape == ScreenShape::dots    ? dotScreenRow
                                    : Shape == ScreenShape::lines ? lineScreenRow
                                                                  : circularScreenRow);
    return kernel.apply(s->image.extent(),
                        {s->image, s->cx, s->cy, std::cos(s->angle), std::sin(s->angle), s->width, s->softness});
}

std::optional<Image> cmykHalftone(const Filter& f) {
    const auto s = screenInputs(f, true);
    if (!s || !screenIsUsable(*s)) {
        return s ? std::optional<Image>(s->image) : std::nullopt;
    }
    static const ColorKernel kernel("CICMYKHalftone", cmykHalftoneRow);
    return kernel.apply(s->image.extent(), {s->image, s->cx, s->cy, s->angle, s->width, s->softness,
                                            f.number(kScreenGCRKey, 1), f.number(kScreenUCRKey, 0.5)});
}

Parameters screenDefaults(bool angled) {
    Parameters p{{std::string(kInputCenterKey), Vector{150, 150}},
                 {std::string(kScreenWidthKey), 6.0},
                 {std::string(kScreenSharpnessKey), 0.7}};
    if (angled) {
        p.emplace(std::string(kScreenAngleKey), 0.0);
    }
    return p;
}

} // namespace

void registerStylizeScreenFilters() {
    Filter::registerFilter("CIPixellate",
                           {{std::string(kInputCenterKey), Vector{150, 150}}, {std::string(kPixellateScaleKey), 8.0}},
                           pixellate);
    Filter::registerFilter("CIDotScreen", screenDefaults(true), monochromeScreen<ScreenShape::dots>);
    Filter::registerFilter("CILineScreen", screenDefaults(true), monochromeScreen<ScreenShape::lines>);
    Filter::registerFilter("CICircularScreen", screenDefaults(false), monochromeScreen<ScreenShape::circles>);
    Parameters cmyk = screenDefaults(true);
    cmyk.emplace(std::string(kScreenGCRKey), 1.0);
    cmyk.emplace(std::string(kScreenUCRKey), 0.5);
    Filter::registerFilter("CICMYKHalftone", std::move(cmyk), cmykHalftone);
}

} // namespace ci::detail
