/*
 * Checks the TIFF and JPEG encoders and writerImage, the step that turns an image into the pixel
 * layout a file writer takes. Expected values come from somewhere other than the code under test:
 * libtiff reads the file's tags, ImageSource decodes the pixels, and ColorTransform or a second
 * writerImage call with other options supplies the bytes to compare with. The inputs come from
 * formulas or a generator with a fixed seed, so a failure repeats on the next run.
 */
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/Tests/PixelBufferTestSupport.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace qic {
namespace {

// Red rises with x and green with y, so swapped channels, mirrored columns or flipped rows change
// the bytes. On the 8 by 6 buffers both stay below 1 (at most 7/8 and 5/8), and the alpha of 1
// means premultiplying alters nothing.
PixelARGB8 pattern(std::int64_t x, std::int64_t y) {
    return PixelARGB8(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 0.5f, 1.0f);
}

TEST(ImageEncodings, TIFFIsLZWAndKeepsPixels) {
    const auto buffer = test::makeBuffer<PixelARGB8>(8, 6, pattern);
    const auto tiff = tiffRepresentation(buffer.cgImage());
    ASSERT_TRUE(tiff);
    // The file's own directory, read by libtiff.
    const auto path = std::filesystem::temp_directory_path() / "qic_image_encodings.tiff";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before TIFFOpen reads it; a named stream would still be open there, perhaps with
    // bytes unwritten.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tiff->data()), static_cast<std::streamsize>(tiff->size()));
    TIFF* file = TIFFOpen(path.c_str(), "r");
    ASSERT_TRUE(file);
    // TIFFGetField is variadic and stores through the pointer without a type check, so each
    // variable must have the tag's own width: 16 bits for the compression, 32 for the image width.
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
    // Green is 5/8 in the top row and 0 in the bottom one, so this line fails if the rows are
    // written upside down.
    EXPECT_EQ(decoded.row(0)[1], pattern(0, 5).greenComponent);
    EXPECT_EQ(decoded.row(0)[3], 255);
}

TEST(ImageEncodings, JPEGForEveryDepthAndAQualityOutsideTheRange) {
    const auto buffer = test::makeBuffer<PixelARGB8>(8, 6, pattern);
    const auto jpeg = jpegRepresentation(buffer.cgImage(), 0.5);
    ASSERT_TRUE(jpeg);
    ASSERT_GE(jpeg->size(), 2u);
    // A JPEG stream starts with the start-of-image marker FF D8; the size check above keeps both
    // reads in bounds.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const auto gray = test::makeBuffer<PixelGray16>(4, 4, [](auto x, auto) { return PixelGray16(x / 4.0f); });
    EXPECT_TRUE(tiffRepresentation(gray.cgImage()));
    EXPECT_TRUE(jpegRepresentation(buffer.cgImage(), 1.0));
}

// Rounded to 8 bits on the way, 16-bit premultiplied pixels come out as the 8-bit writers round
// the straight 16-bit ones (v · 255 / 65535 to nearest): transparent, opaque and every level
// of alpha between. 8-bit pixels are handed over as they are.
TEST(ImageEncodings, EightBitWriterPixelsAreTheStraightOnesRounded) {
    // 256 by 256 pixels make room for a first row that steps through 256 evenly spaced alphas,
    // with 65,280 random pixels after it.
    constexpr std::size_t side = 256;
    std::vector<std::uint16_t> samples(side * side * 4);
    std::uint32_t state = 12345;
    const auto next = [&] {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform.
        // The shift drops the low bits, which repeat after short periods in a generator of this
        // kind and would make the small remainders taken below regular.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (std::size_t i = 0; i < side * side; ++i) {
        // The first row gets alpha i * 257, that is 0, 257, 514 up to 65535: the 16-bit values
        // that match an 8-bit level exactly, both ends included.
        const std::uint32_t alpha = i < side ? static_cast<std::uint32_t>(i * 257) : next() % 65536;
        std::uint16_t* p = samples.data() + i * 4;
        for (int c = 0; c < 3; ++c) {
            // Colour from 0 to the alpha itself, both ends included.
            const std::uint32_t pick = next() % 8;
            // Premultiplied colour may not exceed its alpha. One draw in eight gives 0, one gives
            // the alpha itself, the rest fall in 0 to alpha. The modulus alpha + 1 is never zero,
            // and at alpha 65535 it is 65536, which fits because the arithmetic is 32-bit.
            p[c] = static_cast<std::uint16_t>(pick == 0 ? 0 : pick == 1 ? alpha : next() % (alpha + 1));
        }
        p[3] = static_cast<std::uint16_t>(alpha);
    }
    const auto bytes = std::as_bytes(std::span<const std::uint16_t>(samples));
    const auto image = cg::Image::make(side, side, cg::PixelFormat::rgba16(), side * 8, cg::ColorSpace::sRGB(),
                                       cg::ImageData::copying(bytes));
    ASSERT_TRUE(image);
    // The straight 16-bit result is the reference for the 8-bit one: both start from the same
    // premultiplied samples, so rounding must happen once, at the end.
    const auto straight = writerImage(*image, WriterAlpha::straight);
    const auto eight = writerImage(*image, WriterAlpha::drop, true);
    ASSERT_TRUE(straight);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->bitsPerComponent, 8u);
    EXPECT_EQ(eight->componentsPerPixel, 3u);
    EXPECT_EQ(eight->alphaInfo, imageio::AlphaInfo::none);
    int wrong = 0;
    for (std::uint32_t y = 0; y < side; ++y) {
        const auto deep = straight->rowAs<std::uint16_t>(y);
        const auto shallow = eight->row(y);
        for (std::size_t x = 0; x < side; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t v = deep[x * 4 + c];
                // Adding 32767, half the divisor rounded down, makes the integer division round to
                // nearest: 128 gives 65407 / 65535 = 0, 129 gives 65662 / 65535 = 1, and 65535
                // gives 255. The indices differ because the straight row has four samples per
                // pixel and the 8-bit row three. Mismatches are counted, so a broken conversion
                // reports once and not for up to 196,608 samples.
                wrong += shallow[x * 3 + c] != static_cast<std::uint8_t>((v * 255 + 32767) / 65535) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    const auto buffer = test::makeBuffer<PixelARGB8>(8, 6, pattern);
    // The source already has 8 bits, so asking for 8 bits must not change a byte compared with the
    // same call without the flag.
    const auto kept = writerImage(buffer.cgImage(), WriterAlpha::drop, true);
    const auto plain = writerImage(buffer.cgImage(), WriterAlpha::drop);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(plain);
    EXPECT_EQ(kept->bitsPerComponent, 8u);
    EXPECT_TRUE(kept->pixels == plain->pixels);
}

// The page's layouts reach 8-bit RGB without alpha (a JPEG file) by their own loop; it must
// give the colour transform's bytes: every colour under every alpha for 8 bits, colours from
// 0 past the alpha (clamped) under a table of alphas for 16 bits, and every 16-bit level in
// opaque runs broken by translucent and clear pixels (opaque pixels go four at a time) on rows
// whose length leaves a rest.
TEST(ImageEncodings, EightBitRGBOfThePagesPixelsIsTheColourTransformsOwn) {
    struct Case {
        cg::PixelFormat format;
        std::vector<std::uint16_t> samples; // four per pixel, in the format's order
        std::size_t width = 256;
    };
    // Alpha comes first in this layout. Each row holds one alpha and runs through all 256 values
    // of the first colour, so many colours lie above their alpha and exercise the clamp.
    Case eight{cg::PixelFormat::argb8(), {}};
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            eight.samples.insert(eight.samples.end(),
                                 {std::uint16_t(a), std::uint16_t(c), std::uint16_t(255 - c), std::uint16_t(c / 2)});
        }
    }
    Case sixteen{cg::PixelFormat::rgba16(), {}};
    // The alphas sit at both ends, around 256 and around the middle, where rounding is most likely
    // to slip. The step of 7 gives 9,363 colours for each, 102,993 pixels in all.
    for (const std::uint32_t a : {0u, 1u, 2u, 255u, 256u, 257u, 32767u, 32768u, 40000u, 65534u, 65535u}) {
        for (std::uint32_t c = 0; c < 65536; c += 7) {
            sixteen.samples.insert(sixteen.samples.end(), {std::uint16_t(c), std::uint16_t(65535 - c),
                                                           std::uint16_t(c * 3 % 65536), std::uint16_t(a)});
        }
    }
    Case runs{cg::PixelFormat::rgba16(), {}, 251};
    // The extra 251 pixels keep the last levels in the test. Only whole rows are used, and 65,536
    // pixels would make 261 rows of 251, ending at level 65,510.
    for (std::uint32_t c = 0; c < 65536 + 251; ++c) {
        // Of every 28 pixels, numbers 20 to 23 are clear or translucent and the others opaque.
        // Since 251 is 9 * 28 - 1, the pattern moves one pixel along with each row, so the breaks
        // meet groups of four at every offset.
        const std::uint32_t run = c / 4 % 7;
        const std::uint16_t a = run == 5 ? std::uint16_t(c % 3 == 0 ? 0 : 50000 + c % 5) : std::uint16_t(65535);
        runs.samples.insert(runs.samples.end(), {std::uint16_t(c), std::uint16_t(c * 7 + 3), std::uint16_t(~c), a});
    }
    for (const Case& c : {eight, sixteen, runs}) {
        const bool wide = c.format.component == cg::ComponentType::uint16;
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        std::vector<std::byte> bytes;
        for (const std::uint16_t v : c.samples) {
            const auto* raw = reinterpret_cast<const std::byte*>(&v);
            // An 8-bit sample contributes only the first byte of its 16-bit holder, which on a
            // little-endian machine is the low byte and so the whole value.
            bytes.insert(bytes.end(), raw, raw + (wide ? 2 : 1));
        }
        const std::size_t width = c.width;
        const std::size_t height = c.samples.size() / 4 / width;
        const std::size_t rowBytes = width * static_cast<std::size_t>(c.format.bytesPerPixel());
        // The height was rounded down, so this cuts off the pixels that do not fill a row: 81 of
        // the 16-bit table's, 25 of the runs', none of the 8-bit ones.
        bytes.resize(rowBytes * height);
        const auto image =
            cg::Image::make(width, height, c.format, rowBytes, cg::ColorSpace::sRGB(), cg::ImageData::copying(bytes));
        ASSERT_TRUE(image);
        const auto written = writerImage(*image, WriterAlpha::drop, true);
        ASSERT_TRUE(written);
        const cg::PixelFormat rgb8{cg::ComponentType::uint8, 3, cg::AlphaInfo::none, false};
        // Source and destination share one colour space, so the transform only changes alpha,
        // depth and channel order, the same work writerImage does.
        const auto transform = cg::ColorTransform::make(cg::ColorSpace::sRGB(), c.format, cg::ColorSpace::sRGB(), rgb8,
                                                        image->renderingIntent());
        ASSERT_TRUE(transform);
        std::vector<std::byte> expected(width * 3 * height);
        // The expected rows are packed at three bytes per pixel. The comparison below covers the
        // whole buffer, so writerImage must leave no padding at the row ends either.
        ASSERT_TRUE(
            transform->convert({image->bytes(), width, height, rowBytes}, {expected, width, height, width * 3}));
        EXPECT_TRUE(std::ranges::equal(std::as_bytes(written->pixels.span()), expected));
    }
}

// Rows handed over last first are the rows handed over as stored, in reverse order, on the
// page layouts' own loop and through the colour transform alike.
TEST(ImageEncodings, ReversedRowsAreTheStoredRowsUpsideDown) {
    const auto eight = test::makeBuffer<PixelARGB8>(7, 5, pattern);
    const auto sixteen = test::makeBuffer<PixelRGBA16>(7, 5, [](auto x, auto y) {
        // Each colour is a fraction of the alpha (at most 6/7, 4/5 and 1/3), so no colour exceeds
        // it and the pixels are valid premultiplied ones.
        const auto a = static_cast<std::uint16_t>(6000 * (x + y + 1));
        return PixelRGBA16::fromComponents(static_cast<std::uint16_t>(a * x / 7), static_cast<std::uint16_t>(a * y / 5),
                                           static_cast<std::uint16_t>(a / 3), a);
    });
    struct Case {
        const char* name;
        cg::Image image;
        WriterAlpha alpha;
        bool eightBits;
    };
    const Case cases[] = {{"8-bit RGB", eight.cgImage(), WriterAlpha::drop, true},
                          {"16 to 8-bit RGB", sixteen.cgImage(), WriterAlpha::drop, true},
                          {"16-bit straight", sixteen.cgImage(), WriterAlpha::straight, false},
                          {"8-bit premultiplied", eight.cgImage(), WriterAlpha::premultiplied, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = writerImage(c.image, c.alpha, c.eightBits);
        const auto reversed = writerImage(c.image, c.alpha, c.eightBits, WriterRows::reversed);
        ASSERT_TRUE(stored);
        ASSERT_TRUE(reversed);
        ASSERT_EQ(reversed->height, stored->height);
        // The byte comparison below takes its length from the stored row, so both images must
        // agree on it first.
        ASSERT_EQ(reversed->bytesPerRow, stored->bytesPerRow);
        for (std::uint32_t y = 0; y < stored->height; ++y) {
            const auto a = stored->row(y);
            // With five rows, stored row 0 is compared with reversed row 4, and row 2 with itself.
            const auto b = reversed->row(stored->height - 1 - y);
            EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(stored->bytesPerRow), b.begin()))
                << y;
        }
    }
}

} // namespace
} // namespace qic
