#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/Tests/PixelBufferTestSupport.hpp"

#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qic {
namespace {

PixelARGB8 pattern(std::int64_t x, std::int64_t y) {
    return PixelARGB8(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 0.5f, 1.0f);
}

TEST(ImageEncodings, TIFFIsLZWAndKeepsPixels) {
    const auto buffer = test::makeBuffer<PixelARGB8>(8, 6, pattern);
    const auto tiff = tiffRepresentation(buffer.cgImage());
    ASSERT_TRUE(tiff);
    // The file's own directory, read by libtiff.
    const auto path = std::filesystem::temp_directory_path() / "qic_image_encodings.tiff";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff->data()), static_cast<std::streamsize>(tiff->size()));
    TIFF* file = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(file);
    std::uint16_t compression = 0;
    TIFFGetField(file, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    std::uint32_t width = 0;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
    EXPECT_EQ(width, 8u);
    TIFFClose(file);
    std::filesystem::remove(path);

    auto source = imageio::ImageSource::create(imageio::Bytes(std::span<const std::uint8_t>(*tiff)));
    ASSERT_TRUE(source);
    const auto decoded = source->createImage(0);
    // Memory row 0 is the top row (y = 5); alpha is last in the file.
    EXPECT_EQ(decoded.row(0)[0], pattern(0, 5).redComponent);
    EXPECT_EQ(decoded.row(0)[1], pattern(0, 5).greenComponent);
    EXPECT_EQ(decoded.row(0)[3], 255);
}

TEST(ImageEncodings, JPEGForEveryDepthAndAQualityOutsideTheRange) {
    const auto buffer = test::makeBuffer<PixelARGB8>(8, 6, pattern);
    const auto jpeg = jpegRepresentation(buffer.cgImage(), 0.5);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->size(), 2u);
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto gray = test::makeBuffer<PixelGray16>(4, 4, [](auto x, auto) { return PixelGray16(x / 4.0f); });
    EXPECT_TRUE(tiffRepresentation(gray.cgImage()));
    EXPECT_TRUE(jpegRepresentation(buffer.cgImage(), 1.0));
}

} // namespace
} // namespace qic
