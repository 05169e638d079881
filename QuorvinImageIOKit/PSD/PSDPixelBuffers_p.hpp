// Pixel buffers of PSD channels: the colour buffer of a composite or layer (red, green,
// blue, transparency) and the grey buffer of a mask or extra alpha channel, of the pixel
// type of the document's depth; colour in a surface raster, grey in a byte raster. The
// channels are decoded straight into the raster and left as they were stored, so that the
// caller lends its own instead of copying them.
#pragma once

#include <cstdint>
#include <vector>

#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

namespace qio::detail {

// Four channels in the order red, green, blue, transparency. Throws the pixel model's
// error when they do not decode to the size.
[[nodiscard]] qic::AnyPixelBuffer makeColorBuffer(std::int64_t bitDepth, const qic::IntegralSize& size,
                                                  std::vector<qic::AnyChannelData>& channels);
[[nodiscard]] qic::AnyPixelBuffer makeGrayBuffer(std::int64_t bitDepth, const qic::IntegralSize& size,
                                                 qic::AnyChannelData& channel);
// An 8-bit plane of width x height, host order, uncompressed and unfiltered, RLE-packed row
// by row into the bytes and row counts ChannelData::compress makes, leaving it big-endian.
// The rows are packed into a buffer the calling thread keeps, so that a plane that does not
// get shorter is neither copied nor given fresh memory: with `discard`, it stays plain.
void packRows(qic::ChannelData<std::uint8_t>& channel, std::int64_t width, std::int64_t height,
              qic::IneffectiveCompression ineffective);
// Width x height fully opaque samples (255, 65535 or 1.0), big-endian: RLE rows for 8 and
// 16 bits, uncompressed floats.
[[nodiscard]] qic::AnyChannelData opaqueChannel(std::int64_t bitDepth, std::int64_t width, std::int64_t height);

} // namespace qio::detail
