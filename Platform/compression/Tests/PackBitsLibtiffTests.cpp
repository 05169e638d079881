// libtiff as the independent reader and writer of PackBits (TIFF compression 32773).
#include "Platform/compression/PackBits.hpp"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using qck::Bytes;

// At 301 bytes, a row is longer than two full 128-byte packets, so long runs have to be split. In
// row 0, x / 150 gives 150 zeros, 150 ones and a single 2, which packs as repeats of 128 and 22,
// again 128 and 22, then a one-byte literal.
constexpr std::uint32_t kWidth = 301;
constexpr std::uint32_t kHeight = 37;

// Rows with long runs, short runs, pairs and noise.
Bytes testPlane() {
    // The fixed seed gives both tests the same plane on every run.
    std::mt19937 random(7);
    Bytes plane(std::size_t{kWidth} * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t v;
            switch (y % 4) {
            case 0:
                v = static_cast<std::uint8_t>(x / 150);
                break;
            case 1:
                v = static_cast<std::uint8_t>(random());
                break;
            case 2:
                v = static_cast<std::uint8_t>(x / 2);
                break;
            default:
                v = static_cast<std::uint8_t>(random() % 2 ? 255 : x % 3);
                break;
            }
            plane[std::size_t{y} * kWidth + x] = v;
        }
    }
    return plane;
}

// The process id keeps test processes that run at once from sharing a file. The destructor removes
// it even when a failed ASSERT leaves the test early.
struct TiffFile {
    std::string path;
    explicit TiffFile(const char* name) : path(testing::TempDir() + name + std::to_string(::getpid()) + ".tif") {}
    ~TiffFile() { std::remove(path.c_str()); }
};

void setGreyTags(TIFF* tif) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // One strip holds the whole picture, which is why both tests read and write strip 0 only.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
}

TEST(PackBitsLibtiff, LibtiffDecodesOurRows) {
    const Bytes plane = testPlane();
    Bytes strip;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        // TIFF wants each row packed on its own, with no packet crossing into the next, so the
        // plane can't be packed in one call.
        qck::packBits(qck::ByteView(plane).subspan(std::size_t{y} * kWidth, kWidth), strip);
    }
    TiffFile file("ours");
    TIFF* out = TIFFOpen(file.path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    setGreyTags(out);
    // A raw write stores the bytes as given, without libtiff's encoder; its decoder first meets
    // them in TIFFReadEncodedStrip below.
    ASSERT_EQ(TIFFWriteRawStrip(out, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    // Closing writes the directory, without which the file could not be opened for reading.
    TIFFClose(out);

    TIFF* in = TIFFOpen(file.path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    Bytes decoded(plane.size());
    const tmsize_t read = TIFFReadEncodedStrip(in, 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
    TIFFClose(in);
    ASSERT_EQ(read, static_cast<tmsize_t>(plane.size()));
    EXPECT_EQ(decoded, plane);
}

TEST(PackBitsLibtiff, WeDecodeLibtiffRows) {
    const Bytes plane = testPlane();
    TiffFile file("theirs");
    TIFF* out = TIFFOpen(file.path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    setGreyTags(out);
    ASSERT_EQ(
        TIFFWriteEncodedStrip(out, 0, const_cast<std::uint8_t*>(plane.data()), static_cast<tmsize_t>(plane.size())),
        static_cast<tmsize_t>(plane.size()));
    TIFFClose(out);

    TIFF* in = TIFFOpen(file.path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    const auto rawSize = static_cast<std::size_t>(TIFFRawStripSize(in, 0));
    Bytes raw(rawSize);
    ASSERT_EQ(TIFFReadRawStrip(in, 0, raw.data(), static_cast<tmsize_t>(raw.size())),
              static_cast<tmsize_t>(raw.size()));
    TIFFClose(in);
    // Packets carry no row marks, so the 37 packed rows decode in one call when the capacity is
    // the whole plane, 301 * 37 = 11137 bytes.
    EXPECT_EQ(qck::unpackBits(raw, plane.size()), plane);
}

} // namespace
