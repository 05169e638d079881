// The colour convention of the composite in the image data section. Where the composite is
// transparent, files store its colour matted against white, C' = C·a + (1 − a), beside the
// transparency channel; readers take the colour back out of the matte.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

namespace qio::detail {

// Red, green, blue and transparency channels of one component type, host order,
// uncompressed: the colour becomes matted against white.
void matteAgainstWhite(std::vector<qic::AnyChannelData>& channels);
// The inverse on the same kind of channels: C = (C' − (1 − a)) / a, clamped to 0 ... 1,
// where a > 0; colour under a = 0 is left as stored.
void removeWhiteMatte(std::vector<qic::AnyChannelData>& channels);
// Whether every sample of a host-order, uncompressed channel is the greatest level.
[[nodiscard]] bool isOpaque(const qic::AnyChannelData& transparency);

// The merged image's channels as the image data section stores them: red, green and blue
// matted against white, then the transparency where it is kept, each compressed as a
// whole. A channel's bytes are its pieces in order, and its row counts where it is packed.
struct PSDMergedChannels {
    bool opaque = true;
    std::vector<std::vector<std::int64_t>> rowCounts;
    std::vector<std::vector<std::span<const std::uint8_t>>> pieces;
    // What the pieces lie in.
    std::vector<qic::AnyChannelData> channels;
    std::unique_ptr<std::uint8_t[]> packedRows;
};
// From a colour buffer of straight colour (red, green, blue, transparency), compressed with
// `compression` (RLE or none), ineffective compression kept. The transparency is kept when
// `keepTransparency` and it is not opaque. Throws writeParameterError for a buffer of
// another form.
[[nodiscard]] PSDMergedChannels mergedChannels(const qic::AnyPixelBuffer& image,
                                               qic::ChannelDataCompressionType compression, bool keepTransparency);
// The most bytes the merged image's four channels take in the image data section, row
// counts included.
[[nodiscard]] std::int64_t mergedImageBound(std::int64_t width, std::int64_t height, std::int64_t bitDepth,
                                            qic::ChannelDataCompressionType compression, bool bigFile);

} // namespace qio::detail
