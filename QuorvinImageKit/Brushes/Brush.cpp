#include "QuorvinImageKit/Brushes/Brush.hpp"

#include "Platform/ci/Format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qik {

void Brush::setSize(double size) { m_size = std::max(1.0, size); }

ci::Image Brush::brushSample() const {
    // The disc is drawn once at its size, with its edge pixels covered as much as the
    // circle covers them (4 × 4 samples each), then squeezed and turned as a recipe.
    const auto side = static_cast<std::int64_t>(std::ceil(m_size));
    const double radius = m_size / 2;
    const double centre = static_cast<double>(side) / 2;
    std::vector<std::byte> pixels(static_cast<std::size_t>(side * side * 4));
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = static_cast<double>(x) + (sx + 0.5) / 4 - centre;
                    const double py = static_cast<double>(y) + (sy + 0.5) / 4 - centre;
                    inside += px * px + py * py <= radius * radius ? 1 : 0;
                }
            }
            const auto level = static_cast<std::byte>(std::lround(inside * 255.0 / 16));
            const auto at = static_cast<std::size_t>((y * side + x) * 4);
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), 4, level);
        }
    }
    const double roundness = std::clamp(m_roundness, 1 / m_size, 1.0);
    const cg::AffineTransform placed = cg::AffineTransform::rotation(m_angle * std::numbers::pi / 180)
                                           .scaledBy(1, roundness)
                                           .translatedBy(-centre, -centre);
    return ci::Image::fromBitmap(pixels, static_cast<std::size_t>(side * 4), side, side, ci::Format::RGBA8)
        .transformed(placed);
}

} // namespace qik
