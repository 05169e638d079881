// A tool overlay drawn into a transparent bitmap of the view's size, y up as the canvas view
// sets its overlay context up.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/ColorSpace.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace qiktest {

class OverlayBitmap {
public:
    explicit OverlayBitmap(std::size_t side)
        : m_side(side), m_data(side * side * 4),
          m_context(cg::BitmapContext::make(m_data, side, side, 8, side * 4, cg::ColorSpace::sRGB(), 1)) {}
    cg::BitmapContext& context() { return *m_context; }
    // RGBA at a view point (y up).
    [[nodiscard]] std::array<int, 4> at(std::size_t x, std::size_t y) const {
        const std::size_t i = ((m_side - 1 - y) * m_side + x) * 4;
        return {static_cast<int>(m_data[i]), static_cast<int>(m_data[i + 1]), static_cast<int>(m_data[i + 2]),
                static_cast<int>(m_data[i + 3])};
    }
    [[nodiscard]] bool isBlank() const {
        return std::ranges::all_of(m_data, [](std::byte b) { return b == std::byte{0}; });
    }

private:
    std::size_t m_side;
    std::vector<std::byte> m_data;
    std::unique_ptr<cg::BitmapContext> m_context;
};

} // namespace qiktest
