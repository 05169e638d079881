// Generated pictures. clouds paints a grey fractal plasma (diamond-square) into a square
// buffer whose side is the next 2^k + 1 (k ≥ 1) at or above the larger side asked for; the
// pixel type alone decides the depth. Unseeded: every call gives another cloud. Any
// thread; nothing is kept between calls.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"

#include <optional>

namespace qic {

class Renderer {
public:
    // An opaque grey cloud whose four corners are 0.5, or none when a side below 1 is asked
    // for, or the pixels cannot be had. A side that is not finite is a programming error.
    // `bitDepth` is accepted and not used.
    template <RGBAPixel P>
    [[nodiscard]] static std::optional<PixelBuffer<P>> clouds(const cg::Size& size, int bitDepth);
};

extern template std::optional<PixelBuffer<PixelARGB8>> Renderer::clouds<PixelARGB8>(const cg::Size&, int);
extern template std::optional<PixelBuffer<PixelRGBA16>> Renderer::clouds<PixelRGBA16>(const cg::Size&, int);
extern template std::optional<PixelBuffer<PixelRGBA32>> Renderer::clouds<PixelRGBA32>(const cg::Size&, int);

} // namespace qic
