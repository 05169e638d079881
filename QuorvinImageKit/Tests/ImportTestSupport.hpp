// Image files made in memory for the import tests: rasters of a given model and sample
// width, encoded by the image file layer with chosen properties.
#pragma once

#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyValue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace qiktest {

// A raster whose sample of component c at (x, y) (top row first) is value(x, y, c), as a
// fraction of the full range for integer samples.
inline imageio::Image raster(std::uint32_t width, std::uint32_t height, imageio::ColorModel model, int components,
                             std::uint32_t bits, const std::function<double(std::uint32_t, std::uint32_t, int)>& value,
                             imageio::SampleFormat format = imageio::SampleFormat::unsignedInteger) {
    imageio::Image image;
    image.width = width;
    image.height = height;
    image.bitsPerComponent = bits;
    image.componentsPerPixel = std::uint32_t(components);
    image.colorModel = model;
    image.alphaInfo =
        components > imageio::colorComponentCount(model) ? imageio::AlphaInfo::last : imageio::AlphaInfo::none;
    image.sampleFormat = format;
    image.bytesPerRow = *imageio::packedRowBytes(width, bits * std::uint32_t(components));
    // The branch for samples below 8 bits ORs into these bytes, so it relies on them starting at
    // zero.
    imageio::ByteVector pixels(image.bytesPerRow * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + y * image.bytesPerRow;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                const std::size_t i = std::size_t(x) * std::size_t(components) + std::size_t(c);
                const double v = value(x, y, c);
                if (bits == 8) {
                    // Adding 0.5 before the cast rounds to the nearest level, so 0.5 becomes 128.
                    // Nothing clamps, so value must stay within 0 to 1 for integer samples.
                    row[i] = std::uint8_t(v * 255 + 0.5);
                } else if (bits == 16) {
                    const auto s = std::uint16_t(v * 65535 + 0.5);
                    std::memcpy(row + 2 * i, &s, 2);
                } else if (bits == 32) {
                    // Samples of 32 bits are stored as unscaled floats. The format argument is
                    // only recorded in the image and does not steer this branch.
                    const auto f = float(v);
                    std::memcpy(row + 4 * i, &f, 4);
                } else {
                    const auto level = unsigned(v * double((1u << bits) - 1) + 0.5);
                    // Packs samples from the high bit down. At 4 bits, sample 1 lands in byte 0
                    // with shift 0, the low half; at 2 bits, sample 5 lands in byte 1 with shift
                    // 4. The width must divide 8, or a sample would straddle two bytes.
                    row[i * bits / 8] |= std::uint8_t(level << (8 - bits - (i * bits) % 8));
                }
            }
        }
    }
    image.pixels = imageio::Bytes(std::move(pixels));
    return image;
}

inline imageio::Image solidRGB(std::uint32_t width, std::uint32_t height, double r, double g, double b,
                               std::uint32_t bits = 8) {
    return raster(width, height, imageio::ColorModel::rgb, 3, bits, [=](std::uint32_t, std::uint32_t, int c) {
        return c == 0 ? r : c == 1 ? g : b;
    });
}

struct FileImage {
    imageio::Image image;
    imageio::PropertyDictionary properties = {};
};

inline imageio::Bytes encode(std::string_view type, const std::vector<FileImage>& images) {
    auto destination = imageio::ImageDestination::create(type, images.size());
    EXPECT_TRUE(destination) << type;
    // EXPECT_TRUE records the failure but carries on, so this return prevents a null dereference.
    // An ASSERT cannot be used in a function that returns a value.
    if (!destination) {
        return {};
    }
    for (const auto& image : images) {
        destination->addImage(image.image, image.properties);
    }
    // The bytes are read only after finalize, which in turn has to follow the last addImage.
    EXPECT_TRUE(destination->finalize()) << destination->error();
    return imageio::Bytes(destination->data());
}

} // namespace qiktest
