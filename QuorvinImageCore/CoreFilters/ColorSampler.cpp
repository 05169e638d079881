#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"

#include "Platform/ci/Fatal.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <cmath>

namespace qic {

namespace {

// Renders the pixel at (px, py) alone into the 1 × 1 accumulator: moved to the origin by
// whole pixels (no resampling) and cropped to the unit square, so only its region is
// computed. Waits for the render, so its pixel is read finished and its error is thrown.
template <typename Element>
Element samplePixel(SurfaceImageAccumulator<Element>& raster, const ci::Image& image, double px, double py) {
    raster.setImage(image.offset(-px, -py).cropped(qtk::unitSquare()), qtk::unitSquare());
    raster.waitUntilCompleted();
    return raster.unsafePixel(0, 0);
}

// A sample through an accumulator made for the call.
template <typename Element>
std::optional<Element> sampleWithFreshRaster(const ci::Image& image, const IntegralPoint& point) {
    const double x = static_cast<double>(point.x), y = static_cast<double>(point.y);
    if (!image.extent().contains(cg::Point{x, y})) {
        return std::nullopt;
    }
    auto raster = SurfaceImageAccumulator<Element>::make(qtk::unitSquare());
    if (!raster) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    return samplePixel(*raster, image, x, y);
}

} // namespace

ColorSampler::ColorSampler()
    : m_colorSampler(SurfaceImageAccumulator<PixelRGBA32>::make(qtk::unitSquare(), std::string(colorSamplerTitle))) {
    if (!m_colorSampler) {
        CI_FATAL("Cannot make the colour sampler's surface.");
    }
}

std::optional<PixelRGBA32> ColorSampler::sample(const ci::Image& image, const cg::Point& point) {
    if (!image.extent().contains(point)) {
        return std::nullopt;
    }
    return samplePixel(*m_colorSampler, image, std::floor(point.x), std::floor(point.y));
}

std::optional<PixelRGBA32> color(const ci::Image& image, const IntegralPoint& point) {
    return sampleWithFreshRaster<PixelRGBA32>(image, point);
}

std::optional<float> grayValue(const ci::Image& image, const IntegralPoint& point) {
    const auto pixel = sampleWithFreshRaster<PixelGray32>(image, point);
    return pixel ? std::optional<float>(pixel->grayComponent) : std::nullopt;
}

} // namespace qic
