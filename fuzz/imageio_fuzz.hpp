// The body shared by the image decoder fuzz targets: one decoder over the input, every
// image's properties, metadata and pixels, under a small pixel cap. Only ImageIOError may
// leave the decoder.
#pragma once

#include "Platform/imageio/Codec_p.hpp"

#include <cstddef>
#include <cstdint>

namespace imageio::fuzz {

using Factory = std::unique_ptr<ImageSourceDecoder> (*)(const Bytes&, std::uint64_t);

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
            (void)decoder->auxiliary(i, AuxiliaryDataType::disparity, cap);
        }
    } catch (const ImageIOError&) {
    }
    return 0;
}

} // namespace imageio::fuzz
