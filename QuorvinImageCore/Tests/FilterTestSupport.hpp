// Rendering helpers of the filter tests: a rectangle of an image as premultiplied float
// RGBA, rows from the bottom up so that pixel (x, y) of the rectangle is at(x, y).
#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qic::test {

struct Pixels {
    cg::Rect rect;
    std::vector<float> data;
    [[nodiscard]] const float* at(std::int64_t x, std::int64_t y) const {
        const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
        const std::int64_t column = x - static_cast<std::int64_t>(rect.minX());
        const std::int64_t row = h - 1 - (y - static_cast<std::int64_t>(rect.minY()));
        return data.data() + 4 * (row * w + column);
    }
    [[nodiscard]] float red(std::int64_t x, std::int64_t y) const { return at(x, y)[0]; }
};

inline Pixels render(const ci::Image& image, const cg::Rect& rect, ci::RenderStatistics* statistics = nullptr) {
    static const ci::Context context;
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    Pixels p{rect, std::vector<float>(static_cast<std::size_t>(w * h * 4))};
    context.render(
        image, rect,
        ci::RenderDestination::memory(p.data.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf), {},
        statistics);
    return p;
}

inline ci::Image patch(const ci::Color& c, const cg::Rect& r) { return ci::Image::constant(c).cropped(r); }

// A bitmap image of float RGBA pixels given bottom row first, extent (0, 0, w, h).
inline ci::Image floatImage(std::int64_t w, std::int64_t h, const std::vector<float>& bottomUp) {
    std::vector<float> topDown(bottomUp.size());
    for (std::int64_t y = 0; y < h; ++y) {
        std::copy_n(bottomUp.begin() + 4 * w * y, 4 * w, topDown.begin() + 4 * w * (h - 1 - y));
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(topDown.data());
    return ci::Image::fromBitmap({bytes, topDown.size() * sizeof(float)}, static_cast<std::size_t>(w) * 16, w, h,
                                 ci::Format::RGBAf);
}

} // namespace qic::test
