// Vector mask blocks written byte by byte as the layered file holds them, for the tests that
// read them into layer masks and write them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qiktest {

// Whether the block opens with a fill rule record, as the authoring editor writes it: six
// records make the block a multiple of four bytes, the writer's padding, so that it reads
// back byte for byte.
enum class VectorMaskFillRule { absent, first };

// A vector mask block of one closed rectangle in a square document of `side` pixels (path
// points are fractions of the document's size).
inline std::vector<std::uint8_t> vectorMaskRectangleBlock(std::uint32_t flags, double x0, double y0, double x1,
                                                          double y1, double side, VectorMaskFillRule fillRule) {
    std::vector<std::uint8_t> b;
    const auto u16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xffff);
    };
    const auto fixed = [&](double v) { u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v * (1 << 24)))); };
    u32(3);
    u32(flags);
    std::size_t at = b.size();
    if (fillRule == VectorMaskFillRule::first) {
        u16(6);
        b.resize(at + 26, 0);
        at = b.size();
    }
    u16(0);
    u16(4);
    u16(1);
    b.resize(at + 26, 0);
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        at = b.size();
        u16(1);
        for (int i = 0; i < 3; ++i) {
            fixed(y / side);
            fixed(x / side);
        }
        b.resize(at + 26, 0);
    }
    return b;
}

} // namespace qiktest
