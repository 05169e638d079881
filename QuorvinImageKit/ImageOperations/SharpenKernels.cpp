#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"

#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"
#include "QuorvinImageKit/ImageOperations/RankKernels_p.hpp"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik {

namespace {

// The straight colour of a premultiplied pixel; none for a fully transparent one.
inline bool straightColor(const float* p, float* c) {
    const float a = p[3];
    if (!(a > 0)) {
        return false;
    }
    const float k = a == 1 ? 1.0f : 1.0f / a;
    c[0] = p[0] * k, c[1] = p[1] * k, c[2] = p[2] * k;
    return true;
}

inline void writePremultiplied(float* o, const float* c, float a) {
    o[0] = c[0] * a, o[1] = c[1] * a, o[2] = c[2] * a, o[3] = a;
}

inline void writeClear(float* o) { o[0] = o[1] = o[2] = o[3] = 0; }

// c' = c + intensity·(c − b) where max |c − b| ≥ threshold (threshold 0: everywhere). The
// blurred image is opaque, so its components are straight colour already.
void unsharpMaskRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* blurred = row.inputs[1];
    const auto intensity = static_cast<float>(row.values.number(0));
    const auto threshold = static_cast<float>(row.values.number(1));
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3] = {};
        float* o = row.output + 4 * i;
        const float a = in[4 * i + 3];
        if (!straightColor(in + 4 * i, c)) {
            writeClear(o);
            continue;
        }
        const float* b = blurred + 4 * i;
        const float d[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        if (std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])}) >= threshold) {
            for (int k = 0; k < 3; ++k) {
                c[k] += intensity * d[k];
            }
        }
        writePremultiplied(o, c, a);
    }
}

// c' = c + intensity·e·(c − b), e the largest channel of the edge image at the pixel.
void sharpenEdgesReference(const ci::ColorKernelRow& row, std::int64_t from) {
    const float* in = row.inputs[0];
    const float* blurred = row.inputs[1];
    const float* edges = row.inputs[2];
    const auto intensity = static_cast<float>(row.values.number(0));
    for (std::int64_t i = from; i < row.count; ++i) {
        float c[3] = {};
        float* o = row.output + 4 * i;
        const float a = in[4 * i + 3];
        if (!straightColor(in + 4 * i, c)) {
            writeClear(o);
            continue;
        }
        const float* e = edges + 4 * i;
        const float k = intensity * std::clamp(std::max({e[0], e[1], e[2]}), 0.0f, 1.0f);
        for (int ch = 0; ch < 3; ++ch) {
            c[ch] += k * (c[ch] - blurred[4 * i + ch]);
        }
        writePremultiplied(o, c, a);
    }
}

#if defined(__x86_64__)
// Two pixels a vector, each step the reference's (1 / a is 1 at a = 1, taken without the
// division where both pixels are opaque; the largest channel and the clamp as std::max and
// std::clamp compare, not-a-number included), so its bits.
[[gnu::target("avx2")]] std::int64_t sharpenEdgesEight(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* blurred = row.inputs[1];
    const float* edges = row.inputs[2];
    const __m256 intensity = _mm256_set1_ps(static_cast<float>(row.values.number(0)));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    std::int64_t i = 0;
    for (; i + 2 <= row.count; i += 2) {
        const __m256 p = _mm256_loadu_ps(in + 4 * i), b = _mm256_loadu_ps(blurred + 4 * i);
        const __m256 e = _mm256_loadu_ps(edges + 4 * i);
        const __m256 a = _mm256_permute_ps(p, 0xFF);
        const __m256 covered = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        __m256 m = _mm256_max_ps(_mm256_permute_ps(e, 0x55), _mm256_permute_ps(e, 0x00));
        m = _mm256_max_ps(_mm256_permute_ps(e, 0xAA), m);
        m = _mm256_blendv_ps(m, zero, _mm256_cmp_ps(m, zero, _CMP_LT_OQ));
        m = _mm256_blendv_ps(m, one, _mm256_cmp_ps(one, m, _CMP_LT_OQ));
        const __m256 k = _mm256_mul_ps(intensity, m);
        const bool opaque = _mm256_movemask_ps(_mm256_cmp_ps(a, one, _CMP_EQ_OQ)) == 0xFF;
        const __m256 c = _mm256_mul_ps(p, opaque ? one : _mm256_div_ps(one, a));
        const __m256 sharpened = _mm256_add_ps(c, _mm256_mul_ps(k, _mm256_sub_ps(c, b)));
        const __m256 o = _mm256_blend_ps(_mm256_mul_ps(sharpened, a), a, 0x88);
        _mm256_storeu_ps(row.output + 4 * i, _mm256_and_ps(o, covered));
    }
    return i;
}
#endif

void sharpenEdgesRow(const ci::ColorKernelRow& row) {
    std::int64_t done = 0;
#if defined(__x86_64__)
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        done = sharpenEdgesEight(row);
    }
#endif
    sharpenEdgesReference(row, done);
}

// A product in which a zero factor wins, even against an infinity: the multiply compositing's.
template <typename T>
[[gnu::always_inline]] inline T zeroWinsProduct(T m, T v) {
    return m == 0 ? T{} : m * v;
}

// The sharpened pixels of out masked by the desaturated edges (0.3, 0.59, 0.11 of the edge
// image's channels, as mask to alpha spreads that level over all four components) and laid
// source over the pixels of under, each step as the chain of those filters takes it, so its
// bits; from pixel `from` on.
void edgeMaskedOverReference(float* out, const float* edges, const float* under, std::int64_t from,
                             std::int64_t count) {
    for (std::int64_t i = from; i < count; ++i) {
        const float* e = edges + 4 * i;
        const float y = 0.3f * e[0] + 0.59f * e[1] + 0.11f * e[2];
        float* o = out + 4 * i;
        float m[4];
        for (int c = 0; c < 4; ++c) {
            m[c] = zeroWinsProduct(o[c], y);
        }
        const float k = 1 - m[3];
        for (int c = 0; c < 4; ++c) {
            o[c] = m[c] + zeroWinsProduct(k, under[4 * i + c]);
        }
    }
}

#if defined(__x86_64__)
// The same in vector lanes, lane for lane the reference's operations.
template <typename V>
[[gnu::always_inline]] inline std::int64_t edgeMaskedOverLanes(float* out, const float* edges, const float* under,
                                                               std::int64_t count) {
    namespace lanes = ci::lanes;
    constexpr auto pixels = static_cast<std::int64_t>(lanes::kWidth<V> / 4);
    std::int64_t i = 0;
    for (; i + pixels <= count; i += pixels) {
        const V e = lanes::load<V>(edges + 4 * i);
        const V y = 0.3f * lanes::channel<0>(e) + 0.59f * lanes::channel<1>(e) + 0.11f * lanes::channel<2>(e);
        const V m = zeroWinsProduct(lanes::load<V>(out + 4 * i), y);
        lanes::store(out + 4 * i, m + zeroWinsProduct(1 - lanes::alphas(m), lanes::load<V>(under + 4 * i)));
    }
    return i;
}

[[gnu::target("avx2"), gnu::flatten]] std::int64_t edgeMaskedOverEight(float* out, const float* edges,
                                                                       const float* under, std::int64_t count) {
    return edgeMaskedOverLanes<ci::lanes::F8>(out, edges, under, count);
}
#endif

// The colour matrix that scales alpha by the opacity, as qic::blended applies it below 1.
std::array<float, 20> opacityMatrix(double opacity) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, static_cast<float>(opacity), 0, 0, 0, 0};
}

// Reduce noise's edge step in one pass over each row: the input sharpened by its edges, masked
// by their desaturated level and laid over the smoothed image (inputs: image, its 0.8 blur, its
// Sobel edges, the opaque image, its edge-preserving blur; values: the sharpening, the amount).
// The smoothed image is the blur at the amount's opacity over the opaque image, made a row at
// a time by the row steps of those filters, so it never fills a tile of its own. The edges
// are computed once, where the filters one after another would have computed them for the
// mask and again for the sharpening. Outside the image the sharpened pixels are clear, so the
// smoothed image shows through as source over leaves it.
void reduceNoiseEdgesRow(const ci::ColorKernelRow& row) {
    const auto n = static_cast<std::size_t>(4 * row.count);
    thread_local std::vector<float> smoothedRow;
    smoothedRow.assign(row.inputs[4], row.inputs[4] + n);
    const std::span<float> under(smoothedRow.data(), n);
    if (const double amount = row.values.number(1); amount < 1) {
        ci::colorMatrixRow(opacityMatrix(amount), under);
    }
    ci::sourceOverRow(under, {row.inputs[3], n}, under);
    sharpenEdgesRow({row.inputs.first(3), row.output, row.count, row.x, row.y, row.values});
    std::int64_t done = 0;
#if defined(__x86_64__)
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        done = edgeMaskedOverEight(row.output, row.inputs[2], under.data(), row.count);
    }
#endif
    edgeMaskedOverReference(row.output, row.inputs[2], under.data(), done, row.count);
}

// Reduce noise's colour step in one pass over each row: the colour blur at the colour amount's
// opacity given the smoothed image's luminosity (the colour blend mode), then multiplied by
// the input's alpha (inputs: the blur, the smoothed image, the input; value: the colour
// amount). Each step is that filter's own row step, so the bits are those of the filters one
// after another, without a tile for each of them.
void reduceNoiseColourRow(const ci::ColorKernelRow& row) {
    const auto n = static_cast<std::size_t>(4 * row.count);
    const std::span<float> out(row.output, n);
    if (const double amount = row.values.number(0); amount < 1) {
        ci::colorMatrixRow(opacityMatrix(amount), out);
    }
    // The colour mode is the luminosity mode with the two images exchanged.
    qic::blendRow(qic::BlendMode::luminosity, {row.inputs[1], n}, out, out);
    multiplyByAlphaOfRow(row.output, row.inputs[2], row.output, row.count);
}

// ½ + (c − b): mid grey where the blur removed nothing.
void highPassRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* blurred = row.inputs[1];
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3] = {};
        float* o = row.output + 4 * i;
        const float a = in[4 * i + 3];
        if (!straightColor(in + 4 * i, c)) {
            writeClear(o);
            continue;
        }
        for (int ch = 0; ch < 3; ++ch) {
            c[ch] = 0.5f + (c[ch] - blurred[4 * i + ch]);
        }
        writePremultiplied(o, c, a);
    }
}

// The dark-channel prior with the atmospheric light white: removing haze (k > 0) divides
// the distance from white by the transmission t = 1 − 0.95·k·d (at least 0.1); adding it
// (k < 0) mixes towards white by −k/2 where the dark channel is dark.
void dehazeRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* dark = row.inputs[1];
    const auto k = static_cast<float>(row.values.number(0));
    for (std::int64_t i = 0; i < row.count; ++i) {
        float c[3] = {};
        float* o = row.output + 4 * i;
        const float a = in[4 * i + 3];
        if (!straightColor(in + 4 * i, c)) {
            writeClear(o);
            continue;
        }
        const float d = std::clamp(dark[4 * i], 0.0f, 1.0f);
        if (k > 0) {
            const float t = std::max(1.0f - 0.95f * std::min(k, 1.0f) * d, 0.1f);
            for (float& v : c) {
                v = std::clamp(1.0f - (1.0f - v) / t, 0.0f, 1.0f);
            }
        } else {
            const float h = std::min(-k, 1.0f) * 0.5f * (1.0f - d);
            for (float& v : c) {
                v += (1.0f - v) * h;
            }
        }
        writePremultiplied(o, c, a);
    }
}

const KernelUnit& unsharpMaskUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKUnsharpMaskFilter", {{"unsharpMask", unsharpMaskRow}});
    return unit;
}

// The input made opaque over its extent (the empty image when that gives none), its edge
// pixels repeated without end.
ci::Image opaqueClamped(const ci::Image& input) { return qik_transparencyRemoved(input, true).clampedToExtent(); }

ci::Image gaussianBlurred(const ci::Image& image, double radius) {
    return image.applyingFilter("CIGaussianBlur", {{std::string(ci::kInputRadiusKey), radius}});
}

ci::Image unsharpMasked(const ci::Image& input, double radius, double intensity, double threshold) {
    const ci::Image blurred = gaussianBlurred(opaqueClamped(input), radius);
    return unsharpMaskUnit().colorKernel("unsharpMask")->apply(input.extent(), {input, blurred, intensity, threshold});
}

bool hasAll(const ci::Filter& f, std::initializer_list<std::string_view> keys) {
    return std::all_of(keys.begin(), keys.end(), [&](std::string_view k) { return f.value(k) != nullptr; });
}

std::optional<ci::Image> unsharpMaskOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input || !hasAll(f, {ci::kInputRadiusKey, kInputIntensityKey, kInputThresholdKey})) {
        return std::nullopt;
    }
    return unsharpMasked(*input, f.number(ci::kInputRadiusKey), f.number(kInputIntensityKey),
                         f.number(kInputThresholdKey));
}

ci::Image sobelEdges(const ci::Image& input) {
    qic::QICSobelFilter sobel;
    sobel.setInputImage(input);
    return sobel.outputImage().value_or(ci::Image::empty());
}

// What edge sharpening reads before its other arguments: the image, its small blur (opaque,
// clamped) and its edges.
std::vector<std::any> sharpenEdgesInputs(const ci::Image& input) {
    return {input, gaussianBlurred(opaqueClamped(input), kSharpenEdgesBlurRadius), sobelEdges(input)};
}

std::optional<ci::Image> sharpenEdgesOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input || !f.value(kInputIntensityKey)) {
        return std::nullopt;
    }
    static const KernelUnit unit("QuorvinImageKit/QIKSharpenEdgesFilter", {{"sharpenEdges", sharpenEdgesRow}});
    std::vector<std::any> arguments = sharpenEdgesInputs(*input);
    arguments.emplace_back(f.number(kInputIntensityKey));
    return unit.colorKernel("sharpenEdges")->apply(input->extent(), arguments);
}

std::optional<ci::Image> highPassOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input || !f.value(ci::kInputRadiusKey)) {
        return std::nullopt;
    }
    static const KernelUnit unit("QuorvinImageKit/QIKHighPassFilter", {{"highPass", highPassRow}});
    const ci::Image blurred = gaussianBlurred(opaqueClamped(*input), f.number(ci::kInputRadiusKey));
    return unit.colorKernel("highPass")->apply(input->extent(), {*input, blurred});
}

std::optional<ci::Image> textureOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input || !f.value(ci::kInputRadiusKey)) {
        return std::nullopt;
    }
    return unsharpMasked(*input, f.number(ci::kInputRadiusKey), 1.0, 0.0);
}

cg::Rect dehazeGrownBy(const cg::Rect& rect, double dx, double dy) {
    return rect.isInfinite() || rect.isNull() ? rect : rect.insetBy(-dx, -dy);
}

std::optional<ci::Image> dehazeOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input || !hasAll(f, {kInputIntensityKey, kInputDehazeExtentKey})) {
        return std::nullopt;
    }
    const cg::Rect extent = f.vector(kInputDehazeExtentKey).rect();
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite()) {
        return std::nullopt;
    }
    using rank_detail::MinimumOp;
    static const KernelUnit unit(
        "QuorvinImageKit/QIKDehazeFilter",
        {{"dehazeHorizontalMinimum", rank_detail::horizontalRankTile<MinimumOp, ci::GeneralKernelTile>},
         {"dehazeVerticalMinimum", rank_detail::verticalRankTile<MinimumOp, ci::GeneralKernelTile>},
         {"dehaze", dehazeRow}});
    const DehazeRadii radii = dehazeRadii(extent);
    const double h = std::trunc(radii.horizontal), v = std::trunc(radii.vertical);
    const ci::Image dark = input->applyingFilter("CIMinimumComponent").clampedToExtent();
    // Each pass reads its window along its own axis only.
    const ci::Image across = unit.generalKernel("dehazeHorizontalMinimum")
                                 ->apply(dehazeGrownBy(input->extent(), h, 0),
                                         [radii](int index, const cg::Rect& r) {
                                             return index == 0 ? dehazeGrownBy(r, radii.horizontal, 0) : r;
                                         },
                                         {dark, radii.horizontal})
                                 .insertingIntermediate();
    const ci::Image down = unit.generalKernel("dehazeVerticalMinimum")
                               ->apply(dehazeGrownBy(input->extent(), 0, v),
                                       [radii](int index, const cg::Rect& r) {
                                           return index == 0 ? dehazeGrownBy(r, 0, radii.vertical) : r;
                                       },
                                       {across, radii.vertical});
    const ci::Image smoothed = down.applyingGaussianBlur(radii.vertical);
    return unit.colorKernel("dehaze")
        ->apply(input->extent(), {*input, smoothed, f.number(kInputIntensityKey)})
        .cropped(extent);
}

std::optional<ci::Image> reduceNoiseOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* sharpen = f.value(kInputSharpenKey);
    if (!input || !sharpen || !hasAll(f, {kInputIntensityKey, kInputColorIntensityKey, kInputThresholdKey})) {
        return std::nullopt;
    }
    const cg::Rect extent = input->extent();
    const double amount = f.number(kInputIntensityKey), colorAmount = f.number(kInputColorIntensityKey),
                 threshold = f.number(kInputThresholdKey);
    // The edge step reads the opaque image over its tile first and the edge-preserving blur then
    // over the tile grown by its square's half-side: worked out once for both, the blur reading
    // it where it is kept. A pointwise step of the input, clamped, it does not depend on the
    // rectangle it is rendered in.
    const ci::Image base = qik_transparencyRemoved(*input, false)
                               .clampedToExtent()
                               .sharingPulls(static_cast<std::int64_t>(std::floor(kReduceNoiseBlurRadius)));

    auto bilateral = bilateralBoxBlurFilter();
    bilateral->setValue(ci::kInputImageKey, base);
    bilateral->setValue(ci::kInputRadiusKey, kReduceNoiseBlurRadius);
    bilateral->setValue(kInputThresholdKey, 1 - threshold);
    const ci::Image smoothed = bilateral->outputImage().value_or(base);

    static const KernelUnit unit("QuorvinImageKit/QIKReduceNoiseFilter", {{"reduceNoiseEdges", reduceNoiseEdgesRow},
                                                                          {"reduceNoiseColour", reduceNoiseColourRow}});
    std::vector<std::any> arguments = sharpenEdgesInputs(*input);
    arguments.emplace_back(base);
    arguments.emplace_back(smoothed);
    arguments.emplace_back(f.number(kInputSharpenKey));
    arguments.emplace_back(amount);
    ci::Image result =
        unit.colorKernel("reduceNoiseEdges")->apply(smoothed.extent().unionWith(base.extent()), arguments);

    if (!(colorAmount > 0)) {
        return qik_premultiplied(result, *input).cropped(extent);
    }
    // The blur, read first, asks for the tile grown by its reach, and the blend then for the
    // tile alone: kept as the blur asks for it, the edge step is worked out once a tile over no
    // more than that. Nothing under it depends on the rectangle it is rendered in (the only
    // recursive Gaussian is the blur itself), so the pixels are those of two renders.
    result = result.sharingPulls(0);
    const ci::Image colour = result.applyingGaussianBlur(kReduceNoiseColorSigma).cropped(extent);
    return unit.colorKernel("reduceNoiseColour")->apply(extent, {colour, result, *input, colorAmount}).cropped(extent);
}

void registerSharpenKernelFilters() {
    static std::once_flag once;
    std::call_once(once, [] {
        ci::Filter::registerFilter("QIKUnsharpMaskFilter", {}, unsharpMaskOutput);
        ci::Filter::registerFilter("QIKSharpenEdgesFilter", {}, sharpenEdgesOutput);
        ci::Filter::registerFilter("QIKHighPassFilter", {}, highPassOutput);
        ci::Filter::registerFilter("QIKTextureFilter", {}, textureOutput);
        ci::Filter::registerFilter("QIKDehazeFilter", {}, dehazeOutput);
        ci::Filter::registerFilter("QIKReduceNoiseFilter", {}, reduceNoiseOutput);
    });
}

std::shared_ptr<ci::Filter> sharpenKernelFilter(std::string_view name) {
    registerSharpenKernelFilters();
    return ci::Filter::named(name);
}

} // namespace

std::shared_ptr<ci::Filter> unsharpMaskFilter() { return sharpenKernelFilter("QIKUnsharpMaskFilter"); }
std::shared_ptr<ci::Filter> sharpenEdgesFilter() { return sharpenKernelFilter("QIKSharpenEdgesFilter"); }
std::shared_ptr<ci::Filter> highPassFilter() { return sharpenKernelFilter("QIKHighPassFilter"); }
std::shared_ptr<ci::Filter> textureFilter() { return sharpenKernelFilter("QIKTextureFilter"); }
std::shared_ptr<ci::Filter> dehazeFilter() { return sharpenKernelFilter("QIKDehazeFilter"); }
std::shared_ptr<ci::Filter> reduceNoiseFilter() { return sharpenKernelFilter("QIKReduceNoiseFilter"); }

DehazeRadii dehazeRadii(const cg::Rect& extent) {
    return {std::max(std::ceil(extent.width()) * 0.125, 4.0), std::max(std::ceil(extent.height()) * 0.015625, 1.0)};
}

} // namespace qik
