// The two alpha-removal kernels, one unit: "removeAlpha" makes every pixel opaque, and
// "conditionallyRemoveAlpha" only those with some coverage.
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <cstdint>

namespace qik {

namespace {

// A pixel made opaque keeps its unpremultiplied colour; a transparent one becomes opaque
// black.
void removeAlphaRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        const float k = a > 0 ? 1.0f / a : 0.0f;
        row.output[4 * i + 0] = in[4 * i + 0] * k;
        row.output[4 * i + 1] = in[4 * i + 1] * k;
        row.output[4 * i + 2] = in[4 * i + 2] * k;
        row.output[4 * i + 3] = 1.0f;
    }
}

// As above where the pixel has coverage; a transparent pixel stays transparent black, so
// that an opaque copy never spreads past what the input covers.
void conditionallyRemoveAlphaRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        if (a > 0) {
            const float k = 1.0f / a;
            row.output[4 * i + 0] = in[4 * i + 0] * k;
            row.output[4 * i + 1] = in[4 * i + 1] * k;
            row.output[4 * i + 2] = in[4 * i + 2] * k;
            row.output[4 * i + 3] = 1.0f;
        } else {
            row.output[4 * i + 0] = 0.0f;
            row.output[4 * i + 1] = 0.0f;
            row.output[4 * i + 2] = 0.0f;
            row.output[4 * i + 3] = 0.0f;
        }
    }
}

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
