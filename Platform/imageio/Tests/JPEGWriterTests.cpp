#include "TestImages.hpp"

#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdlib>

using namespace imageio;
using imageio::test::makeImage;

namespace {

// libjpeg's own one-pass encode of 8-bit samples, with the writer's settings and a restart
// marker every `interval` MCUs (none for 0).
ByteVector libjpegEncoded(const ByteVector& samples, const Image& im, J_COLOR_SPACE space, int components, int quality,
                          unsigned interval) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = im.width;
    cinfo.image_height = im.height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (space == JCS_CMYK) {
        cinfo.write_Adobe_marker = TRUE;
    }
    cinfo.restart_interval = interval;
    jpeg_start_compress(&cinfo, TRUE);
    if (!im.iccProfile.empty()) {
        jpeg_write_icc_profile(&cinfo, im.iccProfile.data(), unsigned(im.iccProfile.size()));
    }
    const std::size_t stride = std::size_t(im.width) * std::size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ByteVector bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The samples a JPEG keeps: 16-bit levels rounded to 8, alpha dropped, CMYK inverted.
ByteVector keptSamples(const Image& im) {
    const int colour = colorComponentCount(im.colorModel);
    ByteVector samples;
    for (std::uint32_t y = 0; y < im.height; ++y) {
        for (std::uint32_t x = 0; x < im.width; ++x) {
            for (int c = 0; c < colour; ++c) {
                const std::size_t i = std::size_t(x) * im.componentsPerPixel + std::size_t(c);
                std::uint32_t v = im.bitsPerComponent == 8 ? im.rowAs<std::uint8_t>(y)[i]
                                                           : (im.rowAs<std::uint16_t>(y)[i] * 255u + 32767u) / 65535u;
                samples.push_back(std::uint8_t(im.colorModel == ColorModel::cmyk ? 255 - v : v));
            }
        }
    }
    return samples;
}

} // namespace

// A large image is encoded in strips on several threads and joined with restart markers; the
// file must be byte for byte what libjpeg writes in one pass with that restart interval (a
// strip boundary off by one MCU row, a wrong marker number, a missed height or an application
// marker repeated would all show). Strips are whole MCU rows: 16 pixel rows for RGB, whose
// chroma is halved both ways, 8 for grey and CMYK. Images below the strip size keep the plain
// one-pass form without restart markers.
TEST(JPEGWriter, StripsAreTheBytesOfOnePassWithRestartMarkers) {
    const std::uint64_t saved = g_jpegStripPixels;
    g_jpegStripPixels = 4096;
    struct Case {
        const char* name;
        Image image;
        J_COLOR_SPACE space;
        int components;
        unsigned interval;
    };
    Image withProfile = makeImage(333, 250, ColorModel::rgb, 8, false, true);
    // The writer copies a profile's bytes into its markers as they are.
    withProfile.iccProfile = Bytes(ByteVector(3000, 0x5A));
    const Case cases[] = {
        // 21 MCUs of 16 px across 333 px, one MCU row per strip of 4096 px.
        {"RGB rows as stored, with a profile", withProfile, JCS_RGB, 3, 21},
        {"RGBA, alpha dropped", makeImage(333, 250, ColorModel::rgb, 8, true), JCS_RGB, 3, 21},
        {"16-bit RGB", makeImage(333, 250, ColorModel::rgb, 16, false, true), JCS_RGB, 3, 21},
        // 42 MCUs of 8 px across.
        {"grey", makeImage(333, 250, ColorModel::monochrome, 8, false), JCS_GRAYSCALE, 1, 42},
        {"CMYK, inverted", makeImage(333, 250, ColorModel::cmyk, 8, false), JCS_CMYK, 4, 42},
        // 16 MCUs of 8 px across 128 px, four MCU rows per strip.
        {"wide grey, several MCU rows per strip", makeImage(128, 250, ColorModel::monochrome, 8, false), JCS_GRAYSCALE,
         1, 64},
        {"below the strip size: one pass", makeImage(40, 30, ColorModel::rgb, 8, false), JCS_RGB, 3, 0},
    };
    PropertyDictionary props;
    props.set(kCGImageDestinationLossyCompressionQuality, 0.7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteVector ours = test::encode(kTypeJPEG, {c.image}, props);
        ASSERT_FALSE(ours.empty());
        const ByteVector expected =
            libjpegEncoded(keptSamples(c.image), c.image, c.space, c.components, 70, c.interval);
        EXPECT_EQ(ours.size(), expected.size());
        EXPECT_TRUE(ours == expected);
        const Image decoded = ImageSource::create(Bytes(ours))->createImage(0);
        EXPECT_EQ(decoded.height, c.image.height);
    }
    g_jpegStripPixels = saved;
}
