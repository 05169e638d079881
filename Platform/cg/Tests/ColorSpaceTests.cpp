/*
 * Checks colour spaces, single colours and the listing of profiles against ICC data that is built
 * in, installed on the system or made with Little CMS. Spaces are turned into profile bytes and
 * read back to test equality, and those bytes are altered or cut short to test refusal. Colours go
 * from one space to another and usually back, and are compared by expectNear with tolerances
 * suited to each space's scale. Checks that need installed profile files are skipped when those
 * are absent, while the listing test writes its own temporary folder.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"

namespace {

using cg::Color;
using cg::ColorSpace;
using cg::ColorSpaceModel;
using cg::RenderingIntent;

// A file that cannot be opened gives an empty vector, not an error, so callers that need the
// content must check for that. Binary mode keeps the bytes unchanged for the byte-for-byte
// comparison.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path systemProfiles = "/usr/share/color/icc";

// What one factory should return. The factory is held as a function pointer, so the space is made
// inside the loop, under the case's trace label.
struct SpaceCase {
    const char* label;
    ColorSpace (*make)();
    ColorSpaceModel model;
    int components;
    bool hasICC;
    const char* name; // nullptr: no name
};

TEST(ColorSpace, FactoriesHaveTheirModelComponentsNameAndData) {
    const SpaceCase cases[] = {
        {"device RGB", &ColorSpace::deviceRGB, ColorSpaceModel::rgb, 3, false, nullptr},
        {"device grey", &ColorSpace::deviceGray, ColorSpaceModel::monochrome, 1, false, nullptr},
        {"sRGB", &ColorSpace::sRGB, ColorSpaceModel::rgb, 3, true, "sRGB IEC61966-2.1"},
        {"linear sRGB", &ColorSpace::linearSRGB, ColorSpaceModel::rgb, 3, true, "sRGB Linear"},
        {"Display P3", &ColorSpace::displayP3, ColorSpaceModel::rgb, 3, true, "Display P3"},
        {"Adobe RGB", &ColorSpace::adobeRGB1998, ColorSpaceModel::rgb, 3, true, "Adobe RGB (1998)"},
        {"grey 2.2", &ColorSpace::genericGrayGamma2_2, ColorSpaceModel::monochrome, 1, true,
         "Generic Gray Gamma 2.2 Profile"},
        {"XYZ", &ColorSpace::genericXYZ, ColorSpaceModel::xyz, 3, true, "Generic XYZ"},
        {"Lab", &ColorSpace::genericLab, ColorSpaceModel::lab, 3, true, "Generic Lab"},
        {"PSD Lab", &ColorSpace::psdLab, ColorSpaceModel::lab, 3, false, nullptr},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ColorSpace space = c.make();
        EXPECT_EQ(space.model(), c.model);
        EXPECT_EQ(space.numberOfComponents(), c.components);
        // The PSD Lab space has no ICC data although the generic Lab space has, so callers cannot
        // infer from the model whether iccData() returns something.
        EXPECT_EQ(space.iccData().has_value(), c.hasICC);
        if (c.name != nullptr) {
            EXPECT_EQ(space.name(), std::optional<std::string>(c.name));
        } else {
            EXPECT_FALSE(space.name().has_value());
        }
        if (c.hasICC) {
            // The data describes the same space again.
            const auto data = space.iccData();
            const auto again = ColorSpace::fromICCData(*data);
            ASSERT_TRUE(again.has_value());
            // Equality must hold between a space made by a factory and one parsed from its bytes,
            // although they are different objects.
            EXPECT_EQ(*again, space);
            EXPECT_EQ(again->model(), c.model);
        }
    }
}

TEST(ColorSpace, EqualityKeepsDeviceSpacesApartAndComparesProfiles) {
    const ColorSpace srgb = ColorSpace::sRGB();
    const ColorSpace copy = srgb;
    // A copy refers to the same object, while a second call to the factory makes another one. Both
    // compare equal with ==, so sameObject is the stricter test.
    EXPECT_TRUE(copy.sameObject(srgb));
    EXPECT_FALSE(ColorSpace::sRGB().sameObject(srgb));

    // Holds finished spaces rather than factories, because some of them are built from parameters
    // or from data.
    struct Case {
        const char* label;
        ColorSpace a;
        ColorSpace b;
        bool equal;
    };
    const Case cases[] = {
        {"itself", srgb, srgb, true},
        {"two device RGB spaces", ColorSpace::deviceRGB(), ColorSpace::deviceRGB(), true},
        {"device RGB and sRGB", ColorSpace::deviceRGB(), ColorSpace::sRGB(), false},
        {"device RGB and device grey", ColorSpace::deviceRGB(), ColorSpace::deviceGray(), false},
        {"two sRGB spaces", ColorSpace::sRGB(), ColorSpace::sRGB(), true},
        {"sRGB and Display P3", ColorSpace::sRGB(), ColorSpace::displayP3(), false},
        {"sRGB and linear sRGB", ColorSpace::sRGB(), ColorSpace::linearSRGB(), false},
        {"sRGB and its own data", ColorSpace::sRGB(), *ColorSpace::fromICCData(*srgb.iccData()), true},
        // Neither can be wrapped: equal, whatever their white points.
        {"two PSD Lab spaces", ColorSpace::psdLab(), ColorSpace::psdLab(), true},
        {"PSD Lab and a D65 Lab", ColorSpace::psdLab(),
         *ColorSpace::lab({0.9505, 1.0, 1.089}, {}, {-100, 100, -100, 100}), true},
        // Only one can be wrapped.
        {"PSD Lab and generic Lab", ColorSpace::psdLab(), ColorSpace::genericLab(), false},
        {"PSD Lab and device RGB", ColorSpace::psdLab(), ColorSpace::deviceRGB(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Both directions are tested, as a comparison that looks first at whether its left side
        // has a profile could easily be lopsided.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(ColorSpace, ProfileFromFileRoundTripsByteIdentical) {
    const char* files[] = {"sRGB.icc", "compatibleWithAdobeRGB1998.icc", "Gray.icc", "ITULab.icc"};
    // Only the first file is looked for; if it is there, the others are expected too, and a
    // missing one fails the test below instead of skipping it.
    if (!std::filesystem::exists(systemProfiles / files[0])) {
        GTEST_SKIP() << "icc-profiles-free is not installed";
    }
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const auto bytes = readFile(systemProfiles / file);
        ASSERT_FALSE(bytes.empty());
        const auto space = ColorSpace::fromICCData(bytes);
        ASSERT_TRUE(space.has_value());
        // The bytes must be those that were read, not a profile written out anew by the library,
        // which could differ in content or order while meaning the same.
        EXPECT_EQ(space->iccData(), std::optional(bytes));
        EXPECT_TRUE(space->name().has_value());
        // A profile read from a file is another profile than the built-in one.
        EXPECT_FALSE(*space == ColorSpace::sRGB());
    }
    EXPECT_EQ(ColorSpace::fromICCData(readFile(systemProfiles / "Gray.icc"))->model(), ColorSpaceModel::monochrome);
    EXPECT_EQ(ColorSpace::fromICCData(readFile(systemProfiles / "ITULab.icc"))->model(), ColorSpaceModel::lab);
}

// Header fields outside the library's enumerations are refused before they are read as one
// (an invalid enum value there before); a known one still reads.
TEST(ColorSpace, ProfileHeaderFieldsOutsideTheKnownSignaturesAreRefused) {
    const auto srgb = ColorSpace::sRGB().iccData();
    ASSERT_TRUE(srgb.has_value());
    // Each case overwrites one four-byte header field: the device class at offset 12 or the colour
    // space at 16. The first writes the value already expected there, which shows that patching
    // alone does not spoil the profile.
    const struct {
        const char* label;
        std::size_t at;
        std::uint32_t value;
        bool read;
    } cases[] = {
        {"colour space as it is", 16, 0x52474220, true},
        {"colour space 0xFFFFFFFF", 16, 0xFFFFFFFF, false},
        {"colour space 0", 16, 0, false},
        {"colour space 'abcd'", 16, 0x61626364, false},
        {"device class 0xFFFFFFFF", 12, 0xFFFFFFFF, false},
        {"device class 'link'", 12, 0x6C696E6B, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new copy for each case, so that a patched field does not carry over into the next.
        std::vector<std::uint8_t> bytes = *srgb;
        for (std::size_t i = 0; i < 4; ++i) {
            // ICC numbers are big-endian, so the highest byte goes first: 0x61626364 is written as
            // 0x61, 0x62, 0x63, 0x64.
            bytes[c.at + i] = std::uint8_t(c.value >> (24 - 8 * i));
        }
        const auto space = ColorSpace::fromICCData(bytes);
        EXPECT_EQ(space.has_value(), c.read);
        if (space) {
            EXPECT_EQ(space->model(), ColorSpaceModel::rgb);
        }
    }
    // The hostile file the fuzzer found, when the collection is here.
    const auto found = std::filesystem::path(QV_CORPUS_DIR).parent_path() / "hostile" / "icc_profile" /
                       "ubsan-enum-colorspace-ffffffff.icc";
    // The sample is optional; where it is absent this check is left out and the test still passes.
    if (std::filesystem::exists(found)) {
        EXPECT_FALSE(ColorSpace::fromICCData(readFile(found)).has_value());
    }
}

// Serialises a profile and closes it, so the caller must not use the handle afterwards. The first
// save, with a null buffer, only reports the size needed; the second fills a buffer of that size.
std::vector<std::uint8_t> saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(ColorSpace, RefusesDataThatIsNoColourSpaceProfile) {
    const auto srgbBytes = *ColorSpace::sRGB().iccData();
    // Two hundred bytes keep the whole 128-byte header, whose size field still states the full
    // length, so the refusal has to come from comparing with the data or from reading the tags.
    std::vector<std::uint8_t> truncated(srgbBytes.begin(), srgbBytes.begin() + 200);
    std::vector<std::uint8_t> badSignature = srgbBytes;
    badSignature[36] = 'x'; // "acsp" becomes "xcsp"
    // The header and the four-byte tag count, and nothing after it. Setting the two high bytes
    // makes the count at least 0xFFFF0000, so a reader that trusted it would run far past the 132
    // bytes.
    std::vector<std::uint8_t> hugeTagCount(srgbBytes.begin(), srgbBytes.begin() + 132);
    hugeTagCount[128] = 0xFF;
    hugeTagCount[129] = 0xFF;
    const std::vector<std::uint8_t> garbage(4096, 0x5A);
    // This and the device link below are well-formed profiles, but they describe a transformation
    // rather than a colour space. They must be refused for their class, not for damage.
    const auto abstract = saved(cmsCreateBCHSWabstractProfile(17, 0, 1.2, 0, 0, 5000, 5000));
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
    // All three channels point to one curve, so it is freed once, and only after the device link
    // has been built from it and saved.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const auto deviceLink = saved(cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves));
    cmsFreeToneCurve(curve);

    struct Case {
        const char* label;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"truncated", truncated},
        {"bad signature", badSignature},
        {"tag count past the end", hugeTagCount},
        {"garbage", garbage},
        {"abstract profile", abstract},
        {"device link", deviceLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(ColorSpace::fromICCData(c.data).has_value());
    }
}

TEST(ColorSpace, LabFromWhitePointRefusesBadParameters) {
    // Each refusal has one bad value: a white point with Y = 0, one that is not a number, and a
    // range whose minimum, 127, is above its maximum, −128.
    EXPECT_FALSE(ColorSpace::lab({0.9642, 0, 0.8249}, {}, {-128, 127, -128, 127}).has_value());
    EXPECT_FALSE(ColorSpace::lab({NAN, 1, 0.8249}, {}, {-128, 127, -128, 127}).has_value());
    EXPECT_FALSE(ColorSpace::lab({0.9642, 1, 0.8249}, {}, {127, -128, -128, 127}).has_value());
    const auto lab = ColorSpace::lab({0.9642, 1, 0.8249}, {}, {-50, 50, -20, 20});
    ASSERT_TRUE(lab.has_value());
    // The caller sets the ranges of a and b only; L runs from 0 to 100 whatever they are.
    EXPECT_EQ(lab->componentRange(0), std::make_pair(0.0, 100.0));
    EXPECT_EQ(lab->componentRange(1), std::make_pair(-50.0, 50.0));
    EXPECT_EQ(lab->componentRange(2), std::make_pair(-20.0, 20.0));
}

// Compares components in order, with alpha as the last one where a colour is passed. The size
// check comes first because the loop indexes actual by the expected count. A failed ASSERT leaves
// only this helper, so the calling test goes on.
void expectNear(std::span<const double> actual, std::initializer_list<double> expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t i = 0;
    for (double e : expected) {
        EXPECT_NEAR(actual[i], e, tolerance) << "component " << i;
        ++i;
    }
}

TEST(Color, SRGBToDisplayP3AndBackReturnsWithinAThousandth) {
    const double table[][3] = {{0, 0, 0},       {1, 1, 1},   {1, 0, 0},       {0, 1, 0},          {0, 0, 1},
                               {0.5, 0.5, 0.5}, {1, 0.5, 0}, {0.2, 0.7, 0.9}, {0.01, 0.02, 0.03}, {0.99, 0.98, 0.97}};
    const ColorSpace srgb = ColorSpace::sRGB();
    const ColorSpace p3 = ColorSpace::displayP3();
    // Display P3 contains all of sRGB, so no colour in the table has to be clipped on the way out,
    // and the way back can restore it under every intent.
    for (RenderingIntent intent :
         {RenderingIntent::defaultIntent, RenderingIntent::perceptual, RenderingIntent::relativeColorimetric,
          RenderingIntent::absoluteColorimetric, RenderingIntent::saturation}) {
        for (const auto& rgb : table) {
            SCOPED_TRACE(testing::Message()
                         << rgb[0] << " " << rgb[1] << " " << rgb[2] << " intent " << static_cast<int>(intent));
            // An alpha different from 0 and 1 shows that conversion passes it through unchanged.
            const Color c = Color::rgb(srgb, rgb[0], rgb[1], rgb[2], 0.25);
            const auto inP3 = c.converted(p3, intent);
            ASSERT_TRUE(inP3.has_value());
            EXPECT_TRUE(inP3->colorSpace() == p3);
            const auto back = inP3->converted(srgb, intent);
            ASSERT_TRUE(back.has_value());
            expectNear(back->components(), {rgb[0], rgb[1], rgb[2], 0.25}, 1e-3);
        }
    }
    // Pure sRGB red lies inside P3, away from its corner.
    const auto red = Color::rgb(srgb, 1, 0, 0).converted(p3);
    // Guards against a conversion that does nothing, which the round trip above would not notice.
    expectNear(red->components(), {0.9175, 0.2003, 0.1386, 1}, 2e-3);
}

TEST(Color, ConvertsToLabAndXYZ) {
    const Color white = Color::rgb(ColorSpace::sRGB(), 1, 1, 1);
    // White becomes the D50 white point, the reference white of ICC profiles, not the D65 white of
    // sRGB itself. For the same reason it is neutral in Lab, with a and b at 0.
    expectNear(white.converted(ColorSpace::genericXYZ())->components(), {0.9642, 1.0, 0.8249, 1}, 2e-3);
    expectNear(white.converted(ColorSpace::genericLab())->components(), {100, 0, 0, 1}, 0.05);
    const Color red = Color::rgb(ColorSpace::sRGB(), 1, 0, 0);
    // The tolerance is wider here because Lab components run to 100 and beyond: 0.3 is a small
    // part of that scale, as 2e-3 is for components in 0…1.
    expectNear(red.converted(ColorSpace::genericLab())->components(), {54.29, 80.80, 69.89, 1}, 0.3);
    expectNear(red.converted(ColorSpace::psdLab(), RenderingIntent::absoluteColorimetric)->components(),
               {54.29, 80.80, 69.89, 1}, 0.3);

    // PSD Lab white and black come back as sRGB white and black with the absolute intent.
    const ColorSpace psdLab = ColorSpace::psdLab();
    const double labWhite[] = {100, 0, 0, 1};
    expectNear(Color::make(psdLab, labWhite)
                   ->converted(ColorSpace::sRGB(), RenderingIntent::absoluteColorimetric)
                   ->components(),
               {1, 1, 1, 1}, 2e-3);
    const double labBlack[] = {0, 0, 0, 1};
    expectNear(Color::make(psdLab, labBlack)
                   ->converted(ColorSpace::sRGB(), RenderingIntent::absoluteColorimetric)
                   ->components(),
               {0, 0, 0, 1}, 2e-3);
    // a and b beyond the range are clamped to it before converting.
    const double beyond[] = {50, 400, 0, 1};
    const double edge[] = {50, 127, 0, 1};
    // Exact equality is right here: 400 clamped to 127 gives the transform the very same input as
    // the edge colour.
    EXPECT_EQ(*Color::make(psdLab, beyond)->converted(ColorSpace::sRGB()),
              *Color::make(psdLab, edge)->converted(ColorSpace::sRGB()));
}

TEST(Color, DeviceGrayAndDeviceRGBCorrespond) {
    for (double v : {0.0, 0.1, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(v);
        // Grey v must become v in all three channels, although neither device space has a profile
        // to convert through, and alpha 0.5 is carried along in both directions.
        const auto rgb = Color::gray(ColorSpace::deviceGray(), v, 0.5).converted(ColorSpace::deviceRGB());
        ASSERT_TRUE(rgb.has_value());
        expectNear(rgb->components(), {v, v, v, 0.5}, 2e-3);
        const auto grey = rgb->converted(ColorSpace::deviceGray());
        expectNear(grey->components(), {v, 0.5}, 2e-3);
    }
}

TEST(Color, MakeChecksTheComponentCount) {
    const double three[] = {1, 0, 0};
    const double four[] = {1, 0, 0, 1};
    const double notFinite[] = {1, INFINITY, 0, 1};
    // The count includes alpha, so an RGB colour needs four components and a grey one two. The
    // second refusal has the right count but an infinite component.
    EXPECT_FALSE(Color::make(ColorSpace::sRGB(), three).has_value());
    EXPECT_FALSE(Color::make(ColorSpace::sRGB(), notFinite).has_value());
    EXPECT_FALSE(Color::make(ColorSpace::deviceGray(), four).has_value());
    ASSERT_TRUE(Color::make(ColorSpace::sRGB(), four).has_value());
    EXPECT_EQ(Color::make(ColorSpace::sRGB(), four)->alpha(), 1.0);
    // Unlike make, which returns an empty optional, rgb throws when the space is not an RGB one.
    EXPECT_THROW((void)Color::rgb(ColorSpace::deviceGray(), 1, 0, 0), std::invalid_argument);
    // Converting to an equal space keeps the components and takes the target space.
    const ColorSpace target = ColorSpace::sRGB();
    const auto same = Color::make(ColorSpace::sRGB(), four)->converted(target);
    // The two spaces are equal but separate objects, so this tells whether the result took the
    // target or kept the source. Zero tolerance on the components then shows that no transform has
    // rounded them.
    EXPECT_TRUE(same->colorSpace().sameObject(target));
    expectNear(same->components(), {1, 0, 0, 1}, 0);
}

TEST(RenderingIntent, DefaultStandsForPerceptualPixelsAndRelativeColours) {
    // The default depends on what is converted, so code that passes defaultIntent along must also
    // say whether it has pixels or colours. An intent that is named passes through, as the last
    // check shows.
    EXPECT_EQ(cg::resolvedIntent(RenderingIntent::defaultIntent, cg::ConversionContent::pixels),
              RenderingIntent::perceptual);
    EXPECT_EQ(cg::resolvedIntent(RenderingIntent::defaultIntent, cg::ConversionContent::colors),
              RenderingIntent::relativeColorimetric);
    EXPECT_EQ(cg::resolvedIntent(RenderingIntent::saturation, cg::ConversionContent::colors),
              RenderingIntent::saturation);
}

} // namespace

namespace {

TEST(ColorSpace, AvailableSpacesListNamedSpacesThenInstalledProfilesOfTheModel) {
    // The process id keeps test runs in parallel apart. Removing the folder first clears what an
    // earlier run with the same id may have left, since a failed ASSERT returns before the removal
    // at the end.
    const auto folder = std::filesystem::temp_directory_path() / ("cg-available-spaces-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("b-p3.icc", *cg::ColorSpace::displayP3().iccData());
    // The upper-case extension of the other kind is deliberate: it must be found just like .icc.
    write("a-grey.ICM", *cg::ColorSpace::genericGrayGamma2_2().iccData());
    // These 300 bytes have a profile's extension but no valid content, while the text file below
    // has valid content under the wrong extension. Neither may appear in a list.
    write("c-broken.icc", std::vector<std::uint8_t>(300, 7));
    write("d-notes.txt", *cg::ColorSpace::sRGB().iccData());
    // The second folder does not exist, and must be passed over without an error or a shorter
    // list.
    const std::vector<std::string> folders{folder.string(), (folder / "missing").string()};

    const auto rgb = cg::ColorSpace::available(cg::ColorSpaceModel::rgb, folders);
    // The exact count would reveal an entry for the broken file, the text file or the grey
    // profile. It also has to pass before the entries are indexed.
    ASSERT_EQ(rgb.size(), 5U);
    EXPECT_TRUE(rgb[0] == cg::ColorSpace::sRGB());
    EXPECT_TRUE(rgb[2] == cg::ColorSpace::adobeRGB1998());
    EXPECT_TRUE(rgb[4] == cg::ColorSpace::displayP3());
    const auto grey = cg::ColorSpace::available(cg::ColorSpaceModel::monochrome, folders);
    ASSERT_EQ(grey.size(), 2U);
    EXPECT_EQ(grey[1].name(), std::optional<std::string>("Generic Gray Gamma 2.2 Profile"));
    // No file here is a CMYK profile, so the result is an empty list rather than a fallback to
    // other models.
    EXPECT_TRUE(cg::ColorSpace::available(cg::ColorSpaceModel::cmyk, folders).empty());
    std::filesystem::remove_all(folder);
}

} // namespace
