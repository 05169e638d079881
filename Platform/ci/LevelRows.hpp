// Reading an image's 8-bit levels where they lie instead of rendering it: for work that tests
// pixels one by one (a seed fill) and would otherwise widen every tile to floats and back.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"

#include <cstdint>
#include <functional>

namespace ci {

// Levels of a rectangle: image row y (from the bottom, as everywhere) starts at
// data + (y − y0) · stride bytes (negative for rows kept top-down), pixel x a pixel's bytes on
// from there, components in `order`: RGBA8, BGRA8 or ARGB8, each level standing for level / 255
// of a premultiplied component, or RGBA16 (16-bit components in the machine's byte order),
// each standing for level / 65535.
struct LevelRows {
    const std::uint8_t* data = nullptr;
    std::int64_t stride = 0;
    std::int64_t x0 = 0, y0 = 0, width = 0, height = 0;
    Format order = Format::RGBA8;
    // The levels stand for the image only at pixels whose alpha level is 255 (a layer over an
    // opaque ground); elsewhere it holds other values.
    bool onlyWhereOpaque = false;
    [[nodiscard]] std::int64_t pixelBytes() const { return order == Format::RGBA16 ? 8 : 4; }
    [[nodiscard]] const std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return data + (y - y0) * stride + pixelBytes() * (x - x0);
    }
};

// When every float a render of the image gives over rect (made integral) is an 8-bit level /
// 255 or a 16-bit one / 65535 with no other step (a bitmap or surface of 8-bit or RGBA16
// pixels, crops, whole-pixel shifts and
// upside-down flips of it, source over a clear background), or is so wherever the levels are
// opaque (source over one colour), and rect lies inside its pixels:
// calls read with those levels, in place where they lie (under the surfaces' read locks, so
// read must not write them) or else a copy, and returns true. Otherwise returns false without
// calling read. The levels are those a render started now would read.
bool readLevels(const Image& image, const cg::Rect& rect, const std::function<void(const LevelRows&)>& read);

} // namespace ci
