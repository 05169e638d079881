#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels_p.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <algorithm>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qik {

namespace {

void subtractRow(const ci::ColorKernelRow& row) {
    const float* a = row.inputs[0];
    const float* b = row.inputs[1];
    for (std::int64_t i = 0; i < 4 * row.count; ++i) {
        row.output[i] = a[i] - b[i];
    }
}

void addColorRow(const ci::ColorKernelRow& row) {
    const float* a = row.inputs[0];
    const float* b = row.inputs[1];
    for (std::int64_t i = 0; i < 4 * row.count; ++i) {
        row.output[i] = a[i] + b[i];
    }
}

// 1 inside [lo, hi], falling to 0 over `soft` outside it.
float band(float v, float lo, float hi, float soft) {
    if (v >= lo && v <= hi) {
        return 1;
    }
    if (soft <= 0) {
        return 0;
    }
    const float d = v < lo ? lo - v : v - hi;
    return std::max(0.0f, 1 - d / soft);
}

void hsvMaskRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const auto& v = row.values;
    const auto hMin = static_cast<float>(v.number(0)), hMax = static_cast<float>(v.number(1)),
               hSoft = static_cast<float>(v.number(2)), sMin = static_cast<float>(v.number(3)),
               sMax = static_cast<float>(v.number(4)), sSoft = static_cast<float>(v.number(5)),
               vMin = static_cast<float>(v.number(6)), vMax = static_cast<float>(v.number(7)),
               vSoft = static_cast<float>(v.number(8));
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        float m = 0;
        if (a > 0) {
            const float r = p[0] / a, g = p[1] / a, b = p[2] / a;
            const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
            const float delta = mx - mn;
            float hue = 0;
            if (delta > 0) {
                if (mx == r) {
                    hue = 60 * std::fmod((g - b) / delta, 6.0f);
                } else if (mx == g) {
                    hue = 60 * ((b - r) / delta + 2);
                } else {
                    hue = 60 * ((r - g) / delta + 4);
                }
                if (hue < 0) {
                    hue += 360;
                }
            }
            const float sat = mx > 0 ? delta / mx : 0;
            // The hue circle: a range near 0 also catches hues just below 360.
            const float hueBand = std::max(band(hue, hMin, hMax, hSoft), band(hue - 360, hMin, hMax, hSoft));
            m = hueBand * band(sat, sMin, sMax, sSoft) * band(mx, vMin, vMax, vSoft);
        }
        float* o = row.output + 4 * i;
        o[0] = o[1] = o[2] = m;
        o[3] = 1;
    }
}

typedef float BilateralF4 __attribute__((vector_size(16)));
typedef std::int32_t BilateralI4 __attribute__((vector_size(16)));

BilateralF4 bilateralLoad(const float* p) {
    BilateralF4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The edge-preserving box blur: each pixel the mean of the input pixels of the square of
// half-side k around it whose every component lies within the threshold of the centre's.
// Offsets run outermost, so the innermost loop walks a row of centres and a row of
// neighbours side by side. Pixels beyond the input are not input pixels and never count.
void bilateralBoxBlurReference(const BilateralBoxBlurTile& tile) {
    const ci::Sampler& s = tile.sampler;
    const std::int64_t k = tile.k;
    const float threshold = tile.threshold;
    const BilateralF4 limit{threshold, threshold, threshold, threshold};
    const std::int64_t width = tile.width;
    std::vector<float> acc(static_cast<std::size_t>(4 * width));
    std::vector<float> count(static_cast<std::size_t>(width));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        float* out = tile.pixel(tile.x, y);
        // Centres outside the input (never asked for: the domain is the input's) stay clear.
        const std::int64_t cx0 = std::max(tile.x, s.x), cx1 = std::min(tile.x + width, s.x + s.width);
        std::fill(out, out + 4 * width, 0.0f);
        if (y < s.y || y >= s.y + s.height || cx0 >= cx1) {
            continue;
        }
        std::fill(acc.begin(), acc.end(), 0.0f);
        std::fill(count.begin(), count.end(), 0.0f);
        const float* centre = s.row(cx0, y).data();
        for (std::int64_t dy = -k; dy <= k; ++dy) {
            const std::int64_t iy = y + dy;
            if (iy < s.y || iy >= s.y + s.height) {
                continue;
            }
            for (std::int64_t dx = -k; dx <= k; ++dx) {
                // Centres whose neighbour at dx lies inside the sampler.
                const std::int64_t x0 = std::max(cx0, s.x - dx), x1 = std::min(cx1, s.x + s.width - dx);
                if (x0 >= x1) {
                    continue;
                }
                const float* n = s.row(x0 + dx, iy).data();
                const float* c = centre + 4 * (x0 - cx0);
                float* a = acc.data() + 4 * (x0 - tile.x);
                float* m = count.data() + (x0 - tile.x);
                // A pixel in one vector: its four differences compared at once, the sum
                // taken where all four are near (a NaN is near nothing).
                for (std::int64_t i = 0; i < x1 - x0; ++i) {
                    const auto p = bilateralLoad(n + 4 * i);
                    const BilateralF4 d = p - bilateralLoad(c + 4 * i);
                    const BilateralI4 ok = (d <= limit) & (d >= -limit);
                    const std::int32_t all = ok[0] & ok[1] & ok[2] & ok[3];
                    const BilateralI4 mask{all, all, all, all};
                    BilateralF4 sum = bilateralLoad(a + 4 * i);
                    BilateralI4 bits;
                    std::memcpy(&bits, &p, sizeof bits);
                    bits &= mask;
                    BilateralF4 taken;
                    std::memcpy(&taken, &bits, sizeof taken);
                    sum += taken;
                    std::memcpy(a + 4 * i, &sum, sizeof sum);
                    m[i] -= static_cast<float>(all);
                }
            }
        }
        for (std::int64_t x = cx0 - tile.x; x < cx1 - tile.x; ++x) {
            const float n = count[static_cast<std::size_t>(x)];
            for (std::int64_t ch = 0; ch < 4; ++ch) {
                // A finite centre always counts itself; a NaN one matches nothing and stays NaN.
                out[4 * x + ch] = n > 0 ? acc[static_cast<std::size_t>(4 * x + ch)] / n
                                        : s.pixel(tile.x + x, y)[static_cast<std::size_t>(ch)];
            }
        }
    }
}

#if defined(__x86_64__)
// Sixteen lanes, for processors with AVX-512: the planes are built as for the other widths, and
// the centres of a row are summed by sixteenCentres, which takes only pointers, so no wide vector
// crosses a call into code built without AVX-512.
typedef float F16 __attribute__((vector_size(64)));
typedef std::int32_t I16 __attribute__((vector_size(64)));

template <typename V>
struct BilateralLanes {
    using Mask = typename ci::lanes::Traits<V>::Mask;
};
template <>
struct BilateralLanes<F16> {
    using Mask = I16;
};

// The centres `from` … `to` of a row: planes[j] the planes of the square's row j (top first),
// each component a plane `span` floats long whose float 0 lies k pixels left of the row's first
// centre; the means go to means + component × meansPlane, each component a plane.
struct SixteenCentres {
    const float* const* planes;
    std::int64_t span, k, from, to;
    float threshold;
    float* means;
    std::int64_t meansPlane;
};

// The lanes form's operations in the same order: the tests of a neighbour's components chained
// in a mask register and the sums added under it. Where the others add +0 this leaves a sum as
// it is, which gives the same bits: a sum starts at +0 and never becomes −0.
template <bool allOpaque>
[[gnu::target("avx512f")]] void sixteenCentres(const SixteenCentres& c) {
    const __m512 limit = _mm512_set1_ps(c.threshold), one = _mm512_set1_ps(1);
    const std::int64_t side = 2 * c.k + 1, span = c.span;
    for (std::int64_t i = c.from; i < c.to; i += 16) {
        const float* centre = c.planes[c.k] + c.k + i;
        const __m512 cr = _mm512_loadu_ps(centre), cg = _mm512_loadu_ps(centre + span),
                     cb = _mm512_loadu_ps(centre + 2 * span), ca = _mm512_loadu_ps(centre + 3 * span);
        __m512 sr = _mm512_setzero_ps(), sg = sr, sb = sr, sa = sr, n = sr;
        for (std::int64_t dy = 0; dy < side; ++dy) {
            const float* row = c.planes[dy] + i;
            for (std::int64_t j = 0; j < side; ++j) {
                const __m512 pr = _mm512_loadu_ps(row + j), pg = _mm512_loadu_ps(row + span + j),
                             pb = _mm512_loadu_ps(row + 2 * span + j);
                // |d| ≤ t as ordered comparisons, NaN never near.
                __mmask16 near = _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_sub_ps(pr, cr)), limit, _CMP_LE_OQ);
                near = _mm512_mask_cmp_ps_mask(near, _mm512_abs_ps(_mm512_sub_ps(pg, cg)), limit, _CMP_LE_OQ);
                near = _mm512_mask_cmp_ps_mask(near, _mm512_abs_ps(_mm512_sub_ps(pb, cb)), limit, _CMP_LE_OQ);
                if constexpr (!allOpaque) {
                    const __m512 pa = _mm512_loadu_ps(row + 3 * span + j);
                    near = _mm512_mask_cmp_ps_mask(near, _mm512_abs_ps(_mm512_sub_ps(pa, ca)), limit, _CMP_LE_OQ);
                    sa = _mm512_mask_add_ps(sa, near, sa, pa);
                }
                sr = _mm512_mask_add_ps(sr, near, sr, pr);
                sg = _mm512_mask_add_ps(sg, near, sg, pg);
                sb = _mm512_mask_add_ps(sb, near, sb, pb);
                n = _mm512_mask_add_ps(n, near, n, one);
            }
        }
        // A finite centre always counts itself; a NaN one matches nothing and stays NaN.
        const __mmask16 counted = _mm512_cmp_ps_mask(n, _mm512_setzero_ps(), _CMP_GT_OQ);
        float* m = c.means + i;
        _mm512_storeu_ps(m, _mm512_mask_div_ps(cr, counted, sr, n));
        _mm512_storeu_ps(m + c.meansPlane, _mm512_mask_div_ps(cg, counted, sg, n));
        _mm512_storeu_ps(m + 2 * c.meansPlane, _mm512_mask_div_ps(cb, counted, sb, n));
        _mm512_storeu_ps(m + 3 * c.meansPlane, allOpaque ? one : _mm512_mask_div_ps(ca, counted, sa, n));
    }
}

// The bits of |v| as integers.
template <typename M, typename V>
[[gnu::always_inline]] inline M magnitudeBits(V v) {
    return reinterpret_cast<M>(v) & 0x7FFFFFFF;
}
template <typename M>
[[gnu::always_inline]] inline M widerBits(M a, M b) {
    return a > b ? a : b;
}

// The lanes form: the rows of the square converted once each into planes (one component a
// plane, one pixel a lane), so a vector holds as many centres as lanes and the test of the
// four components needs no shuffle. Each centre takes the same offsets in the same order, the
// same differences, the same test (its four comparisons made one, below) and additions as the
// reference, so it gives the reference's bits. A pixel beyond the sampler is a NaN in the
// planes: near nothing, it adds +0 and is far, which leaves a sum and the count (never −0) as
// they were, as skipping it does.
template <typename V>
[[gnu::always_inline]] inline void bilateralBoxBlurLanes(const BilateralBoxBlurTile& tile) {
    using ci::lanes::load;
    using ci::lanes::store;
    using M = typename BilateralLanes<V>::Mask;
    constexpr std::int64_t L = static_cast<std::int64_t>(ci::lanes::kWidth<V>);
    const ci::Sampler& s = tile.sampler;
    const std::int64_t k = tile.k, side = 2 * k + 1;
    const std::int64_t width = tile.width;
    // Plane row j holds x = tile.x − k + j; the vectors of the last centres read up to L − 1
    // lanes past the square, which stay NaN.
    const std::int64_t span = width + 2 * k + L;
    std::vector<float> ring(static_cast<std::size_t>(side * 4 * span));
    const auto planesOf = [&](std::int64_t iy) { return ring.data() + ((iy - tile.y + k) % side) * 4 * span; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For each plane row, how many of its input pixels have an alpha other than 1: a few
    // counts, kept by the thread rather than allocated a tile.
    thread_local std::vector<std::int64_t> translucentRows;
    std::vector<std::int64_t>& translucent = translucentRows;
    translucent.assign(static_cast<std::size_t>(side), 0);
    const auto convert = [&](std::int64_t iy) {
        float* planes = planesOf(iy);
        std::int64_t& others = translucent[static_cast<std::size_t>((iy - tile.y + k) % side)];
        others = 0;
        std::fill(planes, planes + 4 * span, nan);
        if (iy < s.y || iy >= s.y + s.height) {
            return;
        }
        const std::int64_t x0 = std::max(tile.x - k, s.x), x1 = std::min(tile.x + width + k, s.x + s.width);
        if (x0 >= x1) {
            return;
        }
        const float* p = s.row(x0, iy).data();
        float* r = planes + (x0 - tile.x + k);
        for (std::int64_t i = 0; i < x1 - x0; ++i) {
            for (std::int64_t ch = 0; ch < 4; ++ch) {
                r[ch * span + i] = p[4 * i + ch];
            }
            others += p[4 * i + 3] == 1 ? 0 : 1;
        }
    };
    for (std::int64_t iy = tile.y - k; iy < tile.y + k; ++iy) {
        convert(iy);
    }
    // |d| ≤ t for every component as one comparison of integers: a float's bits without its
    // sign order as its magnitude does, a NaN's above all others, so the largest of them is
    // within the threshold's bits exactly when every component is within the threshold (a
    // negative threshold's bits lie below all of them; −0 is taken as +0, which it equals).
    const M limitBits = M{} + std::bit_cast<std::int32_t>(tile.threshold == 0 ? 0.0f : tile.threshold);
    const V one = V{} + 1.0f;
    std::vector<float> means(static_cast<std::size_t>(4 * (width + L)));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        convert(y + k);
        float* out = tile.output + (y - tile.y) * tile.stride;
        const std::int64_t cx0 = std::max(tile.x, s.x), cx1 = std::min(tile.x + width, s.x + s.width);
        std::fill(out, out + 4 * width, 0.0f);
        if (y < s.y || y >= s.y + s.height || cx0 >= cx1) {
            continue;
        }
        const float* centre = planesOf(y) + k;
        // Where every input pixel of the square's rows has alpha 1 and the threshold is not
        // negative, the alphas' difference is 0 and always near, so the test leaves them out;
        // their sum is then the count, added in the same order, and the mean exactly 1, as is
        // the centre's alpha when nothing counts.
        const bool opaque = tile.threshold >= 0 && std::all_of(translucent.begin(), translucent.end(),
                                                               [](std::int64_t others) { return others == 0; });
        const auto centres = [&]<bool allOpaque>(std::bool_constant<allOpaque>) {
            for (std::int64_t i = cx0 - tile.x; i < cx1 - tile.x; i += L) {
                const V cr = load<V>(centre + i), cg = load<V>(centre + span + i), cb = load<V>(centre + 2 * span + i),
                        ca = load<V>(centre + 3 * span + i);
                V sr{}, sg{}, sb{}, sa{};
                M farCount{};
                for (std::int64_t dy = -k; dy <= k; ++dy) {
                    const float* row = planesOf(y + dy) + i;
                    for (std::int64_t j = 0; j < side; ++j) {
                        const V pr = load<V>(row + j), pg = load<V>(row + span + j), pb = load<V>(row + 2 * span + j);
                        M largest = widerBits(magnitudeBits<M>(pr - cr), magnitudeBits<M>(pg - cg));
                        largest = widerBits(largest, magnitudeBits<M>(pb - cb));
                        V pa{};
                        if constexpr (!allOpaque) {
                            pa = load<V>(row + 3 * span + j);
                            largest = widerBits(largest, magnitudeBits<M>(pa - ca));
                        }
                        const M far = largest > limitBits;
                        if constexpr (!allOpaque) {
                            sa += reinterpret_cast<V>(reinterpret_cast<M>(pa) & ~far);
                        }
                        sr += reinterpret_cast<V>(reinterpret_cast<M>(pr) & ~far);
                        sg += reinterpret_cast<V>(reinterpret_cast<M>(pg) & ~far);
                        sb += reinterpret_cast<V>(reinterpret_cast<M>(pb) & ~far);
                        farCount += far;
                    }
                }
                // Every offset is near or far (a far one adds −1), so the near ones number the
                // square's less the far: the count the reference adds up one by one, exactly.
                const V n = __builtin_convertvector(farCount + static_cast<std::int32_t>(side * side), V);
                // A finite centre always counts itself; a NaN one matches nothing and stays NaN.
                const M counted = n > 0;
                store(means.data() + i, counted ? sr / n : cr);
                store(means.data() + (width + L) + i, counted ? sg / n : cg);
                store(means.data() + 2 * (width + L) + i, counted ? sb / n : cb);
                store(means.data() + 3 * (width + L) + i, allOpaque ? one : (counted ? sa / n : ca));
            }
        };
        if constexpr (L == 16) {
            const float* rows[2 * kBilateralLanesMaximumRadius + 1];
            for (std::int64_t dy = -k; dy <= k; ++dy) {
                rows[dy + k] = planesOf(y + dy);
            }
            (opaque ? sixteenCentres<true> : sixteenCentres<false>)({rows, span, k, cx0 - tile.x, cx1 - tile.x,
                                                                     tile.threshold, means.data(), width + L});
        } else if (opaque) {
            centres(std::true_type{});
        } else {
            centres(std::false_type{});
        }
        for (std::int64_t x = cx0 - tile.x; x < cx1 - tile.x; ++x) {
            for (std::int64_t ch = 0; ch < 4; ++ch) {
                out[4 * x + ch] = means[static_cast<std::size_t>(ch * (width + L) + x)];
            }
        }
    }
}

[[gnu::target("avx2"), gnu::flatten]] void bilateralBoxBlurEight(const BilateralBoxBlurTile& tile) {
    bilateralBoxBlurLanes<ci::lanes::F8>(tile);
}
[[gnu::flatten]] void bilateralBoxBlurFour(const BilateralBoxBlurTile& tile) {
    bilateralBoxBlurLanes<ci::lanes::F4>(tile);
}
[[gnu::target("avx512f"), gnu::flatten]] void bilateralBoxBlurSixteenLanes(const BilateralBoxBlurTile& tile) {
    bilateralBoxBlurLanes<F16>(tile);
}

#endif

void bilateralBoxBlurTile(const ci::GeneralKernelTile& tile) {
    const BilateralBoxBlurTile t{tile.samplers[0],
                                 static_cast<std::int64_t>(tile.values.number(0)),
                                 static_cast<float>(tile.values.number(1)),
                                 tile.output,
                                 tile.stride,
                                 tile.x,
                                 tile.y,
                                 tile.width,
                                 tile.height};
    if (!bilateralBoxBlurSixteen(t)) {
        bilateralBoxBlurRows(ci::lanes::widest(), t);
    }
}

} // namespace

bool bilateralBoxBlurSixteen(const BilateralBoxBlurTile& tile) {
#if defined(__x86_64__)
    if (tile.k <= kBilateralLanesMaximumRadius && ci::lanes::hasSixteenLanes()) {
        bilateralBoxBlurSixteenLanes(tile);
        return true;
    }
#endif
    (void)tile;
    return false;
}

void bilateralBoxBlurRows(ci::lanes::Width width, const BilateralBoxBlurTile& tile) {
#if defined(__x86_64__)
    // The planes of the square's rows are kept for the whole tile: beyond this radius they
    // would outgrow what the reference needs.
    if (tile.k <= kBilateralLanesMaximumRadius) {
        if (width == ci::lanes::Width::eight) {
            return bilateralBoxBlurEight(tile);
        }
        if (width == ci::lanes::Width::four) {
            return bilateralBoxBlurFour(tile);
        }
    }
#endif
    bilateralBoxBlurReference(tile);
}

namespace {

const KernelUnit& bilateralUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKBilateralBoxBlurFilter",
                                 {{"bilateralBoxBlur", bilateralBoxBlurTile}});
    return unit;
}

// None unless all three inputs are set: there are no defaults.
std::optional<ci::Image> bilateralBoxBlur(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* radiusValue = f.value(ci::kInputRadiusKey);
    const auto* thresholdValue = f.value(kInputThresholdKey);
    if (!input || !radiusValue || !thresholdValue) {
        return std::nullopt;
    }
    const auto radius = ci::anyNumber(*radiusValue);
    const auto threshold = ci::anyNumber(*thresholdValue);
    if (!radius || !threshold || !std::isfinite(*radius) || *radius < 0 || std::isnan(*threshold)) {
        return std::nullopt;
    }
    // The square holds the pixels within the radius in x and y: the whole part of it.
    const double k = std::floor(std::min(*radius, 1.0e6));
    const cg::Rect extent = input->extent();
    if (extent.isEmpty()) {
        return *input;
    }
    // The square's rows are read through row() and pixel() only, so an input that holds its
    // pixels (a kept tile its other reader shares) is read where it lies.
    ci::GeneralKernel kernel = *bilateralUnit().generalKernel("bilateralBoxBlur");
    kernel.readInputsInPlace();
    return kernel.apply(
        extent, [k](int index, const cg::Rect& d) { return index == 0 && !d.isInfinite() ? d.insetBy(-k, -k) : d; },
        {*input, k, *threshold});
}

// A kernel of two images over the receiver's extent only: the other image is read where the
// receiver is, transparent where it has no pixels.
ci::Image receiverExtentKernel(const KernelUnit& unit, std::string_view name, const ci::Image& image,
                               const ci::Image& other) {
    const cg::Rect extent = image.extent();
    if (extent.isEmpty()) {
        return ci::Image::empty();
    }
    return unit.colorKernel(name)->apply(extent, {image, other});
}

} // namespace

ci::Image qik_masked(const ci::Image& image, const ci::Image& mask) {
    auto f = ci::Filter::named("CIBlendWithRedMask");
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputBackgroundImageKey, ci::Image::empty());
    f->setValue(ci::kInputMaskImageKey, mask);
    return *f->outputImage();
}

ci::Image qik_erasing(const ci::Image& image, const ci::Image& mask) { return qik_masked(image, qic::inverted(mask)); }

ci::Image qik_subtracted(const ci::Image& image, const ci::Image& other) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorSubtractionFilter", {{"subtract", subtractRow}});
    return receiverExtentKernel(unit, "subtract", image, other);
}

ci::Image qik_added(const ci::Image& image, const ci::Image& other) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorAdditionFilter", {{"addColor", addColorRow}});
    return receiverExtentKernel(unit, "addColor", image, other);
}

ci::Image qik_hsvMask(const ci::Image& image, double hueMin, double hueMax, double hueSmoothness, double saturationMin,
                      double saturationMax, double saturationSmoothness, double valueMin, double valueMax,
                      double valueSmoothness) {
    const cg::Rect extent = image.extent();
    if (extent.isNull() || extent.isEmpty()) {
        return ci::Image::empty();
    }
    static const KernelUnit unit("QuorvinImageKit/QIKHSVSelectionFilter", {{"hsvMask", hsvMaskRow}});
    static const auto kernel = unit.colorKernel("hsvMask");
    return kernel->apply(extent, {image, hueMin, hueMax, hueSmoothness, saturationMin, saturationMax,
                                  saturationSmoothness, valueMin, valueMax, valueSmoothness});
}

std::shared_ptr<ci::Filter> bilateralBoxBlurFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKBilateralBoxBlurFilter", {}, bilateralBoxBlur); });
    return ci::Filter::named("QIKBilateralBoxBlurFilter");
}

} // namespace qik
