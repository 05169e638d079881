// Rasters for the pixel-buffer tests, built from a function of (x, y) through stored channels.
#pragma once

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageCore/Tests/ChannelTestSupport.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qic::test {

// storedChannels makes big-endian bytes by reversing each native component, which is right only
// where the host itself is little-endian.
static_assert(std::endian::native == std::endian::little);

// Big-endian stored channels (red, green, blue, alpha or grey) of w × h pixels, rows top first.
template <Pixel P, typename F>
std::vector<ChannelData<typename P::ComponentType>> storedChannels(std::int64_t w, std::int64_t h, F pixelAt) {
    using C = typename P::ComponentType;
    std::vector<std::vector<C>> planes(P::componentCount);
    for (std::int64_t row = 0; row < h; ++row) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Rows are written top first while pixelAt counts y from the bottom: with h = 3, row 0
            // asks for y = 2 and row 2 for y = 0.
            const P p = pixelAt(x, h - 1 - row);
            C components[P::componentCount];
            // Reads the components in memory order, which relies on P being its components and
            // nothing else, with no padding.
            std::memcpy(components, &p, sizeof(P));
            for (int c = 0; c < P::componentCount; ++c) {
                // Memory order → stored order: alpha-first pixels keep alpha at the end.
                const int stored = P::alphaInfo == PixelAlphaInfo::first ? (c + 3) % 4 : c;
                // With alpha first, c = 0 (alpha) goes to plane 3 and c = 1 (red) to plane 0;
                // other layouts keep their index.
                planes[static_cast<std::size_t>(stored)].push_back(components[c]);
            }
        }
    }
    std::vector<ChannelData<C>> channels;
    for (const auto& plane : planes) {
        std::vector<std::uint8_t> bytes(plane.size() * sizeof(C));
        for (std::size_t i = 0; i < plane.size(); ++i) {
            const C v = plane[i];
            std::uint8_t raw[sizeof(C)];
            std::memcpy(raw, &v, sizeof(C));
            for (std::size_t b = 0; b < sizeof(C); ++b) {
                // A 16-bit 0x1234 lies in memory as 34 12 and is written as 12 34; one-byte
                // components come out unchanged.
                bytes[i * sizeof(C) + b] = raw[sizeof(C) - 1 - b];
            }
        }
        channels.emplace_back(std::move(bytes), ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                              PredictionType::none);
    }
    return channels;
}

template <Pixel P, typename F>
PixelBuffer<P> makeBuffer(std::int64_t w, std::int64_t h, F pixelAt, std::string title = "test") {
    auto channels = storedChannels<P>(w, h, pixelAt);
    // The false turns off the 16-bit expansion, so samples reach the pixels exactly as pixelAt
    // gave them.
    return PixelBuffer<P>(IntegralSize(w, h), channels, false, std::move(title));
}

template <Pixel P, typename F>
SurfacePixelBuffer<P> makeSurfaceBuffer(std::int64_t w, std::int64_t h, F pixelAt, std::string title = "test") {
    auto channels = storedChannels<P>(w, h, pixelAt);
    return SurfacePixelBuffer<P>(IntegralSize(w, h), channels, false, std::move(title));
}

template <typename F>
void expectImageCoreError(ImageCoreErrorCode code, F&& f) {
    try {
        f();
        // Records a failure without throwing, so it does not land in the catch below. An exception
        // of another type leaves this helper and fails the calling test.
        ADD_FAILURE() << "expected ImageCoreError " << static_cast<int>(code);
    } catch (const ImageCoreError& error) {
        EXPECT_EQ(error.code(), code);
    }
}

} // namespace qic::test
