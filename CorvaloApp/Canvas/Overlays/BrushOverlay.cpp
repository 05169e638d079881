/*
 * Sizes a brush sample through the image kit and tints one with a single colour-matrix filter.
 */
#include "CorvaloApp/Canvas/Overlays/BrushOverlay.hpp"

#include "Platform/ci/Values.hpp"
#include "QuorvinImageKit/PaintingTools/BrushOutline.hpp"

namespace corvalo {

ci::Image brushSampleImage(const ci::Image& sample, double brushSize, double zoomFactor) {
    return qik::zoomedBrushSample(sample, brushSize, zoomFactor);
}

ci::Image redBrushSample(const ci::Image& sample, double opacity) {
    // Red keeps the filter's default, so a white dab of alpha 0.8 at opacity 0.5 comes out red at
    // alpha 0.4.
    return sample.applyingFilter("CIColorMatrix", {{"inputGVector", ci::Vector{0, 0, 0, 0}},
                                                   {"inputBVector", ci::Vector{0, 0, 0, 0}},
                                                   {"inputAVector", ci::Vector{0, 0, 0, opacity}}});
}

} // namespace corvalo
