/*
 * Blends two images per pixel through a mask kernel, and uses that blend to soften a hard
 * selection. The softening stretches the similarity image into a weight, finds the selection's
 * edges, and lets the weight replace the hard mask only there.
 */
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

namespace qic {

ci::Image mixWithMask(const ci::Image& image, const ci::Image& other, const ci::Image& mask) {
    // The kernel is looked up on the first call and shared afterwards; initialisation of a static
    // local is thread-safe.
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(mixWithMaskKernel);
    return kernel->apply(image.extent().unionWith(other.extent()), {image, other, mask});
}

ci::Image antiAliasEdges(const ci::Image& mask, const ci::Image& maxDistanceMask, double tolerance) {
    // Written as a negated range so that NaN, which fails every comparison, is rejected too.
    if (!(tolerance > 0 && tolerance <= 1)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // With t = 0.25, k is 4 and b is -3: a similarity of 1 gives 1, 0.875 gives 0.5 and 0.75 gives
    // 0. Anything lower goes negative, hence the clamp.
    const double t = tolerance, k = 1 / t, b = (t - 1) / t;
    // 1 − (1 − v)/t = v/t + (t − 1)/t: 1 for the exact colour, 0 at a similarity of 1 − t.
    const ci::Image weight =
        saturated(maxDistanceMask.applyingFilter("CIColorMatrix",
                                                 {{std::string(ci::kInputRVectorKey), ci::Vector{k, 0, 0, 0}},
                                                  {std::string(ci::kInputGVectorKey), ci::Vector{0, k, 0, 0}},
                                                  {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, k, 0}},
                                                  {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0}},
                                                  {std::string(ci::kInputBiasVectorKey), ci::Vector{b, b, b, 1}}}))
            .cropped(mask.extent());
    // Edge pixels repeat outwards so that the border of the extent is not taken for an edge.
    QICSobelFilter sobel;
    sobel.setInputImage(mask.clampedToExtent());
    // Multiplying by the mask keeps only the selected side of each edge, so pixels outside the
    // selection stay at 0. The crop ends the infinite extent left by clamping.
    const ci::Image edgeMask = multiplied(*sobel.outputImage(), mask).cropped(mask.extent());
    return mixWithMask(weight, mask, edgeMask);
}

} // namespace qic
