/*
 * Checks that Exif and GPS metadata survives being written into TIFF files, and that raw Exif
 * blocks are grafted into existing files correctly. One test goes through the image writer and
 * reads the result back three ways: with the library's own reader, with libtiff and, where
 * installed, with the exiv2 tool. The others build a big-endian block by hand and pass it to
 * exifPointers and appendExifDirectories. Readers that need a file get a temporary one named after
 * the process id, so test processes running at the same time do not share it.
 */
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "Platform/imageio/TIFFExif_p.hpp"

#include "TestImages.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace imageio;

// The values are picked to be recognisable after conversion: 1/250 is 0.004, 28/10 is 2.8, and the
// GPS coordinates use the XMP form of degrees, decimal minutes and a hemisphere letter, which has
// to be split into a value and a reference.
Metadata exifSample() {
    static constexpr std::string_view packet = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:exif="http://ns.adobe.com/exif/1.0/"
 tiff:Make="Maker" exif:ExposureTime="1/250" exif:FNumber="28/10" exif:DateTimeOriginal="2024-05-06T07:08:09"
 exif:GPSLatitude="48,51.498N" exif:GPSLongitude="2,17.67E"/>
</rdf:RDF>
</x:xmpmeta>)";
    const auto m = Metadata::fromXMPData({reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    // A fatal ASSERT needs a function returning void, so a failed parse is only recorded here and
    // the caller goes on with empty metadata.
    EXPECT_TRUE(m);
    return m.value_or(Metadata());
}

// Reads a written TIFF with libtiff from a temporary file: the pixels of every directory and
// the exposure time of each one's Exif directory (0 when it has none).
struct LibtiffView {
    std::vector<double> exposureTimes;
    std::vector<bool> pixelsRead;
};

// Both vectors gain one entry per main directory, in file order. If libtiff cannot open the file
// they stay empty, and the callers' size checks then fail.
LibtiffView readWithLibtiff(const ByteVector& file) {
    const auto path = std::filesystem::temp_directory_path() / ("qv-exif-" + std::to_string(::getpid()) + ".tif");
    Bytes(file).writeFile(path);
    LibtiffView view;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (t) {
        do {
            // Reading the Exif directory below makes it libtiff's current one, so the main
            // directory's number is kept to come back to.
            const tdir_t directory = TIFFCurrentDirectory(t);
            std::vector<std::uint8_t> strip(static_cast<std::size_t>(TIFFStripSize(t)));
            // The strip has to be read before the Exif directory is entered, while the strip
            // layout of the main directory is still in force.
            view.pixelsRead.push_back(TIFFReadEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())) > 0);
            toff_t exif = 0;
            double exposure = 0;
            if (TIFFGetField(t, TIFFTAG_EXIFIFD, &exif) && TIFFReadEXIFDirectory(t, exif)) {
                // libtiff hands out this tag as a float through a variadic call, so the variable
                // must be exactly a float. This is also why the tests compare the result with a
                // tolerance of 1e-6.
                float value = 0;
                if (TIFFGetField(t, EXIFTAG_EXPOSURETIME, &value)) {
                    exposure = value;
                }
            }
            view.exposureTimes.push_back(exposure);
            // Without this step TIFFReadDirectory would continue from the Exif directory instead
            // of moving on to the next image.
            TIFFSetDirectory(t, directory);
        } while (TIFFReadDirectory(t));
        TIFFClose(t);
    }
    std::filesystem::remove(path);
    return view;
}

TEST(TIFFExif, WrittenTIFFCarriesExifAndGPSDirectories) {
    const Metadata m = exifSample();
    const Image im = test::makeImage(33, 17, ColorModel::rgb, 16, true);
    // Two images share the metadata, which shows that each directory gets its own pointer and not
    // just the first.
    const ByteVector file = test::encode(kTypeTIFF, {im, im}, {}, &m);
    ASSERT_FALSE(file.empty());

    // The pixels are untouched and both directories point at their own Exif directory.
    const auto source = ImageSource::create(Bytes(file));
    ASSERT_EQ(source->count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(test::samePixels(source->createImage(i), im)) << i;
    }
    const LibtiffView libtiff = readWithLibtiff(file);
    EXPECT_EQ(libtiff.pixelsRead, (std::vector<bool>{true, true}));
    ASSERT_EQ(libtiff.exposureTimes.size(), 2u);
    for (const double t : libtiff.exposureTimes) {
        EXPECT_NEAR(t, 0.004, 1e-6);
    }

    const auto properties = source->properties(0);
    const auto* exif = properties.dictionary(kCGImagePropertyExifDictionary);
    ASSERT_NE(exif, nullptr);
    EXPECT_NEAR(exif->real("ExposureTime").value_or(0), 0.004, 1e-9);
    EXPECT_NEAR(exif->real("FNumber").value_or(0), 2.8, 1e-6);
    const auto* gps = properties.dictionary(kCGImagePropertyGPSDictionary);
    ASSERT_NE(gps, nullptr);
    // The sign of a coordinate is carried by its reference: "48,51.498N" has to yield the letter N
    // apart from the number.
    EXPECT_EQ(gps->text(kCGImagePropertyGPSLatitudeRef), "N");
    EXPECT_NE(gps->find("Latitude"), nullptr);
    EXPECT_EQ(gps->text("LongitudeRef"), "E");

    // A skip leaves the test at this point, so the tool's checks come last and everything above
    // has already run.
    if (std::system("exiv2 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the exiv2 tool is not installed";
    }
    const auto path = std::filesystem::temp_directory_path() / ("qv-exif-tool-" + std::to_string(::getpid()) + ".tif");
    Bytes(file).writeFile(path);
    const std::string listing = test::run("exiv2 -q -pa '" + path.string() + "' 2>/dev/null");
    std::filesystem::remove(path);
    for (const char* key : {"Exif.Image.Make", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                            "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitudeRef"}) {
        EXPECT_NE(listing.find(key), std::string::npos) << key << "\n" << listing;
    }
    // The tool prints the stored fraction, so this also shows that 1/250 was kept as a rational
    // and not rounded to some other one.
    EXPECT_NE(listing.find("1/250 s"), std::string::npos) << listing;
    // 51.498 minutes are 51 minutes and 0.498 * 60 = 29.88 seconds, which the listing shows as 30.
    EXPECT_NE(listing.find("48deg 51' 30\""), std::string::npos) << listing;
}

// A hand-made big-endian block whose Exif directory points to an interoperability directory.
ByteVector bigEndianBlock() {
    ByteVector b;
    // Both helpers append the high byte first whatever the host's order: u16(42) gives 0, 42.
    const auto u16 = [&](std::uint16_t v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); };
    const auto u32 = [&](std::uint32_t v) {
        b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    b.insert(b.end(), {'M', 'M'});
    u16(42);
    u32(8);
    // IFD0 at 8: one entry, the Exif pointer to 26.
    u16(1);
    // An entry is 12 bytes: tag, type, count, then a four-byte value or offset. The directory
    // takes 2 + 12 + 4 = 18 bytes, so the next one starts at 8 + 18 = 26. Adding an entry shifts
    // every later offset.
    u16(34665), u16(4), u32(1), u32(26);
    u32(0);
    // Exif directory at 26: ExposureTime 1/250 (at 68), ISO 200, the interoperability pointer to 76.
    u16(3);
    u16(33434), u16(5), u32(1), u32(68);
    // A SHORT fills only the first two bytes of the value field, and the second u16 pads it to
    // four.
    u16(34855), u16(3), u32(1), u16(200), u16(0);
    u16(40965), u16(4), u32(1), u32(76);
    u32(0);
    // The rational follows the directory's 2 + 3 * 12 + 4 = 42 bytes, hence offset 68, and its own
    // 8 bytes put the next directory at 76.
    u32(1), u32(250);
    // Interoperability directory at 76: InteroperabilityIndex "R98".
    u16(1);
    // Four characters with the terminating zero just fit into the value field, so the text is
    // stored in place and needs no offset.
    u16(1), u16(2), u32(4), b.push_back('R'), b.push_back('9'), b.push_back('8'), b.push_back(0);
    u32(0);
    return b;
}

TEST(TIFFExif, BlocksOfTheOtherByteOrderAreConverted) {
    ByteVector file = test::encode(kTypeTIFF, {test::makeImage(8, 8, ColorModel::monochrome, 8, false)});
    ASSERT_FALSE(file.empty());
    // The rest relies on this: only in a little-endian file is the big-endian block of the other
    // order.
    ASSERT_EQ(file[0], 'I');
    // Without a placeholder entry the pointer cannot be set.
    EXPECT_THROW(appendExifDirectories(file, 0, bigEndianBlock()), ImageIOError);

    // Through the writer: libtiff leaves the placeholder, the block's values arrive swapped.
    const ByteVector block = bigEndianBlock();
    EXPECT_TRUE(exifPointers(block).exif);
    EXPECT_FALSE(exifPointers(block).gps);
    // Classic and BigTIFF files, little- and big-endian, as libtiff writes them with the
    // placeholder entry; the block's values arrive in the file's order.
    for (const char* mode : {"w", "wb", "w8", "wb8"}) {
        SCOPED_TRACE(mode);
        const auto path =
            std::filesystem::temp_directory_path() / ("qv-exif-order-" + std::to_string(::getpid()) + ".tif");
        {
            TIFF* t = TIFFOpen(path.c_str(), mode);
            ASSERT_NE(t, nullptr);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1u);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            // The zero is written as a real entry whose value can be filled in later. The cast
            // matters because the argument is variadic and libtiff reads 64 bits for this tag.
            TIFFSetField(t, TIFFTAG_EXIFIFD, std::uint64_t(0));
            std::uint8_t pixel = 77;
            TIFFWriteScanline(t, &pixel, 0, 0);
            // Closing writes the directory to disk, so it must happen before the file is read
            // back.
            TIFFClose(t);
        }
        ByteVector written = Bytes::readFile(path).toVector();
        std::filesystem::remove(path);
        appendExifDirectories(written, 0, block);
        const LibtiffView libtiff = readWithLibtiff(written);
        EXPECT_EQ(libtiff.pixelsRead, std::vector<bool>{true});
        ASSERT_EQ(libtiff.exposureTimes.size(), 1u);
        EXPECT_NEAR(libtiff.exposureTimes[0], 0.004, 1e-6);
        // The metadata reader takes classic files only.
        if (std::string_view(mode).ends_with('8')) {
            continue;
        }
        const auto properties = ImageSource::create(Bytes(written))->properties(0);
        const auto* exif = properties.dictionary(kCGImagePropertyExifDictionary);
        ASSERT_NE(exif, nullptr);
        EXPECT_NEAR(exif->real("ExposureTime").value_or(0), 0.004, 1e-9);
        // This catches a swap of the wrong width. The field holds 00 C8 00 00 and must become C8
        // 00 00 00 in a little-endian file; reversing all four bytes would give 00 00 C8 00, which
        // reads as 0.
        EXPECT_EQ(exif->integer("ISOSpeedRatings").value_or(0), 200) << exif->find("ISOSpeedRatings");
    }
}

TEST(TIFFExif, MalformedBlocksFailTheWrite) {
    ByteVector good = bigEndianBlock();
    // In turn: no bytes at all, a header that ends before the offset of the first directory, and a
    // full header with an unknown byte order mark.
    std::vector<ByteVector> bad = {{}, {'M', 'M', 0, 42}, {'X', 'X', 0, 42, 0, 0, 0, 8}};
    // Each cut of the block through its directories and values.
    for (std::size_t n : {10u, 20u, 30u, 50u, 70u, 80u}) {
        bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
    }
    ByteVector hugeCount = good;
    // Byte 8 is the high byte of IFD0's entry count, so the count becomes 0xFF01, or 65281
    // entries, far more than the block holds.
    hugeCount[8] = 0xFF;
    bad.push_back(hugeCount);
    for (const ByteVector& block : bad) {
        ByteVector file = test::encode(kTypeTIFF, {test::makeImage(2, 2, ColorModel::rgb, 8, false)});
        try {
            (void)exifPointers(block);
            appendExifDirectories(file, 0, block);
            ADD_FAILURE() << "accepted a block of " << block.size() << " bytes";
        } catch (const ImageIOError& e) {
            EXPECT_EQ(e.code(), ImageIOErrorCode::writeFailed);
        }
    }
}

} // namespace
