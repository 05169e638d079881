// The two alpha-removal kernels, one unit: "removeAlpha" makes every pixel opaque, and
// "conditionallyRemoveAlpha" only those with some coverage.
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "Platform/ci/Lanes.hpp"

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qik {

namespace {

// A pixel made opaque keeps its unpremultiplied colour; a transparent one becomes opaque
// black, or with `keepClear` stays transparent black, so that an opaque copy never spreads
// past what the input covers.
void removeAlphaReference(const ci::ColorKernelRow& row, bool keepClear, std::int64_t from) {
    const float* in = row.inputs[0];
    for (std::int64_t i = from; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        if (keepClear && !(a > 0)) {
            row.output[4 * i + 0] = 0.0f;
            row.output[4 * i + 1] = 0.0f;
            row.output[4 * i + 2] = 0.0f;
            row.output[4 * i + 3] = 0.0f;
            continue;
        }
        const float k = a > 0 ? 1.0f / a : 0.0f;
        row.output[4 * i + 0] = in[4 * i + 0] * k;
        row.output[4 * i + 1] = in[4 * i + 1] * k;
        row.output[4 * i + 2] = in[4 * i + 2] * k;
        row.output[4 * i + 3] = 1.0f;
    }
}

#if defined(__x86_64__)
// Two pixels a vector: the same division and products, so the reference's bits. Where both
// pixels are opaque 1 / a is 1, taken without the division, which costs more than the rest.
[[gnu::target("avx2")]] std::int64_t removeAlphaEight(const ci::ColorKernelRow& row, bool keepClear) {
    const float* in = row.inputs[0];
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    std::int64_t i = 0;
    for (; i + 2 <= row.count; i += 2) {
        const __m256 p = _mm256_loadu_ps(in + 4 * i);
        const __m256 a = _mm256_permute_ps(p, 0xFF);
        const __m256 covered = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        const bool opaque = _mm256_movemask_ps(_mm256_cmp_ps(a, one, _CMP_EQ_OQ)) == 0xFF;
        const __m256 k = opaque ? one : _mm256_and_ps(_mm256_div_ps(one, a), covered);
        __m256 o = _mm256_blend_ps(_mm256_mul_ps(p, k), one, 0x88);
        if (keepClear) {
            o = _mm256_and_ps(o, covered);
        }
        _mm256_storeu_ps(row.output + 4 * i, o);
    }
    return i;
}
#endif

void removeAlphaRows(const ci::ColorKernelRow& row, bool keepClear) {
    std::int64_t done = 0;
#if defined(__x86_64__)
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        done = removeAlphaEight(row, keepClear);
    }
#endif
    removeAlphaReference(row, keepClear, done);
}

void removeAlphaRow(const ci::ColorKernelRow& row) { removeAlphaRows(row, false); }
void conditionallyRemoveAlphaRow(const ci::ColorKernelRow& row) { removeAlphaRows(row, true); }

const KernelUnit& removeAlphaUnit() {
    static const KernelUnit unit(
        "QuorvinImageKit/QIKRemoveAlphaFilter",
        {{"removeAlpha", removeAlphaRow}, {"conditionallyRemoveAlpha", conditionallyRemoveAlphaRow}});
    return unit;
}

} // namespace

ci::Image qik_transparencyRemoved(const ci::Image& image, bool opaque) {
    const cg::Rect extent = image.extent();
    if (extent.isEmpty()) {
        return ci::Image::empty();
    }
    if (opaque) {
        static const auto kernel = removeAlphaUnit().colorKernel("removeAlpha");
        return kernel->apply(extent, {image});
    }
    static const auto kernel = removeAlphaUnit().colorKernel("conditionallyRemoveAlpha");
    return kernel->apply(extent, {image});
}

} // namespace qik
