// Rendering helpers for the image-graph tests: read back working values of a recipe.
#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qic::test {

inline const ci::Context& testContext() {
    static const ci::Context context;
    return context;
}

// Premultiplied float RGBA of the rectangle, rows from the top down.
inline std::vector<float> renderRGBAf(const ci::Image& image, const cg::Rect& rect) {
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    testContext().render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    return pixels;
}

inline std::array<float, 4> pixelAt(const ci::Image& image, double x, double y) {
    const auto p = renderRGBAf(image, {x, y, 1, 1});
    return {p[0], p[1], p[2], p[3]};
}

} // namespace qic::test

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Surface.hpp"

#include <optional>
#include <stdexcept>

namespace qic::test {

// An image whose every render fails with "render refused".
inline ci::Image failingImage(const cg::Rect& extent) {
    auto kernel = std::make_shared<ci::ProcessorKernel>();
    kernel->name = "failing";
    kernel->process = [](auto, const auto&, const auto&) { throw std::runtime_error("render refused"); };
    return ci::ProcessorKernel::apply(kernel, extent, {}, {});
}

// Lowers the surface maximum for one test.
class SurfaceMaximumOverride {
public:
    explicit SurfaceMaximumOverride(std::int64_t maximum) { ci::Surface::setPropertyMaximumForTesting(maximum); }
    ~SurfaceMaximumOverride() { ci::Surface::setPropertyMaximumForTesting(std::nullopt); }
    SurfaceMaximumOverride(const SurfaceMaximumOverride&) = delete;
    SurfaceMaximumOverride& operator=(const SurfaceMaximumOverride&) = delete;
};

} // namespace qic::test
