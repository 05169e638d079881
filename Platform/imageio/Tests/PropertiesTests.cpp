/*
 * Writes small images to several file types in memory, opens the bytes with ImageSource and checks
 * the properties, profile and metadata it reports against what went in. PSD and PSB input is built
 * by hand instead: putBE writes numbers, putResource wraps a metadata block, and psd puts a header
 * in front of the resources. Those files stop before any pixels, so the tests read their
 * properties and metadata and expect decoding to throw.
 */
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <algorithm>

#include <gtest/gtest.h>
#include <lcms2.h>

using namespace imageio;
using imageio::test::makeImage;

namespace {

// Little CMS is asked twice: with a null buffer it reports the size needed, then it fills a buffer
// of that size.
Bytes sRGBProfile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    ByteVector data(size);
    cmsSaveProfileToMem(p, data.data(), &size);
    cmsCloseProfile(p);
    return Bytes(std::move(data));
}

// Appends the low n bytes of v, highest first; bits above them are dropped. putBE(out, 1058, 2)
// appends 0x04 0x22.
void putBE(ByteVector& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(std::uint8_t(v >> (8 * i)));
    }
}

// The length field holds the size of the body without its padding. A 5-byte body is written with
// length 5 but takes 6 bytes, 18 with the 12 bytes before it.
void putResource(ByteVector& out, std::uint16_t id, std::span<const std::uint8_t> body) {
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    putBE(out, id, 2);
    putBE(out, 0, 2); // empty name, padded
    putBE(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    // Resources start at even offsets, so without this byte a reader would look for the next
    // signature one byte off.
    if (body.size() % 2) {
        out.push_back(0);
    }
}

// The head of a PSD or PSB file up to and including its image resources.
ByteVector psd(int version, const ByteVector& resources) {
    // Fields must come in exactly this order, since a reader finds them by offset. Height 20 goes
    // before width 30, and the PSD test expects a pixel width of 30.
    ByteVector out = {'8', 'B', 'P', 'S'};
    putBE(out, std::uint64_t(version), 2);
    out.insert(out.end(), 6, 0);
    putBE(out, 3, 2);
    putBE(out, 20, 4);
    putBE(out, 30, 4);
    putBE(out, 8, 2);
    putBE(out, 3, 2);
    putBE(out, 0, 4);
    putBE(out, resources.size(), 4);
    out.insert(out.end(), resources.begin(), resources.end());
    // An empty section closes the head. Its length field is 8 bytes wide in version 2 and 4 in
    // version 1.
    putBE(out, 0, version == 2 ? 8 : 4);
    return out;
}

} // namespace

TEST(ImageProperties, ICCProfilesComeBackByteIdenticalAndNameTheImage) {
    const Bytes profile = sRGBProfile();
    Image im = makeImage(12, 12, ColorModel::rgb, 8, false);
    im.iccProfile = profile;
    // JPEG and HEIC can be in this list because the profile is compared, not the samples.
    for (auto type : {kTypePNG, kTypeJPEG, kTypeTIFF, kTypeHEIC}) {
        SCOPED_TRACE(std::string(type));
        const auto source = ImageSource::create(Bytes(test::encode(type, {im})));
        EXPECT_EQ(source->iccProfile(0), profile);
        EXPECT_EQ(source->createImage(0).iccProfile, profile);
        const auto name = source->properties(0).text(kCGImagePropertyProfileName);
        // A missing name has to end the test here, as the next line dereferences it.
        ASSERT_TRUE(name);
        EXPECT_NE(name->find("sRGB"), std::string::npos);
    }
}

TEST(ImageProperties, UntaggedRGBFilesReportNoProfileName) {
    const Image im = makeImage(12, 12, ColorModel::rgb, 8, false);
    for (auto type : {kTypePNG, kTypeJPEG, kTypeTIFF, kTypeBMP, kTypeGIF}) {
        const auto source = ImageSource::create(Bytes(test::encode(type, {im})));
        EXPECT_FALSE(source->properties(0).contains(kCGImagePropertyProfileName)) << type;
        EXPECT_TRUE(source->iccProfile(0).empty()) << type;
    }
}

TEST(ImageProperties, ColourModelsAndDepthsAreReportedAsTheFileHoldsThem) {
    struct Row {
        std::string_view type;
        ColorModel model;
        std::uint32_t bits;
        std::string_view modelName;
        bool indexed;
    };
    // An indexed image reports RGB, the model of its palette, as its name, while the decoded Image
    // keeps ColorModel::indexed.
    const Row rows[] = {
        {kTypeTIFF, ColorModel::monochrome, 1, kCGImagePropertyColorModelGray, false},
        {kTypeTIFF, ColorModel::indexed, 8, kCGImagePropertyColorModelRGB, true},
        {kTypeTIFF, ColorModel::cmyk, 16, kCGImagePropertyColorModelCMYK, false},
        {kTypePNG, ColorModel::indexed, 4, kCGImagePropertyColorModelRGB, true},
        {kTypePNG, ColorModel::monochrome, 16, kCGImagePropertyColorModelGray, false},
        {kTypeJPEG, ColorModel::cmyk, 8, kCGImagePropertyColorModelCMYK, false},
        {kTypeBMP, ColorModel::indexed, 1, kCGImagePropertyColorModelRGB, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " " + std::string(r.modelName) + " " + std::to_string(r.bits));
        const auto source = ImageSource::create(Bytes(test::encode(r.type, {makeImage(9, 9, r.model, r.bits, false)})));
        const auto p = source->properties(0);
        EXPECT_EQ(p.integer(kCGImagePropertyDepth), std::int64_t(r.bits));
        EXPECT_EQ(p.text(kCGImagePropertyColorModel), std::string(r.modelName));
        // A file that leaves the key out counts as not indexed.
        EXPECT_EQ(p.boolean(kCGImagePropertyIsIndexed).value_or(false), r.indexed);
        // The samples themselves come a byte or more each.
        const Image decoded = source->createImage(0);
        EXPECT_EQ(decoded.colorModel, r.model);
        // A 1-bit TIFF reports depth 1 but decodes to 8 bits per component; a 16-bit one stays at
        // 16.
        EXPECT_EQ(decoded.bitsPerComponent, std::max(r.bits, 8u));
    }
}

TEST(ImageProperties, FloatSamplesAreRefusedWhenTheCallerDoesNotAllowThem) {
    const auto file =
        test::encode(kTypeTIFF, {makeImage(4, 4, ColorModel::rgb, 32, false, false, SampleFormat::floatingPoint)});
    const auto source = ImageSource::create(Bytes(file));
    // Opening the file and reading its properties works whatever the caller allows; the refusal
    // comes from createImage.
    EXPECT_EQ(source->properties(0).boolean(kCGImagePropertyIsFloat), true);
    EXPECT_THROW((void)source->createImage(0, FloatSamples::notAllowed), ImageIOError);
    EXPECT_EQ(source->createImage(0, FloatSamples::allowed).sampleFormat, SampleFormat::floatingPoint);
}

TEST(ImageProperties, TypeIsFoundFromTheContentNotTheName) {
    const auto png = test::encode(kTypePNG, {makeImage(4, 4, ColorModel::rgb, 8, false)});
    SourceOptions options;
    // The hint contradicts the bytes on purpose, and the bytes must win.
    options.typeIdentifierHint = std::string(kTypeJPEG);
    EXPECT_EQ(ImageSource::create(Bytes(png), options)->type(), kTypePNG);
    // Unrecognised content gives a null pointer from tryCreate, not an exception.
    EXPECT_EQ(ImageSource::tryCreate(Bytes(ByteVector{'h', 'e', 'l', 'l', 'o'})), nullptr);
}

TEST(PSDMetadata, ResourcesGiveXMPWithEXIFAndIPTCMappedIn) {
    // EXIF and IPTC blocks as another writer would store them, made through our own JPEG path.
    Metadata m;
    // Each of the three blocks carries one field the others lack, so finding Make, City and
    // Headline together later proves that all three were read and merged.
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake, "Maker"));
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity, "Lyon"));
    const ByteVector exif = m.exifBlock();
    const ByteVector iptc = m.iptcBlock();
    ASSERT_FALSE(exif.empty());
    ASSERT_FALSE(iptc.empty());
    Metadata x;
    ASSERT_TRUE(x.setValueMatchingImageProperty(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCHeadline, "News"));
    const ByteVector xmp = *x.xmpData();

    ByteVector resources;
    putResource(resources, 1058, exif);
    putResource(resources, 1028, iptc);
    putResource(resources, 1060, xmp);
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const auto source = ImageSource::create(Bytes(psd(version, resources)));
        EXPECT_EQ(source->type(), version == 1 ? kTypePSD : kTypePSB);
        const auto meta = source->metadata(0);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->stringValueWithPath("photoshop:Headline"), "News");
        EXPECT_EQ(meta->stringValueWithPath("tiff:Make"), "Maker");
        EXPECT_EQ(meta->stringValueWithPath("photoshop:City"), "Lyon");
        EXPECT_EQ(source->properties(0).integer(kCGImagePropertyPixelWidth), 30);
        EXPECT_THROW((void)source->createImage(0), ImageIOError);
    }
}

TEST(PSDMetadata, AFileWithoutMetadataGivesAnEmptyValue) {
    const auto source = ImageSource::create(Bytes(psd(1, {})));
    const auto meta = source->metadata(0);
    // No resources still means a metadata object, just one without tags.
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->tags().empty());
}
