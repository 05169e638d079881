/*
 * Encodes generated images, reads them back through ImageSource and compares the pixels: exactly
 * for lossless formats, by a PSNR floor for lossy ones. Where a file needs a form the encoder is
 * not used for, layoutTIFF and webp build it directly with libtiff and libwebp. The last test
 * decodes each sample file into its own buffer first and uses that as the reference for decoding
 * into caller memory, whole or through a small window of rows.
 */
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

using namespace imageio;
using imageio::test::makeImage;

namespace {

// One row of the lossless table. The last two members have defaults, so a row names them just
// where it wants float samples or another TIFF compression.
struct Layout {
    std::string_view type;
    ColorModel model;
    std::uint32_t bits;
    bool alpha;
    SampleFormat format = SampleFormat::unsignedInteger;
    std::int64_t tiffCompression = 1;
};

// Goes into SCOPED_TRACE, so a failure inside the loop tells which table row it belongs to.
std::string describe(const Layout& l) {
    return std::string(l.type) + " model " + std::to_string(int(l.model)) + " bits " + std::to_string(l.bits) +
           (l.alpha ? " alpha" : "") + (l.format == SampleFormat::floatingPoint ? " float" : "") + " compression " +
           std::to_string(l.tiffCompression);
}

} // namespace

TEST(RoundTrip, LosslessFormatsKeepEveryLayoutExactly) {
    const auto F = SampleFormat::floatingPoint;
    const auto U = SampleFormat::unsignedInteger;
    const Layout layouts[] = {
        {kTypePNG, ColorModel::monochrome, 1, false},
        {kTypePNG, ColorModel::monochrome, 2, false},
        {kTypePNG, ColorModel::monochrome, 4, false},
        {kTypePNG, ColorModel::monochrome, 8, false},
        {kTypePNG, ColorModel::monochrome, 16, false},
        {kTypePNG, ColorModel::monochrome, 8, true},
        {kTypePNG, ColorModel::monochrome, 16, true},
        {kTypePNG, ColorModel::rgb, 8, false},
        {kTypePNG, ColorModel::rgb, 8, true},
        {kTypePNG, ColorModel::rgb, 16, false},
        {kTypePNG, ColorModel::rgb, 16, true},
        {kTypePNG, ColorModel::indexed, 1, false},
        {kTypePNG, ColorModel::indexed, 4, false},
        {kTypePNG, ColorModel::indexed, 8, false},
        {kTypeTIFF, ColorModel::monochrome, 1, false},
        {kTypeTIFF, ColorModel::monochrome, 4, false},
        {kTypeTIFF, ColorModel::monochrome, 8, false},
        {kTypeTIFF, ColorModel::monochrome, 16, true},
        {kTypeTIFF, ColorModel::rgb, 8, false},
        {kTypeTIFF, ColorModel::rgb, 8, true, U, 5},
        {kTypeTIFF, ColorModel::rgb, 16, false, U, 5},
        {kTypeTIFF, ColorModel::rgb, 16, true, U, 8},
        {kTypeTIFF, ColorModel::rgb, 32, false, F},
        {kTypeTIFF, ColorModel::rgb, 32, true, F, 5},
        {kTypeTIFF, ColorModel::monochrome, 32, false, F},
        {kTypeTIFF, ColorModel::cmyk, 8, false, U, 5},
        {kTypeTIFF, ColorModel::cmyk, 16, false},
        {kTypeTIFF, ColorModel::indexed, 4, false},
        {kTypeTIFF, ColorModel::indexed, 8, false, U, 32773},
        {kTypeBMP, ColorModel::rgb, 8, false},
        {kTypeBMP, ColorModel::rgb, 8, true},
        {kTypeBMP, ColorModel::indexed, 1, false},
        {kTypeBMP, ColorModel::indexed, 4, false},
        {kTypeBMP, ColorModel::indexed, 8, false},
    };
    // Every row takes the same path: encode, reopen, check the reported properties, then decode
    // and compare.
    for (const auto& l : layouts) {
        SCOPED_TRACE(describe(l));
        // An odd width exercises row padding and partial bytes.
        const Image original = makeImage(37, 23, l.model, l.bits, l.alpha, false, l.format);
        PropertyDictionary props;
        PropertyDictionary tiff;
        // Set for PNG and BMP rows too, but read back below for TIFF alone.
        tiff.set(kCGImagePropertyTIFFCompression, l.tiffCompression);
        props.set(kCGImagePropertyTIFFDictionary, tiff);
        const ByteVector file = test::encode(l.type, {original}, props);
        ASSERT_FALSE(file.empty());
        const auto source = ImageSource::create(Bytes(file));
        EXPECT_EQ(source->type(), l.type);
        ASSERT_EQ(source->count(), 1u);
        const auto p = source->properties(0);
        EXPECT_EQ(p.integer(kCGImagePropertyPixelWidth), 37);
        EXPECT_EQ(p.integer(kCGImagePropertyDepth), std::int64_t(l.bits));
        EXPECT_EQ(p.boolean(kCGImagePropertyHasAlpha), l.alpha);
        if (l.type == kTypeTIFF) {
            EXPECT_EQ(p.dictionary(kCGImagePropertyTIFFDictionary)->integer(kCGImagePropertyTIFFCompression),
                      l.tiffCompression);
        }
        // Samples below 8 bits come back a byte each.
        const Image decoded = source->createImage(0);
        EXPECT_EQ(decoded.colorModel, l.model);
        EXPECT_EQ(decoded.bitsPerComponent, std::max(l.bits, 8u));
        EXPECT_EQ(decoded.sampleFormat, l.format);
        EXPECT_EQ(decoded.hasAlpha(), l.alpha);
        // The original may hold several samples in a byte while the decoded image never does, so
        // the original is widened before the two are compared.
        EXPECT_TRUE(test::samePixels(test::widened(original), decoded));
        if (l.model == ColorModel::indexed) {
            // The decoded palette may be longer than the one written, but must start with it. This
            // check also keeps std::equal, which is given no end for its second range, from
            // reading past the decoded table.
            ASSERT_GE(decoded.colorTable.size(), original.colorTable.size());
            EXPECT_TRUE(std::equal(original.colorTable.begin(), original.colorTable.end(), decoded.colorTable.begin()));
        }
    }
}

TEST(RoundTrip, GIFKeepsImagesOfAtMost256ColoursExactly) {
    const Image indexed = makeImage(40, 30, ColorModel::indexed, 8, false);
    const ByteVector file = test::encode(kTypeGIF, {indexed});
    ASSERT_FALSE(file.empty());
    const auto source = ImageSource::create(Bytes(file));
    ASSERT_EQ(source->type(), kTypeGIF);
    const Image decoded = source->createImage(0);
    ASSERT_EQ(decoded.componentsPerPixel, 4u);
    for (std::uint32_t y = 0; y < 30; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            // The decoded image holds colours, not indexes, so each index is looked up in the
            // original palette at four bytes an entry: index 3 is at byte 12. This way the encoder
            // is free to reorder the palette.
            const std::uint8_t i = indexed.row(y)[x];
            // ASSERT stops at the first wrong pixel; EXPECT could report up to 1,200 of them.
            ASSERT_EQ(0, std::memcmp(decoded.row(y).data() + x * 4, indexed.colorTable.data() + i * 4, 4))
                << x << "," << y;
        }
    }
}

TEST(RoundTrip, GIFWritesSeveralFramesAndQuantisesRichImages) {
    const Image a = makeImage(20, 10, ColorModel::rgb, 8, false);
    const Image b = makeImage(20, 10, ColorModel::rgb, 8, false, true);
    const ByteVector file = test::encode(kTypeGIF, {a, b});
    ASSERT_FALSE(file.empty());
    const auto source = ImageSource::create(Bytes(file));
    ASSERT_EQ(source->count(), 2u);
    // The comparison is with the second image, so frames in the wrong order would show as well. A
    // PSNR floor is used because a palette may shift colours a little.
    EXPECT_GT(test::psnr8(source->createImage(1), b), 25.0);
}

TEST(RoundTrip, LossyFormatsKeepASmoothImageAbove40dBAtQuality09) {
    // JPEG: libjpeg's default 4:2:0 chroma subsampling; HEIC: libheif's default 4:2:0.
    const Image smooth = makeImage(256, 192, ColorModel::rgb, 8, false, true);
    PropertyDictionary props;
    // The same setting drives both encoders, whose own quality scales need not agree.
    props.set(kCGImageDestinationLossyCompressionQuality, 0.9);
    for (auto type : {kTypeJPEG, kTypeHEIC}) {
        SCOPED_TRACE(std::string(type));
        const ByteVector file = test::encode(type, {smooth}, props);
        ASSERT_FALSE(file.empty());
        const auto source = ImageSource::create(Bytes(file));
        EXPECT_EQ(source->type(), type);
        const Image decoded = source->createImage(0);
        ASSERT_EQ(decoded.width, 256u);
        // With a peak of 255, 40 dB is a mean squared error of about 6.5.
        EXPECT_GE(test::psnr8(smooth, decoded), 40.0);
    }
}

TEST(RoundTrip, LowerJPEGQualityGivesSmallerFiles) {
    const Image im = makeImage(128, 128, ColorModel::rgb, 8, false);
    PropertyDictionary low, high;
    low.set(kCGImageDestinationLossyCompressionQuality, 0.2);
    high.set(kCGImageDestinationLossyCompressionQuality, 1.0);
    // Just the sizes are compared; the same image goes into both, so quality is the one
    // difference.
    EXPECT_LT(test::encode(kTypeJPEG, {im}, low).size(), test::encode(kTypeJPEG, {im}, high).size());
}

TEST(RoundTrip, TIFFHoldsSeveralImagesOfDifferentSizesAndDepths) {
    // The pages differ in size, depth, alpha and colour model, so anything carried over from one
    // page to the next would spoil a comparison.
    const std::vector<Image> pages = {makeImage(10, 5, ColorModel::rgb, 8, false),
                                      makeImage(3, 9, ColorModel::rgb, 16, true),
                                      makeImage(7, 7, ColorModel::monochrome, 8, false)};
    const ByteVector file = test::encode(kTypeTIFF, pages);
    const auto source = ImageSource::create(Bytes(file));
    ASSERT_EQ(source->count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source->properties(i).integer(kCGImagePropertyPixelWidth), std::int64_t(pages[i].width));
        EXPECT_TRUE(test::samePixels(pages[i], source->createImage(i)));
    }
    // Valid indexes are 0 to 2; one equal to the count must throw.
    EXPECT_THROW((void)source->createImage(3), ImageIOError);
}

TEST(RoundTrip, WebPStillAndLosslessImagesDecode) {
    const Image im = makeImage(33, 17, ColorModel::rgb, 8, true);
    std::uint8_t* out = nullptr;
    // libwebp allocates the output and returns 0 on failure. The buffer has to be released with
    // WebPFree, after its bytes have been copied.
    const std::size_t size = WebPEncodeLosslessRGBA(im.pixels.data(), 33, 17, int(im.bytesPerRow), &out);
    ASSERT_GT(size, 0u);
    const ByteVector file(out, out + size);
    WebPFree(out);
    const auto source = ImageSource::create(Bytes(file));
    EXPECT_EQ(source->type(), kTypeWebP);
    const Image decoded = source->createImage(0);
    EXPECT_TRUE(decoded.hasAlpha());
    // Lossless WebP may change the colour of fully transparent pixels; compare the rest.
    for (std::uint32_t y = 0; y < 17; ++y) {
        for (std::uint32_t x = 0; x < 33; ++x) {
            if (im.row(y)[x * 4 + 3] != 0) {
                ASSERT_EQ(0, std::memcmp(im.row(y).data() + x * 4, decoded.row(y).data() + x * 4, 4));
            }
        }
    }
}

TEST(RoundTrip, ResolutionAndOrientationReachTheFile) {
    const Image im = makeImage(8, 8, ColorModel::rgb, 8, false);
    PropertyDictionary props;
    // The two resolutions differ so that swapped axes would be noticed.
    props.set(kCGImagePropertyDPIWidth, 300.0);
    props.set(kCGImagePropertyDPIHeight, 150.0);
    props.set(kCGImagePropertyOrientation, 6);
    for (auto type : {kTypePNG, kTypeJPEG, kTypeTIFF}) {
        SCOPED_TRACE(std::string(type));
        const auto source = ImageSource::create(Bytes(test::encode(type, {im}, props)));
        const auto p = source->properties(0);
        // Files may store resolution in other units. PNG keeps whole pixels per metre, so 300 dpi
        // becomes 11811, which reads back as 299.9994, and 150 dpi lands about 0.01 off.
        EXPECT_NEAR(p.real(kCGImagePropertyDPIWidth).value_or(0), 300.0, 0.1);
        EXPECT_NEAR(p.real(kCGImagePropertyDPIHeight).value_or(0), 150.0, 0.1);
        EXPECT_EQ(p.integer(kCGImagePropertyOrientation), 6);
    }
}

TEST(RoundTrip, SixteenBitImagesAreWrittenToEightBitFormatsRounded) {
    const Image im = makeImage(16, 4, ColorModel::rgb, 16, false);
    const auto source = ImageSource::create(Bytes(test::encode(kTypeBMP, {im})));
    const Image decoded = source->createImage(0);
    ASSERT_EQ(decoded.bitsPerComponent, 8u);
    // Sample 3 is the first component of the second pixel. The expected value is the high byte of
    // the 16-bit sample: 0x1234 gives 0x12.
    EXPECT_EQ(decoded.row(0)[3], std::uint8_t(im.rowAs<std::uint16_t>(0)[3] >> 8));
}

TEST(RoundTrip, WebPAnimationsGiveOneComposedImagePerFrame) {
    const Image a = makeImage(16, 8, ColorModel::rgb, 8, true);
    const Image b = makeImage(16, 8, ColorModel::rgb, 8, true, true);
    WebPAnimEncoderOptions options;
    ASSERT_TRUE(WebPAnimEncoderOptionsInit(&options));
    // The canvas size is fixed here, and both frames below fill it.
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(16, 8, &options);
    ASSERT_NE(encoder, nullptr);
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    // Lossless frames allow the byte comparison at the end.
    config.lossless = 1;
    int timestamp = 0;
    for (const Image* im : {&a, &b}) {
        WebPPicture picture;
        ASSERT_TRUE(WebPPictureInit(&picture));
        // Lossless encoding works on ARGB samples, so this must be set before the import fills the
        // picture.
        picture.use_argb = 1;
        picture.width = 16;
        picture.height = 8;
        ASSERT_TRUE(WebPPictureImportRGBA(&picture, im->pixels.data(), int(im->bytesPerRow)));
        ASSERT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        // The timestamp is the start of a frame, so the frames begin at 0 and 100 ms.
        timestamp += 100;
    }
    // A null picture ends the sequence: its timestamp of 200 gives the second frame a duration of
    // 100 ms. It has to come before the animation is assembled.
    ASSERT_TRUE(WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr));
    WebPData data;
    WebPDataInit(&data);
    ASSERT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    // The bytes are copied out before WebPDataClear frees them.
    const ByteVector file(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);

    const auto source = ImageSource::create(Bytes(file));
    ASSERT_EQ(source->count(), 2u);
    const Image second = source->createImage(1);
    ASSERT_EQ(second.width, 16u);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Pixels that are fully opaque replace whatever the first frame left on the canvas.
            // The others may be blended with it, so they are not compared.
            if (b.row(y)[x * 4 + 3] == 255) {
                ASSERT_EQ(0, std::memcmp(b.row(y).data() + x * 4, second.row(y).data() + x * 4, 4)) << x << "," << y;
            }
        }
    }
}

TEST(RoundTrip, HEICHoldsSeveralImages) {
    const Image a = makeImage(64, 32, ColorModel::rgb, 8, false, true);
    // The sides are those of the first image swapped, so a mix-up of images or of axes changes the
    // width reported.
    const Image b = makeImage(32, 64, ColorModel::rgb, 16, true, true);
    const auto source = ImageSource::create(Bytes(test::encode(kTypeHEIC, {a, b})));
    ASSERT_EQ(source->count(), 2u);
    EXPECT_EQ(source->properties(0).integer(kCGImagePropertyPixelWidth), 64);
    EXPECT_EQ(source->properties(1).integer(kCGImagePropertyPixelWidth), 32);
    EXPECT_EQ(source->properties(1).boolean(kCGImagePropertyHasAlpha), true);
    // Neither image was given auxiliary data, so the answer must be empty; asking for it is not an
    // error.
    EXPECT_FALSE(source->auxiliaryImage(0, AuxiliaryDataType::disparity));
    EXPECT_FALSE(source->auxiliaryImage(0, AuxiliaryDataType::portraitEffectsMatte));
}

namespace {

// A TIFF laid out as the encoder never writes it: tiles, separate planes, one strip of all
// rows, grey where 0 is white or YCbCr, written by libtiff from an 8-bit raster.
enum class TIFFLayout { tiles, planes, oneStrip, whiteIsZero, ycbcr };

// Takes 8-bit samples and gives the bytes of the finished file. When the file cannot be opened, it
// records a failure and returns an empty vector, which the caller checks for before decoding.
ByteVector layoutTIFF(const Image& image, TIFFLayout layout) {
    // The process id and the layout in the name keep test processes running side by side from
    // writing to the same file.
    const auto path = std::filesystem::path(testing::TempDir()) /
                      ("layout-" + std::to_string(::getpid()) + "-" + std::to_string(int(layout)) + ".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) {
        ADD_FAILURE() << "cannot write " << path;
        return {};
    }
    const std::uint32_t samples = image.componentsPerPixel;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    // whiteIsZero has an effect for images with fewer than three samples a pixel; with three or
    // more, RGB wins.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 samples >= 3                        ? PHOTOMETRIC_RGB
                 : layout == TIFFLayout::whiteIsZero ? PHOTOMETRIC_MINISWHITE
                                                     : PHOTOMETRIC_MINISBLACK);
    if (layout == TIFFLayout::ycbcr) {
        // Subsampled YCbCr in JPEG strips, as cameras and scanners store pictures.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        // The compression must be set before the colour mode, because libtiff knows the JPEG
        // colour mode tag only once the JPEG codec is chosen.
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // Lets libtiff take RGB rows and do the conversion to subsampled YCbCr itself, so the
        // writing loop below needs no special case.
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    }
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout == TIFFLayout::planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        return image.row(y)[std::size_t(x) * samples + c];
    };
    if (layout == TIFFLayout::tiles) {
        // TIFF requires tile sides to be multiples of 16.
        constexpr std::uint32_t side = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(t, TIFFTAG_TILELENGTH, side);
        ByteVector tile(side * side * samples);
        for (std::uint32_t ty = 0; ty < image.height; ty += side) {
            for (std::uint32_t tx = 0; tx < image.width; tx += side) {
                // Tiles are written at full size even where the image ends inside them, and the
                // buffer is reused. A 37 by 21 image needs 3 by 2 tiles, and the last column of
                // them holds 5 pixels a row; without the fill, the rest would be left over from
                // the tile before.
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = ty; y < std::min(ty + side, image.height); ++y) {
                    for (std::uint32_t x = tx; x < std::min(tx + side, image.width); ++x) {
                        for (std::uint32_t c = 0; c < samples; ++c) {
                            // Positions count from the corner of the tile. With four samples,
                            // pixel (35, 18) lies in the tile at (32, 16) and goes to (2 * 16 + 3)
                            // * 4 = 140.
                            tile[((y - ty) * side + (x - tx)) * samples + c] = sample(x, y, c);
                        }
                    }
                }
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // With 4 rows a strip, an image of 11 rows gets strips of 4, 4 and 3. The YCbCr layout
        // uses 16 because JPEG strips with chroma halved both ways must be a multiple of 16 rows
        // high.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                     layout == TIFFLayout::oneStrip ? image.height
                     : layout == TIFFLayout::ycbcr  ? 16u
                                                    : 4u);
        // Sized for interleaved samples. With separate planes a line needs just the first
        // image.width bytes.
        ByteVector row(std::size_t(image.width) * samples);
        // Separate planes take one pass over the image for each component, all rows of the first
        // before any of the second. Other layouts take a single pass with c at 0.
        for (std::uint32_t c = 0; c < (layout == TIFFLayout::planes ? samples : 1u); ++c) {
            for (std::uint32_t y = 0; y < image.height; ++y) {
                if (layout == TIFFLayout::planes) {
                    for (std::uint32_t x = 0; x < image.width; ++x) {
                        row[x] = sample(x, y, c);
                    }
                } else {
                    std::memcpy(row.data(), image.row(y).data(), row.size());
                }
                TIFFWriteScanline(t, row.data(), y, std::uint16_t(c));
            }
        }
    }
    // Closing writes the last strip and the directory, so the file must not be read back before
    // this.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
}

// Lossy files use quality 90. When libwebp fails, size is 0 and the result is an empty vector,
// which the test using it rejects.
ByteVector webp(const Image& image, bool lossless) {
    std::uint8_t* out = nullptr;
    const int w = int(image.width), h = int(image.height), stride = int(image.bytesPerRow);
    const std::size_t size = image.hasAlpha()
                                 ? (lossless ? WebPEncodeLosslessRGBA(image.pixels.data(), w, h, stride, &out)
                                             : WebPEncodeRGBA(image.pixels.data(), w, h, stride, 90, &out))
                                 : (lossless ? WebPEncodeLosslessRGB(image.pixels.data(), w, h, stride, &out)
                                             : WebPEncodeRGB(image.pixels.data(), w, h, stride, 90, &out));
    ByteVector file(out, out + size);
    WebPFree(out);
    return file;
}

} // namespace

// Rows decoded into the caller's memory (rows padded beyond the image's own length) are the
// rows of the decoder's own buffer, for every format; the padding is left alone, the
// description matches, a window of rows gets every band in order where the decoder writes
// bands, and a request that declines or fails leaves the decode as it always was.
TEST(RoundTrip, RowsDecodedIntoTheCallersMemoryAreTheDecodersOwn) {
    // Asks for compression 5 in the nested TIFF dictionary, the place the encoder takes it from in
    // the lossless test too.
    PropertyDictionary lzw;
    PropertyDictionary tiffFields;
    tiffFields.set(kCGImagePropertyTIFFCompression, std::int64_t(5));
    lzw.set(kCGImagePropertyTIFFDictionary, tiffFields);
    const Image cmyk = makeImage(37, 11, ColorModel::cmyk, 8, false, true);
    // Over the row-at-a-time threshold of single strips that cannot go straight into rows.
    const Image wide = makeImage(1800, 1700, ColorModel::rgb, 8, false);
    // Each entry is a finished file and a flag for whether its decoder is expected to offer bands;
    // the flag is compared with what the decoder offered at the end of the loop.
    const struct {
        const char* name;
        ByteVector file;
        bool bands; // the decoder can fill a window of rows
    } files[] = {
        {"PNG RGB 8", test::encode(kTypePNG, {makeImage(37, 11, ColorModel::rgb, 8, false)}), true},
        {"PNG RGBA 16", test::encode(kTypePNG, {makeImage(37, 11, ColorModel::rgb, 16, true)}), true},
        {"PNG grey 1", test::encode(kTypePNG, {makeImage(37, 11, ColorModel::monochrome, 1, false)}), true},
        {"PNG indexed 4", test::encode(kTypePNG, {makeImage(37, 11, ColorModel::indexed, 4, false)}), true},
        {"JPEG RGB", test::encode(kTypeJPEG, {makeImage(37, 11, ColorModel::rgb, 8, false, true)}), true},
        {"JPEG CMYK", test::encode(kTypeJPEG, {cmyk}), true},
        {"TIFF RGBA 16", test::encode(kTypeTIFF, {makeImage(37, 11, ColorModel::rgb, 16, true)}), true},
        {"TIFF grey 8 LZW", test::encode(kTypeTIFF, {makeImage(37, 11, ColorModel::monochrome, 8, false)}, lzw), true},
        {"TIFF CMYK", test::encode(kTypeTIFF, {cmyk}), true},
        {"TIFF tiles", layoutTIFF(makeImage(37, 21, ColorModel::rgb, 8, true), TIFFLayout::tiles), true},
        {"TIFF planes", layoutTIFF(makeImage(37, 11, ColorModel::rgb, 8, false), TIFFLayout::planes), false},
        {"TIFF one strip of 9 MB", layoutTIFF(wide, TIFFLayout::oneStrip), true},
        {"TIFF YCbCr", layoutTIFF(makeImage(37, 40, ColorModel::rgb, 8, false, true), TIFFLayout::ycbcr), true},
        {"TIFF grey, 0 white", layoutTIFF(makeImage(37, 11, ColorModel::monochrome, 8, false), TIFFLayout::whiteIsZero),
         true},
        {"GIF", test::encode(kTypeGIF, {makeImage(37, 11, ColorModel::indexed, 8, false)}), false},
        {"GIF, second frame",
         test::encode(kTypeGIF, {makeImage(37, 11, ColorModel::rgb, 8, false),
                                 makeImage(37, 11, ColorModel::rgb, 8, false, true)}),
         false},
        {"BMP RGB", test::encode(kTypeBMP, {makeImage(37, 11, ColorModel::rgb, 8, false)}), false},
        {"BMP RGBA", test::encode(kTypeBMP, {makeImage(37, 11, ColorModel::rgb, 8, true)}), false},
        {"BMP indexed 8", test::encode(kTypeBMP, {makeImage(37, 11, ColorModel::indexed, 8, false)}), false},
        {"WebP lossless RGBA", webp(makeImage(37, 11, ColorModel::rgb, 8, true), true), false},
        {"WebP RGB", webp(makeImage(37, 11, ColorModel::rgb, 8, false, true), false), false},
        {"HEIC RGB", test::encode(kTypeHEIC, {makeImage(64, 48, ColorModel::rgb, 8, false, true)}), false},
    };
    // Fills the caller's memory before each decode, so a byte with another value must have been
    // written.
    constexpr std::uint8_t untouched = 0xA5;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.file.empty());
        const auto source = ImageSource::create(Bytes(f.file));
        // The last image is used, which is the second frame for the GIF that has two and image 0
        // for the rest.
        const std::size_t index = source->count() - 1;
        const Image own = source->createImage(index);
        ByteVector memory;
        std::size_t stride = 0;
        std::optional<Image> asked;
        // createImage calls back with a description of the image before it has samples, and the
        // answer says where to put them. The memory can therefore be sized inside the callback.
        const Image into =
            source->createImage(index, FloatSamples::allowed, [&](const Image& description, std::uint32_t) {
                asked = description;
                // Wider than the image needs: a 37-pixel RGB row of 111 bytes gets a stride of
                // 148. A decoder that ignored the stride would run into the padding.
                stride = description.bytesPerRow + 37;
                memory.assign(stride * description.height, untouched);
                // With no row count given, the memory stands for the whole image.
                return std::optional<RowDestination>(RowDestination{memory.data(), stride});
            });
        // Fails when the decoder never called back, and guards the uses of asked that follow.
        ASSERT_TRUE(asked);
        EXPECT_TRUE(asked->pixels.empty());
        EXPECT_EQ(asked->bytesPerRow, own.bytesPerRow);
        // The result carries no samples of its own; they are in the caller's memory, and
        // bytesPerRow is the caller's stride.
        EXPECT_TRUE(into.pixels.empty());
        EXPECT_EQ(into.bytesPerRow, stride);
        // The description given beforehand and the image returned afterwards must both agree with
        // the plain decode.
        for (const Image* d : {static_cast<const Image*>(&*asked), &into}) {
            EXPECT_EQ(d->width, own.width);
            EXPECT_EQ(d->height, own.height);
            EXPECT_EQ(d->bitsPerComponent, own.bitsPerComponent);
            EXPECT_EQ(d->componentsPerPixel, own.componentsPerPixel);
            EXPECT_EQ(d->colorModel, own.colorModel);
            EXPECT_EQ(d->alphaInfo, own.alphaInfo);
            EXPECT_EQ(d->colorTable, own.colorTable);
        }
        // Bits past a row's last pixel within its last byte may keep what was there.
        std::size_t touchedPadding = 0;
        for (std::uint32_t y = 0; y < own.height; ++y) {
            const std::uint8_t* row = memory.data() + std::size_t(y) * stride;
            // Adds 1 for a row with any changed padding byte, so the total counts rows, not bytes.
            touchedPadding +=
                std::count_if(row + own.bytesPerRow, row + stride, [&](std::uint8_t b) { return b != untouched; }) > 0;
        }
        EXPECT_EQ(touchedPadding, 0u);
        Image written = into;
        // Giving the samples back to a copy of the result makes a complete image to compare. The
        // move empties memory, so the padding had to be checked first.
        written.pixels = Bytes(std::move(memory));
        EXPECT_TRUE(test::samePixels(written, own));

        // A window of a few rows takes the image band by band, in order, each band whole.
        ByteVector window;
        // Collects the bands at the decoder's own row length, without padding.
        ByteVector gathered(own.bytesPerRow * own.height, untouched);
        std::uint32_t nextBand = 0;
        std::uint32_t offeredBand = 0;
        const Image windowed =
            source->createImage(index, FloatSamples::allowed, [&](const Image& description, std::uint32_t bandRows) {
                // Kept for later: 0 means that the decoder cannot work in bands.
                offeredBand = bandRows;
                // The window must hold at least one of the decoder's bands, and 3 rows when those
                // are smaller. An 11-row image taken 3 rows at a time arrives as 3, 3, 3 and 2.
                const std::uint32_t rows = std::max(bandRows, 3u);
                stride = description.bytesPerRow + 5;
                window.assign(stride * rows, untouched);
                return std::optional<RowDestination>(
                    RowDestination{window.data(), stride, rows, [&, rows](std::uint32_t first, std::uint32_t count) {
                                       EXPECT_EQ(first, nextBand);
                                       // Every band fills the window except the last, which may be
                                       // shorter.
                                       EXPECT_TRUE(count == rows || first + count == own.height) << count;
                                       // Has to be an ASSERT: it leaves the callback before the
                                       // copy could run past the end of gathered.
                                       ASSERT_LE(first + count, own.height);
                                       for (std::uint32_t y = 0; y < count; ++y) {
                                           // The window is reused for the next band, so its rows
                                           // have to be copied out now, each without its padding.
                                           std::memcpy(gathered.data() + (first + y) * own.bytesPerRow,
                                                       window.data() + y * stride, own.bytesPerRow);
                                       }
                                       nextBand = first + count;
                                   }});
            });
        if (offeredBand == 0) {
            // Decoders that need every row at once decode into their own buffer instead.
            EXPECT_TRUE(test::samePixels(windowed, own));
        } else {
            EXPECT_TRUE(windowed.pixels.empty());
            // Shows that the last row was delivered; the checks inside the callback cannot notice
            // bands that never came.
            EXPECT_EQ(nextBand, own.height);
            Image bands = windowed;
            // The returned stride is that of the window, while gathered is packed, so it has to be
            // set back before comparing.
            bands.bytesPerRow = own.bytesPerRow;
            bands.pixels = Bytes(std::move(gathered));
            EXPECT_TRUE(test::samePixels(bands, own));
        }
        EXPECT_EQ(offeredBand != 0, f.bands);

        // An empty answer declines the offer, and the decoder falls back to its own buffer.
        const Image declined = source->createImage(
            index, FloatSamples::allowed, [](const Image&, std::uint32_t) { return std::optional<RowDestination>(); });
        EXPECT_TRUE(test::samePixels(declined, own));
        // An exception thrown by the callback has to come out of createImage, not be swallowed or
        // turned into a plain decode.
        EXPECT_THROW((void)source->createImage(index, FloatSamples::allowed,
                                               [](const Image&, std::uint32_t) -> std::optional<RowDestination> {
                                                   throw std::runtime_error("no memory for it");
                                               }),
                     std::runtime_error);
    }
}
