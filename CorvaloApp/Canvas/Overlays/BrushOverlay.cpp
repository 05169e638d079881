#include "CorvaloApp/Canvas/Overlays/BrushOverlay.hpp"

#include "Platform/ci/Values.hpp"

#include <cstdint>

namespace corvalo {

ci::Image brushSampleImage(const ci::Image& sample, double brushSize, double zoomFactor) {
    const ci::Image flipped = sample.transformed({1, 0, 0, -1, 0, 0});
    if (zoomFactor < 2) {
        return flipped.transformed(cg::AffineTransform::scale(zoomFactor, zoomFactor));
    }
    const bool odd = static_cast<std::int64_t>(brushSize) % 2 != 0;
    ci::Image image = odd ? flipped.offset(0.5, 0.5) : flipped;
    image = image.samplingNearest().transformed(cg::AffineTransform::scale(zoomFactor, zoomFactor));
    return odd ? image.offset(-0.5 * zoomFactor, -0.5 * zoomFactor) : image;
}

ci::Image redBrushSample(const ci::Image& sample, double opacity) {
    return sample.applyingFilter("CIColorMatrix", {{"inputGVector", ci::Vector{0, 0, 0, 0}},
                                                   {"inputBVector", ci::Vector{0, 0, 0, 0}},
                                                   {"inputAVector", ci::Vector{0, 0, 0, opacity}}});
}

} // namespace corvalo
