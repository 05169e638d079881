// The body shared by the image decoder fuzz targets: one decoder over the input, every
// image's properties, metadata and pixels (into its own buffer and into the caller's), under
// a small pixel cap. Only ImageIOError may
// leave the decoder.
#pragma once

#include "Platform/imageio/Codec_p.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace imageio::fuzz {

using Factory = std::unique_ptr<ImageSourceDecoder> (*)(const Bytes&, std::uint64_t);

// The rows again into the caller's memory: a window of two rows where the decoder fills
// windows (each band must arrive whole, in order, inside the image), every row otherwise.
inline void decodeIntoWindow(ImageSourceDecoder& decoder, std::size_t index, std::uint64_t cap) {
    ByteVector memory;
    std::uint32_t height = 0;
    std::uint32_t next = 0;
    const RowDestinationRequest request = [&](const Image& description, std::uint32_t bandRows) {
        height = description.height;
        const std::uint32_t rows = bandRows == 0 ? description.height : std::max(bandRows, 2u);
        memory.assign(description.bytesPerRow * rows, 0);
        RowDestination destination{memory.data(), description.bytesPerRow};
        if (bandRows != 0) {
            destination.windowRows = rows;
            destination.bandWritten = [&, rows](std::uint32_t first, std::uint32_t count) {
                if (first != next || count == 0 || count > rows || count > height - first) {
                    std::abort();
                }
                next = first + count;
            };
        }
        return std::optional<RowDestination>(destination);
    };
    (void)decoder.decodeInto(index, cap, request);
    // A decode that ends well has handed on every row.
    if (next != 0 && next != height) {
        std::abort();
    }
}

inline int run(Factory make, const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t cap = std::uint64_t(64) << 20;
    try {
        const Bytes bytes(std::span<const std::uint8_t>(data, size));
        auto decoder = make(bytes, cap);
        const std::size_t n = std::min<std::size_t>(decoder->count(), 8);
        for (std::size_t i = 0; i < n; ++i) {
            const FrameInfo& info = decoder->info(i);
            (void)propertiesFromBlocks(info.blocks);
            (void)Metadata::fromBlocks(info.blocks.exif.span(), info.blocks.iptc, info.blocks.xmp);
            (void)iccProfileDescription(info.icc.span());
            (void)decoder->decode(i, cap);
            decodeIntoWindow(*decoder, i, cap);
            (void)decoder->auxiliary(i, AuxiliaryDataType::disparity, cap);
        }
    } catch (const ImageIOError&) {
    }
    return 0;
}

} // namespace imageio::fuzz
