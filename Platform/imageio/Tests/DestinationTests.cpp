/*
 * Exercises the writing side of the library: a destination is created for a type and a fixed
 * number of images, images are added, and finalize produces the file that data returns. Failure
 * shows in three ways: create gives null, addImage throws ImageIOError, and finalize returns
 * false. The last two tests encode whole files through test::encode and check the result, by
 * reading properties back or by searching the bytes.
 */
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gtest/gtest.h>

using namespace imageio;
using imageio::test::makeImage;

TEST(ImageDestination, ListsTheWritableTypesAndRefusesOthers) {
    const auto types = ImageDestination::typeIdentifiers();
    for (auto t : {kTypePNG, kTypeJPEG, kTypeTIFF, kTypeGIF, kTypeBMP, kTypeHEIC, kTypePDF}) {
        EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
    }
    EXPECT_EQ(ImageDestination::create(kTypeWebP, 1), nullptr);
    EXPECT_EQ(ImageDestination::create("org.example.nothing", 1), nullptr);
    EXPECT_EQ(ImageDestination::create(kTypePNG, 0), nullptr);
}

TEST(ImageDestination, SingleImageTypesRefuseSeveralImages) {
    for (auto t : {kTypePNG, kTypeJPEG, kTypeBMP}) {
        EXPECT_EQ(ImageDestination::create(t, 3), nullptr) << t;
        EXPECT_NE(ImageDestination::create(t, 1), nullptr) << t;
    }
    for (auto t : {kTypeTIFF, kTypeGIF, kTypeHEIC, kTypePDF}) {
        EXPECT_NE(ImageDestination::create(t, 3), nullptr) << t;
    }
}

TEST(ImageDestination, FinalizeFailsWhenImagesAreMissingOrTheImageCannotBeHeld) {
    // Two images are declared but one is added, so finalize must refuse rather than write a
    // shorter file.
    auto two = ImageDestination::create(kTypeTIFF, 2);
    two->addImage(makeImage(4, 4, ColorModel::rgb, 8, false));
    EXPECT_FALSE(two->finalize());
    EXPECT_TRUE(two->data().empty());
    EXPECT_FALSE(two->error().empty());

    // JPEG has no floating-point samples: the encoder fails and finalize says so.
    auto jpeg = ImageDestination::create(kTypeJPEG, 1);
    jpeg->addImage(makeImage(4, 4, ColorModel::rgb, 32, false, false, SampleFormat::floatingPoint));
    EXPECT_FALSE(jpeg->finalize());
    EXPECT_TRUE(jpeg->data().empty());
}

TEST(ImageDestination, RejectsImagesThatMisdescribeThemselvesAndExtraImages) {
    auto dest = ImageDestination::create(kTypePNG, 1);
    Image bad = makeImage(4, 4, ColorModel::rgb, 8, false);
    // Four RGB pixels of 8 bits need 4 x 3 = 12 bytes a row.
    bad.bytesPerRow = 5; // shorter than 4 RGB pixels
    EXPECT_THROW(dest->addImage(bad), ImageIOError);
    // The rejected image must not use up the single place: this add still succeeds, and only the
    // next one is too many.
    dest->addImage(makeImage(4, 4, ColorModel::rgb, 8, false));
    EXPECT_THROW(dest->addImage(makeImage(4, 4, ColorModel::rgb, 8, false)), ImageIOError);
    EXPECT_TRUE(dest->finalize());
    // A destination can be finalized once; a second call reports failure even after a success.
    EXPECT_FALSE(dest->finalize());
}

TEST(ImageDestination, TIFFWithLZWDeclaresCompression5AndSoftware) {
    PropertyDictionary tiff;
    tiff.set(kCGImagePropertyTIFFCompression, 5);
    tiff.set(kCGImagePropertyTIFFSoftware, "Corvalo 1.0");
    PropertyDictionary props;
    props.set(kCGImagePropertyTIFFDictionary, tiff);
    const auto file = test::encode(kTypeTIFF, {makeImage(16, 16, ColorModel::rgb, 8, false)}, props);
    const auto p = ImageSource::create(Bytes(file))->properties(0);
    // The dictionary is reached through a pointer obtained from p, so p is kept as a named local
    // while t is used.
    const auto* t = p.dictionary(kCGImagePropertyTIFFDictionary);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->integer(kCGImagePropertyTIFFCompression), 5);
    EXPECT_EQ(t->text(kCGImagePropertyTIFFSoftware), "Corvalo 1.0");
}

TEST(ImageDestination, PDFWritesOnePagePerImage) {
    PropertyDictionary props;
    props.set(kCGImagePropertyDPIWidth, 144.0);
    props.set(kCGImagePropertyDPIHeight, 144.0);
    const auto file = test::encode(kTypePDF,
                                   {makeImage(288, 144, ColorModel::rgb, 8, true),
                                    makeImage(20, 10, ColorModel::monochrome, 16, true),
                                    makeImage(20, 10, ColorModel::rgb, 16, false)},
                                   props);
    ASSERT_FALSE(file.empty());
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.substr(0, 5), "%PDF-");
    // The searches run over the raw bytes, so they rely on the page tree and page objects being
    // written uncompressed.
    EXPECT_NE(text.find("/Count 3"), std::string::npos);
    // A point is 1/72 inch: 288 pixels at 144 DPI are 2 inches or 144 points, and 144 pixels are
    // 72 points.
    EXPECT_NE(text.find("MediaBox [0 0 144.000000 72.000000]"), std::string::npos);
    auto cmyk = ImageDestination::create(kTypePDF, 1);
    // CMYK is accepted when added and fails only in finalize; a throw here would fail the test.
    cmyk->addImage(makeImage(4, 4, ColorModel::cmyk, 8, false));
    EXPECT_FALSE(cmyk->finalize());
}
