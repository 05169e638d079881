/*
 * Tests ImageMetadata from parsing to export: changing and removing tags, saving to a property
 * list, stripping locations, preparing for a file type and reading typed values. Most cases pass
 * an XML fragment through packet() and metadataParse() and query the result. Where an operation
 * must fail or do nothing, xmpData() is taken before and after, since equal bytes show that no
 * trace was left. The log test changes process-wide settings and resets them at its end. The last
 * test runs the external exiv2 tool, is skipped without it, and depends on the machine's time
 * zone.
 */
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/Metadata/ImagePropertyTable.hpp"

#include "Platform/compression/Zip.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/Tests/TestImages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace qic {
namespace {

namespace io = imageio;
using Error = ImageMetadata::ImageMetadataError;
using Code = Error::Code;

// Borrows the string's storage without copying, so the string has to outlive the span.
std::span<const std::uint8_t> metadataBytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A packet whose rdf:Description holds `body`, with the usual namespaces declared.
std::string packet(std::string_view body) {
    // A body can use only prefixes declared in this header, and it's inserted as markup, so text
    // in it must already be escaped.
    return std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about=""
 xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:exifEX="http://cipa.jp/exif/1.0/"
 xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:aux="http://ns.adobe.com/exif/1.0/aux/"
 xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
 xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
 xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/">
)") + std::string(body) +
           "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// A packet that doesn't parse adds a non-fatal failure that prints the packet, and the caller gets
// an empty value. The test then continues and its own checks fail as well, without touching an
// empty optional.
ImageMetadata metadataParse(std::string_view body) {
    const std::string p = packet(body);
    auto m = ImageMetadata::fromXMPData(metadataBytesOf(p));
    EXPECT_TRUE(m.has_value()) << p;
    return m.value_or(ImageMetadata());
}

// Gives one entry per tag in the order received. A tag without a path, such as an array item,
// shows as its text in parentheses, so it still takes its place in the list.
std::vector<std::string> paths(const std::vector<ImageMetadataTag>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags) {
        out.push_back(t.path().value_or("(" + t.text + ")"));
    }
    return out;
}

// Looks at tags() only, so a City inside a location structure isn't found; tests that care about
// nested tags walk allTags() instead.
bool hasTopLevel(const ImageMetadata& m, std::string_view path) {
    for (const auto& t : m.tags()) {
        // An empty optional never equals a string, so tags without a path are passed over.
        if (t.path() == path) {
            return true;
        }
    }
    return false;
}

// Runs f and wants an ImageMetadataError with this code. Returning normally is a failure, and an
// exception of another type isn't caught here, so GoogleTest reports it against the test.
template <typename F>
void expectMetadataError(Code code, F&& f) {
    try {
        f();
        ADD_FAILURE() << "no error thrown";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), code);
    }
}

// --- store ------------------------------------------------------------------------------

TEST(ImageMetadataStore, EmptyValueHasNoTagsAndEqualsAnotherEmptyOne) {
    const ImageMetadata a, b;
    EXPECT_TRUE(a.tags().empty());
    EXPECT_TRUE(a.allTags().empty());
    EXPECT_EQ(a, b);
    // Text that isn't XML and well-formed XML that isn't XMP both give an empty optional instead
    // of an exception.
    EXPECT_FALSE(ImageMetadata::fromXMPData(metadataBytesOf("not a packet at all")));
    EXPECT_FALSE(ImageMetadata::fromXMPData(metadataBytesOf("<html><body/></html>")));
}

// Pins the traversal order of allTags(): a tag's children are listed together before the children
// of any of them.
TEST(ImageMetadataStore, AllTagsListsChildListsBeforeGrandchildren) {
    const auto structure = metadataParse(R"(<Iptc4xmpCore:CreatorContactInfo rdf:parseType="Resource">
  <Iptc4xmpCore:CiAdrCity>Bern</Iptc4xmpCore:CiAdrCity>
  <Iptc4xmpCore:CiAdrCtry>CH</Iptc4xmpCore:CiAdrCtry>
 </Iptc4xmpCore:CreatorContactInfo>)");
    EXPECT_EQ(paths(structure.allTags()),
              (std::vector<std::string>{"Iptc4xmpCore:CreatorContactInfo", "Iptc4xmpCore:CiAdrCity",
                                        "Iptc4xmpCore:CiAdrCtry"}));

    const auto array = metadataParse(R"(<Iptc4xmpExt:LocationShown><rdf:Bag>
  <rdf:li rdf:parseType="Resource"><Iptc4xmpExt:City>Rome</Iptc4xmpExt:City></rdf:li>
  <rdf:li rdf:parseType="Resource"></rdf:li>
 </rdf:Bag></Iptc4xmpExt:LocationShown>)");
    // Expected order is the array, its two structures, then the City inside the first structure. A
    // depth-first walk would put City at index 2, ahead of the second, empty structure.
    const auto all = array.allTags();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].path(), "Iptc4xmpExt:LocationShown");
    EXPECT_EQ(all[1].type, io::MetadataType::structure);
    EXPECT_EQ(all[2].type, io::MetadataType::structure);
    EXPECT_EQ(all[3].path(), "Iptc4xmpExt:City");
}

// ImageMetadata has value semantics: set() on a copy may not show through in the value it was
// copied from, even if the two share storage until the change.
TEST(ImageMetadataStore, ChangingACopyLeavesTheOriginalUnchanged) {
    const ImageMetadata original = metadataParse("<photoshop:City>Paris</photoshop:City>");
    const auto packetBefore = original.xmpData();
    ImageMetadata copy = original;
    copy.set(std::string("Maker"), io::kCGImagePropertyTIFFMake, io::kCGImagePropertyTIFFDictionary);
    EXPECT_EQ(original.xmpData(), packetBefore);
    EXPECT_EQ(original.tags().size(), 1u);
    EXPECT_EQ(copy.tags().size(), 2u);
    EXPECT_NE(copy, original);
    // The same tag is read back in two ways, through the typed accessor and through the dictionary
    // and key it was set with.
    EXPECT_EQ(copy.cameraMaker(), "Maker");
    ASSERT_TRUE(copy.imageMetadataTag(io::kCGImagePropertyTIFFMake, io::kCGImagePropertyTIFFDictionary));

    // A value rebuilt from the raw metadata compares equal, so the raw form carries everything
    // that equality looks at.
    const auto independent = ImageMetadata::fromMetadata(copy.rawMetadata());
    ASSERT_TRUE(independent);
    EXPECT_EQ(*independent, copy);
}

TEST(ImageMetadataStore, SetMapsImagePropertiesToTheirXMPNames) {
    struct Case {
        std::string_view dictionary, property;
        io::PropertyValue value;
        std::string_view path;
    };
    // The XMP name often differs from the property's: the Exif lens model lands in
    // exifEX:LensModel, while the auxiliary one becomes aux:Lens, and IPTC special instructions
    // become photoshop:Instructions.
    const Case cases[] = {
        {io::kCGImagePropertyExifDictionary, kCGImagePropertyExifFocalLenIn35mmFilm, std::int64_t{52},
         "exif:FocalLengthIn35mmFilm"},
        {io::kCGImagePropertyExifDictionary, kCGImagePropertyExifLensModel, "Zoom", "exifEX:LensModel"},
        {io::kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensModel, "Old lens", "aux:Lens"},
        {io::kCGImagePropertyGPSDictionary, io::kCGImagePropertyGPSLatitude, "48,51.5N", "exif:GPSLatitude"},
        {io::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSpecialInstructions, "None", "photoshop:Instructions"},
        {io::kCGImagePropertyExifDictionary, kCGImagePropertyExifISOSpeedRatings,
         io::PropertyArray{std::int64_t{100}, std::int64_t{200}}, "exif:ISOSpeedRatings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        // A fresh value for each case, so a path that is found can only come from this set() call.
        ImageMetadata m;
        m.set(c.value, c.property, c.dictionary);
        EXPECT_TRUE(hasTopLevel(m, c.path)) << m.rawMetadata().debugDescription();
        EXPECT_TRUE(m.imageMetadataTag(c.property, c.dictionary));
    }
    // The integers 100 and 200 are stored as an array and come back from isoValues() as doubles.
    ImageMetadata m;
    m.set(io::PropertyArray{std::int64_t{100}, std::int64_t{200}}, kCGImagePropertyExifISOSpeedRatings,
          io::kCGImagePropertyExifDictionary);
    EXPECT_EQ(m.isoValues(), (std::vector<double>{100, 200}));

    // An unknown key has no XMP name to map to. The call must throw and leave the packet byte for
    // byte as it was.
    const auto before = m.xmpData();
    expectMetadataError(Code::errorSettingTagFromProperty,
                        [&] { m.set(std::string("x"), "NoSuchKey", io::kCGImagePropertyIPTCDictionary); });
    EXPECT_EQ(m.xmpData(), before);
}

TEST(ImageMetadataStore, RemoveFailuresLeaveTheValueUnchanged) {
    ImageMetadata m = metadataParse("<photoshop:City>Paris</photoshop:City><photoshop:Headline>H</photoshop:Headline>");
    const auto before = m.xmpData();

    // With the prefix gone no path can be formed for the tag, and this is reported with a
    // different code from a tag that is merely absent.
    auto noPrefix = m.tags().front();
    noPrefix.prefix.clear();
    expectMetadataError(Code::paramterError, [&] { m.remove(noPrefix); });
    EXPECT_EQ(m.xmpData(), before);

    // A complete and valid tag, but the packet has no State, so the lookup itself fails.
    const auto missing = io::MetadataTag::makeString(std::string(io::kXMPNamespacePhotoshop), "photoshop", "State", "");
    expectMetadataError(Code::unknownError, [&] { m.remove(missing); });
    EXPECT_EQ(m.xmpData(), before);

    // City comes first in the packet, so it's the front tag; the checks below make sure that
    // exactly this one went and Headline stayed.
    m.remove(m.tags().front());
    EXPECT_FALSE(hasTopLevel(m, "photoshop:City"));
    EXPECT_TRUE(hasTopLevel(m, "photoshop:Headline"));
    EXPECT_NE(m.xmpData(), before);
}

// The description after a removal is a log line of the framework's metadata category, which
// says nothing unless enabled; standard output stays clean either way.
TEST(ImageMetadataStore, RemovalDescribesTheResultOnlyToAnEnabledLog) {
    // The sink below appends to this vector by reference, and the sink it replaces is kept so that
    // it can be put back at the end.
    std::vector<std::string> lines;
    const fnd::LogSink previous =
        fnd::setLogSink([&](const fnd::LogCategory&, std::string_view line) { lines.emplace_back(line); });
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        lines.clear();
        // The category is named as subsystem, colon, category; an empty string enables none. This
        // has to be set before remove(), whose logging is under test.
        fnd::setEnabledLogCategories(enabled ? "com.quorvin-it.QuorvinImageCore:Metadata" : "");
        ImageMetadata m =
            metadataParse("<photoshop:City>Paris</photoshop:City><photoshop:Headline>H</photoshop:Headline>");
        // Captures only the removal, so that output from elsewhere can't affect the check.
        testing::internal::CaptureStdout();
        m.remove(m.tags().front());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Fatal on purpose of the index below: lines[0] exists only if exactly one line arrived.
        ASSERT_EQ(lines.size(), enabled ? 1u : 0u);
        if (enabled) {
            // The line describes the state after the removal, so it mentions the remaining
            // Headline and no longer City.
            EXPECT_NE(lines[0].find("Headline"), std::string::npos) << lines[0];
            EXPECT_EQ(lines[0].find("City"), std::string::npos) << lines[0];
        }
    }
    // Both settings belong to the whole process and would otherwise carry over into later tests.
    fnd::setEnabledLogCategories("");
    fnd::setLogSink(previous);
}

// The fragment covers the four shapes a tag can take here: plain text, language alternatives, an
// unordered list and a structure.
TEST(ImageMetadataStore, PacketIsStableThroughParseAndReserialise) {
    const ImageMetadata m = metadataParse(R"(<photoshop:City>Paris</photoshop:City>
 <dc:title><rdf:Alt><rdf:li xml:lang="x-default">Sunset</rdf:li></rdf:Alt></dc:title>
 <dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>
 <exif:Flash rdf:parseType="Resource"><exif:Fired>True</exif:Fired></exif:Flash>)");
    const auto first = m.xmpData();
    ASSERT_TRUE(first);
    const auto again = ImageMetadata::fromXMPData(*first);
    ASSERT_TRUE(again);
    // Compares bytes and not just values: parsing a packet and writing it again must reproduce it
    // exactly.
    EXPECT_EQ(again->xmpData(), first);
    EXPECT_EQ(*again, m);
    // Serialising the same value a second time gives the same bytes, so nothing in the packet may
    // vary per call, such as a time stamp.
    EXPECT_EQ(m.xmpData(), first);
}

// --- persisted form ------------------------------------------------------------------------

fnd::plist::Value encoded(const ImageMetadata& m) { return fnd::PropertyListEncoder().encodeValue(m); }

// The reverse of encoded(). Failures come out as exceptions, which the tests for bad records catch
// by type.
ImageMetadata decoded(const fnd::plist::Value& v) { return fnd::PropertyListDecoder().decodeValue<ImageMetadata>(v); }

// Builds the saved form by hand, so that tests can write records the encoder wouldn't. With
// nullopt the Compression key is left out altogether, which differs from an empty string, stored
// as a real value.
fnd::plist::Value record(std::optional<std::string> compression, std::span<const std::uint8_t> data) {
    fnd::plist::Dictionary xmp;
    if (compression) {
        xmp.set("Compression", fnd::plist::Value(*compression));
    }
    xmp.set("Data", fnd::plist::Value(fnd::plist::Data::copy(data)));
    fnd::plist::Dictionary top;
    top.set("XMP", fnd::plist::Value(std::move(xmp)));
    return fnd::plist::Value(std::move(top));
}

// Fixes the layout of the saved form: one key, XMP, holding a dictionary with Compression and
// Data.
TEST(ImageMetadataPersistedForm, WritesZipCompressedPacketUnderXMP) {
    const ImageMetadata m = metadataParse("<photoshop:City>Paris</photoshop:City>");
    const auto v = encoded(m);
    const auto* top = v.getIf<fnd::plist::Dictionary>();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->size(), 1u);
    // The lookup gives null for a missing key, so it's tested before getIf; a wrong type also ends
    // up as null and stops at the assertion.
    const auto* xmp = top->find("XMP") ? top->find("XMP")->getIf<fnd::plist::Dictionary>() : nullptr;
    ASSERT_NE(xmp, nullptr);
    EXPECT_EQ(xmp->size(), 2u);
    ASSERT_NE(xmp->find("Compression"), nullptr);
    EXPECT_EQ(*xmp->find("Compression")->getIf<std::string>(), "Zip");
    const auto* data = xmp->find("Data")->getIf<fnd::plist::Data>();
    ASSERT_NE(data, nullptr);
    // "Zip" here stands for a zlib stream, and inflating it must give exactly the bytes of
    // xmpData().
    EXPECT_EQ(qck::uncompressed(data->bytes(), qck::CompressionAlgorithm::zlib), *m.xmpData());
    EXPECT_EQ(decoded(v), m);

    // The same round trip through serialised bytes instead of an in-memory value. The bytes stay
    // in a named local because the span passed to decode only borrows them.
    const auto binary = fnd::PropertyListEncoder().encode(m);
    EXPECT_EQ(fnd::PropertyListDecoder().decode<ImageMetadata>(std::span<const std::uint8_t>(binary)), m);
}

TEST(ImageMetadataPersistedForm, ReadsEveryCompressionForm) {
    const ImageMetadata m = metadataParse("<photoshop:Headline>Hello</photoshop:Headline>");
    const auto p = *m.xmpData();
    const auto zipped = qck::zipCompressed(p);
    // A missing Compression key and "None" both mean that Data is the bare packet.
    EXPECT_EQ(decoded(record(std::nullopt, p)), m);
    EXPECT_EQ(decoded(record("None", p)), m);
    EXPECT_EQ(decoded(record("Zip", zipped)), m);

    auto withExtras = record("Zip", zipped);
    // Copies the dictionary out of the record so that keys can be added; the decoder must ignore
    // those it doesn't know.
    auto top = *withExtras.getIf<fnd::plist::Dictionary>();
    top.set("Exif", fnd::plist::Value(std::string("ignored")));
    top.set("IPTC", fnd::plist::Value(std::int64_t{1}));
    EXPECT_EQ(decoded(fnd::plist::Value(std::move(top))), m);
}

TEST(ImageMetadataPersistedForm, RejectsBadRecords) {
    const auto p = *metadataParse("<photoshop:Headline>Hello</photoshop:Headline>").xmpData();
    // Names are matched exactly, including case, and an empty name isn't the same as a missing
    // one. The data is a valid packet each time, so only the name can cause the rejection.
    for (const auto* compression : {"zip", "ZIP", "LZW", ""}) {
        SCOPED_TRACE(compression);
        try {
            (void)decoded(record(std::string(compression), p));
            ADD_FAILURE() << "accepted";
        } catch (const fnd::DecodingError& e) {
            EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::dataCorrupted);
        }
    }
    // The record itself is well formed and only its content is no packet, so the error is a
    // CocoaError and not a DecodingError.
    try {
        (void)decoded(record(std::nullopt, metadataBytesOf("these bytes are no packet")));
        ADD_FAILURE() << "accepted";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
    // Bytes that can't be inflated surface as the compression library's own error, not wrapped in
    // a decoding error.
    EXPECT_THROW((void)decoded(record("Zip", metadataBytesOf("no zlib stream"))), qck::CompressionError);

    // A record whose XMP dictionary lacks Data and one that lacks XMP itself are both reported as
    // a missing key.
    fnd::plist::Dictionary noData;
    fnd::plist::Dictionary top;
    top.set("XMP", fnd::plist::Value(std::move(noData)));
    try {
        (void)decoded(fnd::plist::Value(std::move(top)));
        ADD_FAILURE() << "accepted";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
    try {
        (void)decoded(fnd::plist::Value(fnd::plist::Dictionary()));
        ADD_FAILURE() << "accepted";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
}

// --- location removal and export preparation ----------------------------------------------

constexpr std::string_view kLocated = R"(<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>
 <exif:GPSLongitude>2,21.1E</exif:GPSLongitude>
 <exif:gpsNote>kept</exif:gpsNote>
 <photoshop:City>Paris</photoshop:City>
 <photoshop:Country>France</photoshop:Country>
 <photoshop:Headline>Tower</photoshop:Headline>
 <Iptc4xmpCore:Location>Champ de Mars</Iptc4xmpCore:Location>
 <Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType="Resource">
   <Iptc4xmpExt:City>Paris</Iptc4xmpExt:City></rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>
 <Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">
   <Iptc4xmpExt:City>Paris</Iptc4xmpExt:City></rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>)";

// The sample mixes GPS tags, plain place names and location structures with two tags that have to
// survive.
TEST(ImageMetadataLocation, RemovesEveryLocationTagAndKeepsTheRest) {
    ImageMetadata m = metadataParse(kLocated);
    m.removeLocationData();
    for (const auto* path : {"exif:GPSLatitude", "exif:GPSLongitude", "photoshop:City", "photoshop:Country",
                             "Iptc4xmpCore:Location", "Iptc4xmpExt:LocationCreated", "Iptc4xmpExt:LocationShown"}) {
        EXPECT_FALSE(hasTopLevel(m, path)) << path;
    }
    EXPECT_TRUE(hasTopLevel(m, "photoshop:Headline"));
    // A near miss: the name starts with lower-case "gps", so matching on the GPS prefix must
    // respect case.
    EXPECT_TRUE(hasTopLevel(m, "exif:gpsNote"));
    // City also occurs inside both location structures, where hasTopLevel() can't see it, so the
    // whole tree is searched.
    for (const auto& t : m.allTags()) {
        EXPECT_NE(t.name, "City");
    }
    EXPECT_FALSE(m.gpsLocation());
    EXPECT_FALSE(m.locationCreated());
}

// Finding no location isn't an error, unlike remove() with an absent tag, which throws. Nothing
// may be printed and the packet stays the same.
TEST(ImageMetadataLocation, NothingToRemoveChangesNothing) {
    ImageMetadata m = metadataParse("<photoshop:Headline>Tower</photoshop:Headline>");
    const auto before = m.xmpData();
    testing::internal::CaptureStdout();
    m.removeLocationData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m.xmpData(), before);
}

TEST(ImageMetadataLocation, AFailedRemovalPartWayRestoresEveryLocationTag) {
    // The second GPS name is valid XML but no path can address it, so its removal fails
    // after the first GPS tag has already gone.
    ImageMetadata m = metadataParse(std::string(kLocated) + "\n <exif:GPSArea.Info>x</exif:GPSArea.Info>");
    // Checks the premise first: if the parser had dropped the odd name, nothing would fail later
    // and the test would prove nothing.
    ASSERT_TRUE(hasTopLevel(m, "exif:GPSArea.Info"));
    const auto before = m.xmpData();
    // Output during the failing call is captured and discarded; this test makes no claim about it.
    testing::internal::CaptureStdout();
    expectMetadataError(Code::unknownError, [&] { m.removeLocationData(); });
    (void)testing::internal::GetCapturedStdout();
    // Equal bytes mean that the tags already removed are back in their old places, not merely
    // present again.
    EXPECT_EQ(m.xmpData(), before);
    EXPECT_TRUE(hasTopLevel(m, "exif:GPSLatitude"));
    EXPECT_TRUE(hasTopLevel(m, "photoshop:City"));
}

TEST(ImageMetadataExport, ResolutionFractions) {
    struct Case {
        double resolution;
        std::string_view text;
    };
    // Resolutions are written as fractions in lowest terms: 72.5 becomes 145/2, and 72.25 becomes
    // 289/4. Whole numbers keep a denominator of 1, and zero is 0/1.
    for (const auto& c : {Case{72, "72/1"}, Case{72.5, "145/2"}, Case{0, "0/1"}, Case{300, "300/1"}, Case{0.5, "1/2"},
                          Case{72.25, "289/4"}}) {
        SCOPED_TRACE(c.resolution);
        ImageMetadata m;
        // Starts from an empty value, so the three tags must be created and not just updated.
        m.prepareForExport(c.resolution, io::kTypeJPEG);
        EXPECT_EQ(m.rawMetadata().stringValueWithPath("tiff:XResolution"), c.text);
        EXPECT_EQ(m.rawMetadata().stringValueWithPath("tiff:YResolution"), c.text);
        // In TIFF a resolution unit of 2 means inches.
        EXPECT_EQ(m.rawMetadata().stringValueWithPath("tiff:ResolutionUnit"), "2");
    }
}

// Orientation, tiling, compression and resolution describe the source file's pixels and would be
// wrong for the exported ones, while the camera maker still holds.
TEST(ImageMetadataExport, DropsSourceLayoutTagsAndWritesCompressionOnlyForTIFF) {
    const std::string_view source = R"(<tiff:Orientation>6</tiff:Orientation>
 <tiff:Compression>7</tiff:Compression><tiff:XResolution>300/1</tiff:XResolution>
 <tiff:TileWidth>256</tiff:TileWidth><tiff:Make>Maker</tiff:Make>)";
    struct Case {
        std::string_view type;
        std::optional<std::string> compression;
    };
    // The source's compression value 7 must not survive in any case: the first two types end up
    // with no such tag, and TIFF gets 5 in its place.
    for (const auto& c : {Case{io::kTypeJPEG, std::nullopt}, Case{"com.adobe.photoshop-image", std::nullopt},
                          Case{io::kTypeTIFF, "5"}}) {
        SCOPED_TRACE(std::string(c.type));
        ImageMetadata m = metadataParse(source);
        m.prepareForExport(72, c.type);
        EXPECT_EQ(m.rawMetadata().stringValueWithPath("tiff:Compression"), c.compression);
        EXPECT_FALSE(hasTopLevel(m, "tiff:Orientation"));
        EXPECT_FALSE(hasTopLevel(m, "tiff:TileWidth"));
        // The source's 300/1 gives way to the resolution passed in.
        EXPECT_EQ(m.rawMetadata().stringValueWithPath("tiff:XResolution"), "72/1");
        EXPECT_EQ(m.cameraMaker(), "Maker");
    }
}

// --- descriptive accessors ------------------------------------------------------------------

TEST(ImageMetadataAccessors, StarRating) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> rating;
    };
    // Valid ratings run from -1 to 5, so 6 and -2 give nothing. Surrounding spaces and a plus sign
    // are accepted. A fraction is divided as integers, so "5/2" is 2, yet the decimal "2.5" is
    // refused. A zero denominator and a number too large for 64 bits also give nothing instead of
    // failing.
    for (const auto& c : {Case{"5", 5}, Case{"-1", -1}, Case{"6", std::nullopt}, Case{"5/2", 2},
                          Case{"2.5", std::nullopt}, Case{" 3 ", 3}, Case{"+4", 4}, Case{"-2", std::nullopt},
                          Case{"1/0", std::nullopt}, Case{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(metadataParse("<xmp:Rating>" + std::string(c.text) + "</xmp:Rating>").starRating(), c.rating);
    }
}

TEST(ImageMetadataAccessors, TextListsAndJoinedTexts) {
    // Entries are trimmed and blank ones dropped, so the blank German title leaves no empty string
    // behind.
    EXPECT_EQ(metadataParse(R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">  Sunset </rdf:li>
        <rdf:li xml:lang="de"> </rdf:li></rdf:Alt></dc:title>)")
                  .titles(),
              (std::vector<std::string>{"Sunset"}));
    // The accessors differ when only blanks remain: titles() gives no value, while subject() below
    // gives an empty list.
    EXPECT_FALSE(
        metadataParse(R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default"> </rdf:li></rdf:Alt></dc:title>)").titles());
    EXPECT_EQ(metadataParse("<dc:subject><rdf:Bag><rdf:li> </rdf:li></rdf:Bag></dc:subject>").subject(),
              std::vector<std::string>{});
    // Language alternatives are joined with line breaks, in packet order.
    EXPECT_EQ(metadataParse(R"(<dc:description><rdf:Alt><rdf:li xml:lang="x-default">One</rdf:li>
        <rdf:li xml:lang="fr">Un</rdf:li></rdf:Alt></dc:description>)")
                  .description(),
              "One\nUn");
    EXPECT_EQ(metadataParse(R"(<dc:rights><rdf:Alt><rdf:li xml:lang="x-default"></rdf:li></rdf:Alt></dc:rights>)")
                  .copyright(),
              "");
    EXPECT_EQ(metadataParse("<photoshop:Instructions> Handle with care\n</photoshop:Instructions>").instructions(),
              "Handle with care");
}

// Names are collected from the whole tree, including a person list nested in a location. A occurs
// in both places and must be counted once.
TEST(ImageMetadataAccessors, DepictedPersonsAreUniqueAcrossTheTree) {
    const auto m = metadataParse(R"(<Iptc4xmpExt:PersonInImage><rdf:Bag><rdf:li>A</rdf:li><rdf:li>B</rdf:li>
    </rdf:Bag></Iptc4xmpExt:PersonInImage>
    <Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">
    <Iptc4xmpExt:PersonInImage><rdf:Bag><rdf:li>A</rdf:li></rdf:Bag></Iptc4xmpExt:PersonInImage>
    </rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>)");
    auto persons = m.depictedPersons().value_or(std::vector<std::string>{});
    // Sorted because the order of the names isn't part of what is tested.
    std::sort(persons.begin(), persons.end());
    EXPECT_EQ(persons, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(ImageMetadata().depictedPersons());
}

TEST(ImageMetadataAccessors, DateTimeOriginal) {
    using namespace std::chrono;
    // Builds a UTC instant on the fixed day. Seconds are a double so that 0.5 can be given, then
    // the sum is cast to the system clock's tick to match Date.
    const auto at = [](int h, int m, double s) {
        return ImageMetadata::Date(duration_cast<system_clock::duration>(
            sys_days(year(2021) / 6 / 1).time_since_epoch() + hours(h) + minutes(m) + duration<double>(s)));
    };
    struct Case {
        std::string body;
        std::optional<ImageMetadata::Date> date;
    };
    // A time at +02:00 is two hours earlier in UTC, so 10:00 becomes 8:00, and -02 makes it 12:00.
    // A zone written in the time itself wins over OffsetTimeOriginal, as the Z case shows. Offsets
    // may lack the colon or the minutes. A date without a time gives no value.
    const Case cases[] = {
        {"<exif:DateTimeOriginal>2021-06-01T10:00:00</exif:DateTimeOriginal>"
         "<exif:OffsetTimeOriginal>+02:00</exif:OffsetTimeOriginal>",
         at(8, 0, 0)},
        {"<exif:DateTimeOriginal>2021-06-01T10:00:00.5Z</exif:DateTimeOriginal>", at(10, 0, 0.5)},
        {"<exif:DateTimeOriginal>2021-06-01T10:00:00Z</exif:DateTimeOriginal>"
         "<exif:OffsetTimeOriginal>+02:00</exif:OffsetTimeOriginal>",
         at(10, 0, 0)},
        {"<exif:DateTimeOriginal>2021-06-01T10:00:00+0200</exif:DateTimeOriginal>", at(8, 0, 0)},
        {"<exif:DateTimeOriginal>2021-06-01T10:00:00-02</exif:DateTimeOriginal>", at(12, 0, 0)},
        {"<exif:DateTimeOriginal>2021-06-01</exif:DateTimeOriginal>", std::nullopt},
        {"<exif:DateTimeOriginal>yesterday</exif:DateTimeOriginal>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(metadataParse(c.body).dateTimeOriginal(), c.date);
    }
}

TEST(ImageMetadataAccessors, ContactInfoAndDisplayAuthor) {
    // An empty structure still counts as contact info with nothing filled in, not as absent.
    EXPECT_EQ(metadataParse(R"(<Iptc4xmpCore:CreatorContactInfo rdf:parseType="Resource"/>)").contactInfo(),
              ImageMetadata::ContactInfo{});
    EXPECT_FALSE(ImageMetadata().displayAuthor());
    EXPECT_EQ(metadataParse(R"(<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>)")
                  .displayAuthor(),
              "A\nB");
    const auto contact = metadataParse(R"(<Iptc4xmpCore:CreatorContactInfo rdf:parseType="Resource">
        <Iptc4xmpCore:CiAdrExtadr>Main Street 1</Iptc4xmpCore:CiAdrExtadr>
        <Iptc4xmpCore:CiAdrCity>Bern</Iptc4xmpCore:CiAdrCity>
        <Iptc4xmpCore:CiAdrPcode>3000</Iptc4xmpCore:CiAdrPcode>
        <Iptc4xmpCore:CiAdrCtry>Switzerland</Iptc4xmpCore:CiAdrCtry>
        <Iptc4xmpCore:CiEmailWork>a@example.org</Iptc4xmpCore:CiEmailWork>
      </Iptc4xmpCore:CreatorContactInfo>)");
    EXPECT_EQ(contact.contactInfo()->city, "Bern");
    // The text starts with a line break because there is no creator, and the name's line stays
    // empty. The postcode goes before the city on a shared line.
    EXPECT_EQ(contact.displayAuthor(), "\nMain Street 1\n3000 Bern\nSwitzerland\na@example.org");
}

TEST(ImageMetadataAccessors, Locations) {
    // The structure exists but holds only a blank city, so there is no location. The
    // photoshop:City beside it isn't used as a substitute once LocationCreated is present.
    EXPECT_FALSE(metadataParse(R"(<Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType="Resource">
        <Iptc4xmpExt:City> </Iptc4xmpExt:City></rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>
        <photoshop:City>Paris</photoshop:City>)")
                     .locationCreated());
    ImageMetadata::ImageLocation paris;
    paris.city = "Paris";
    // Without the structure, the plain city tag does serve as the place of creation; it says
    // nothing about the place shown.
    EXPECT_EQ(metadataParse("<photoshop:City>Paris</photoshop:City>").locationCreated(), paris);
    EXPECT_FALSE(metadataParse("<photoshop:City>Paris</photoshop:City>").locationShown());
    ImageMetadata::ImageLocation region;
    region.worldRegion = "Europe";
    // A world region alone is enough to make a location non-empty, so it isn't discarded as blank.
    EXPECT_FALSE(region.isEmpty());
    EXPECT_EQ(metadataParse(R"(<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType="Resource">
        <Iptc4xmpExt:WorldRegion>Europe</Iptc4xmpExt:WorldRegion></rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>)")
                  .locationShown(),
              region);
}

// --- camera, exposure and GPS accessors -----------------------------------------------------

TEST(ImageMetadataCamera, LensSpecification) {
    // Fields pair each focal length with its aperture, 24 with 2.8 and 70 with 2.8, whereas the
    // XMP list gives both focal lengths first and then both apertures.
    const ImageMetadata::LensSpecification zoom{24, 2.8, 70, 2.8};
    EXPECT_EQ(metadataParse(R"(<exifEX:LensSpecification><rdf:Seq><rdf:li>24/1</rdf:li><rdf:li>70/1</rdf:li>
        <rdf:li>28/10</rdf:li><rdf:li>28/10</rdf:li></rdf:Seq></exifEX:LensSpecification>)")
                  .lensSpecification(),
              zoom);
    // One entry short of the four needed, so the reader must fall back to aux:LensInfo.
    const std::string three = R"(<exifEX:LensSpecification><rdf:Seq><rdf:li>24/1</rdf:li><rdf:li>70/1</rdf:li>
        <rdf:li>28/10</rdf:li></rdf:Seq></exifEX:LensSpecification>)";
    EXPECT_EQ(metadataParse(three + "<aux:LensInfo>24/1 70/1 28/10 28/10</aux:LensInfo>").lensSpecification(), zoom);
    // The text is split at single spaces, so the doubled one breaks the fallback as well and
    // nothing is left to return.
    EXPECT_FALSE(metadataParse(three + "<aux:LensInfo>24/1  70/1 28/10 28/10</aux:LensInfo>").lensSpecification());
    // Different ends of the range, 24 and 70, make it a zoom, and this too works through the
    // fallback.
    EXPECT_EQ(metadataParse(three + "<aux:LensInfo>24/1 70/1 28/10 28/10</aux:LensInfo>").isZoomLens(), true);
}

TEST(ImageMetadataCamera, ExposureValues) {
    // Wraps one value in an exif element of the given name, so each line below tests a single tag
    // on its own.
    auto exif = [](std::string_view name, std::string_view text) {
        return metadataParse("<exif:" + std::string(name) + ">" + std::string(text) + "</exif:" + std::string(name) +
                             ">");
    };
    EXPECT_EQ(exif("ExposureTime", "1/250").exposureTime(), 0.004);
    // A logarithmic value: 2^-8 is 0.00390625 s.
    EXPECT_EQ(exif("ShutterSpeedValue", "8").shutterSpeedValue(), 0.00390625);
    // Apertures are powers of the square root of 2. The double nearest to that root is slightly
    // too large, so its fourth power isn't exactly 4. The comparison is exact, and computing
    // 2^(v/2) instead would give 4 and fail.
    EXPECT_EQ(exif("ApertureValue", "4").apertureValue(), 4.000000000000001);
    EXPECT_EQ(exif("ApertureValue", "3").apertureValue(), 2.8284271247461907);
    // The f-number has to be a fraction such as 28/10; a decimal is refused, and so is a zero
    // denominator.
    EXPECT_FALSE(exif("FNumber", "2.8").fNumber());
    EXPECT_EQ(exif("FNumber", "28/10").fNumber(), 2.8);
    EXPECT_FALSE(exif("FNumber", "28/0").fNumber());
    EXPECT_EQ(exif("MeteringMode", "255").meteringMode(), ImageMetadata::MeteringMode::other);
    // A number without an enumerator gives no value; only 255 stands for "other".
    EXPECT_FALSE(exif("MeteringMode", "7").meteringMode());
    // Integer division makes 5/2 the mode 2. The exposure program below is stricter and refuses
    // even 2/1.
    EXPECT_EQ(exif("MeteringMode", "5/2").meteringMode(), ImageMetadata::MeteringMode::centerWeighted);
    EXPECT_FALSE(exif("LightSource", "5").lightSource());
    EXPECT_EQ(exif("LightSource", "21").lightSource(), ImageMetadata::LightSource::D65);
    EXPECT_EQ(exif("ExposureProgram", "9").exposureProgram(), ImageMetadata::ExposureProgram::bulb);
    EXPECT_FALSE(exif("ExposureProgram", "10").exposureProgram());
    EXPECT_FALSE(exif("ExposureProgram", "-1").exposureProgram());
    EXPECT_FALSE(exif("ExposureProgram", "2/1").exposureProgram());
    // The tag's sense is reversed: 0 means automatic and gives true. Text that isn't a number
    // gives no value, not false.
    EXPECT_EQ(exif("WhiteBalance", "0").autoWhiteBalance(), true);
    EXPECT_EQ(exif("WhiteBalance", "1").autoWhiteBalance(), false);
    EXPECT_FALSE(exif("WhiteBalance", "auto").autoWhiteBalance());
    EXPECT_EQ(exif("FocalLengthIn35mmFilm", "52").focalLengthIn35mmFilm(), 52);
}

TEST(ImageMetadataCamera, FlashStructureAndISO) {
    const auto flash = metadataParse(R"(<exif:Flash rdf:parseType="Resource"><exif:Fired>True</exif:Fired>
        <exif:Mode>3</exif:Mode></exif:Flash>)");
    EXPECT_EQ(flash.flashDidFire(), true);
    EXPECT_EQ(flash.flashMode(), ImageMetadata::FlashMode::auto_);
    // A field missing from the structure has no value, even though its neighbours are there.
    EXPECT_FALSE(flash.flashRedEyeMode());
    // The same names outside exif:Flash must be ignored, since only the structure's fields
    // describe the flash.
    const auto none = metadataParse("<exif:Mode>3</exif:Mode><exif:Fired>True</exif:Fired>");
    EXPECT_FALSE(none.flashMode());
    EXPECT_FALSE(none.flashDidFire());

    const auto iso = metadataParse(R"(<exif:ISOSpeedRatings><rdf:Seq><rdf:li>100</rdf:li><rdf:li>abc</rdf:li>
        </rdf:Seq></exif:ISOSpeedRatings>)");
    // Entries that aren't numbers are skipped one by one, so 100 survives.
    EXPECT_EQ(iso.isoValues(), std::vector<double>{100});
    const auto bad =
        metadataParse(R"(<exif:ISOSpeedRatings><rdf:Seq><rdf:li>abc</rdf:li></rdf:Seq></exif:ISOSpeedRatings>)");
    // With no usable entry the list is empty but present, and that is enough for hasCameraInfo()
    // to be true.
    EXPECT_EQ(bad.isoValues(), std::vector<double>{});
    EXPECT_TRUE(bad.hasCameraInfo());
}

TEST(ImageMetadataCamera, GPSLocationAndAltitude) {
    auto gps = [](std::string_view lat, std::string_view lon) {
        return metadataParse("<exif:GPSLatitude>" + std::string(lat) + "</exif:GPSLatitude><exif:GPSLongitude>" +
                             std::string(lon) + "</exif:GPSLongitude>");
    };
    const auto paris = gps("48,51.5N", "2,21.1E");
    ASSERT_TRUE(paris.gpsLocation());
    // 48 + 51.5 / 60 gives 48.858333, and 2 + 21.1 / 60 gives 2.351667.
    EXPECT_EQ(paris.gpsLocation()->latitude, 48.858333333333334);
    EXPECT_EQ(paris.gpsLocation()->longitude, 2.3516666666666666);
    // A position alone doesn't count as camera information.
    EXPECT_FALSE(paris.hasCameraInfo());
    // South turns the latitude negative.
    EXPECT_LT(gps("33,52.1S", "151,12.5E").gpsLocation()->latitude, 0);
    // One bad coordinate loses the whole location: first a separate seconds field, then a
    // lower-case hemisphere letter.
    EXPECT_FALSE(gps("48,51,30N", "2,21.1E").gpsLocation());
    EXPECT_FALSE(gps("48,51.5n", "2,21.1E").gpsLocation());

    struct Case {
        std::string body;
        std::optional<double> altitude;
    };
    // A reference of 1 negates the altitude, a sign in the value also works, and a reference
    // without an altitude gives nothing.
    const Case cases[] = {
        {"<exif:GPSAltitude>12/1</exif:GPSAltitude><exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>", -12},
        {"<exif:GPSAltitude>12/1</exif:GPSAltitude><exif:GPSAltitudeRef>0</exif:GPSAltitudeRef>", 12},
        {"<exif:GPSAltitude>-12/1</exif:GPSAltitude>", -12},
        {"<exif:GPSAltitude>355/10</exif:GPSAltitude>", 35.5},
        {"<exif:GPSAltitudeRef>1</exif:GPSAltitudeRef>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(metadataParse(c.body).gpsAltitude(), c.altitude);
    }
}

// --- a file written by another tool -----------------------------------------------------------

TEST(ImageMetadataFiles, ReadsEXIFIPTCAndXMPWrittenByExiv2) {
    // Runs the tool once to see whether the shell can find it; a non-zero status skips the test
    // instead of failing it.
    if (std::system("exiv2 --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "exiv2 tool not installed";
    }
    const auto file = io::test::encode(io::kTypeJPEG, {io::test::makeImage(8, 8, io::ColorModel::rgb, 8, false)});
    ASSERT_FALSE(file.empty());
    // The process ID keeps test runs that overlap on one machine out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("qv-metadata-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto jpeg = dir / "photo.jpg";
    const auto commands = dir / "commands.txt";
    io::Bytes(file).writeFile(jpeg);
    {
        std::FILE* f = std::fopen(commands.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("set Exif.Image.Make NIKON CORPORATION\n"
                   "set Exif.Image.Model NIKON Z 6\n"
                   "set Exif.Photo.ExposureTime Rational 1/250\n"
                   "set Exif.Photo.FNumber Rational 28/10\n"
                   "set Exif.Photo.ISOSpeedRatings Short 400\n"
                   "set Exif.Photo.DateTimeOriginal 2021:06:01 10:00:00\n"
                   "set Exif.GPSInfo.GPSLatitudeRef N\n"
                   "set Exif.GPSInfo.GPSLatitude 48/1 51/1 30/1\n"
                   "set Exif.GPSInfo.GPSLongitudeRef E\n"
                   "set Exif.GPSInfo.GPSLongitude 2/1 21/1 6/1\n"
                   "set Iptc.Application2.City Paris\n"
                   "set Iptc.Application2.Headline Tower at dusk\n"
                   "set Xmp.xmp.Rating 4\n",
                   f);
        // Closing flushes the buffered commands, which has to happen before exiv2 reads the file.
        std::fclose(f);
    }
    // The quotes keep a temporary path with spaces in one piece for the shell.
    const std::string command = "exiv2 -q -m '" + commands.string() + "' '" + jpeg.string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto source = io::ImageSource::createWithFile(jpeg);
    // Deleted before the source is checked, so the directory goes even if opening failed. The
    // metadata is read afterwards, so the source can't depend on the path any more.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(source);
    const auto raw = source->metadata(0);
    ASSERT_TRUE(raw);
    const auto m = ImageMetadata::fromMetadata(*raw);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cameraMaker(), "NIKON CORPORATION");
    EXPECT_EQ(m->cameraModel(), "NIKON Z 6");
    EXPECT_EQ(m->exposureTime(), 0.004);
    EXPECT_EQ(m->fNumber(), 2.8);
    EXPECT_EQ(m->isoValues(), std::vector<double>{400});
    EXPECT_EQ(m->headline(), "Tower at dusk");
    // An absent location becomes an empty one here, so the comparison fails normally instead of
    // reading an empty optional.
    EXPECT_EQ(m->locationCreated().value_or(ImageMetadata::ImageLocation{}).city, "Paris");
    EXPECT_EQ(m->starRating(), 4);
    ASSERT_TRUE(m->gpsLocation());
    // The file stores degrees, minutes and seconds as separate fractions, 48, 51 and 30, so a
    // small tolerance allows for rounding during conversion.
    EXPECT_NEAR(m->gpsLocation()->latitude, 48.858333333333334, 1e-9);
    EXPECT_NEAR(m->gpsLocation()->longitude, 2.3516666666666666, 1e-9);
    // The file gives no zone, so the capture time is read in the current one.
    const std::time_t now = std::time(nullptr);
    // tm_gmtoff holds the seconds east of UTC. Subtracting it turns local time into UTC: with an
    // offset of 7200, 10:00 becomes 8:00.
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const auto expected = sys_days(year(2021) / 6 / 1) + hours(10) - seconds(local.tm_gmtoff);
    EXPECT_EQ(m->dateTimeOriginal(), ImageMetadata::Date(expected)) << m->rawMetadata().debugDescription();
    EXPECT_TRUE(m->hasCameraInfo());
}

} // namespace
} // namespace qic
