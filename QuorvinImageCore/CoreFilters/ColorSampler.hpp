// The value of one pixel of an image recipe, got by rendering just that pixel into a 1 × 1
// float surface accumulator and reading it back: the working values (premultiplied device RGB), neither
// converted nor unpremultiplied. A point outside the image's extent (half-open: the right
// and top edges are outside) gives no value and renders nothing. Render errors are thrown.
//
// ColorSampler keeps its one raster for its whole life, so repeated samples under a moving
// pointer make no new raster; one sampler is used by one thread at a time. color(at:) and
// grayValue(at:) make a raster per call and may run on any thread at once.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qic {

inline constexpr std::string_view colorSamplerTitle = "QuorvinImageCore.ColorSampler";

class ColorSampler {
public:
    // Stops the program when its 1 × 1 raster cannot be made: it cannot work without it.
    ColorSampler();

    // The pixel whose square holds the point (coordinates rounded down).
    [[nodiscard]] std::optional<PixelRGBA32> sample(const ci::Image& image, const cg::Point& point);
    // The same on the image's recipe, whatever its intent.
    [[nodiscard]] std::optional<PixelRGBA32> sample(const Image& image, const cg::Point& point) {
        return sample(image.ciImage(), point);
    }

private:
    std::shared_ptr<SurfaceImageAccumulator<PixelRGBA32>> m_colorSampler;
};

// The pixel at the point. Throws ImageCoreError memoryError when the raster cannot be made.
[[nodiscard]] std::optional<PixelRGBA32> color(const ci::Image& image, const IntegralPoint& point);
// The one-channel rendering (the red component) of the pixel at the point; memoryError as
// above.
[[nodiscard]] std::optional<float> grayValue(const ci::Image& image, const IntegralPoint& point);

} // namespace qic
