/*
 * Checks the strings that the display accessors of ImageMetadata produce. A case builds small XMP
 * properties with element(), lets parse() wrap them in a whole packet and read it, and compares
 * one accessor's text with the expected one; an empty optional means there is nothing to show. The
 * fixture pins ICU's default locale, which belongs to the whole process, to US English and puts
 * the old one back, so grouping and decimal marks are predictable. The locale test switches to
 * German inside that guard, and the maker-name test runs without the fixture.
 */
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace qic {
namespace {

// The span borrows the string's storage, so the string has to outlive it.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The body may use the exif, exifEX, tiff and aux prefixes declared here, besides rdf; an
// undeclared prefix would make the XML invalid. A packet that doesn't parse is recorded as a
// non-fatal failure and replaced by an empty value, so the caller can go on calling accessors.
ImageMetadata parse(std::string_view body) {
    const std::string p = std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about=""
 xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:exifEX="http://cipa.jp/exif/1.0/"
 xmlns:tiff="http://ns.adobe.com/tiff/1.0/" xmlns:aux="http://ns.adobe.com/exif/1.0/aux/">
)") + std::string(body) + "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    auto m = ImageMetadata::fromXMPData(bytesOf(p));
    EXPECT_TRUE(m.has_value()) << p;
    return m.value_or(ImageMetadata());
}

// The text goes in unescaped: an ampersand or angle bracket in it would be read as markup.
std::string element(std::string_view qualified, std::string_view text) {
    return "<" + std::string(qualified) + ">" + std::string(text) + "</" + std::string(qualified) + ">";
}

// The strings follow the process's ICU default locale; these cases are English ones.
class ImageMetadataDisplay : public testing::Test {
protected:
    void SetUp() override {
        m_saved = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    // GoogleTest runs this after a failed assertion too, so a locale set within a test doesn't
    // leak into later ones.
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_saved, status);
    }

private:
    // A copy of the default found on entry, unaffected by later setDefault calls.
    icu::Locale m_saved;
};

TEST_F(ImageMetadataDisplay, ShutterSpeed) {
    struct Case {
        std::string body;
        std::string text;
    };
    // 2/5 is 0.4 s and 1/0.4 is 2.5, hence "1/2.5s"; whole seconds lose their denominator.
    // ShutterSpeedValue is a base-two logarithm, so 8 means 1/2^8, that is 1/256 s.
    const Case cases[] = {
        {element("exif:ExposureTime", "1/3"), "1/3s"},       {element("exif:ExposureTime", "2/5"), "1/2.5s"},
        {element("exif:ExposureTime", "1"), "1s"},           {element("exif:ExposureTime", "10/1"), "10s"},
        {element("exif:ExposureTime", "1/1600"), "1/1600s"}, {element("exif:ShutterSpeedValue", "8"), "1/256s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(parse(c.body).displayShutterSpeed(), c.text);
    }
    EXPECT_FALSE(ImageMetadata().displayShutterSpeed());
}

// Compensations carry a sign, even for zero, and one decimal: -2/3 is -0.667 and becomes "-0.7".
// Whole apertures drop the decimal, so 11 isn't "11.0". The f and the slash in the expected
// apertures aren't ASCII characters, and a plain "f/" would not match.
TEST_F(ImageMetadataDisplay, NumbersWithPrefixesAndSuffixes) {
    EXPECT_EQ(parse(element("exif:ExposureBiasValue", "0")).displayExposureCompensation(), "+0.0");
    EXPECT_EQ(parse(element("exif:ExposureBiasValue", "-2/3")).displayExposureCompensation(), "-0.7");
    EXPECT_EQ(parse(element("aux:FlashCompensation", "7/10")).displayFlashCompensation(), "+0.7");
    EXPECT_EQ(parse(element("exif:FNumber", "28/10")).displayAperture(), "𝑓∕2.8");
    EXPECT_EQ(parse(element("exif:FNumber", "11")).displayAperture(), "𝑓∕11");
    EXPECT_EQ(
        parse("<exif:ISOSpeedRatings><rdf:Seq><rdf:li>1600</rdf:li></rdf:Seq></exif:ISOSpeedRatings>").displayISO(),
        "1,600");
    // Half to even: 0.25 has an exact binary form, so the tie goes to 0.2.
    EXPECT_EQ(parse(element("exif:ExposureBiasValue", "1/4")).displayExposureCompensation(), "+0.2");
}

TEST_F(ImageMetadataDisplay, GPSCoordinatesAndAltitude) {
    EXPECT_EQ(parse(element("exif:GPSLatitude", "48,51.5N")).displayGPSLatitude(), "48° 51′ 30″ N");
    EXPECT_EQ(parse(element("exif:GPSLatitude", "48,51N")).displayGPSLatitude(), "48° 51′ 0″ N");
    EXPECT_EQ(parse(element("exif:GPSLongitude", "2,21.1W")).displayGPSLongitude(), "2° 21′ 6″ W");
    EXPECT_FALSE(parse(element("exif:GPSLatitude", "48.5,30N")).displayGPSLatitude());
    EXPECT_FALSE(parse(element("exif:GPSLatitude", "48,51,30N")).displayGPSLatitude());

    struct Case {
        std::string body;
        std::string text;
    };
    // A reference of 1 means below sea level and negates the height; without a reference, a sign
    // in the height itself is kept.
    const Case cases[] = {
        {element("exif:GPSAltitude", "355/10"), "35.5m"},
        {element("exif:GPSAltitude", "1204"), "1,204m"},
        {element("exif:GPSAltitude", "12") + element("exif:GPSAltitudeRef", "1"), "-12m"},
        {element("exif:GPSAltitude", "-12"), "-12m"},
        {element("exif:GPSAltitude", "12") + element("exif:GPSAltitudeRef", "0"), "12m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(parse(c.body).displayGPSAltitude(), c.text);
    }
}

TEST_F(ImageMetadataDisplay, CameraModelLine) {
    // The maker is shortened to "Nikon" and the model's own leading "NIKON" isn't repeated after
    // it.
    EXPECT_EQ(
        parse(element("tiff:Make", "NIKON CORPORATION") + element("tiff:Model", "NIKON Z 6")).displayCameraModel(),
        "Nikon Z 6");
    EXPECT_EQ(parse(element("tiff:Make", "Zeta") + element("tiff:Model", "X1")).displayCameraModel(), "Zeta X1");
    EXPECT_EQ(parse(element("tiff:Make", "Zeta") + element("tiff:Model", "X1") + element("aux:OwnerName", "Ann"))
                  .displayCameraModel(),
              "Zeta X1 of Ann");
    // Missing parts are left out with their spaces, so an owner alone still gives a line.
    EXPECT_EQ(parse(element("tiff:Make", "Zeta") + element("aux:OwnerName", "Ann")).displayCameraModel(),
              "Zeta of Ann");
    EXPECT_EQ(parse(element("aux:OwnerName", "Ann")).displayCameraModel(), "of Ann");
    EXPECT_FALSE(ImageMetadata().displayCameraModel());
}

TEST_F(ImageMetadataDisplay, LensLines) {
    // The four entries are shortest and longest focal length, then the widest aperture at either
    // end. Equal neighbours collapse: 2.8 and 2.8 give one aperture, and 50 and 50 give "50mm".
    const std::string spec2470 = R"(<exifEX:LensSpecification><rdf:Seq><rdf:li>24/1</rdf:li><rdf:li>70/1</rdf:li>
        <rdf:li>28/10</rdf:li><rdf:li>28/10</rdf:li></rdf:Seq></exifEX:LensSpecification>)";
    EXPECT_EQ(parse(spec2470).displayLensSpecification(), "24-70mm 𝑓∕2.8");
    EXPECT_EQ(parse(element("aux:LensInfo", "18/1 55/1 35/10 56/10")).displayLensSpecification(), "18-55mm 𝑓∕3.5-5.6");
    EXPECT_EQ(parse(element("aux:LensInfo", "50/1 50/1 18/10 18/10")).displayLensSpecification(), "50mm 𝑓∕1.8");

    const std::string nikkor = element("exifEX:LensMake", "NIKON CORPORATION") +
                               element("exifEX:LensModel", "NIKKOR Z 24-70mm f/4 S") +
                               element("aux:LensInfo", "24/1 70/1 4/1 4/1");
    // For this maker the lone Z becomes ℤ and "f/4" takes the typographic form. The next maker's
    // "Z 35 Z 2" keeps its plain letters.
    EXPECT_EQ(parse(nikkor).displayLensModel(), "Nikon NIKKOR ℤ 24-70mm 𝑓∕4 S");
    EXPECT_EQ(parse(nikkor).displayLensInfo(), "Nikon NIKKOR ℤ 24-70mm 𝑓∕4 S");
    EXPECT_EQ(parse(element("exifEX:LensMake", "Zeta") + element("exifEX:LensModel", "Z 35 Z 2")).displayLensModel(),
              "Zeta Z 35 Z 2");

    const std::string focal = element("exif:FocalLength", "35") + element("exif:FocalLengthIn35mmFilm", "52");
    // Without a lens name the film equivalent gets its own line; with one, focal length and
    // equivalent share the second line.
    EXPECT_EQ(parse(focal).displayLensInfo(), "35mm\n(like 52mm for 35mm film)");
    EXPECT_EQ(parse(focal + element("exifEX:LensModel", "Lens")).displayLensInfo(),
              "Lens\n35mm (like 52mm for 35mm film)");
    // A 50mm prime shot at 50mm has nothing to add, so no second line appears.
    EXPECT_FALSE(parse(element("aux:LensInfo", "50/1 50/1 18/10 18/10") + element("exif:FocalLength", "50"))
                     .displayLensInfo()
                     ->contains("\n"));
    // A focal length of zero and a zoom ratio of 1 count as no information.
    EXPECT_FALSE(parse(element("exif:FocalLength", "0")).displayLensInfo());
    EXPECT_FALSE(parse(element("exif:DigitalZoomRatio", "1")).displayLensInfo());
    EXPECT_EQ(parse(element("exif:DigitalZoomRatio", "2")).displayLensInfo(), "⨉ 2.0 digitally");
}

TEST_F(ImageMetadataDisplay, LocaleSeparators) {
    UErrorCode status = U_ZERO_ERROR;
    // Replaces the locale chosen by SetUp; TearDown still restores the one saved before it.
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(parse(element("exif:GPSAltitude", "355/10")).displayGPSAltitude(), "35,5m");
    // Apertures always use a point.
    EXPECT_EQ(parse(element("aux:LensInfo", "185/10 55/1 35/10 56/10")).displayLensSpecification(),
              "18,5-55mm 𝑓∕3.5-5.6");
}

// Company suffixes are dropped and all-capital names get normal case, while "Canon" passes through
// unchanged.
TEST(ImageMetadataMakerNames, Normalisation) {
    EXPECT_EQ(ImageMetadata::displayMakerName("NIKON CORPORATION"), "Nikon");
    EXPECT_EQ(ImageMetadata::displayMakerName("OLYMPUS IMAGING CORP."), "Olympus");
    EXPECT_EQ(ImageMetadata::displayMakerName("Leica Camera AG"), "Leica");
    EXPECT_EQ(ImageMetadata::displayMakerName("Canon"), "Canon");
}

} // namespace
} // namespace qic
