// Records, pixel buffers and file inspection for the writer tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

namespace qio::test {

// A level of 0...1 as one host-order sample of the depth.
inline void storeLevel(std::uint8_t* out, double level, std::int64_t depth) {
    // Any depth other than 8 or 16 falls through to the float branch, so callers are expected to
    // pass 8, 16 or 32.
    if (depth == 8) {
        // The cast truncates instead of rounding: a level of 0.5 becomes 127 here and 32767 at 16
        // bits, and only level 1 reaches the full value. A level outside 0...1 would not fit the
        // integer types, so callers clamp first.
        out[0] = static_cast<std::uint8_t>(level * 255);
    } else if (depth == 16) {
        const auto v = static_cast<std::uint16_t>(level * 65535);
        // The sample is copied bytewise because `out` points into a byte vector. It stays in host
        // order until the buffer builders call convertToBigEndian().
        std::memcpy(out, &v, 2);
    } else {
        const auto v = static_cast<float>(level);
        std::memcpy(out, &v, 4);
    }
}

// A colour buffer of the depth with a pattern of the seed: a gradient with noise and a
// transparent corner, so that compression and transparency both matter.
inline qic::AnyPixelBuffer colorBuffer(std::int64_t depth, std::int64_t width, std::int64_t height, unsigned seed = 1) {
    // The sequence of std::mt19937 is fixed by the standard, so one seed gives the same pixels on
    // every run and platform. The plain remainder below keeps that property, which the standard
    // distributions do not promise.
    std::mt19937 noise(seed);
    const std::size_t sampleBytes = static_cast<std::size_t>(depth / 8);
    std::vector<std::vector<std::uint8_t>> planes(
        4, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * sampleBytes));
    for (int c = 0; c < 4; ++c) {
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < width; ++x) {
                // Alpha is exactly 0 for the six pixels with x + y < 3 and exactly 1 elsewhere;
                // mattedPlanesOf in the peer tests relies on there being nothing between. Colour
                // planes get a slope that grows with c, plus 0 to 4 steps of 1/255. The clamp is
                // needed: at 48 x 32, x = 40, y = 0, c = 2 gives 120 / 80 = 1.5.
                double level =
                    c == 3 ? (x + y < 3 ? 0.0 : 1.0)
                           : std::clamp((x * (c + 1) + y) / double(width + height) + (noise() % 5) / 255.0, 0.0, 1.0);
                // Planes are packed row by row without padding, so a sample's offset is its pixel
                // index times the sample size.
                storeLevel(planes[c].data() + static_cast<std::size_t>(y * width + x) * sampleBytes, level, depth);
            }
        }
    }
    const qic::IntegralSize size{width, height};
    // The element type is chosen at run time from the depth, while the buffer is a template, hence
    // the generic lambda. It moves the planes out, so it can run only once per call.
    const auto make = [&]<typename Element>() {
        using Component = typename Element::ComponentType;
        std::vector<qic::ChannelData<Component>> channels;
        for (auto& plane : planes) {
            qic::ChannelData<Component> channel(std::move(plane), qic::ChannelByteOrder::host,
                                                qic::ChannelDataCompressionType::none, qic::PredictionType::none);
            // The channel is first labelled with the order its bytes really have and then
            // converted; labelling host bytes as big-endian would swap the 16 and 32-bit samples
            // on little-endian machines.
            channel.convertToBigEndian();
            channels.push_back(std::move(channel));
        }
        return qic::AnyPixelBuffer(qic::PixelBuffer<Element>(size, channels, false, ""));
    };
    // The channels are handed over as red, green, blue, alpha at each depth, although the 8-bit
    // element type is named ARGB.
    if (depth == 8) {
        return make.template operator()<qic::PixelARGB8>();
    }
    if (depth == 16) {
        return make.template operator()<qic::PixelRGBA16>();
    }
    return make.template operator()<qic::PixelRGBA32>();
}

// A grey buffer of the depth: a ramp with noise.
inline qic::AnyPixelBuffer grayBuffer(std::int64_t depth, std::int64_t width, std::int64_t height, unsigned seed = 2) {
    std::mt19937 noise(seed);
    const std::size_t sampleBytes = static_cast<std::size_t>(depth / 8);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width * height) * sampleBytes);
    // The ramp's period is one sample longer than a row, so rows do not repeat. With width 40, row
    // 0 starts at 0/41, row 1 at 40/41 and row 2 at 39/41, which gives a diagonal pattern.
    for (std::int64_t i = 0; i < width * height; ++i) {
        const double level = std::clamp(double(i % (width + 1)) / double(width + 1) + (noise() % 3) / 255.0, 0.0, 1.0);
        storeLevel(plane.data() + static_cast<std::size_t>(i) * sampleBytes, level, depth);
    }
    // As in colorBuffer, the single plane is moved into the channel, so this lambda must not be
    // called twice.
    const auto make = [&]<typename Element>() {
        using Component = typename Element::ComponentType;
        std::vector<qic::ChannelData<Component>> channels;
        qic::ChannelData<Component> channel(std::move(plane), qic::ChannelByteOrder::host,
                                            qic::ChannelDataCompressionType::none, qic::PredictionType::none);
        channel.convertToBigEndian();
        channels.push_back(std::move(channel));
        return qic::AnyPixelBuffer(qic::PixelBuffer<Element>({width, height}, channels, false, ""));
    };
    if (depth == 8) {
        return make.template operator()<qic::PixelGray8>();
    }
    if (depth == 16) {
        return make.template operator()<qic::PixelGray16>();
    }
    return make.template operator()<qic::PixelGray32>();
}

// A buffer of one level everywhere (a grey one, or an opaque colour one).
inline qic::AnyPixelBuffer flatBuffer(std::int64_t depth, std::int64_t width, std::int64_t height, bool gray) {
    const auto fill = [&]<typename Element>() {
        using Component = typename Element::ComponentType;
        const std::size_t n = static_cast<std::size_t>(width * height);
        std::vector<qic::ChannelData<Component>> channels;
        for (int c = 0; c < Element::componentCount; ++c) {
            // Component(1) is the smallest non-zero step for integer samples but full white for
            // floats, so the brightness differs between depths. Index 3 is the alpha of a colour
            // element and gets the type's white value, which makes the buffer opaque.
            std::vector<Component> samples(n, c == 3 ? qic::ComponentTraits<Component>::whiteValue : Component(1));
            std::vector<std::uint8_t> bytes(n * sizeof(Component));
            std::memcpy(bytes.data(), samples.data(), bytes.size());
            qic::ChannelData<Component> channel(std::move(bytes), qic::ChannelByteOrder::host,
                                                qic::ChannelDataCompressionType::none, qic::PredictionType::none);
            channel.convertToBigEndian();
            channels.push_back(std::move(channel));
        }
        return qic::AnyPixelBuffer(qic::PixelBuffer<Element>({width, height}, channels, false, ""));
    };
    // Every depth other than 8 and 16 gives a 32-bit buffer, as in the other builders.
    switch (depth) {
    case 8:
        return gray ? fill.template operator()<qic::PixelGray8>() : fill.template operator()<qic::PixelARGB8>();
    case 16:
        return gray ? fill.template operator()<qic::PixelGray16>() : fill.template operator()<qic::PixelRGBA16>();
    default:
        return gray ? fill.template operator()<qic::PixelGray32>() : fill.template operator()<qic::PixelRGBA32>();
    }
}

// A pixel layer at (left, top) with a content image of its rectangle.
inline std::shared_ptr<PSDLayerWrapper> pixelLayer(std::int64_t depth, std::int64_t left, std::int64_t top,
                                                   std::int64_t width, std::int64_t height, unsigned seed = 1) {
    auto layer = std::make_shared<PSDLayerWrapper>(depth);
    // The rectangle takes top, left, bottom, right, with the last two exclusive. Left -4, top 6,
    // width 30 and height 20 become (6, -4, 26, 26).
    layer->contentsRect = PSDMacRect(top, left, top + height, left + width);
    // The image takes the same width and height as the rectangle; a test that changes one of them
    // must change the other.
    layer->contentImage = colorBuffer(depth, width, height, seed);
    return layer;
}

// The parts of a written file, found by walking its structure.
struct FileSections {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> colorModeData;
    // By id: the body without its pad byte, and whether a pad byte followed.
    std::multimap<std::int64_t, std::pair<std::vector<std::uint8_t>, bool>> resources;
    std::vector<std::uint8_t> layerAndMask;
    std::int64_t layerAndMaskLengthBytes = 0;
    // -1 marks a value not read yet, since 0 is a valid compression code (raw data).
    std::int64_t imageDataCompression = -1;
};

// Each section is found only by walking past the one before it, so the order of the reads is the
// file's layout. `big` must match how the file was written, because it decides the width of a
// length field. Signatures are read but not checked.
inline FileSections fileSections(const std::vector<std::uint8_t>& file, bool big) {
    FileSections s;
    PSDScanner scanner(file);
    s.header = scanner.scanData(26);
    // The four length bytes are consumed and not kept; colorModeData holds the body alone.
    s.colorModeData = scanner.scanData(scanner.scanInt32());
    const std::int64_t resourcesEnd = scanner.scanInt32() + scanner.offset();
    while (scanner.offset() < resourcesEnd) {
        (void)scanner.scanFourCharCode();
        const std::int64_t id = scanner.scanInt16();
        const std::int64_t nameLength = scanner.scanUInt8();
        // The name is a length byte plus text, padded so that both together are even. Length 0
        // skips 1 byte (2 in total), length 3 skips 3 (4 in total) and length 4 skips 5 (6 in
        // total).
        scanner.skip(nameLength + ((nameLength + 1) % 2));
        const std::int64_t size = scanner.scanInt32();
        auto body = scanner.scanData(size);
        // The stored size excludes the pad byte: a body of 5 bytes has size 5 and is followed by
        // one more byte. Without skipping it, the next resource would be read one byte off.
        const bool padded = size % 2 != 0;
        if (padded) {
            scanner.skip(1);
        }
        s.resources.emplace(id, std::make_pair(std::move(body), padded));
    }
    // The big format widens this section's length from 4 to 8 bytes.
    s.layerAndMaskLengthBytes = big ? 8 : 4;
    const std::int64_t length = big ? scanner.scanInt64() : scanner.scanInt32();
    s.layerAndMask = scanner.scanData(length);
    // The image data begins with its two-byte compression code; the pixel bytes after it are left
    // unread.
    s.imageDataCompression = scanner.scanUInt16();
    return s;
}

// Whether `needle` occurs in `haystack`, and how often.
inline std::size_t occurrences(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    std::size_t n = 0;
    // The search resumes one byte after each hit, so overlapping matches count: "aa" occurs twice
    // in "aaa". An empty needle matches at each position and gives the haystack's size.
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it) {
        ++n;
    }
    return n;
}

// No terminating zero is added, so the result can be used directly as a needle for occurrences().
inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The same pixels, whatever kind of raster holds them (rasters compare equal only within
// one kind, and surface rasters only by identity).
inline bool samePixels(const std::optional<qic::AnyPixelBuffer>& a, const std::optional<qic::AnyPixelBuffer>& b) {
    // Two absent buffers count as the same, one absent buffer does not.
    if (!a || !b) {
        return !a && !b;
    }
    const qic::IntegralSize size = (*a)->size();
    // Sizes must agree before the loop, since the coordinates of `a` are also used to index `b`.
    if (!(size == (*b)->size()) || (*a)->bitDepth() != (*b)->bitDepth() || (*a)->model() != (*b)->model()) {
        return false;
    }
    for (std::int64_t y = 0; y < size.height; ++y) {
        for (std::int64_t x = 0; x < size.width; ++x) {
            if ((*a)->subscript(x, y) != (*b)->subscript(x, y)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace qio::test
