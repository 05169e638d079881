// Truncated, corrupt and oversized files of every format: each gives an ImageIOError and
// nothing else. The fixtures are made here from valid files.
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace imageio;
using imageio::test::makeImage;

namespace {

// Encoded with libwebp directly because ImageDestination does not write WebP. The buffer belongs
// to libwebp, so it is copied and then released with WebPFree. A failed encoding has size 0 and
// gives an empty vector.
ByteVector webp(const Image& im) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(im.pixels.data(), int(im.width), int(im.height), int(im.bytesPerRow), 80, &out);
    ByteVector file(out, out + size);
    WebPFree(out);
    return file;
}

struct Valid {
    std::string_view type;
    ByteVector file;
};

// The width of 37 leaves rows that do not end on a natural boundary: 37 RGB pixels are 111 bytes,
// which BMP pads to 112, and 37 indexed pixels of 4 bits end in half a byte. Several files also
// carry metadata, so damage can reach those parsers too.
std::vector<Valid> validFiles() {
    const Image rgb = makeImage(37, 23, ColorModel::rgb, 8, false, true);
    const Image rgba16 = makeImage(37, 23, ColorModel::rgb, 16, true);
    PropertyDictionary lzw, tiff;
    tiff.set("Compression", 5);
    lzw.set("{TIFF}", tiff);
    Metadata m;
    m.setValueMatchingImageProperty("{TIFF}", "Make", "Maker");
    return {
        {kTypePNG, test::encode(kTypePNG, {rgba16}, {}, &m)},
        {kTypeJPEG, test::encode(kTypeJPEG, {rgb}, {}, &m)},
        {kTypeTIFF, test::encode(kTypeTIFF, {rgb, rgba16}, lzw, &m)},
        {kTypeGIF, test::encode(kTypeGIF, {rgb, rgb})},
        {kTypeBMP, test::encode(kTypeBMP, {rgb})},
        {kTypeBMP, test::encode(kTypeBMP, {makeImage(37, 23, ColorModel::indexed, 4, false)})},
        {kTypeHEIC, test::encode(kTypeHEIC, {rgb}, {}, &m)},
        {kTypeWebP, webp(rgb)},
    };
}

// Decodes everything the file offers; returns how it ended.
enum class Outcome { decoded, refused };

// Touches properties, metadata, pixels and auxiliary data of each image, since a parser that is
// not called cannot fail. The default cap is 2^28 bytes, or 256 MiB. Only ImageIOError counts as a
// refusal; another exception escapes and fails the test.
Outcome readAll(const ByteVector& file, std::uint64_t cap = std::uint64_t(1) << 28) {
    SourceOptions options;
    options.maxPixelBytes = cap;
    try {
        const auto source = ImageSource::create(Bytes(file), options);
        for (std::size_t i = 0; i < source->count(); ++i) {
            (void)source->properties(i);
            (void)source->metadata(i);
            (void)source->createImage(i);
            (void)source->auxiliaryImage(i, AuxiliaryDataType::disparity);
        }
        return Outcome::decoded;
    } catch (const ImageIOError&) {
        return Outcome::refused;
    }
}

// Writes the low byte first and does not check bounds, so four bytes must exist from at onwards.
void putLE32(ByteVector& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        d[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
}

} // namespace

TEST(HostileFiles, TruncatedFilesAreRefused) {
    for (const auto& v : validFiles()) {
        ASSERT_FALSE(v.file.empty()) << v.type;
        // The whole file has to decode first, otherwise a refusal below would say nothing about
        // the cut.
        ASSERT_EQ(readAll(v.file), Outcome::decoded) << v.type;
        for (double fraction : {0.0, 0.1, 0.5, 0.9}) {
            SCOPED_TRACE(std::string(v.type) + " cut at " + std::to_string(fraction));
            // The length is rounded down: 0.1 of 1005 bytes keeps 100. The fraction 0.0 tests an
            // empty file.
            const ByteVector cut(v.file.begin(), v.file.begin() + std::ptrdiff_t(double(v.file.size()) * fraction));
            EXPECT_EQ(readAll(cut), Outcome::refused);
        }
    }
}

TEST(HostileFiles, PixelMemoryBeyondTheCapIsRefusedBeforeDecoding) {
    for (const auto& v : validFiles()) {
        SCOPED_TRACE(std::string(v.type));
        SourceOptions options;
        options.maxPixelBytes = 100; // below 37 x 23 pixels of any layout
        // Creation stands outside the try block: a low cap must not prevent opening the file, only
        // decoding it. Even the smallest layout, 4 bits a pixel, needs 19 x 23 = 437 bytes.
        const auto source = ImageSource::create(Bytes(v.file), options);
        try {
            (void)source->createImage(0);
            ADD_FAILURE() << "decoded beyond the cap";
        } catch (const ImageIOError& e) {
            EXPECT_EQ(e.code(), ImageIOErrorCode::tooLarge) << e.what();
        }
    }
}

TEST(HostileFiles, HeadersClaimingHugeSizesAreRefused) {
    struct Case {
        std::string name;
        ByteVector file;
    };
    std::vector<Case> cases;
    {
        ByteVector bmp = test::encode(kTypeBMP, {makeImage(4, 4, ColorModel::rgb, 8, false)});
        // Width and height are signed 32-bit fields at offsets 18 and 22 of a BMP file, so this is
        // the largest positive value.
        putLE32(bmp, 18, 0x7FFFFFFF);
        putLE32(bmp, 22, 0x7FFFFFFF);
        cases.push_back({"BMP of 2^31 x 2^31", bmp});
    }
    {
        ByteVector gif = test::encode(kTypeGIF, {makeImage(4, 4, ColorModel::indexed, 8, false)});
        // The screen size is two 16-bit fields at offsets 6 to 9; about 4.3 billion pixels are far
        // beyond the default cap of readAll.
        gif[6] = gif[7] = gif[8] = gif[9] = 0xFF; // logical screen 65535 x 65535
        cases.push_back({"GIF screen of 65535 x 65535", gif});
    }
    {
        // TIFF IFD entries for width and height patched to 2^31.
        ByteVector tif = test::encode(kTypeTIFF, {makeImage(4, 4, ColorModel::rgb, 8, false)});
        // Bytes 4 to 7 hold the offset of the first directory, read here as little-endian, so the
        // fixture must be written in that order.
        const std::uint32_t ifd = std::uint32_t(tif[4] | (tif[5] << 8) | (tif[6] << 16) | (tif[7] << 24));
        const std::uint16_t n = std::uint16_t(tif[ifd] | (tif[ifd + 1] << 8));
        for (std::uint16_t i = 0; i < n; ++i) {
            // A directory is a 2-byte count followed by 12-byte entries: tag at 0, type at 2,
            // count at 4 and value at 8.
            const std::size_t e = ifd + 2 + std::size_t(i) * 12;
            const int tag = tif[e] | (tif[e + 1] << 8);
            if (tag == 256 || tag == 257) {
                // The type is forced to LONG because a SHORT entry would be read as 16 bits, and
                // 0x80000000 would turn into 0.
                tif[e + 2] = 4; // LONG
                tif[e + 3] = 0;
                putLE32(tif, e + 8, 0x80000000u);
            }
        }
        cases.push_back({"TIFF of 2^31 x 2^31", tif});
    }
    {
        ByteVector psd = {'8', 'B',  'P',  'S',  0,    1,    0,    0,    0,    0, 0, 0, 0,
                          3,   0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 8, 0, 3};
        cases.push_back({"PSD of 2^31 x 2^31", psd});
        ByteVector resources = {'8', 'B', 'P', 'S', 0,  1, 0, 0, 0, 0, 0, 0, 0, 3,    0,    0,    0,
                                10,  0,   0,   0,   10, 0, 8, 0, 3, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF};
        cases.push_back({"PSD resources longer than the file", resources});
    }
    {
        // A text chunk declaring almost 1 GB in a file of a few hundred bytes.
        ByteVector png = test::encode(kTypePNG, {makeImage(4, 4, ColorModel::rgb, 8, false)});
        const ByteVector chunk = {0x3B, 0x00, 0x00, 0xB0, 'i', 'T', 'X', 't', 'X', 'M', 'L', 0, 0, 0};
        // Offset 33 is the first place after the 8-byte signature and the IHDR chunk, which takes
        // 4 + 4 + 13 + 4 = 25 bytes.
        png.insert(png.begin() + 33, chunk.begin(), chunk.end());
        cases.push_back({"PNG chunk longer than the file", png});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.file), Outcome::refused);
    }
}

TEST(HostileFiles, CorruptedBytesGiveAnErrorOrAnImageButNeverACrash) {
    // The fixed seed repeats the same damage on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(12345);
    for (const auto& v : validFiles()) {
        SCOPED_TRACE(std::string(v.type));
        int refused = 0;
        for (int round = 0; round < 150; ++round) {
            ByteVector bad = v.file;
            // The file must not be empty, as size() - 1 would wrap round to a huge upper bound.
            std::uniform_int_distribution<std::size_t> at(0, bad.size() - 1);
            // Between 1 and 8 bytes are overwritten: round 0 gives 1, round 7 gives 8 and round 8
            // starts again at 1. A position may be hit twice or receive its old value.
            const int flips = 1 + round % 8;
            for (int i = 0; i < flips; ++i) {
                bad[at(random)] = std::uint8_t(random());
            }
            // Either outcome is accepted and only counted; the test fails on a crash or on an
            // exception other than ImageIOError.
            if (readAll(bad) == Outcome::refused) {
                ++refused;
            }
        }
        // Most damage is caught; some lands in pixels and decodes to other colours.
        RecordProperty(std::string(v.type), refused);
    }
}

namespace {

// A little-endian TIFF of one strip of grey samples, `stored` being the strip's bytes.
ByteVector oneStripTIFF(std::uint32_t width, std::uint32_t height, std::uint16_t compression,
                        const ByteVector& stored) {
    ByteVector t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Must equal the number of entry calls below, since both the directory count and the data
    // offset derive from it. With 9 entries the strip starts at 8 + 2 + 108 + 4 = 122, so 17
    // stored bytes give a file of 139.
    const std::uint32_t entries = 9;
    const std::uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    const auto put = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            t.push_back(std::uint8_t(v >> (8 * i)));
        }
    };
    put(entries, 2);
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        // A SHORT value fills the first two bytes of the 4-byte value field, and the padding after
        // it keeps each entry 12 bytes long.
        put(value, type == 3 ? 2 : 4);
        if (type == 3) {
            put(0, 2);
        }
    };
    // The entries are written in ascending order of tag, as TIFF requires.
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, compression);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    // Rows per strip equal the height, which makes the whole image a single strip.
    entry(278, 4, height);
    entry(279, 4, std::uint32_t(stored.size()));
    // A next-directory offset of 0 ends the chain after this one image.
    put(0, 4);
    t.insert(t.end(), stored.begin(), stored.end());
    return t;
}

} // namespace

// Compressed strips that cannot expand to the declared image are refused before its pixel
// memory is asked for (a deflate file of 139 bytes declaring 30000 x 30000 reserved 3.6 GB
// first); data that can is still decoded.
TEST(HostileFiles, CompressedTIFFStripsTooSmallForTheImageAreRefusedBeforeItsMemory) {
    // 1000 zero bytes, deflated.
    const ByteVector deflated = {0x78, 0x9c, 0x63, 0x60, 0x18, 0x05, 0xa3, 0x60, 0x14,
                                 0x0c, 0x77, 0x00, 0x00, 0x03, 0xe8, 0x00, 0x01};
    // The 4 bytes expand to 256 samples, exactly 16 x 16, while 30000 x 30000 would need 900
    // million.
    const ByteVector packBits = {0x81, 0x00, 0x81, 0x00}; // two runs of 128 zeros
    const struct {
        const char* name;
        ByteVector file;
        bool decoded;
    } cases[] = {
        {"deflate, 30000 x 30000", oneStripTIFF(30000, 30000, 8, deflated), false},
        {"deflate, old code 32946, 30000 x 30000", oneStripTIFF(30000, 30000, 32946, deflated), false},
        {"PackBits, 30000 x 30000", oneStripTIFF(30000, 30000, 32773, packBits), false},
        {"deflate, 40 x 25 (its own size)", oneStripTIFF(40, 25, 8, deflated), true},
        {"PackBits, 16 x 16 (its own size)", oneStripTIFF(16, 16, 32773, packBits), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SourceOptions options;
        // The cap of 16 GiB lies far above the declared images, so a refusal has to come from the
        // strip check and not from the size limit; the expected code is corruptData, not tooLarge.
        options.maxPixelBytes = std::uint64_t(16) << 30;
        bool asked = false;
        // Records that a destination for the rows was requested, then declines to supply one. The
        // valid cases must still return an image after that.
        const RowDestinationRequest request = [&](const Image&, std::uint32_t) -> std::optional<RowDestination> {
            asked = true;
            return std::nullopt;
        };
        try {
            const auto source = ImageSource::create(Bytes(c.file), options);
            const Image image = source->createImage(0, FloatSamples::allowed, request);
            // Reached only when nothing was thrown, so this fails for a case that should have been
            // refused.
            EXPECT_TRUE(c.decoded);
            EXPECT_GT(image.width, 0u);
        } catch (const ImageIOError& e) {
            EXPECT_FALSE(c.decoded) << e.what();
            EXPECT_EQ(e.code(), ImageIOErrorCode::corruptData) << e.what();
            EXPECT_FALSE(asked) << "the pixel memory was asked for first";
        }
    }
}

// A 762-byte file whose grid image measures 9 x 7 while its grid data reads 19561 x 27759:
// libheif made the grid's three planes of that size (1.6 GB) before it found the file
// damaged. The same file with an empty clean-aperture box added at its end did so again
// while the side limit was lifted for any file naming that box. Each is refused before, in
// a process of its own to measure its peak.
TEST(HostileFiles, GridsLargerThanTheirImageAreRefusedBeforeTheirMemory) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    for (const Case c : {Case{"923ba7d8079145c243c3d302f0cf925e51eba606", 762},
                         Case{"63e293c2b740a2dc22bf1d801345e5840505e8be", 770}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/regressions/fuzz_imageio_heif/" + c.name,
                         std::ios::binary);
        const ByteVector file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that could not be opened reads as empty, so the size check also catches a missing
        // fixture.
        ASSERT_EQ(file.size(), c.size);
        // In this style the child starts the test program afresh instead of continuing a fork, so
        // memory used by earlier tests does not raise its starting peak.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                rusage before{};
                ::getrusage(RUSAGE_SELF, &before);
                int status = 3;
                try {
                    SourceOptions options;
                    // At 1 GiB the cap stays above the memory of a 9 x 7 image, so the size the
                    // image states cannot cause the refusal.
                    options.maxPixelBytes = std::uint64_t(1) << 30;
                    (void)ImageSource::create(Bytes(file), options)->createImage(0);
                } catch (const ImageIOError& e) {
                    // The exit code tells the outcomes apart: 0 for corruptData, 2 for another
                    // ImageIOError, 3 if nothing was thrown, and 1 if the refusal was right but
                    // the peak grew by more than 64 MiB. ru_maxrss is a high-water mark, counted
                    // in KiB on Linux, so memory already released again still shows.
                    status = e.code() == ImageIOErrorCode::corruptData ? 0 : 2;
                }
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
                ::_exit(status == 0 && grownMiB > 64 ? 1 : status);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
