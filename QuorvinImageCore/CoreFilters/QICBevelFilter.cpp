/*
 * Shades an image as a relief, either in one kernel pass with a fixed light or in two steps, where
 * surfaceNormals encodes the slopes once and dotProduct can then be applied to that result for
 * several vectors. Each kernel is fetched on first use and kept in a function-local static.
 */
#include "QuorvinImageCore/CoreFilters/QICBevelFilter.hpp"

#include "Platform/ci/Fatal.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"
#include "QuorvinToolKit/Geometry/Vector3Helpers.hpp"

namespace qic {

namespace {

void requireThreeComponents(const ci::Vector& v) {
    if (v.count() != 3) {
        CI_FATAL("The vector must have exactly three components.");
    }
}

} // namespace

QICBevelFilter::QICBevelFilter() : ci::Filter("QICBevelFilter", {}, nullptr) {}

cg::Rect QICBevelFilter::regionOf(int, const cg::Rect& destination) { return neighbourhoodRegion(destination); }

std::optional<ci::Image> QICBevelFilter::outputImage() const {
    if (!m_inputImage || !m_inputLightAngle) {
        return std::nullopt;
    }
    requireThreeComponents(*m_inputLightAngle);
    // The length is dropped here, so (0, 0, 2) lights like (0, 0, 1); the component count has to
    // be checked first.
    const ci::Vector light = qtk::normalized(*m_inputLightAngle);
    static const std::shared_ptr<const ci::GeneralKernel> kernel = coreGeneralKernel(bevelKernel);
    return kernel->apply(m_inputImage->extent(), &QICBevelFilter::regionOf, {*m_inputImage, light});
}

ci::Image surfaceNormals(const ci::Image& image) {
    static const std::shared_ptr<const ci::GeneralKernel> kernel = coreGeneralKernel(surfaceNormalsKernel);
    return kernel->apply(image.extent(),
                         [](int, const cg::Rect& destination) { return neighbourhoodRegion(destination); }, {image});
}

std::optional<ci::Image> dotProduct(const ci::Image& normals, const ci::Vector& vector) {
    requireThreeComponents(vector);
    static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(dotProductKernel);
    // No region callback is passed, as a colour kernel works pixel by pixel. A flat spot, encoded
    // (0.5, 0.5, 1), gives 2 for the vector (0, 0, 2).
    return kernel->apply(normals.extent(), {normals, vector});
}

} // namespace qic
