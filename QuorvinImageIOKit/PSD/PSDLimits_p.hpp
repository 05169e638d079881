// Limits that a PSD reader checks before it allocates or decodes.
#pragma once

#include <cstdint>
#include <string_view>

#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageIOKit/PSD/PSDCompressionType.hpp"

namespace qio::detail {

// Header width and height, for PSD and PSB alike.
inline constexpr std::int64_t maximumImageDimension = 300000;
// Fixed fields of a layer record without channels and without extra data.
inline constexpr std::int64_t minimumLayerRecordBytes = 16 + 2 + 4 + 4 + 4 + 4;
// Decoded bytes of one channel: twice a 32767 x 32767 float plane, the largest a page holds.
inline constexpr std::int64_t maximumDecodedChannelBytes = std::int64_t(1) << 33;
// The most a compressed byte can expand to: a PackBits run packet turns 2 bytes into 128;
// deflate's limit is 1032 to 1 (plus the stream's few bytes of framing).
inline constexpr std::int64_t maximumPackBitsExpansion = 64;
inline constexpr std::int64_t maximumDeflateExpansion = 1032;
inline constexpr std::int64_t deflateFramingBytes = 64;

// Whether a tagged block has an 8-byte length. "8B64" blocks always do; in PSB files the
// blocks of these keys do as well under "8BIM", as every editor writes them.
[[nodiscard]] bool hasLongLength(std::string_view signature, std::string_view key, bool bigFile);

// Bytes per sample of a document depth; throws readCorruptFile for depths other than 8,
// 16 and 32, which have no component type.
[[nodiscard]] std::int64_t bytesPerSample(std::int64_t bitDepth);

// A big-endian channel of the document depth's component type holding these bytes.
[[nodiscard]] qic::AnyChannelData makeStoredChannel(std::int64_t bitDepth, std::vector<std::uint8_t> bytes,
                                                    PSDCompressionType compression);

// Throws readCorruptFile when a plane of width x height samples of the given size is larger
// than the memory cap or than the compressed bytes can expand to.
void checkDecodedSize(std::int64_t width, std::int64_t height, std::int64_t sampleBytes, PSDCompressionType compression,
                      std::int64_t compressedBytes);

} // namespace qio::detail
