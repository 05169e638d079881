/*
 * Checks the metadata tree from the XMP packet to the image file and back. Most tests start from
 * one parsed packet and look at its tags by path, write it out again, edit a copy or repeat the
 * work on several threads. Others build a tree from image properties, using the mapping between
 * property dictionaries and XMP tags. The last ones send such a tree through the image writers and
 * read it back with ImageSource and, where it is installed, with the exiv2 tool.
 */
#include "TestImages.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace imageio;

namespace {

// One packet with the forms the parser has to tell apart: properties written as attributes, a
// structure inside an array, text in two languages, a plain list, and a structure under a prefix
// of its own. The tests below count on its six top-level properties and their values, so a change
// here means changing them too.
constexpr std::string_view kPacket =
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:foo="http://example.com/foo/" photoshop:City="Paris" exif:GPSLatitude="48,51.5N">
<Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType="Resource"><Iptc4xmpExt:City>Lyon</Iptc4xmpExt:City><Iptc4xmpExt:CountryName>France</Iptc4xmpExt:CountryName></rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Hello</rdf:li><rdf:li xml:lang="fr">Bonjour</rdf:li></rdf:Alt></dc:title>
<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>
<foo:S rdf:parseType="Resource"><foo:x>1</foo:x><foo:y>2</foo:y></foo:S>
</rdf:Description></rdf:RDF></x:xmpmeta>)";

// If parsing fails, this records the failure and returns an empty tree instead of reading an empty
// optional, so the calling test can go on to its own checks.
Metadata sample() {
    auto m = Metadata::fromXMPData({reinterpret_cast<const std::uint8_t*>(kPacket.data()), kPacket.size()});
    EXPECT_TRUE(m.has_value());
    return m.value_or(Metadata());
}

// A view of the caller's characters without a copy, so the string has to outlive the use of the
// span.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

TEST(Metadata, ParsesTheTreeWithTypesPrefixesAndNesting) {
    const Metadata m = sample();
    // The two attributes, City and GPSLatitude, count beside the four elements LocationCreated,
    // title, subject and S.
    ASSERT_EQ(m.tags().size(), 6u);
    const auto* city = m.tagWithPath("photoshop:City");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->type, MetadataType::string);
    EXPECT_EQ(city->text, "Paris");
    EXPECT_EQ(city->xmlNamespace, kXMPNamespacePhotoshop);

    const auto* location = m.tagWithPath("Iptc4xmpExt:LocationCreated");
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->prefix, "Iptc4xmpExt");
    EXPECT_EQ(location->type, MetadataType::arrayUnordered);
    ASSERT_EQ(location->children.size(), 1u);
    EXPECT_EQ(location->children[0].type, MetadataType::structure);
    // Indices in a path count from 1, so [1] here is the element seen above as children[0]. A dot
    // steps into a structure, and the field after it carries its own prefix.
    EXPECT_EQ(m.stringValueWithPath("Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City"), "Lyon");

    const auto* title = m.tagWithPath("dc:title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->type, MetadataType::alternateText);
    // Text in several languages reads as its x-default entry, not the French one.
    EXPECT_EQ(m.stringValueWithPath("dc:title"), "Hello");
    EXPECT_EQ(m.tagWithPath("dc:subject")->children.size(), 2u);
    EXPECT_EQ(m.stringValueWithPath("foo:S.foo:y"), "2");
}

TEST(Metadata, PacketsAreDeterministicAndStableThroughParsing) {
    const Metadata m = sample();
    const auto first = m.xmpPacket();
    ASSERT_TRUE(first);
    // Writing twice gives the same bytes, and so does writing the reparsed tree below. Code that
    // compares packets depends on this, as the thread test does.
    EXPECT_EQ(m.xmpPacket(), first);
    const auto reparsed = Metadata::fromXMPData(bytesOf(*first));
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->xmpPacket(), first);
    EXPECT_EQ(*reparsed, m);
    EXPECT_EQ(reparsed->tags(), m.tags());
}

TEST(Metadata, EmptyMetadataHasAPacketThatReadsBackEmpty) {
    const Metadata empty;
    EXPECT_TRUE(empty.tags().empty());
    // An empty tree still writes a packet, and reading that packet succeeds with no tags. That
    // differs from bytes that are no packet, which give no Metadata.
    const auto packet = empty.xmpPacket();
    ASSERT_TRUE(packet);
    const auto back = Metadata::fromXMPData(bytesOf(*packet));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->tags().empty());
    EXPECT_EQ(*back, empty);
    EXPECT_EQ(Metadata(), Metadata());
}

TEST(Metadata, BytesThatAreNoPacketGiveNothing) {
    // No input at all, plain text, well-formed XML of another kind, a tag cut short, and binary
    // bytes: each must be refused without a result.
    for (std::string_view junk : {"", "hello", "<html><body/></html>", "<x:xmpmeta", "\x89PNG\r\n"}) {
        EXPECT_FALSE(Metadata::fromXMPData(bytesOf(junk))) << junk;
    }
}

TEST(Metadata, SettingAndRemovingByPathChangesOnlyThatValue) {
    const Metadata original = sample();
    // The edits go to a copy, and the original is checked after them, so storage shared between
    // the two would show.
    Metadata copy = original;
    EXPECT_TRUE(copy.setTagWithPath("photoshop:Headline", MetadataTag::makeString("", "", "", "News")));
    EXPECT_EQ(copy.stringValueWithPath("photoshop:Headline"), "News");
    EXPECT_EQ(original.tagWithPath("photoshop:Headline"), nullptr);
    EXPECT_NE(copy, original);

    // Replaces a value two levels down. If the copy shared its nested children with the original,
    // Lyon would turn into Nice there as well.
    EXPECT_TRUE(copy.setTagWithPath("Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City",
                                    MetadataTag::makeString("", "", "", "Nice")));
    EXPECT_EQ(copy.stringValueWithPath("Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City"), "Nice");
    EXPECT_EQ(original.stringValueWithPath("Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City"), "Lyon");

    EXPECT_TRUE(copy.removeTagWithPath("Iptc4xmpExt:LocationCreated"));
    EXPECT_EQ(copy.tagWithPath("Iptc4xmpExt:LocationCreated"), nullptr);
    // A second removal finds nothing and says so by returning false.
    EXPECT_FALSE(copy.removeTagWithPath("Iptc4xmpExt:LocationCreated"));
    EXPECT_NE(original.tagWithPath("Iptc4xmpExt:LocationCreated"), nullptr);

    // Malformed paths, unknown prefixes and missing parents change nothing.
    for (std::string_view bad :
         {"City", ":City", "photoshop:", "nobody:City", "dc:title[9]", "photoshop:City.photoshop:x"}) {
        // Taken anew for each path, so a change is blamed on the path that made it. The paths fail
        // in different ways: dc:title[9], for instance, goes past the two entries of the title,
        // and the last one looks for a child under plain text.
        Metadata before = copy;
        EXPECT_FALSE(copy.setTagWithPath(bad, MetadataTag::makeString("", "", "", "x"))) << bad;
        EXPECT_EQ(copy.tags(), before.tags()) << bad;
    }
}

TEST(Metadata, ImagePropertiesMapToTheirXMPTags) {
    // One property to set, the path of the tag it must land on, and the text that tag must then
    // have.
    struct Row {
        std::string_view dictionary, property;
        PropertyValue value;
        std::string_view path;
        std::string_view text;
    };
    // The values show how numbers become text: a resolution of 72.0 is written as the fraction
    // 72/1, an exposure of 0.004 as 1/250, while the integer orientation stays a plain 6.
    const Row rows[] = {
        {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake, "Maker", "tiff:Make", "Maker"},
        {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFSoftware, "Corvalo 1.0", "tiff:Software", "Corvalo 1.0"},
        {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFXResolution, 72.0, "tiff:XResolution", "72/1"},
        {kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFOrientation, 6, "tiff:Orientation", "6"},
        {kCGImagePropertyExifDictionary, "ExposureTime", 0.004, "exif:ExposureTime", "1/250"},
        {kCGImagePropertyExifDictionary, "LensModel", "50mm", "exifEX:LensModel", "50mm"},
        {kCGImagePropertyGPSDictionary, kCGImagePropertyGPSLatitudeRef, "N", "exif:GPSLatitudeRef", "N"},
        {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity, "Paris", "photoshop:City", "Paris"},
        {kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCObjectName, "Title", "dc:title", "Title"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.path));
        // A fresh tree for each row, so a tag left by an earlier row can't satisfy the lookup.
        Metadata m;
        ASSERT_TRUE(m.setValueMatchingImageProperty(r.dictionary, r.property, r.value));
        EXPECT_EQ(m.stringValueWithPath(r.path), r.text);
        // The mapping is also followed the other way: the same property names must find the tag
        // just set.
        const auto tag = m.tagMatchingImageProperty(r.dictionary, r.property);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->path(), std::string(r.path));
    }
    Metadata m;
    // An array value becomes an unordered XMP array with one child per element.
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCKeywords,
                                                PropertyArray{"a", "b"}));
    EXPECT_EQ(m.tagWithPath("dc:subject")->type, MetadataType::arrayUnordered);
    EXPECT_EQ(m.tagWithPath("dc:subject")->children.size(), 2u);
    // An unknown dictionary is refused, and a property with no tag set in this tree gives nothing
    // when looked up.
    EXPECT_FALSE(m.setValueMatchingImageProperty("{Nothing}", "Make", "x"));
    EXPECT_FALSE(m.tagMatchingImageProperty(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFModel));
}

TEST(Metadata, ParsingAndWritingOnManyThreadsAgree) {
    // Worked out on one thread before the others start, so the 8 times 40 results are measured
    // against a run without contention.
    const auto expected = sample().xmpPacket();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                auto m = Metadata::fromXMPData(bytesOf(kPacket));
                // The workers only count; a parse that fails counts as a mismatch and is not
                // dereferenced. The total is checked on the main thread.
                if (!m || m->xmpPacket() != expected) {
                    ++mismatches;
                }
            }
        });
    }
    // The threads use locals of this test by reference, so they must end before it does; a
    // std::thread destroyed while still joinable would also end the program.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Metadata, WrittenFilesCarryTheMetadataBackToTheSourceAndToTheExiv2Tool) {
    Metadata m;
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake, "Maker"));
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFModel, "Model X"));
    ASSERT_TRUE(m.setValueMatchingImageProperty(kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCity, "Paris"));
    const Image im = test::makeImage(16, 16, ColorModel::rgb, 8, false);
    // The tool is optional: without it the files are still checked through ImageSource, and just
    // the exiv2 part is skipped.
    const bool haveTool = std::system("exiv2 --version > /dev/null 2>&1") == 0;
    for (auto type : {kTypeJPEG, kTypePNG, kTypeTIFF, kTypeHEIC}) {
        SCOPED_TRACE(std::string(type));
        const ByteVector file = test::encode(type, {im}, {}, &m);
        ASSERT_FALSE(file.empty());
        const auto source = ImageSource::create(Bytes(file));
        const auto back = source->metadata(0);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->stringValueWithPath("tiff:Make"), "Maker");
        EXPECT_EQ(back->stringValueWithPath("photoshop:City"), "Paris");
        // For the other three types the model, set as an XMP tag, must also come back as an
        // ordinary TIFF property.
        if (type != kTypeTIFF) {
            const auto p = source->properties(0);
            ASSERT_NE(p.dictionary(kCGImagePropertyTIFFDictionary), nullptr);
            EXPECT_EQ(p.dictionary(kCGImagePropertyTIFFDictionary)->text(kCGImagePropertyTIFFModel), "Model X");
        }
        if (!haveTool || type == kTypeHEIC) {
            continue;
        }
        const auto path =
            std::filesystem::temp_directory_path() /
            ("qv-imageio-" + std::to_string(::getpid()) + "." + std::string(contentType(type)->preferredExtension()));
        Bytes(file).writeFile(path);
        const std::string listing = test::run("exiv2 -q -pa '" + path.string() + "' 2>/dev/null");
        // Removed before the checks, so a failed one leaves no file behind.
        std::filesystem::remove(path);
        // The XMP city is expected in all three types that get this far, the Exif make in JPEG and
        // PNG, and the IPTC city in JPEG alone.
        EXPECT_NE(listing.find("Xmp.photoshop.City"), std::string::npos) << listing;
        if (type != kTypeTIFF) {
            EXPECT_NE(listing.find("Exif.Image.Make"), std::string::npos) << listing;
        }
        if (type == kTypeJPEG) {
            EXPECT_NE(listing.find("Iptc.Application2.City"), std::string::npos) << listing;
        }
    }
}

TEST(Metadata, SourcesWithoutMetadataGiveNothing) {
    // Encoded with no metadata passed, so the source must report none at all rather than an empty
    // tree.
    const auto file = test::encode(kTypePNG, {test::makeImage(4, 4, ColorModel::rgb, 8, false)});
    EXPECT_FALSE(ImageSource::create(Bytes(file))->metadata(0));
}
