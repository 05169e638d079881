#include "Platform/ci/FloodFill.hpp"

#include <cstring>
#include <vector>

namespace ci {

bool floodFill32(void* base, std::int64_t width, std::int64_t height, std::size_t bytesPerRow, std::int64_t seedX,
                 std::int64_t seedRow, std::array<std::uint8_t, 4> newValue) {
    if (!base || width < 1 || height < 1 || bytesPerRow < static_cast<std::size_t>(width) * 4 || seedX < 0 ||
        seedRow < 0 || seedX >= width || seedRow >= height) {
        return false;
    }
    auto* bytes = static_cast<std::byte*>(base);
    const auto row = [&](std::int64_t y) {
        return reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::size_t>(y) * bytesPerRow);
    };
    std::uint32_t fill;
    std::memcpy(&fill, newValue.data(), 4);
    const std::uint32_t target = row(seedRow)[seedX];
    if (target == fill) {
        return true; // already the new value: nothing would change
    }
    // Spans [x0, x1] of row y whose neighbours in row y + dy are still to be looked at.
    struct Span {
        std::int64_t x0, x1, y;
    };
    std::vector<Span> stack;
    const auto fillSpan = [&](std::int64_t x, std::int64_t y) {
        std::uint32_t* r = row(y);
        std::int64_t x0 = x, x1 = x;
        while (x0 > 0 && r[x0 - 1] == target) {
            --x0;
        }
        while (x1 + 1 < width && r[x1 + 1] == target) {
            ++x1;
        }
        for (std::int64_t i = x0; i <= x1; ++i) {
            r[i] = fill;
        }
        stack.push_back({x0, x1, y});
    };
    fillSpan(seedX, seedRow);
    while (!stack.empty()) {
        const Span s = stack.back();
        stack.pop_back();
        for (const std::int64_t ny : {s.y - 1, s.y + 1}) {
            if (ny < 0 || ny >= height) {
                continue;
            }
            const std::uint32_t* r = row(ny);
            for (std::int64_t x = s.x0; x <= s.x1; ++x) {
                if (r[x] == target) {
                    fillSpan(x, ny);
                    // The span just filled covers x up to its end; go on after it.
                    x = stack.back().x1;
                }
            }
        }
    }
    return true;
}

} // namespace ci
