/*
 * Reads one pixel of an image by rendering it alone into a 1 × 1 raster and copying its bytes out.
 * A position outside the image's extent gives none before anything is rendered. ColorSampler
 * overwrites one kept raster at each sample, so calls on the same object must not overlap; the
 * free functions make a raster per call instead.
 */
#include "QuorvinImageCore/Filters/ColorSampler.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/ImageAccumulator.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <cmath>
#include <cstring>

namespace qic {

namespace {

// Renders the pixel at (px, py) alone into the 1 × 1 raster: moved to the origin by whole
// pixels (no resampling) and cropped to the unit square, so only its region is computed.
void renderPixel(ci::ImageAccumulator& raster, const ci::Image& image, double px, double py) {
    raster.setImage(image.offset(-px, -py).cropped(qtk::unitSquare()), qtk::unitSquare());
}

template <typename T>
T readPixel(const ci::ImageAccumulator& raster) {
    // Copies sizeof(T) bytes from the raster's start, so T must match its format: PixelRGBA32 with
    // RGBAf, float with Lf.
    ci::Surface& surface = *raster.surface();
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    T value;
    std::memcpy(&value, surface.baseAddress(), sizeof value);
    return value;
}

std::shared_ptr<ci::ImageAccumulator> freshRaster(ci::Format format) {
    auto raster = ci::ImageAccumulator::make(qtk::unitSquare(), format);
    // Thrown rather than returned as none, so that an empty result from color() or grayValue()
    // means only a point outside the extent.
    if (!raster)
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    return raster;
}

} // namespace

ColorSampler::ColorSampler() : m_colorSampler(ci::ImageAccumulator::make(qtk::unitSquare(), ci::Format::RGBAf)) {
    // Checked once here, since sample() dereferences the raster without a test.
    if (!m_colorSampler)
        CI_FATAL("Cannot make the colour sampler's raster.");
}

std::optional<PixelRGBA32> ColorSampler::sample(const ci::Image& image, const cg::Point& point) {
    if (!image.extent().contains(point))
        return std::nullopt;
    // Rounds down, not towards zero: x = 2.7 reads pixel 2 and x = -0.5 reads pixel -1, where a
    // cast would give 0.
    renderPixel(*m_colorSampler, image, std::floor(point.x), std::floor(point.y));
    return readPixel<PixelRGBA32>(*m_colorSampler);
}

std::optional<PixelRGBA32> color(const ci::Image& image, const IntegralPoint& point) {
    const double x = static_cast<double>(point.x), y = static_cast<double>(point.y);
    if (!image.extent().contains(cg::Point{x, y}))
        return std::nullopt;
    auto raster = freshRaster(ci::Format::RGBAf);
    renderPixel(*raster, image, x, y);
    return readPixel<PixelRGBA32>(*raster);
}

std::optional<float> grayValue(const ci::Image& image, const IntegralPoint& point) {
    const double x = static_cast<double>(point.x), y = static_cast<double>(point.y);
    if (!image.extent().contains(cg::Point{x, y}))
        return std::nullopt;
    auto raster = freshRaster(ci::Format::Lf);
    renderPixel(*raster, image, x, y);
    return readPixel<float>(*raster);
}

} // namespace qic
