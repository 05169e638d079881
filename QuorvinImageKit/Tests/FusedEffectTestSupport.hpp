// The scenes of the tests that hold a layer effect's fused kernel to the image the general
// image operations compose: a square shape of premultiplied pixels on a layer of its own, how
// many pixels a named kernel drew in a render, and the largest difference of two renders.
#pragma once

#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qiktest {

// A square of `side` pixels, premultiplied, bottom-up: `colour` at each pixel's coverage.
inline ci::Image fusedEffectShape(std::int64_t side, std::array<float, 3> colour,
                                  const std::function<float(std::int64_t, std::int64_t)>& coverage) {
    std::vector<citest::Px> pixels(static_cast<std::size_t>(side * side));
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            const float a = coverage(x, y);
            pixels[static_cast<std::size_t>(y * side + x)] = {colour[0] * a, colour[1] * a, colour[2] * a, a};
        }
    }
    return citest::floatImage(side, side, pixels);
}

// A page of `size` without undo whose one layer holds `shape` with its lower left corner at
// `origin`, in sixteen-bit pixels.
struct FusedEffectScene {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();

    FusedEffectScene(const ci::Image& shape, qic::IntegralSize size, cg::Point origin) {
        page->undoManager()->disableUndoRegistration();
        page->setSize(size);
        page->rootLayer()->addLayer(layer);
        const cg::Rect rect{origin.x, origin.y, shape.extent().size.width, shape.extent().size.height};
        canvasOf(*layer).setPixels(shape.offset(origin.x, origin.y), rect, qik::CoordinateSpace::page, 16);
    }
};

// How many pixels the kernel of this name drew rendering the rectangle of the image.
inline std::int64_t fusedKernelPixels(const ci::Context& context, const ci::Image& image, const cg::Rect& rect,
                                      const std::string& kernel) {
    ci::RenderStatistics statistics;
    (void)citest::renderFloat(context, image, rect, &statistics);
    return statistics.pixelsOf(kernel);
}

// The largest difference of any component over the rectangle.
inline float largestRenderDifference(const ci::Context& context, const ci::Image& a, const ci::Image& b,
                                     const cg::Rect& rect) {
    const citest::Pixels pa = citest::renderFloat(context, a, rect), pb = citest::renderFloat(context, b, rect);
    float worst = 0;
    for (std::size_t i = 0; i < pa.data.size(); ++i) {
        worst = std::max(worst, std::abs(pa.data[i] - pb.data[i]));
    }
    return worst;
}

} // namespace qiktest
