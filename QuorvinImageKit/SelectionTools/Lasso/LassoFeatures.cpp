#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <cmath>

namespace qik {
namespace {

void lassoMaximumMagnitudeChannelRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        float m = p[0];
        for (int c = 1; c < 3; ++c) {
            if (std::abs(p[c]) > std::abs(m)) {
                m = p[c];
            }
        }
        const float a = p[3];
        float* o = row.output + 4 * i;
        o[0] = o[1] = o[2] = m;
        o[3] = a;
    }
}

void lassoChannelsEuclidianDistanceRow(const ci::ColorKernelRow& row) {
    const float* x = row.inputs[0];
    const float* y = row.inputs[1];
    for (std::int64_t i = 0; i < 4 * row.count; i += 4) {
        const float a = x[i + 3];
        for (int c = 0; c < 3; ++c) {
            row.output[i + c] = std::hypot(x[i + c], y[i + c]);
        }
        row.output[i + 3] = a;
    }
}

void lassoZeroCrossingTile(const ci::GeneralKernelTile& k) {
    const ci::Sampler& s = k.samplers[0];
    constexpr std::int64_t dxs[4] = {1, -1, 0, 0};
    constexpr std::int64_t dys[4] = {0, 0, 1, -1};
    for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
        for (std::int64_t x = k.x; x < k.x + k.width; ++x) {
            const auto p = s.pixel(x, y);
            const float v = p[0];
            bool crossing = false;
            for (int n = 0; n < 4 && !crossing; ++n) {
                const float w = s.pixel(x + dxs[n], y + dys[n])[0];
                // The pixel nearer to zero carries the crossing, so lines stay one pixel wide.
                crossing = v * w < 0 && std::abs(v) <= std::abs(w);
            }
            float* o = k.pixel(x, y);
            o[0] = o[1] = o[2] = crossing ? 0.0F : 1.0F;
            o[3] = 1;
        }
    }
}

// The lasso's own kernels. The framework's units of the same purpose differ just where the
// features depend on it: its largest channel is a magnitude without sign (the Laplacian's
// crossings and the x derivative's direction need the sign), its zero crossings are 1 on the
// side that is not negative, over eight neighbours, and its channel distance is the distance
// between two colours, not the length of a gradient channel by channel.
const KernelUnit& lassoKernelUnit() {
    static const KernelUnit unit("QuorvinImageKit/LassoFeatures",
                                 {{"lassoMaximumMagnitudeChannel", lassoMaximumMagnitudeChannelRow},
                                  {"lassoZeroCrossing", lassoZeroCrossingTile},
                                  {"lassoChannelsEuclidianDistance", lassoChannelsEuclidianDistanceRow}});
    return unit;
}

ci::Image lassoBlurred(const ci::Image& image, double sigma) {
    return image.clampedToExtent().applyingGaussianBlur(sigma);
}

ci::Image lassoConvolved(const ci::Image& image, const ci::Vector& weights) {
    const char* name = weights.count() == 25 ? "CIConvolutionRGB5X5" : "CIConvolutionRGB3X3";
    return image.applyingFilter(name, {{"inputWeights", weights}, {"inputBias", 0.0}});
}

// The fine result over the coarse one at amount 0.5: the mean of the two scales.
ci::Image lassoMixed(const ci::Image& fine, const ci::Image& coarse) {
    return fine.applyingFilter("CIMix", {{"inputBackgroundImage", coarse}, {"inputAmount", 0.5}});
}

const ci::Vector kLassoScharrX{3, 0, -3, 10, 0, -10, 3, 0, -3};
const ci::Vector kLassoScharrY{3, 10, 3, 0, 0, 0, -3, -10, -3};

} // namespace

ci::Image maximumMagnitudeChannelImage(const ci::Image& image) {
    static const auto kernel = lassoKernelUnit().colorKernel("lassoMaximumMagnitudeChannel");
    return kernel->apply(image.extent(), {image});
}

ci::Image zeroCrossingImage(const ci::Image& image) {
    static const auto kernel = lassoKernelUnit().generalKernel("lassoZeroCrossing");
    return kernel->apply(image.extent(), [](int, const cg::Rect& r) { return r.insetBy(-1, -1); }, {image});
}

ci::Image channelsEuclidianDistanceImage(const ci::Image& x, const ci::Image& y) {
    static const auto kernel = lassoKernelUnit().colorKernel("lassoChannelsEuclidianDistance");
    return kernel->apply(x.extent(), {x, y});
}

ci::Image laplacianZeroCrossingImage(const ci::Image& image) {
    const ci::Image fine = zeroCrossingImage(
        maximumMagnitudeChannelImage(lassoConvolved(lassoBlurred(image, 0.5), {0, 1, 0, 1, -4, 1, 0, 1, 0})));
    const ci::Image coarse = zeroCrossingImage(maximumMagnitudeChannelImage(lassoConvolved(
        lassoBlurred(image, 5.0), {0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 2, -16, 2, 1, 0, 1, 2, 1, 0, 0, 0, 1, 0, 0})));
    return lassoMixed(fine, coarse).cropped(image.extent());
}

ci::Image partialDerivativeXImage(const ci::Image& image) {
    const ci::Image fine = maximumMagnitudeChannelImage(lassoConvolved(lassoBlurred(image, 1.0), kLassoScharrX));
    const ci::Image coarse = maximumMagnitudeChannelImage(lassoConvolved(lassoBlurred(image, 8.0), kLassoScharrX));
    return lassoMixed(fine, coarse).cropped(image.extent());
}

ci::Image partialDerivativeYImage(const ci::Image& image) {
    const ci::Image fine = lassoConvolved(lassoBlurred(image, 1.0), kLassoScharrY);
    const ci::Image coarse = lassoConvolved(lassoBlurred(image, 8.0), kLassoScharrY);
    return lassoMixed(fine, coarse).cropped(image.extent());
}

ci::Image gradientMagnitudeCostImage(const ci::Image& x, const ci::Image& y) {
    const cg::Rect extent = x.extent();
    if (extent != y.extent() || extent.isInfinite() || extent.isNull() || extent.isEmpty()) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image m = channelsEuclidianDistanceImage(x, y).applyingFilter("CIMaximumComponent");
    const ci::Image area = m.applyingFilter("CIAreaMaximum", {{"inputExtent", ci::Vector::fromRect(extent)}});
    const std::optional<float> peak = qic::grayValue(area, qic::IntegralPoint{0, 0});
    // The blurs' rounding leaves a flat image a gradient of about 1e-7, far below the
    // weakest step of 8-bit colour (about 1e-2 here): that is no gradient either.
    constexpr float kLassoNoGradient = 1e-4F;
    if (!peak || !(*peak > kLassoNoGradient)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const double scale = static_cast<double>(1.0F / *peak);
    return m
        .applyingFilter("CIColorMatrix", {{"inputRVector", ci::Vector{scale, 0, 0, 0}},
                                          {"inputGVector", ci::Vector{0, scale, 0, 0}},
                                          {"inputBVector", ci::Vector{0, 0, scale, 0}}})
        .applyingFilter("CIColorInvert");
}

} // namespace qik
